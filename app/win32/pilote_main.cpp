// kestrel-pilote: drives a running kestrel.exe from outside, as a user's mouse
// would, for the screenshots of the documentation (scripts/captures.sh).
//
//   kestrel-pilote attendre        waits until the window is shown
//   kestrel-pilote cadre           prints the window's outer rectangle as
//                                  WIDTHxHEIGHT+LEFT+TOP (screen pixels)
//   kestrel-pilote clic X Y        presses and releases the left button at
//                                  (X, Y) of the window's client area, in
//                                  pixels at 96 dpi, then waits until the
//                                  window has handled it
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

HWND fenetre() {
    for (int essai = 0; essai < 300; ++essai) {
        if (HWND h = FindWindowW(L"KestrelFenetre", nullptr); h && IsWindowVisible(h)) {
            return h;
        }
        Sleep(100);
    }
    std::fprintf(stderr, "kestrel-pilote : fenêtre introuvable\n");
    std::exit(1);
}

// The deepest visible, enabled-or-not control under a client point.
HWND controleSous(HWND parent, POINT p) {
    for (;;) {
        HWND enfant = ChildWindowFromPointEx(parent, p, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
        if (!enfant || enfant == parent) {
            return parent;
        }
        MapWindowPoints(parent, enfant, &p, 1);
        parent = enfant;
    }
}

// The window's thread has handled everything sent before: a message sent now
// is answered only once the command under way has returned to the loop.
void attendreRepos(HWND h) {
    Sleep(200);
    DWORD_PTR r = 0;
    SendMessageTimeoutW(h, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &r);
    Sleep(300);
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "attendre") == 0) {
        attendreRepos(fenetre());
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "cadre") == 0) {
        RECT r;
        GetWindowRect(fenetre(), &r);
        std::printf("%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "clic") == 0) {
        HWND h = fenetre();
        HDC ecran = GetDC(nullptr);
        const int dpi = GetDeviceCaps(ecran, LOGPIXELSY);
        ReleaseDC(nullptr, ecran);
        POINT p{MulDiv(std::atoi(argv[2]), dpi, 96), MulDiv(std::atoi(argv[3]), dpi, 96)};
        HWND cible = controleSous(h, p);
        MapWindowPoints(h, cible, &p, 1);
        const LPARAM position = MAKELPARAM(p.x, p.y);
        PostMessageW(cible, WM_LBUTTONDOWN, MK_LBUTTON, position);
        PostMessageW(cible, WM_LBUTTONUP, 0, position);
        attendreRepos(h);
        return 0;
    }
    std::fprintf(stderr, "Usage : kestrel-pilote attendre | cadre | clic X Y\n");
    return 2;
}
