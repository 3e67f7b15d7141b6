#!/usr/bin/env bash
# Usage: checkexports.sh <library> <C compiler>
# The library exports the functions of exports.txt and nothing else; the public header declares just
# those, in strict C11; and a test or the demo uses each.
set -euo pipefail
library=$1 compiler=$2
cd "$(dirname "$0")/../.."
include=dataprocess/display/filters/include

expect() {
  diff --label exports.txt --label "$1" -u <(echo "$listed") <(sort -u)
}
listed=$(grep '^\w' tests/interface/exports.txt | sort)

nm --dynamic --defined-only --format=just-symbols "$library" | expect exported

c11=("$compiler" -std=c11 -pedantic-errors -Wall -Wextra -Wstrict-prototypes -Werror -I"$include" -xc)
"${c11[@]}" -fsyntax-only "$include/qef_filters.h"
"${c11[@]}" -E -P "$include/qef_filters.h" | grep -oP '\b(QEF|PDA|qef)_\w+(?=\s*\((?!\*))' |
  expect declared

grep -rhowF "$listed" tests phantoms examples --include='*.cpp' --include='*.h' | expect used

echo "$(wc -l <<<"$listed") exports"
