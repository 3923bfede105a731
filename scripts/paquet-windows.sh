#!/usr/bin/env bash
# The one archive a person with the CAD program needs on Windows:
# kestrel.exe and kestrel-convert.exe (cross-built, stripped, self-contained),
# the verification procedure, and the sample drawings and curves. Writes
# build/kestrel-windows.zip and prints its path.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
cd "$racine"
bash scripts/dependances.sh paquet

cmake --no-warn-unused-cli -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DKESTREL_WERROR=ON >/dev/null
cmake --build build/windows --target kestrel kestrel-convert -j "$(nproc)"

paquet="$racine/build/paquet"
dossier="$paquet/kestrel"
archive="$racine/build/kestrel-windows.zip"
rm -rf "$paquet" "$archive"
mkdir -p "$dossier/exemples"
for exe in kestrel.exe kestrel-convert.exe; do
    x86_64-w64-mingw32-strip -o "$dossier/$exe" "build/windows/$exe"
done
cp docs/VERIFICATION-WINDOWS.md "$dossier/"
cp samples/*.dxf samples/piece_spline.txt samples/profil_tube_40x40.SLDLFP "$dossier/exemples/"
# Fixed dates and no extra fields: the same sources give the same archive.
find "$dossier" -exec touch -d '2000-01-01 00:00:00' {} +
(cd "$paquet" && find kestrel -type f | LC_ALL=C sort | zip -q -X -D "$archive" -@)
echo "$archive"
