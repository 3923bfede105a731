#!/usr/bin/env bash
# Builds Kestrel and runs the whole test suite in three builds: a normal build,
# an AddressSanitizer + UndefinedBehaviorSanitizer build, then the Windows build
# with its tests under Wine. Warnings are errors.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
cd "$racine"

bash scripts/dependances.sh

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

lancer() {
    local dossier="$1"
    shift
    cmake -S . -B "$dossier" -G Ninja -DKESTREL_WERROR=ON "$@" >/dev/null
    cmake --build "$dossier"
    (cd "$dossier" && ctest --output-on-failure -j 2)
}

echo "=== Construction normale ==="
lancer build/normal -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "=== Construction avec AddressSanitizer et UndefinedBehaviorSanitizer ==="
lancer build/sanitizers -DCMAKE_BUILD_TYPE=Debug -DKESTREL_SANITIZE=ON
echo "=== Construction Windows (MinGW-w64), tests sous Wine ==="
bash scripts/tests-windows.sh
