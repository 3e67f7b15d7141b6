#!/usr/bin/env bash
# Usage: check.sh <build directory>
# Installs into a scratch prefix, then builds and runs C hosts against it with CMake and pkg-config.
set -euo pipefail
build=$(realpath "$1")
cd "$(dirname "$0")"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null

cmake -S host -B "$scratch/host" -G Ninja -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$scratch/host"
"$scratch/host/minimal"
"$scratch/host/loadplugin"

PKG_CONFIG_PATH=$(find "$scratch/prefix" -name pkgconfig)
export PKG_CONFIG_PATH
read -ra flags <<<"$(pkg-config --cflags --libs qef)"
# pkg-config gives no run-time path, so the program carries the one that the README names.
cc -std=c11 -Wall -Wextra -Werror ../../examples/minimal.c "${flags[@]}" \
  -Wl,-rpath,"$(pkg-config --variable=libdir qef)" -o "$scratch/minimal"
"$scratch/minimal"

echo "The installed library works through CMake and through pkg-config."
