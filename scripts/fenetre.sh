#!/usr/bin/env bash
# Runs the tool's window (kestrel.exe) here under Wine, on the embedded
# stand-in CAD engine, with a drawing as the document (by default the sample
# samples/support.dxf). Needs a display. The settings live in build/fenetre/:
# they are written anew when a drawing is named, kept otherwise.
#   bash scripts/fenetre.sh [DESSIN.dxf]
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
cd "$racine"
dessin="$(realpath "${1:-samples/support.dxf}")"
bash scripts/dependances.sh
cmake --no-warn-unused-cli -S . -B build/windows -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/windows --target kestrel
mkdir -p build/fenetre
cp build/windows/kestrel.exe build/fenetre/
# Wine sees the machine's files on drive Z:.
if [ $# -gt 0 ] || [ ! -f build/fenetre/Kestrel.ini ]; then
    printf '[Connexion]\r\nMoteurAutonome=1\r\nDocPart=Z:%s\r\n' "$(printf '%s' "$dessin" | tr / '\\')" \
        >build/fenetre/Kestrel.ini
fi
source scripts/wine.sh
wine_preparer x11
trap wine_arreter EXIT
cd build/fenetre && "$wine64" ./kestrel.exe
