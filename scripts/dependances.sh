#!/usr/bin/env bash
# Installs the Debian packages that Kestrel needs, when any is missing.
# Non-interactive and idempotent: a machine that has them all is left
# untouched.
#
#   bash scripts/dependances.sh             everything the tests need
#   bash scripts/dependances.sh principal   only what building kestrel-convert needs
#   bash scripts/dependances.sh paquet      what the Windows archive needs
set -euo pipefail

# Building the tool itself.
paquets=(cmake ninja-build g++ libboost-dev libsimpleini-dev)
if [ "${1:-}" = paquet ]; then
    paquets+=(g++-mingw-w64-x86-64-posix zip)
elif [ "${1:-}" != principal ]; then
    paquets+=(
        pkg-config libgtest-dev libgmock-dev libbenchmark-dev python3-ezdxf
        # LinuxCNC's stand-alone G-code interpreter (rs274), which reads the
        # converter's G-code in the tests.
        linuxcnc-uspace
        # GNU parallel, which runs the batch recipe of docs/LOTS.md in the tests.
        parallel
        # The fuzzing stage.
        clang
        # The Windows build and its tests under Wine; screenshots under Xvfb.
        g++-mingw-w64-x86-64-posix wine64 fonts-wine xvfb xauth imagemagick
        # The Windows archive.
        zip
    )
fi

manquants=()
for p in "${paquets[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        manquants+=("$p")
    fi
done

if ((${#manquants[@]} > 0)); then
    echo "Installation des paquets manquants : ${manquants[*]}"
    sudo_=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo_="sudo"
    fi
    $sudo_ env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo_ env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${manquants[@]}"
fi
