#!/usr/bin/env bash
# Usage: checkexports.sh <library> <include directory> <C compiler>
# The public header is strict C11, and the library exports its functions and nothing else.
set -euo pipefail
library=$1 include=$2 compiler=$3

c11=("$compiler" -std=c11 -pedantic-errors -Wall -Wextra -Wstrict-prototypes -Werror -I"$include" -xc)
"${c11[@]}" -fsyntax-only "$include/qef_filters.h"

declared=$("${c11[@]}" -E -P "$include/qef_filters.h" | grep -oP '\b(QEF|PDA|qef)_\w+(?=\s*\((?!\*))' | sort -u)
exported=$(nm --dynamic --defined-only --format=just-symbols "$library" | sort)
diff --label declared --label exported -u <(echo "$declared") <(echo "$exported")
echo "$(wc -l <<<"$exported") exports"
