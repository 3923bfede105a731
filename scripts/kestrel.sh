#!/usr/bin/env bash
# The tool's main job on this machine: builds Kestrel and runs it on the
# bundled sample.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
cd "$racine"
bash scripts/dependances.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target kestrel-biarcs
./build/release/app/kestrel-biarcs samples/piece_spline.txt "${1:-4}"
