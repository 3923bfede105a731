/*
 * Creates the main window and its controls from the state records of a TForm2, and carries changes
 * both ways between them. Creer builds the windows and links each handle to its EtatControle;
 * Rafraichir then copies a record to its control, while window messages come back through Message
 * and LireSaisie, which update the record and call the form. miseAJour_ is raised during writes to
 * the controls, so that the notifications they cause are not read as typing. Creer must come
 * before Montrer and Boucle, and the form must outlive the window, since only pointers to its
 * records are kept.
 */
#include "app/win32/VueWin32.h"
#include "base/Utf.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace kestrel::win32 {

// What the window shows is shown whatever its bytes, a character that is not
// valid text as U+FFFD; what the user types is taken the same way. The names
// of files that come back from the system are refused instead when they are
// not valid text (they would name another file).
using base::Large;
using base::SiInvalide;
using base::Utf8;

namespace {

constexpr const wchar_t* kClasseFenetre = L"KestrelFenetre";
constexpr const wchar_t* kClassePanneau = L"KestrelPanneau";
// Not WS_CLIPCHILDREN: the etched frames paint only their edges, the window
// paints what they surround.
constexpr DWORD kStyleFenetre = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kStyleEtenduFenetre = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST | WS_EX_APPWINDOW;
// Child ids count up from here in order of creation. Messages are matched to controls by window
// handle, not by id.
constexpr int kIdPremierControle = 1000;
// Mouse buttons pressed on a control, until they are released.
constexpr unsigned kGauche = 1, kMilieu = 2, kDroit = 4;

HINSTANCE instance() {
    return GetModuleHandleW(nullptr);
}

// The initialisation of the local static runs the registration once per process, however many
// views are built; registering the same class name twice would fail.
void enregistrerClasses() {
    static const bool faites = [] {
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.hInstance = instance();
        c.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
        c.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        c.lpfnWndProc = DefWindowProcW; // replaced per window below
        c.lpszClassName = kClasseFenetre;
        c.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512)); // IDI_APPLICATION
        if (!RegisterClassExW(&c)) {
            throw std::runtime_error("Enregistrement de la classe de fenêtre impossible");
        }
        c.lpszClassName = kClassePanneau;
        c.hIcon = nullptr;
        if (!RegisterClassExW(&c)) {
            throw std::runtime_error("Enregistrement de la classe de panneau impossible");
        }
        return true;
    }();
    (void)faites;
}

COLORREF rgb(const Couleur& c) {
    return RGB(c.rouge, c.vert, c.bleu);
}

// Gives the COLOR_ index for a named system colour. Aucune yields the caller's default, so edits
// and other controls can fall back to different backgrounds.
int couleurSysteme(Couleur::Systeme s, int parDefaut) {
    switch (s) {
    case Couleur::Systeme::FaceBouton:
        return COLOR_BTNFACE;
    case Couleur::Systeme::Fenetre:
        return COLOR_WINDOW;
    case Couleur::Systeme::TexteFenetre:
        return COLOR_WINDOWTEXT;
    case Couleur::Systeme::DegradeTitreActif:
        return COLOR_GRADIENTACTIVECAPTION;
    case Couleur::Systeme::Aucune:
        break;
    }
    return parDefaut;
}

// The buffer has one place more than the text for the null that GetWindowTextW writes, and is then
// cut to the count really copied: "abc" needs 4 places and ends as 3.
std::wstring texteFenetre(HWND h) {
    std::wstring t(static_cast<std::size_t>(GetWindowTextLengthW(h)) + 1, L'\0');
    t.resize(static_cast<std::size_t>(GetWindowTextW(h, t.data(), static_cast<int>(t.size()))));
    return t;
}

// Joins the lines from debut on. A line break goes before a line unless it is the very first of
// the memo, so the result can be appended as it is: for a, b, c, starting at 2 gives "\r\nc" and
// starting at 0 gives "a\r\nb\r\nc".
std::wstring lignesMemo(const std::vector<std::string>& lignes, std::size_t debut) {
    std::wstring t;
    for (std::size_t i = debut; i < lignes.size(); ++i) {
        if (i > 0) {
            t += L"\r\n";
        }
        t += Large(lignes[i], SiInvalide::Remplacer);
    }
    return t;
}

} // namespace

// Turns a filter written with bars into the list of null-terminated strings that the file dialogs
// read, closed by an extra null. "Plans|*.dxf|" loses its last bar and becomes "Plans\0*.dxf\0\0";
// the same text without the last bar gives the same result. The embedded nulls mean the string
// must be passed whole, through c_str() of this result while it is alive.
std::wstring FiltreWin32(const std::string& filtre) {
    std::wstring r = Large(filtre, SiInvalide::Remplacer);
    if (!r.empty() && r.back() == L'|') {
        r.pop_back();
    }
    std::replace(r.begin(), r.end(), L'|', L'\0');
    r.push_back(L'\0');
    r.push_back(L'\0');
    return r;
}

// The ampersand marks the access key. The pointers are to literals, so callers may keep them;
// Aucun has an empty text.
const wchar_t* TexteBouton(Bouton b) {
    switch (b) {
    case Bouton::OK:
        return L"OK";
    case Bouton::Oui:
        return L"&Oui";
    case Bouton::Non:
        return L"&Non";
    case Bouton::Abandonner:
        return L"A&bandonner";
    case Bouton::Ignorer:
        return L"&Ignorer";
    case Bouton::Annuler:
        return L"Annuler";
    case Bouton::Aucun:
        break;
    }
    return L"";
}

// The common control classes are set up first, because Creer makes track bars, progress bars and
// tooltips from them. The resolution is read before the fonts, whose height depends on it.
VueWin32::VueWin32() {
    INITCOMMONCONTROLSEX cc{sizeof cc, ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&cc);
    enregistrerClasses();
    HDC ecran = GetDC(nullptr);
    dpi_ = GetDeviceCaps(ecran, LOGPIXELSY);
    ReleaseDC(nullptr, ecran);
    if (dpi_ <= 0) {
        dpi_ = 96;
    }
    const auto police = [&](int graisse) {
        // A negative height asks for the size of the characters rather than of the line cell.
        // Points are 1/72 inch, so 9 points at 96 dpi give -12.
        return CreateFontW(-MulDiv(TForm2::kPoints, dpi_, 72), 0, 0, 0, graisse, FALSE, FALSE,
                           FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                           Large(TForm2::kPolice).c_str());
    };
    police_ = police(FW_NORMAL);
    policeGrasse_ = police(FW_BOLD);
}

VueWin32::~VueWin32() {
    if (fenetre_ && IsWindow(fenetre_)) {
        // Clearing the pointer first makes ProcFenetre hand the remaining messages to the default
        // procedure. Otherwise WM_DESTROY would reach Message on a view being destroyed and post a
        // quit message.
        SetWindowLongPtrW(fenetre_, GWLP_USERDATA, 0);
        DestroyWindow(fenetre_);
    }
    for (auto& [couleur, pinceau] : pinceaux_) {
        // The map holds just the brushes created by Pinceau; system brushes never enter it, as
        // they are not ours to delete. Brushes and fonts go after the window that used them.
        DeleteObject(pinceau);
    }
    DeleteObject(police_);
    DeleteObject(policeGrasse_);
}

// Converts a length of the 96 dpi design to screen pixels, rounded to nearest: 21 at 120 dpi is
// 26.25, hence 26.
int VueWin32::Echelle(int pixels) const {
    return MulDiv(pixels, dpi_, 96);
}

// Null when no control of that name has been created, which is how Rafraichir recognises a record
// that has no window yet.
HWND VueWin32::Controle(const std::string& nom) const {
    const auto it = controles_.find(nom);
    return it == controles_.end() ? nullptr : it->second;
}

// Null for windows that CreerControle did not make, such as the main window. The record belongs to
// the form.
EtatControle* VueWin32::EtatDe(HWND h) const {
    const auto it = etats_.find(h);
    return it == etats_.end() ? nullptr : it->second;
}

// Builds everything while the window is still hidden: frame, tooltip window, controls, clipping
// regions, mouse commands, then FormCreate and the extra system menu items. The order matters, as
// each stage looks up handles made by the one before. Montrer shows the result.
void VueWin32::Creer(TForm2& form) {
    form_ = &form;
    // The form gives the size of its client area; the frame and caption are added around it after
    // scaling.
    RECT r{0, 0, Echelle(TForm2::kLargeurClient), Echelle(TForm2::kHauteurClient)};
    AdjustWindowRectEx(&r, kStyleFenetre, FALSE, kStyleEtenduFenetre);
    fenetre_ = CreateWindowExW(kStyleEtenduFenetre, kClasseFenetre, Large(TForm2::kTitre).c_str(),
                               kStyleFenetre, TForm2::kGauche, TForm2::kHaut, r.right - r.left,
                               r.bottom - r.top, nullptr, nullptr, instance(), nullptr);
    if (!fenetre_) {
        throw std::runtime_error("Création de la fenêtre impossible");
    }
    // The view's address is stored before the procedure is replaced, so ProcFenetre finds it from
    // its first message on. Messages sent during CreateWindowExW went to DefWindowProcW, the
    // class's procedure.
    SetWindowLongPtrW(fenetre_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(fenetre_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ProcFenetre));
    SendMessageW(fenetre_, WM_SETFONT, reinterpret_cast<WPARAM>(police_), FALSE);
    // A fixed dialog frame: the system menu offers moving and closing only.
    HMENU systeme = GetSystemMenu(fenetre_, FALSE);
    for (UINT commande : {SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE}) {
        DeleteMenu(systeme, commande, MF_BYCOMMAND);
    }

    bulles_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, fenetre_,
                              nullptr, instance(), nullptr);

    // Within a parent, the order of creation is the tab order. Controls that
    // take no focus follow, etched frames last so that the labels they
    // surround are drawn above them.
    const auto rang = [](const EtatControle* c) {
        // Tab orders are expected to stay below 1000, so that focusable controls sort before the
        // others: 0, 1, 2, then 1000 for plain controls and 2000 for frames.
        if (c->ordreTab >= 0) {
            return c->ordreTab;
        }
        return c->genre == GenreControle::Cadre ? 2000 : 1000;
    };
    const auto controles = form.Controles();
    // The empty name stands for the window itself. Its children are created first, so that the
    // panels among them exist when their own controls ask for a parent handle.
    std::vector<std::string> parents{""};
    for (const EtatControle* c : controles) {
        if (c->genre == GenreControle::Panneau) {
            parents.push_back(c->nom);
        }
    }
    for (const std::string& parent : parents) {
        std::vector<EtatControle*> enfants;
        for (EtatControle* c : controles) {
            if (c->parent == parent) {
                enfants.push_back(c);
            }
        }
        // A stable sort, so that controls of equal rank, all the labels for instance, keep the
        // order in which the form lists them.
        std::stable_sort(
            enfants.begin(), enfants.end(),
            [&](const EtatControle* a, const EtatControle* b) { return rang(a) < rang(b); });
        for (EtatControle* c : enfants) {
            CreerControle(*c);
        }
    }

    // Ties controls to the form methods run when a mouse button is released on them. The names
    // must be those of controls created above, since the loop below uses the handles without
    // testing them.
    const std::pair<const char*, void (TForm2::*)()> commandes[] = {
        {"BitBtn1", &TForm2::BitBtn1MouseUp}, {"BitBtn2", &TForm2::BitBtn2MouseUp},
        {"BitBtn3", &TForm2::BitBtn3MouseUp}, {"BitBtn4", &TForm2::BitBtn4MouseUp},
        {"BitBtn5", &TForm2::BitBtn5MouseUp}, {"Edit4", &TForm2::Edit4MouseUp},
    };
    // Where a control overlaps an edit (the track bar overlaps Edit2 by
    // design), the edit is drawn on top: the other control's window region
    // leaves the edit out, so it never paints over its text.
    for (EtatControle* e : controles) {
        if (e->genre != GenreControle::Edition) {
            continue;
        }
        HWND edition = Controle(e->nom);
        RECT re;
        GetWindowRect(edition, &re);
        for (EtatControle* a : controles) {
            HWND autre = Controle(a->nom);
            // Labels follow their text's width: they clip their siblings.
            if (a == e || a->parent != e->parent || a->genre == GenreControle::Panneau ||
                a->genre == GenreControle::Cadre || a->genre == GenreControle::Libelle) {
                continue;
            }
            RECT ra, commun;
            GetWindowRect(autre, &ra);
            if (!IntersectRect(&commun, &ra, &re)) {
                continue;
            }
            // A window region is measured from the window's own corner, so screen coordinates are
            // shifted by ra. With ra from (100,50) to (300,90) and an edit from (250,60) to
            // (320,80), the common part starts at (250,60) and the hole runs from (150,10) to
            // (200,30).
            HRGN region = CreateRectRgn(0, 0, ra.right - ra.left, ra.bottom - ra.top);
            HRGN trou = CreateRectRgn(commun.left - ra.left, commun.top - ra.top,
                                      commun.right - ra.left, commun.bottom - ra.top);
            CombineRgn(region, region, trou, RGN_DIFF);
            DeleteObject(trou);
            SetWindowRgn(autre, region, FALSE); // the window owns the region now
        }
    }

    for (const auto& [nom, commande] : commandes) {
        HWND h = Controle(nom);
        // The member pointer is copied into the closure, as the table is local to this method.
        // form_ is read when the command runs.
        relachements_[h] = [this, commande = commande] { (form_->*commande)(); };
        SetWindowSubclass(h, &ProcSouris, 1, reinterpret_cast<DWORD_PTR>(this));
    }

    // Called once the handles and mouse commands are in place, so that changes the form makes here
    // can reach real controls through Rafraichir.
    form.FormCreate();
    AppendMenuW(systeme, MF_SEPARATOR, 0, nullptr);
    if (form.MoteurAutonome()) {
        AppendMenuW(systeme, MF_STRING, kCommandeEnregistrer,
                    Large(TForm2::kMenuEnregistrer).c_str());
    }
    AppendMenuW(systeme, MF_STRING, kCommandeListeDebit, Large(TForm2::kMenuListeDebit).c_str());
}

// Makes one window for a record in three steps: choose class and styles from the genre, create and
// register the handle, then send the settings that do not change later. What does change, such as
// text, position and visibility, is left to Rafraichir at the end. The parent must already exist,
// and the record's address is kept.
void VueWin32::CreerControle(EtatControle& c) {
    HWND parent = c.parent.empty() ? fenetre_ : Controle(c.parent);
    // WS_VISIBLE is left out on purpose: the control appears when Rafraichir compares its style
    // with the record.
    DWORD style = WS_CHILD;
    DWORD etendu = 0;
    const wchar_t* classe = L"STATIC";
    int hauteur = c.hauteur;
    switch (c.genre) {
    case GenreControle::Panneau:
        classe = kClassePanneau;
        style |= WS_CLIPCHILDREN;
        etendu |= WS_EX_CONTROLPARENT;
        break;
    case GenreControle::Libelle:
        // A label wider than designed (another Tahoma than the designer's)
        // passes under the control beside it instead of painting over it.
        style |= SS_LEFTNOWORDWRAP | SS_NOPREFIX | WS_CLIPSIBLINGS;
        break;
    case GenreControle::Cadre:
        style |= SS_ETCHEDFRAME;
        break;
    case GenreControle::Edition:
        classe = L"EDIT";
        style |= ES_AUTOHSCROLL | (c.lectureSeule ? ES_READONLY : 0);
        etendu |= WS_EX_CLIENTEDGE;
        break;
    case GenreControle::Bouton:
        classe = L"BUTTON";
        style |= BS_PUSHBUTTON;
        break;
    case GenreControle::ListeDeroulante:
        classe = L"COMBOBOX";
        style |= CBS_DROPDOWNLIST | WS_VSCROLL;
        // The height of a drop-down list includes its open list.
        hauteur = c.hauteur + 15 * static_cast<int>(c.lignes.size() + 1);
        break;
    case GenreControle::Reglette:
        classe = TRACKBAR_CLASSW;
        style |= TBS_HORZ | TBS_BOTTOM | TBS_AUTOTICKS;
        break;
    case GenreControle::BarreProgression:
        classe = PROGRESS_CLASSW;
        break;
    case GenreControle::Memo:
        classe = L"EDIT";
        style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN | WS_VSCROLL |
                 WS_HSCROLL;
        etendu |= WS_EX_CLIENTEDGE;
        break;
    }
    if (c.ordreTab >= 0) {
        style |= WS_TABSTOP;
    }
    const int id = kIdPremierControle + static_cast<int>(controles_.size());
    HWND h =
        CreateWindowExW(etendu, classe, nullptr, style, Echelle(c.gauche), Echelle(c.haut),
                        Echelle(c.largeur), Echelle(hauteur), parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance(), nullptr);
    if (!h) {
        throw std::runtime_error("Création du contrôle " + c.nom + " impossible");
    }
    // Panels share one class whose procedure is the default one; replacing it here gives them
    // their edge and passes their controls' messages up to the window.
    if (c.genre == GenreControle::Panneau) {
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ProcPanneau));
    }
    // Both maps are filled before Rafraichir is called, since it finds the window by name and a
    // parent's record by handle.
    controles_[c.nom] = h;
    etats_[h] = &c;
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(c.gras ? policeGrasse_ : police_), FALSE);

    // Setting up a control can send notifications to the parent; with the flag raised, LireSaisie
    // does not write them into the record.
    miseAJour_ = true;
    switch (c.genre) {
    case GenreControle::ListeDeroulante:
        for (const std::string& item : c.lignes) {
            SendMessageW(h, CB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(Large(item, SiInvalide::Remplacer).c_str()));
        }
        break;
    case GenreControle::Reglette:
        SendMessageW(h, TBM_SETRANGE, FALSE, MAKELPARAM(c.minimum, c.maximum));
        // Arrow keys and page keys move the track bar by the same step, the record's pas.
        SendMessageW(h, TBM_SETLINESIZE, 0, c.pas);
        SendMessageW(h, TBM_SETPAGESIZE, 0, c.pas);
        SendMessageW(h, TBM_SETTICFREQ, 1, 0);
        break;
    case GenreControle::Memo:
        // A run writes a line per entity: no limit but memory's (the
        // default stops a multi-line edit at about 30,000 characters).
        SendMessageW(h, EM_SETLIMITTEXT, 0, 0);
        break;
    case GenreControle::BarreProgression:
        SendMessageW(h, PBM_SETRANGE32, static_cast<WPARAM>(c.minimum), c.maximum);
        if (c.couleurBarre.EstRgb()) {
            SendMessageW(h, PBM_SETBARCOLOR, 0, static_cast<LPARAM>(rgb(c.couleurBarre)));
        }
        break;
    default:
        break;
    }
    miseAJour_ = false;

    if (!c.bulle.empty()) {
        textesBulles_.push_back(Large(c.bulle, SiInvalide::Remplacer));
        TTTOOLINFOW outil{};
        outil.cbSize = TTTOOLINFOW_V2_SIZE;
        // TTF_IDISHWND says that uId is a window handle rather than a number, and TTF_SUBCLASS
        // lets the tooltip watch that window's mouse messages itself, so the message loop need not
        // relay them.
        outil.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        outil.hwnd = parent;
        outil.uId = reinterpret_cast<UINT_PTR>(h);
        outil.lpszText = textesBulles_.back().data();
        SendMessageW(bulles_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&outil));
    }
    Rafraichir(c);
}

// Width in screen pixels of the record's text on one line. The font is selected by hand because a
// device context does not take over the one set by WM_SETFONT, and the old one is put back before
// release.
int VueWin32::LargeurTexte(HWND h, const EtatControle& c) const {
    HDC dc = GetDC(h);
    HGDIOBJ ancienne = SelectObject(dc, c.gras ? policeGrasse_ : police_);
    const std::wstring t = Large(c.texte, SiInvalide::Remplacer);
    SIZE taille{0, 0};
    GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &taille);
    SelectObject(dc, ancienne);
    ReleaseDC(h, dc);
    return taille.cx;
}

void VueWin32::AjusterAuTexte(HWND h, const EtatControle& c) {
    // A label sized to its text follows it; the others keep their designed
    // width unless the text is wider there (another Tahoma than the
    // designer's), since a label never clips its text.
    const int texte = LargeurTexte(h, c);
    // A label designed 80 pixels wide whose text measures 93 becomes 93; with a text of 40 it
    // stays at 80, unless it is sized to its text and shrinks to 40.
    const int largeur = c.tailleAuTexte ? texte : std::max(texte, Echelle(c.largeur));
    SetWindowPos(h, nullptr, 0, 0, largeur, Echelle(c.hauteur),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Pushes a record to its window: contents by genre first, then visibility, then the enabled state.
// A record without a window is passed over. miseAJour_ is a plain flag, not a counter, so it is
// down again when this returns, and callers cannot rely on it staying raised across a call.
void VueWin32::Rafraichir(const EtatControle& c) {
    HWND h = Controle(c.nom);
    if (!h) {
        return;
    }
    miseAJour_ = true;
    switch (c.genre) {
    case GenreControle::Libelle:
    case GenreControle::Bouton:
    case GenreControle::Edition: {
        const std::wstring t = Large(c.texte, SiInvalide::Remplacer);
        // Writing the same text again would move the caret of an edit back to the start and redraw
        // for nothing.
        if (texteFenetre(h) != t) {
            SetWindowTextW(h, t.c_str());
        }
        if (c.genre == GenreControle::Libelle) {
            AjusterAuTexte(h, c);
        }
        break;
    }
    case GenreControle::ListeDeroulante:
        // A selection of -1 clears the list's choice.
        SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(c.selection), 0);
        break;
    case GenreControle::Reglette:
        SendMessageW(h, TBM_SETPOS, TRUE, c.position);
        break;
    case GenreControle::BarreProgression:
        SendMessageW(h, PBM_SETPOS, static_cast<WPARAM>(c.position), 0);
        break;
    case GenreControle::Memo: {
        // Lines are appended during a run: add only the new ones, so that
        // the box scrolls to the last.
        std::size_t& affichees = lignesAffichees_[h];
        // With 3 lines shown and 5 in the record, just the last two are added. Fewer lines than
        // shown, or none shown yet, rewrites the whole box. The count alone decides, so lines
        // already shown are taken as unchanged.
        if (c.lignes.size() >= affichees && affichees > 0) {
            const std::wstring t = lignesMemo(c.lignes, affichees);
            const int fin = GetWindowTextLengthW(h);
            // An empty selection at the very end makes EM_REPLACESEL insert there instead of
            // replacing what the user may have selected.
            SendMessageW(h, EM_SETSEL, static_cast<WPARAM>(fin), fin);
            SendMessageW(h, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(t.c_str()));
        } else {
            SetWindowTextW(h, lignesMemo(c.lignes, 0).c_str());
        }
        affichees = c.lignes.size();
        break;
    }
    case GenreControle::Panneau:
    case GenreControle::Cadre:
        break;
    }
    // The control's own style is read, not IsWindowVisible, which is also false while a parent is
    // hidden; during Creer that would hold for all the controls.
    const bool visible = (GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE) != 0;
    if (visible != c.visible) {
        ShowWindow(h, c.visible ? SW_SHOWNA : SW_HIDE);
    }
    // A disabled panel's controls are drawn disabled too.
    const EtatControle* parent = c.parent.empty() ? nullptr : EtatDe(Controle(c.parent));
    // The record keeps the control's own wish, apart from what the panel imposes: a control wanted
    // active in a disabled panel is drawn disabled, and its record still says active.
    const bool actif = c.actif && (!parent || parent->actif);
    if ((IsWindowEnabled(h) != FALSE) != actif) {
        EnableWindow(h, actif);
    }
    // When a panel changes, its direct children are brought in line from their own records, so
    // enabling the panel again does not wake those that were disabled by themselves.
    if (c.genre == GenreControle::Panneau) {
        for (const auto& [enfant, etat] : etats_) {
            if (etat->parent == c.nom &&
                (IsWindowEnabled(enfant) != FALSE) != (actif && etat->actif)) {
                EnableWindow(enfant, actif && etat->actif);
            }
        }
    }
    InvalidateRect(h, nullptr, TRUE);
    miseAJour_ = false;
}

// SetCursor changes the pointer at once, without waiting for the mouse to move; the kept value
// lets WM_SETCURSOR hold the hourglass afterwards.
void VueWin32::CurseurFenetre(Curseur curseur) {
    curseur_ = curseur;
    SetCursor(LoadCursorW(nullptr, curseur == Curseur::Sablier ? MAKEINTRESOURCEW(32514) // IDC_WAIT
                                                               : MAKEINTRESOURCEW(32512)));
}

void VueWin32::Montrer() {
    ShowWindow(fenetre_, SW_SHOWNORMAL);
    UpdateWindow(fenetre_);
}

// Returns the control that Tab, or Shift+Tab when arriere is set, should reach from depart, going
// round at both ends. Null when nothing can take the focus.
HWND VueWin32::ArretSuivant(HWND depart, bool arriere) const {
    // The tab stops that can take the focus, panel by panel in the window's
    // tab order (a hidden or disabled panel takes its controls with it).
    std::vector<HWND> arrets;
    // Child windows are walked in sibling order, which is the order Creer made them in. A panel is
    // entered where it stands, so its controls come between its neighbours; a std::function is
    // needed for the lambda to call itself.
    const std::function<void(HWND)> parcourir = [&](HWND parent) {
        for (HWND e = GetWindow(parent, GW_CHILD); e; e = GetWindow(e, GW_HWNDNEXT)) {
            if (!IsWindowVisible(e) || !IsWindowEnabled(e)) {
                continue;
            }
            const auto style = GetWindowLongW(e, GWL_STYLE);
            const auto etendu = GetWindowLongW(e, GWL_EXSTYLE);
            if (etendu & WS_EX_CONTROLPARENT) {
                parcourir(e);
            } else if (style & WS_TABSTOP) {
                arrets.push_back(e);
            }
        }
    };
    parcourir(fenetre_);
    if (arrets.empty()) {
        return nullptr;
    }
    const auto n = static_cast<std::ptrdiff_t>(arrets.size());
    const auto ici = std::find(arrets.begin(), arrets.end(), depart) - arrets.begin();
    // A starting point that is not in the list, null included, enters at the first stop, or at the
    // last when going backwards.
    if (ici == n) {
        return arriere ? arrets.back() : arrets.front();
    }
    // Going back adds n - 1 instead of subtracting 1, so the index never turns negative: among 5
    // stops, back from 0 is (0 + 4) % 5 = 4, and forward from 4 is 5 % 5 = 0.
    return arrets[static_cast<std::size_t>((ici + (arriere ? n - 1 : 1)) % n)];
}

// Handles one message for both loops, Boucle and TraiterMessages, so that Tab and the key preview
// work the same while a long command runs.
void VueWin32::Traiter(MSG& m) {
    const bool chezNous = m.hwnd == fenetre_ || IsChild(fenetre_, m.hwnd);
    // Tab moves between the controls; every other key goes to the control,
    // so Enter and Escape are never turned into a button's command. (The
    // dialog manager is kept out: it would make Escape in a memo close the
    // window.)
    if (chezNous && m.message == WM_KEYDOWN && m.wParam == VK_TAB) {
        if (HWND suivant = ArretSuivant(GetFocus(), GetKeyState(VK_SHIFT) < 0)) {
            SetFocus(suivant);
            if (EtatControle* c = EtatDe(suivant); c && c->genre == GenreControle::Edition) {
                // Selects the whole text of an edit reached by Tab, as dialogs do, so typing
                // replaces it. Memos keep their caret.
                SendMessageW(suivant, EM_SETSEL, 0, -1);
            }
        }
        // Tab is consumed before TranslateMessage, so no WM_CHAR follows and a memo never receives
        // a tab character from this key.
        return;
    }
    TranslateMessage(&m);
    if (chezNous && m.message == WM_CHAR && form_) {
        // Key preview: the window sees the character first; the control
        // still receives it.
        form_->FormKeyPress(static_cast<int>(m.wParam));
    }
    DispatchMessageW(&m);
}

// Runs until WM_QUIT, for which GetMessageW returns 0, or until an error, for which it returns -1;
// hence the test for a positive value. The result is the code given to PostQuitMessage.
int VueWin32::Boucle() {
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        Traiter(m);
    }
    return static_cast<int>(m.wParam);
}

// Empties the queue without waiting, so that a command in progress can keep the window alive.
// Handlers run inside the call: the user can start or close something before it returns.
void VueWin32::TraiterMessages() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // Leave it for the main loop.
            PostQuitMessage(static_cast<int>(m.wParam));
            // The message was already removed from the queue, hence the posting again; stopping
            // here avoids picking it up once more in this same loop.
            return;
        }
        Traiter(m);
    }
}

// Folder of the running program, without the file name. A folder name that is not valid text is
// refused with an error, whose own message shows it with replacement characters.
std::string VueWin32::RepertoireExecutable() {
    std::wstring chemin(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, chemin.data(), static_cast<DWORD>(chemin.size()));
        // A result as large as the buffer means the path was cut, so the buffer is doubled and the
        // call repeated: 260, 520, 1040 characters and so on.
        if (n < chemin.size()) {
            chemin.resize(n);
            break;
        }
        chemin.resize(chemin.size() * 2);
    }
    const std::wstring dossier = std::filesystem::path(chemin).parent_path().wstring();
    try {
        return Utf8(dossier);
    } catch (const base::ErreurEncodage&) {
        throw std::runtime_error("Le dossier du programme a un nom illisible : " +
                                 Utf8(dossier, SiInvalide::Remplacer));
    }
}

// Blocks the thread: no message is handled during the wait.
void VueWin32::Attendre(int millisecondes) {
    Sleep(static_cast<DWORD>(millisecondes));
}

char VueWin32::SeparateurDecimal() {
    wchar_t t[8] = {};
    const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, t, 8);
    // The count includes the final null, so 2 means a separator of one character. Anything but a
    // lone comma is reported as a point.
    return n == 2 && t[0] == L',' ? ',' : '.';
}

// Posted rather than sent, so the current command finishes its step before WM_CLOSE is handled,
// and FormCloseQuery can still refuse. Does nothing once the window is gone.
void VueWin32::FermerFenetre() {
    if (fenetre_) {
        PostMessageW(fenetre_, WM_CLOSE, 0, 0);
    }
}

// Ends the process on the spot: control does not come back and the destructors of objects on the
// stack do not run.
void VueWin32::TerminerProgramme(int code) {
    ExitProcess(static_cast<UINT>(code));
}

// Returns the file chosen, or nothing if the user cancels. A failure of the dialog itself, or a
// name that is not valid text, is thrown.
std::optional<std::string> VueWin32::DialogueOuverture(const EtatDialogue& dialogue) {
    const std::wstring filtre = FiltreWin32(dialogue.filtre);
    // Only a suggestion, shown to the user: what comes back is checked.
    std::wstring fichier = Large(dialogue.nomFichier, SiInvalide::Remplacer);
    std::wstring dossier;
    if (!fichier.empty()) {
        // The suggestion is split: the folder becomes the starting directory and the bare name
        // fills the edit box. "C:\plans\a.dxf" gives "C:\plans" and "a.dxf".
        dossier = std::filesystem::path(fichier).parent_path().wstring();
        fichier = std::filesystem::path(fichier).filename().wstring();
    }
    // The same buffer carries the suggestion in and the chosen path out, so it is enlarged to hold
    // a long path. The padding is nulls, which also end the suggestion.
    fichier.resize(32768, L'\0');
    OPENFILENAMEW o{};
    o.lStructSize = sizeof o;
    o.hwndOwner = fenetre_;
    o.lpstrFilter = filtre.c_str();
    o.nFilterIndex = 1;
    o.lpstrFile = fichier.data();
    o.nMaxFile = static_cast<DWORD>(fichier.size());
    o.lpstrInitialDir = dossier.empty() ? nullptr : dossier.c_str();
    o.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    if (!GetOpenFileNameW(&o)) {
        // The dialog returns false both for a cancel and for a failure; an extended error of 0 is
        // the cancel.
        const DWORD erreur = CommDlgExtendedError();
        if (erreur != 0) {
            throw std::runtime_error("Le dialogue d'ouverture a échoué (code " +
                                     std::to_string(erreur) + ")");
        }
        return std::nullopt;
    }
    // Cuts the buffer at the first null, dropping the padding that would otherwise be part of the
    // name.
    fichier.resize(fichier.find(L'\0'));
    try {
        return Utf8(fichier);
    } catch (const base::ErreurEncodage&) {
        throw std::runtime_error("Nom de fichier illisible : " +
                                 Utf8(fichier, SiInvalide::Remplacer));
    }
}

// Works as DialogueOuverture does, with the same split of the suggestion and the same three
// outcomes: a name, nothing on cancel, an exception on failure.
std::optional<std::string> VueWin32::DialogueEnregistrement(const EtatDialogue& dialogue) {
    const std::wstring filtre = FiltreWin32(dialogue.filtre);
    std::wstring fichier = Large(dialogue.nomFichier, SiInvalide::Remplacer);
    std::wstring dossier;
    if (!fichier.empty()) {
        dossier = std::filesystem::path(fichier).parent_path().wstring();
        fichier = std::filesystem::path(fichier).filename().wstring();
    }
    fichier.resize(32768, L'\0');
    OPENFILENAMEW o{};
    o.lStructSize = sizeof o;
    o.hwndOwner = fenetre_;
    o.lpstrFilter = filtre.c_str();
    o.nFilterIndex = 1;
    o.lpstrFile = fichier.data();
    o.nMaxFile = static_cast<DWORD>(fichier.size());
    o.lpstrInitialDir = dossier.empty() ? nullptr : dossier.c_str();
    // Used by the dialog when the name is typed without an extension. The flags make the dialog
    // itself ask before an existing file is chosen and insist on an existing folder, so neither is
    // tested here.
    o.lpstrDefExt = L"dxf";
    o.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_OVERWRITEPROMPT |
              OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameW(&o)) {
        const DWORD erreur = CommDlgExtendedError();
        if (erreur != 0) {
            throw std::runtime_error("Le dialogue d'enregistrement a échoué (code " +
                                     std::to_string(erreur) + ")");
        }
        return std::nullopt;
    }
    fichier.resize(fichier.find(L'\0'));
    try {
        return Utf8(fichier);
    } catch (const base::ErreurEncodage&) {
        throw std::runtime_error("Nom de fichier illisible : " +
                                 Utf8(fichier, SiInvalide::Remplacer));
    }
}

// The brush stays the property of the view or of the system, and callers must not delete it.
// Colours are cached because controls ask for their brush at each repaint, and a new one each time
// would use up GDI handles.
HBRUSH VueWin32::Pinceau(const Couleur& c, int parDefaut) {
    if (!c.EstRgb()) {
        return GetSysColorBrush(couleurSysteme(c.systeme, parDefaut));
    }
    const COLORREF valeur = rgb(c);
    // Looking up a new colour inserts a null entry, which is the sign that the brush is still to
    // be made.
    auto& p = pinceaux_[valeur];
    if (!p) {
        p = CreateSolidBrush(valeur);
    }
    return p;
}

// Answers the WM_CTLCOLOR messages: sets the text colours on the control's device context and
// returns the brush for the rest of its background. The same default is used for both, so the area
// behind the letters matches the area around them.
LRESULT VueWin32::Couleurs(HDC dc, HWND h) {
    const EtatControle* c = EtatDe(h);
    // The genre decides, not the message: a read-only edit sends WM_CTLCOLORSTATIC as labels do,
    // yet keeps the window background by default.
    const bool edition =
        c && (c->genre == GenreControle::Edition || c->genre == GenreControle::Memo);
    const int fondParDefaut = edition ? COLOR_WINDOW : COLOR_BTNFACE;
    const Couleur fond = c ? c->fond : Couleur{};
    const Couleur texte = c ? c->couleurTexte : Couleur{};
    SetTextColor(dc, texte.EstRgb() ? rgb(texte)
                                    : GetSysColor(couleurSysteme(texte.systeme, COLOR_WINDOWTEXT)));
    SetBkColor(dc, fond.EstRgb() ? rgb(fond)
                                 : GetSysColor(couleurSysteme(fond.systeme, fondParDefaut)));
    return reinterpret_cast<LRESULT>(Pinceau(fond, fondParDefaut));
}

// Copies what the user did in a control back to its record. It ignores notifications caused by
// Rafraichir, and those of windows without a record.
void VueWin32::LireSaisie(HWND h, WORD notification) {
    EtatControle* c = EtatDe(h);
    if (!c || miseAJour_ || !form_) {
        return;
    }
    if (notification == EN_CHANGE) {
        if (c->genre == GenreControle::Edition) {
            c->texte = Utf8(texteFenetre(h), SiInvalide::Remplacer);
        } else if (c->genre == GenreControle::Memo) {
            const std::string t = Utf8(texteFenetre(h), SiInvalide::Remplacer);
            c->lignes.clear();
            std::size_t debut = 0;
            for (;;) {
                // "a\r\nb" is cut into "a" and "b": the break is found at 1, the next search
                // starts at 3 and finds none, and the rest becomes the last line. An empty memo
                // gives one empty line, not zero.
                const std::size_t fin = t.find("\r\n", debut);
                c->lignes.push_back(t.substr(debut, fin - debut));
                if (fin == std::string::npos) {
                    break;
                }
                debut = fin + 2;
            }
            // Keeps the count in step with what the box already shows, so the next Rafraichir
            // appends after the typed lines instead of adding them twice.
            lignesAffichees_[h] = c->lignes.size();
        }
    } else if (notification == EN_KILLFOCUS && c == &form_->Edit4) {
        form_->Edit4Exit();
    } else if (notification == CBN_SELCHANGE && c->genre == GenreControle::ListeDeroulante) {
        // The genre is tested because notification codes are defined per control class and the
        // same number can mean something else for another.
        c->selection = static_cast<int>(SendMessageW(h, CB_GETCURSEL, 0, 0));
    }
}

// Handles the main window's messages, including those ProcPanneau passes up from the panels. A
// case that ends with break still goes to the default procedure; one that returns has dealt with
// the message fully.
LRESULT VueWin32::Message(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_COMMAND:
        // lParam holds the control's handle; it is zero for commands that come from a menu.
        if (l) {
            LireSaisie(reinterpret_cast<HWND>(l), HIWORD(w));
        }
        return 0;
    case WM_HSCROLL:
        if (EtatControle* c = EtatDe(reinterpret_cast<HWND>(l));
            c && c->genre == GenreControle::Reglette && !miseAJour_) {
            // The position is asked of the track bar, since the one packed in wParam is valid only
            // while the thumb is dragged. The record is updated before the form is told, so the
            // form reads the new value.
            c->position =
                static_cast<int>(SendMessageW(reinterpret_cast<HWND>(l), TBM_GETPOS, 0, 0));
            form_->TrackBar1Change();
        }
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
        return Couleurs(reinterpret_cast<HDC>(w), reinterpret_cast<HWND>(l));
    case WM_ACTIVATE:
        // The focus leaves with the window and comes back to the same
        // control; the first time, to the first control in tab order.
        if (LOWORD(w) == WA_INACTIVE) {
            HWND f = GetFocus();
            focusGarde_ = f && IsChild(h, f) ? f : nullptr;
        } else {
            // The kept control may have been destroyed or hidden in the meantime, hence the tests;
            // failing them, the first tab stop is used.
            HWND f = focusGarde_ && IsChild(h, focusGarde_) && IsWindowVisible(focusGarde_)
                         ? focusGarde_
                         : ArretSuivant(nullptr, false);
            if (f) {
                SetFocus(f);
            }
        }
        return 0;
    case WM_SETCURSOR:
        if (curseur_ == Curseur::Sablier) {
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514))); // IDC_WAIT
            // TRUE stops the search for a cursor. Controls offer this message to their parent
            // first, so the hourglass also holds over them.
            return TRUE;
        }
        break;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of a system command for itself, so they are masked out;
        // the ids of the added items must therefore have those bits at zero.
        if ((w & 0xFFF0) == kCommandeEnregistrer) {
            if (form_) {
                form_->EnregistrerDessinConverti();
            }
            return 0;
        }
        if ((w & 0xFFF0) == kCommandeListeDebit) {
            if (form_) {
                form_->EnregistrerListeDebit();
            }
            return 0;
        }
        break;
    case WM_CLOSE:
        // Not under a command that hands control to the message loop: the
        // command is asked to stop first.
        if (form_ && !form_->FormCloseQuery()) {
            return 0;
        }
        if (form_) {
            form_->FormClose();
        }
        // Reached only when the form has agreed to close and FormClose has run. It sends
        // WM_DESTROY, handled below, before returning.
        DestroyWindow(h);
        return 0;
    case WM_DESTROY:
        // With the handle cleared, the destructor and FermerFenetre leave the destroyed window
        // alone; the quit message then ends Boucle with code 0.
        fenetre_ = nullptr;
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(h, m, w, l);
}

// Finds the view from the window and passes the message on. The pointer is zero once the
// destructor has detached the view, and the default procedure takes over.
LRESULT CALLBACK VueWin32::ProcFenetre(HWND h, UINT m, WPARAM w, LPARAM l) {
    auto* vue = reinterpret_cast<VueWin32*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (!vue) {
        return DefWindowProcW(h, m, w, l);
    }
    return vue->Message(h, m, w, l);
}

// Panels keep no logic of their own: they draw their raised edge and send their controls' messages
// to the main window, whose answer they return. That answer matters for the colour messages, where
// it is the brush.
LRESULT CALLBACK VueWin32::ProcPanneau(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_HSCROLL:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
        // The window handles its controls' notifications, whatever their panel.
        return SendMessageW(GetAncestor(h, GA_ROOT), m, w, l);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint also marks the area as repainted; without it Windows would send WM_PAINT
        // again without end. The background comes from the class brush.
        HDC dc = BeginPaint(h, &ps);
        RECT r;
        GetClientRect(h, &r);
        DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
        EndPaint(h, &ps);
        return 0;
    }
    default:
        return DefWindowProcW(h, m, w, l);
    }
}

// Watches the controls that start a command. The command runs on the release of the left, middle
// or right button, provided that the press was seen on the same control; BN_CLICKED is not used.
// Other messages pass through unchanged.
LRESULT CALLBACK VueWin32::ProcSouris(HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR,
                                      DWORD_PTR donnees) {
    auto* vue = reinterpret_cast<VueWin32*>(donnees);
    unsigned bouton = 0;
    bool relache = false;
    switch (m) {
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click instead of a button down, so it
    // counts as a press; otherwise its release would be ignored.
    case WM_LBUTTONDBLCLK:
        bouton = kGauche;
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        bouton = kMilieu;
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        bouton = kDroit;
        break;
    case WM_LBUTTONUP:
        bouton = kGauche;
        relache = true;
        break;
    case WM_MBUTTONUP:
        bouton = kMilieu;
        relache = true;
        break;
    case WM_RBUTTONUP:
        bouton = kDroit;
        relache = true;
        break;
    case WM_CONTEXTMENU:
        // A right-button release is a command here, not the edit's menu.
        return 0;
    case WM_NCDESTROY:
        RemoveWindowSubclass(h, &ProcSouris, 1);
        break;
    default:
        break;
    }
    if (!bouton) {
        return DefSubclassProc(h, m, w, l);
    }
    // One set of bits per control. Left then right pressed gives 1 | 4 = 5; releasing the right
    // button leaves 1, so the left release is still awaited.
    unsigned& enfonces = vue->boutonsEnfonces_[h];
    if (!relache) {
        enfonces |= bouton;
        // The control learns of the release even off its area, as it does
        // for the left button by itself.
        if (bouton != kGauche) {
            SetCapture(h);
        }
        return DefSubclassProc(h, m, w, l);
    }
    // The control first finishes its own handling (a button pops back up).
    const LRESULT r = DefSubclassProc(h, m, w, l);
    if (enfonces & bouton) {
        // The bit is cleared and the capture given back before the command runs, because a command
        // can handle messages itself and a new press during it must start from a settled state.
        enfonces &= ~bouton;
        if (bouton != kGauche && GetCapture() == h) {
            ReleaseCapture();
        }
        const auto it = vue->relachements_.find(h);
        if (it != vue->relachements_.end()) {
            it->second();
        }
    }
    return r;
}

} // namespace kestrel::win32
