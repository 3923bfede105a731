#!/usr/bin/env bash
# Proves that a change of code leaves every conversion byte for byte as it was:
# builds kestrel-convert at REVISION (default: main) and from the work tree,
# runs both over the sample drawings and the public drawings of
# ../shared/data/dxf (when present) in every writing mode, and compares the
# drawings, pictures and printed reports they produce.
#
#   bash scripts/comparer-sorties.sh [REVISION]
#
# Exit status 0 when everything is identical, 1 with the differing files listed.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
cd "$racine"
revision="${1:-main}"
coeurs="$(nproc)"

reference="$racine/build/comparaison/reference"
rm -rf "$reference"
mkdir -p "$racine/build/comparaison"
git worktree prune
git worktree add --detach "$reference" "$revision" >/dev/null

construire() {
    cmake -S "$1" -B "$1/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DKESTREL_BENCH=OFF -DKESTREL_TESTS=OFF >/dev/null
    cmake --build "$1/build/release" --target kestrel-convert -j "$coeurs" >/dev/null
}
construire "$reference"
construire "$racine"

dessins=("$racine"/samples/*.dxf)
if [ -d "$racine/../shared/data/dxf" ]; then
    dessins+=("$racine"/../shared/data/dxf/*.dxf)
fi

# One folder of outputs per build; every output is named after its drawing and
# mode, and the commands run inside that folder so that printed paths agree.
produire() {
    local convertisseur="$1" dossier="$2"
    rm -rf "$dossier"
    mkdir -p "$dossier"
    cd "$dossier"
    local d nom mode
    for d in "${dessins[@]}"; do
        nom="$(basename "$d" .dxf)"
        for mode in fixe2 fixe8 tolerance polylignes r12; do
            local args=()
            case "$mode" in
                fixe2) args=(--arcs 2) ;;
                fixe8) args=(--arcs 8 --apercu "$nom-$mode.svg") ;;
                tolerance) args=(--tolerance 0.01 --apercu "$nom-$mode.svg") ;;
                polylignes) args=(--arcs 4 --polylignes) ;;
                r12) args=(--tolerance 0.01 --r12) ;;
            esac
            "$convertisseur" "$d" -o "$nom-$mode.dxf" "${args[@]}" \
                >"$nom-$mode.txt" 2>&1 || echo "code de sortie $?" >>"$nom-$mode.txt"
        done
    done
    cd "$racine"
}
programme() {
    find "$1/build/release" -name kestrel-convert -type f -perm -u+x | head -n 1
}
produire "$(programme "$reference")" "$racine/build/comparaison/avant"
produire "$(programme "$racine")" "$racine/build/comparaison/apres"
git worktree remove --force "$reference"

if diff -rq build/comparaison/avant build/comparaison/apres; then
    echo "Sorties identiques : $(find build/comparaison/apres -type f | wc -l) fichiers comparés" \
        "(${#dessins[@]} dessins, 5 modes, $revision contre l'arbre de travail)."
else
    echo "Des sorties diffèrent entre $revision et l'arbre de travail." >&2
    exit 1
fi
