#!/usr/bin/env bash
# Screenshots of the window in its four states, from a real run of kestrel.exe
# on the stand-in CAD engine, under Xvfb and Wine, driven by kestrel-pilote:
# docs/images/fenetre-1-demarrage.png ... fenetre-4-direction.png.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
cd "$racine"
dossier="$racine/build/captures"
images="$racine/docs/images"
pilote_exe="$racine/build/windows/app/win32/kestrel-pilote.exe"

if [ "${1:-}" != --sous-xvfb ]; then
    bash scripts/dependances.sh
    cmake --no-warn-unused-cli -S . -B build/windows -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build/windows --target kestrel kestrel-pilote -j "$(nproc)"
    # A folder of its own: kestrel.exe and its settings, which open the
    # sample drawing on the stand-in engine.
    rm -rf "$dossier"
    mkdir -p "$dossier" "$images"
    cp build/windows/kestrel.exe "$dossier/"
    dessin="Z:$(printf '%s' "$racine/samples/support.dxf" | tr / '\\')"
    printf '[Connexion]\r\nMoteurAutonome=1\r\nDocPart=%s\r\n' "$dessin" >"$dossier/Kestrel.ini"
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --sous-xvfb
fi

source scripts/wine.sh
wine_preparer x11
trap wine_arreter EXIT

pilote() { "$wine64" "$pilote_exe" "$@"; }
capturer() {
    local cadre
    cadre="$(pilote cadre | tr -d '\r')"
    import -window root -crop "$cadre" +repage "$images/fenetre-$1.png"
    echo "$images/fenetre-$1.png"
}

(cd "$dossier" && "$wine64" ./kestrel.exe) &
pilote attendre
capturer 1-demarrage
pilote clic 76 57   # Connexion
capturer 2-document-ouvert
pilote clic 76 131  # Spline to Arcs
capturer 3-convertie
pilote clic 413 208 # the direction field
capturer 4-direction
