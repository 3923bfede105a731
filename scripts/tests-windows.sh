#!/usr/bin/env bash
# Cross-builds Kestrel for Windows (MinGW-w64, warnings are errors) and runs
# its test suite through Wine, headless.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
cd "$racine"
source scripts/wine.sh

cmake --no-warn-unused-cli -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DKESTREL_WERROR=ON >/dev/null
cmake --build build/windows -j "$(nproc)"

wine_preparer null
trap wine_arreter EXIT
# Wine now and then fails to start a test program at all (no output, a
# hundredth of a second): such a test is run once more, and its first failure
# stays in the log, where an intermittent fault of the test itself would show too.
(cd build/windows && ctest --output-on-failure -j 2 --repeat until-pass:2)
