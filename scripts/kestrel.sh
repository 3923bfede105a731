#!/usr/bin/env bash
# The tool's main job on this machine: builds Kestrel and converts the bundled
# sample drawing, replacing its splines with lines and arcs. Extra arguments
# are passed to kestrel-convert (for instance --arcs 8).
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
cd "$racine"
bash scripts/dependances.sh principal
# The tool alone: neither the tests nor the benchmarks, whose libraries the
# main job does not install.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKESTREL_TESTS=OFF -DKESTREL_BENCH=OFF >/dev/null
cmake --build build/release --target kestrel-convert -j "$(nproc)"
mkdir -p build/exemples
sortie="build/exemples/support-arcs.dxf"
./build/release/app/kestrel-convert samples/support.dxf -o "$sortie" --arcs 4 "$@"
echo "Résultat : $racine/$sortie"
