// Modal message boxes with French buttons. MessageBox cannot rename its
// buttons ("A&bandonner", "&Ignorer"), so the box is a small dialog built in
// memory and laid out in pixels when it opens.
#include "app/win32/VueWin32.h"
#include "base/Utf.h"

#include <algorithm>

namespace kestrel::win32 {

namespace {

// Button ids are this base plus the numeric value of the Bouton, which keeps them clear of the
// IDOK (1) and IDCANCEL (2) that the dialog manager sends by itself. procBoite subtracts the same
// base to get the Bouton back.
constexpr int kIdPremierBouton = 100;

// What the dialog procedure needs to fill the box. It lives on the stack of BoiteMessage, which
// blocks until the box closes, so the pointer passed to the dialog stays valid. The font is
// borrowed from the view and must not be deleted here.
struct Boite {
    std::wstring texte;
    TypeMessage type;
    std::vector<Bouton> boutons;
    Bouton parDefaut;
    HFONT police;
    int dpi;
    // Scales a length designed for 96 dpi, rounding to nearest: 75 pixels at 120 dpi are 93.75,
    // hence 94.
    int echelle(int pixels) const { return MulDiv(pixels, dpi, 96); }
};

const wchar_t* titre(TypeMessage type) {
    switch (type) {
    case TypeMessage::Erreur:
        return L"Erreur";
    case TypeMessage::Information:
        return L"Information";
    case TypeMessage::Confirmation:
        return L"Confirmation";
    case TypeMessage::Avertissement:
    case TypeMessage::Sans:
        break;
    }
    return L"Avertissement";
}

// A null result means no picture: disposer then creates no image control and the text starts at
// the left margin.
LPCWSTR icone(TypeMessage type) {
    switch (type) {
    case TypeMessage::Avertissement:
        return MAKEINTRESOURCEW(32515); // IDI_WARNING
    case TypeMessage::Erreur:
        return MAKEINTRESOURCEW(32513); // IDI_ERROR
    case TypeMessage::Information:
        return MAKEINTRESOURCEW(32516); // IDI_INFORMATION
    case TypeMessage::Confirmation:
        return MAKEINTRESOURCEW(32514); // IDI_QUESTION
    case TypeMessage::Sans:
        break;
    }
    return nullptr;
}

// Flag for MessageBeep. Sans gives MB_OK, the default sound, so a box without an icon still makes
// one.
UINT son(TypeMessage type) {
    switch (type) {
    case TypeMessage::Avertissement:
        return MB_ICONWARNING;
    case TypeMessage::Erreur:
        return MB_ICONERROR;
    case TypeMessage::Information:
        return MB_ICONINFORMATION;
    case TypeMessage::Confirmation:
        return MB_ICONQUESTION;
    case TypeMessage::Sans:
        break;
    }
    return MB_OK;
}

// Creates a visible child of zero size. The caller places it with MoveWindow once the text has
// been measured.
HWND enfant(HWND dialogue, const wchar_t* classe, const wchar_t* texte, DWORD style, int id,
            HFONT police) {
    HWND h = CreateWindowExW(0, classe, texte, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, dialogue,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             GetModuleHandleW(nullptr), nullptr);
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(police), FALSE);
    return h;
}

// Lays out the box from the inside outwards: text measured first, icon beside it, row of buttons
// below, then the window sized around them. It needs at least one button, which BoiteMessage
// ensures.
void disposer(HWND d, const Boite& b) {
    const int marge = b.echelle(12), ecart = b.echelle(8);
    const int largeurBouton = b.echelle(75), hauteurBouton = b.echelle(25);
    const int tailleIcone = GetSystemMetrics(SM_CXICON);

    HWND texte = enfant(d, L"STATIC", b.texte.c_str(), SS_LEFT | SS_NOPREFIX, -1, b.police);
    // 360 pixels, scaled, is the widest a line may be before it wraps. DT_CALCRECT draws nothing:
    // it sets the bottom of the rectangle to the height needed and its right edge to the widest
    // line.
    RECT zone{0, 0, b.echelle(360), 0};
    HDC dc = GetDC(texte);
    // A fresh device context holds the system font, so the box's font has to be selected or the
    // measure would not match what the control draws.
    HGDIOBJ ancienne = SelectObject(dc, b.police);
    DrawTextW(dc, b.texte.c_str(), -1, &zone, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, ancienne);
    ReleaseDC(texte, dc);

    int x = marge;
    int hauteurHaut = zone.bottom;
    if (const LPCWSTR i = icone(b.type)) {
        HWND image = enfant(d, L"STATIC", nullptr, SS_ICON, -1, b.police);
        SendMessageW(image, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, i)), 0);
        MoveWindow(image, marge, marge, tailleIcone, tailleIcone, FALSE);
        x += tailleIcone + marge;
        hauteurHaut = std::max(hauteurHaut, tailleIcone);
    }
    // Text shorter than the icon is centred against it. At 96 dpi with a 32-pixel icon and one
    // line of 16, the text starts at 12 + (32 - 16) / 2 = 20; taller text stays at the margin.
    const int hautTexte = marge + std::max(0, (hauteurHaut - static_cast<int>(zone.bottom)) / 2);
    MoveWindow(texte, x, hautTexte, zone.right, zone.bottom, FALSE);

    const int n = static_cast<int>(b.boutons.size());
    // Three buttons at 96 dpi take 3 * 75 + 2 * 8 = 241 pixels, so the client area is at least 265
    // wide even under a short text.
    const int largeurBoutons = n * largeurBouton + (n - 1) * ecart;
    const int largeur =
        std::max(x + static_cast<int>(zone.right) + marge, largeurBoutons + 2 * marge);
    const int hautBoutons = marge + hauteurHaut + marge;
    int xBouton = (largeur - largeurBoutons) / 2;
    for (int k = 0; k < n; ++k) {
        const Bouton bouton = b.boutons[static_cast<std::size_t>(k)];
        const bool defaut = bouton == b.parDefaut;
        HWND h = enfant(d, L"BUTTON", TexteBouton(bouton),
                        WS_TABSTOP | (defaut ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                        kIdPremierBouton + static_cast<int>(bouton), b.police);
        MoveWindow(h, xBouton, hautBoutons, largeurBouton, hauteurBouton, FALSE);
        xBouton += largeurBouton + ecart;
        // Enter follows the default id and the keyboard follows the focus, so both are set on the
        // same button.
        if (defaut) {
            SendMessageW(d, DM_SETDEFID,
                         static_cast<WPARAM>(kIdPremierBouton + static_cast<int>(bouton)), 0);
            SetFocus(h);
        }
    }

    RECT cadre{0, 0, largeur, hautBoutons + hauteurBouton + marge};
    // The size computed so far is that of the client area; the caption and frame are added before
    // the window is resized.
    AdjustWindowRectEx(&cadre, static_cast<DWORD>(GetWindowLongW(d, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(d, GWL_EXSTYLE)));
    const int l = cadre.right - cadre.left, h = cadre.bottom - cadre.top;
    SetWindowPos(d, HWND_TOPMOST, (GetSystemMetrics(SM_CXSCREEN) - l) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - h) / 2, l, h, SWP_NOACTIVATE);
}

// The Boite arrives with WM_INITDIALOG and is used only there; afterwards the button ids carry all
// that is needed to answer.
INT_PTR CALLBACK procBoite(HWND d, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_INITDIALOG: {
        const auto* b = reinterpret_cast<const Boite*>(l);
        SetWindowTextW(d, titre(b->type));
        SendMessageW(d, WM_SETFONT, reinterpret_cast<WPARAM>(b->police), FALSE);
        disposer(d, *b);
        MessageBeep(son(b->type));
        return FALSE; // the focus is on the default button
    }
    case WM_COMMAND: {
        const int id = LOWORD(w);
        if (id == IDCANCEL) {
            // Escape or the close box: no button chosen.
            EndDialog(d, static_cast<INT_PTR>(Bouton::Aucun));
        } else if (id >= kIdPremierBouton) {
            EndDialog(d, id - kIdPremierBouton);
        }
        return TRUE;
    }
    default:
        return FALSE;
    }
}

} // namespace

// Blocks until the user answers and returns the button chosen, or Bouton::Aucun for Escape and the
// close box. An empty list of buttons becomes a single OK. If the dialog cannot be opened, the
// exception carries the text so that the message is not lost.
Bouton VueWin32::BoiteMessage(const std::string& texte, TypeMessage type,
                              const std::vector<Bouton>& boutons, Bouton parDefaut) {
    Boite b{
        base::Large(texte, base::SiInvalide::Remplacer), type, boutons, parDefaut, police_, dpi_};
    if (b.boutons.empty()) {
        b.boutons = {Bouton::OK};
    }
    // An empty dialog template (items are added when it opens), aligned as
    // the dialog manager requires: style words, then empty menu, class and
    // title.
    struct alignas(4) Modele {
        DLGTEMPLATE dialogue;
        WORD menu, classe, titre;
    } modele{};
    // Without DS_SETFONT the template carries no font data after its title; the font is given by
    // WM_SETFONT instead. The size is left at zero because disposer sets it before the box is
    // shown.
    modele.dialogue.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    modele.dialogue.dwExtendedStyle = WS_EX_TOPMOST;
    const INT_PTR r = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &modele.dialogue, fenetre_,
                                              &procBoite, reinterpret_cast<LPARAM>(&b));
    if (r < 0) {
        throw std::runtime_error("Affichage du message impossible : " + texte);
    }
    return static_cast<Bouton>(r);
}

} // namespace kestrel::win32
