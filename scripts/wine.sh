#!/usr/bin/env bash
# Wine for Kestrel's Windows build: a prefix of its own under build/, set up
# once, and a Wine server that is started and warmed before Windows programs
# run and stopped after. Sourced by the scripts that run Windows programs.
#
#   wine_preparer null   headless: windows exist, nothing is drawn
#   wine_preparer x11    drawn on $DISPLAY (Xvfb), for screenshots
#   wine_demarrer / wine_arreter
#
# Without a started and warmed server, Wine's background processes inherit
# the callers' output pipes: each test then waits seconds for them, or the
# pipe never closes.

: "${racine:?set racine to the root of the repository}"
export WINEPREFIX="${WINEPREFIX:-$racine/build/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEARCH=win64
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
wine64=/usr/lib/wine/wine64
# Raised when the prefix's set-up below changes: the prefix is then rebuilt.
prefixe_version=2
wineserver=/usr/lib/wine/wineserver

wine_reg() {
    "$wine64" reg add "$@" /f >/dev/null 2>&1
}

wine_preparer() {
    local pilote="$1"
    if [ ! -f "$WINEPREFIX/.kestrel-pret-$prefixe_version" ]; then
        rm -rf "$WINEPREFIX"
        mkdir -p "$WINEPREFIX"
        "$wine64" wineboot -i </dev/null >/dev/null 2>&1
        "$wineserver" -w
        # Tahoma and the title-bar glyphs: without Wine's own fonts in the
        # prefix, text falls back to another face.
        cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
        wine_demarrer
        # No theme: a themed progress bar ignores its colour. (Wine's theme
        # library reads the second key.)
        wine_reg 'HKCU\Software\Wine\ThemeManager' /v ThemeActive /t REG_SZ /d 0
        wine_reg 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' \
            /v ThemeActive /t REG_SZ /d 0
        # Under Xvfb there is no window manager: Wine draws the frames itself
        # and does not wait for one when a window is destroyed.
        wine_reg 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N
        wine_reg 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N
        wine_arreter
        touch "$WINEPREFIX/.kestrel-pret-$prefixe_version"
    fi
    wine_demarrer
    wine_reg 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d "$pilote"
    # The driver is chosen when the desktop process starts: restart it.
    wine_arreter
    wine_demarrer
}

wine_demarrer() {
    "$wineserver" -p
    "$wine64" wineboot </dev/null >/dev/null 2>&1
}

wine_arreter() {
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
}
