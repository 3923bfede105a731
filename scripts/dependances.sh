#!/usr/bin/env bash
# Installs the Debian packages that Kestrel needs to build and test, when any
# is missing. Non-interactive and idempotent: a machine that has them all is
# left untouched.
set -euo pipefail

paquets=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    libboost-dev libdxflib-dev libsimpleini-dev
    # The Windows build and its tests under Wine; screenshots under Xvfb.
    g++-mingw-w64-x86-64-posix wine64 fonts-wine xvfb xauth imagemagick
)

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
