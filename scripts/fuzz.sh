#!/usr/bin/env bash
# Builds the fuzzing target with clang (AddressSanitizer, UndefinedBehavior-
# Sanitizer, libFuzzer) and runs it for a bounded time, 120 s by default,
# from the committed seed corpus. New inputs go to build/fuzz/corpus; a crash
# leaves its reproducer in build/fuzz/ and fails the script: add the
# reproducer to tests/fuzz/corpus once mended.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
cd "$racine"
duree="${1:-120}"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTREL_FUZZ=ON -DKESTREL_WERROR=ON >/dev/null
cmake --build build/fuzz --target fuzz_dxf
mkdir -p build/fuzz/corpus
cd build/fuzz
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ./fuzz/fuzz_dxf corpus "$racine/tests/fuzz/corpus" \
    -max_total_time="$duree" -rss_limit_mb=1024 -timeout=10 -max_len=65536 \
    -print_final_stats=1 2>&1 | tail -25
test "${PIPESTATUS[0]}" -eq 0
