#!/usr/bin/env bash
# Installs whichever Debian packages are missing: those of the build, the tests, the benchmarks and
# the demo, and with --checks also those of the formatter, the linter and the sanitizers.
set -euo pipefail

packages=(binutils ccache cmake g++ libbenchmark-dev libgmock-dev libgtest-dev libopencv-core-dev
  libopencv-imgproc-dev libpng-dev ninja-build pkg-config)
if [[ ${1:-} == --checks ]]; then
  packages+=(clang clang-format clang-tidy git libclang-rt-dev llvm)
fi

if ! command -v dpkg-query >/dev/null; then
  echo "Not a Debian system; the build expects the equivalents of: ${packages[*]}" >&2
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query --show --showformat='${db:Status-Status}' "$package" 2>/dev/null || true)
  [[ $status == installed ]] || missing+=("$package")
done
((${#missing[@]} > 0)) || exit 0

echo "Installing ${missing[*]}"
as_root=()
((EUID == 0)) || as_root=(sudo)
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -qq --yes --no-install-recommends "${missing[@]}"
