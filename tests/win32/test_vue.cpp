// The Win32 window itself, run under Wine without a display: its layout, the
// mouse and keyboard input that reaches the shell's handlers, and modal boxes
// answered by clicking their French buttons.
#include "app/win32/VueWin32.h"
#include "base/Utf.h"
#include "drawing/Dxf.h"
#include "engine/Application.h"
#include "entities/fctEntite.h"
#include "pipeline/fctChaine.h"
#include "tests/DossierTemporaire.h"
#include "tests/pipeline/FenetreFactice.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace kestrel;
using namespace kestrel::win32;
using kestrel::base::Large;
using kestrel::base::Utf8;
using namespace std::literals;

namespace {

// The fixture prepares a document under this path and connecter() types the same path into Edit1;
// the two have to match for the connection to open that document.
const char* kDocument = "C:\\essais\\support.SLDPRT";
// A smooth S-shaped cubic piece from (0,0) to (4,2).
const std::vector<double> kPieceS = {0, 0, 0, 1, 0, 0, 9, 6, 0, -6, -4, 0};

// The real view, with the executable's directory in a temporary folder and
// an end of program that is only recorded.
class VueEssai : public VueWin32 {
  public:
    explicit VueEssai(std::string repertoire) : repertoire_(std::move(repertoire)) {}
    // Kestrel.ini is read from and written to this directory, so each test's settings live in its
    // own temporary folder.
    std::string RepertoireExecutable() override { return repertoire_; }
    void TerminerProgramme(int code) override { fin = code; }
    int fin = -1;

  private:
    std::string repertoire_;
};

// The buffer starts as zeros, so a failed call gives an empty string; a class name longer than 63
// characters would be cut.
std::string classe(HWND h) {
    wchar_t nom[64] = {};
    GetClassNameW(h, nom, 64);
    return Utf8(nom);
}

std::string texte(HWND h) {
    // One more character than the reported length leaves room for the terminator. The length may
    // be an overestimate, so the second resize keeps just what was copied: "OK" gives length 2, a
    // buffer of 3, then a string of 2.
    std::wstring t(static_cast<std::size_t>(GetWindowTextLengthW(h)) + 1, L'\0');
    t.resize(static_cast<std::size_t>(GetWindowTextW(h, t.data(), static_cast<int>(t.size()))));
    return Utf8(t);
}

// A box seen while it was open, and the button clicked in it.
struct BoiteVue {
    // The text is that of the last Static child with a caption.
    std::string titre, texte;
    std::vector<std::string> boutons;
    // Stays empty when no button of the box carries the default style.
    std::string defaut;
};

// Answers the next modal box of this thread by clicking the button with that
// caption, from a thread timer that runs inside the box's own message loop.
class Repondeur {
  public:
    // Build it before the action that opens the box: that action doesn't return until the box is
    // answered. A single instance can be active at a time, since the timer callback finds it
    // through a static pointer.
    explicit Repondeur(std::string bouton) : bouton_(std::move(bouton)) {
        actif_ = this;
        // With no window given, SetTimer ignores the id passed in and returns a new one, which
        // KillTimer needs later. The callback runs when a message loop of this thread dispatches
        // WM_TIMER.
        minuterie_ = SetTimer(nullptr, 0, 30, &Repondeur::Tic);
    }
    // KillTimer doesn't remove a WM_TIMER already in the queue. Clearing the pointer makes Tic
    // return at once if such a late message is dispatched after this object is gone.
    ~Repondeur() {
        KillTimer(nullptr, minuterie_);
        actif_ = nullptr;
    }
    // One entry per box answered. Tests require a size of 1 to show that a command asked once and
    // once only, or an empty list to show that no box came up.
    std::vector<BoiteVue> vues;

  private:
    static void CALLBACK Tic(HWND, UINT, UINT_PTR, DWORD) {
        if (!actif_) {
            return;
        }
        // Boxes opened by the tests belong to this same thread, so its top-level windows are
        // enough to search.
        EnumThreadWindows(GetCurrentThreadId(), &Repondeur::Examiner,
                          reinterpret_cast<LPARAM>(actif_));
    }
    static BOOL CALLBACK Examiner(HWND h, LPARAM l) {
        auto* r = static_cast<Repondeur*>(reinterpret_cast<void*>(l));
        // "#32770" is the window class of system dialog boxes. A box that isn't visible yet is
        // passed over and found by a later tick.
        if (classe(h) != "#32770" || !IsWindowVisible(h)) {
            return TRUE;
        }
        BoiteVue vue{texte(h), "", {}, ""};
        HWND cible = nullptr;
        // The children are walked in Z order, which is why the tests can compare the captions with
        // an ordered list.
        for (HWND e = GetWindow(h, GW_CHILD); e; e = GetWindow(e, GW_HWNDNEXT)) {
            if (classe(e) == "Button") {
                vue.boutons.push_back(texte(e));
                // Plain push buttons have type 0 and default ones type 1, so testing that bit
                // tells them apart in a message box.
                if (GetWindowLongW(e, GWL_STYLE) & BS_DEFPUSHBUTTON) {
                    vue.defaut = texte(e);
                }
                // The captions are compared with their ampersand: a caller passes "&Oui", not
                // "Oui".
                if (texte(e) == r->bouton_) {
                    cible = e;
                }
            } else if (classe(e) == "Static" && !texte(e).empty()) {
                // Empty Statics are skipped so that they can't replace the message text.
                vue.texte = texte(e);
            }
        }
        // Recorded before the click, because the click closes the box and its texts can't be read
        // afterwards.
        r->vues.push_back(vue);
        if (cible) {
            // Sent, not posted: the button has gone through its press and release by the time the
            // call returns.
            SendMessageW(cible, BM_CLICK, 0, 0);
        } else {
            EndDialog(h, 0); // an unexpected box must not hang the test
        }
        // Stops the enumeration: one box is handled per tick, and its handle may no longer be
        // valid.
        return FALSE;
    }
    inline static Repondeur* actif_ = nullptr;
    std::string bouton_;
    UINT_PTR minuterie_ = 0;
};

// The window connected to an engine living in the test process. Member order matters: dossier
// comes before vue, whose initialiser reads its path.
struct FenetreWin32 : ::testing::Test {
    test::EtatPropre etat;
    test::DossierTemporaire dossier;
    std::shared_ptr<engine::Application> app = std::make_shared<engine::Application>();
    std::shared_ptr<engine::Document> doc;
    VueEssai vue{dossier.chemin().string()};
    std::unique_ptr<TForm2> form;

    FenetreWin32() {
        app->SetSortieErreurs(nullptr);
        // With the servers registered, "Connexion" finds this application; a test that wants the
        // connection to fail removes them first.
        engine::EnregistrerServeurs(app);
        doc = app->PreparerDocument(kDocument);
        // The form is built on the view, then the view creates the windows from the form, then
        // shows them. h() can give handles after Creer.
        form = std::make_unique<TForm2>(vue);
        vue.Creer(*form);
        vue.Montrer();
    }
    ~FenetreWin32() override {
        // The form is destroyed by hand so that it is gone before the servers are withdrawn; left
        // to the members' own destruction, it would go after them.
        form.reset();
        engine::RetirerServeurs();
    }

    HWND h(const std::string& nom) const { return vue.Controle(nom); }
    // Handles the messages waiting in the queue. If one of them opens a modal box, this returns
    // only once the box has been answered, so a Repondeur must already exist.
    void pomper() { vue.TraiterMessages(); }
    // A press and release of that mouse button on the control, through the
    // message queue as the system delivers them.
    void cliquer(const std::string& nom, UINT appui, UINT relache, WPARAM touche) {
        // The point (5, 5) is relative to the control, near its top left corner. Press and release
        // are both queued before any processing, so code that runs its own loop on the press finds
        // the release waiting.
        PostMessageW(h(nom), appui, touche, MAKELPARAM(5, 5));
        PostMessageW(h(nom), relache, 0, MAKELPARAM(5, 5));
        pomper();
    }
    void clicGauche(const std::string& nom) {
        cliquer(nom, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON);
    }
    // A key typed in the control: the key press, which the loop translates
    // into a character.
    void taper(const std::string& nom, WPARAM touche) {
        // The last argument, 1, is the repeat count of the key press.
        PostMessageW(h(nom), WM_KEYDOWN, touche, 1);
        // Bits 31 and 30 say that the key is being released and was down before; the low word is
        // again a repeat count of 1.
        PostMessageW(h(nom), WM_KEYUP, touche, static_cast<LPARAM>(0xC0000001));
        pomper();
    }
    // Setting the text makes the edit notify its parent, which carries the path to the form before
    // the click. The servers must be registered: otherwise a warning box opens, and without a
    // Repondeur the test would wait on it.
    void connecter() {
        SetWindowTextW(h("Edit1"), Large(kDocument).c_str());
        clicGauche("BitBtn3");
    }
};

TEST_F(FenetreWin32, FenetreFixeToujoursDessus) {
    HWND f = vue.Fenetre();
    EXPECT_EQ(texte(f), "Conversion de splines en arcs");
    RECT r;
    GetWindowRect(f, &r);
    // The position is fixed in real pixels, while the size below follows the screen's scale.
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 100);
    GetClientRect(f, &r);
    // The client area is measured because the frame's thickness depends on the system. The design
    // width is a panel with its margins, 8 + 480 + 8 = 496; the height is the memos' bottom plus a
    // margin, 280 + 202 + 8 = 490.
    EXPECT_EQ(r.right, vue.Echelle(496));
    EXPECT_EQ(r.bottom, vue.Echelle(490));
    const auto style = static_cast<DWORD>(GetWindowLongW(f, GWL_STYLE));
    const auto etendu = static_cast<DWORD>(GetWindowLongW(f, GWL_EXSTYLE));
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_TRUE(etendu & WS_EX_TOPMOST);
    EXPECT_TRUE(etendu & WS_EX_DLGMODALFRAME);

    LOGFONTW police{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(h("BitBtn3"), WM_GETFONT, 0, 0)), sizeof police,
               &police);
    EXPECT_EQ(Utf8(police.lfFaceName), "Tahoma");
    // Echelle(96) gives the screen's dots per inch. At 96, 8 points make 8 * 96 / 72 = 10.67,
    // rounded to 11; the minus sign asks for the character height without internal leading.
    EXPECT_EQ(police.lfHeight, -MulDiv(8, vue.Echelle(96), 72));
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(h("Label5"), WM_GETFONT, 0, 0)), sizeof police,
               &police);
    EXPECT_EQ(police.lfWeight, FW_BOLD);
}

TEST_F(FenetreWin32, ControlesALeurPlaceAvecLeurTexte) {
    // Positions and sizes are in design pixels, relative to the control's parent. A width of -1
    // means exactly the text's width, as for Label4; a height of -1 means it isn't checked, as for
    // the combo box.
    struct Cas {
        const char* nom;
        const char* classe;
        const char* texte;
        int gauche, haut, largeur, hauteur;
    };
    // Labels are checked for their text's width apart.
    const Cas cas[] = {
        {"Panel2", "KestrelPanneau", "", 8, 8, 480, 73},
        {"Panel1", "KestrelPanneau", "", 8, 87, 480, 66},
        {"Panel3", "KestrelPanneau", "", 8, 159, 480, 73},
        {"Label4", "Static", "Sélectionnez le document, et cliquez sur [Connexion]...", 8, 239, -1,
         13},
        {"Bevel4", "Static", "", 8, 258, 237, 24},
        {"Bevel1", "Static", "", 252, 258, 237, 24},
        {"Label5", "Static", "Entités d'esquisse (Splines => arcs)", 20, 262, 202, 13},
        {"Label6", "Static", "Eléments soudés", 320, 262, 95, 13},
        {"Memo1", "Edit", "", 8, 280, 236, 202},
        {"Memo2", "Edit", "", 252, 280, 236, 202},
        {"Edit1", "Edit", "", 8, 10, 428, 21},
        {"BitBtn2", "Button", "...", 436, 8, 34, 25},
        {"BitBtn3", "Button", "Connexion", 8, 37, 120, 25},
        {"Label3", "Static", "Version de SolidWorks :", 229, 46, 112, 13},
        {"ComboBox1", "ComboBox", "SOLIDWORKS 2021", 345, 42, 125, -1},
        {"Label2", "Static", "Nombre d'arcs par segment de spline:", 8, 8, 180, 13},
        {"TrackBar1", "msctls_trackbar32", "", 202, 2, 250, 26},
        {"Edit2", "Edit", "2", 448, 4, 20, 21},
        {"BitBtn1", "Button", "Spline to Arcs", 8, 32, 120, 25},
        {"ProgressBar1", "msctls_progress32", "", 143, 36, 325, 17},
        {"Edit3", "Edit", TForm2::kDossierProfilsDefaut, 8, 10, 428, 21},
        {"BitBtn4", "Button", "...", 436, 8, 34, 25},
        {"BitBtn5", "Button", "Construction soudéee", 8, 37, 120, 25},
        {"Label1", "Static", "Direction d'esquisse :", 236, 44, 101, 13},
        {"Edit4", "Edit", "", 343, 39, 125, 21},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        HWND e = h(c.nom);
        ASSERT_TRUE(e);
        EXPECT_EQ(classe(e), c.classe);
        EXPECT_EQ(texte(e), c.texte);
        RECT r;
        GetWindowRect(e, &r);
        // Turns the two corners from screen to parent coordinates. Edit1 is thus expected at 8
        // from the left of Panel2, although the panel itself starts at 8 in the window.
        MapWindowPoints(nullptr, GetParent(e), reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, vue.Echelle(c.gauche));
        EXPECT_EQ(r.top, vue.Echelle(c.haut));
        // Statics without a caption, such as the bevels, go to the other branch and must have
        // their exact design width.
        if (classe(e) == "Static" && !std::string(c.texte).empty()) {
            // A label never clips its text; Label4 is exactly as wide.
            const int texte = vue.LargeurTexte(e, *form->Controle(c.nom));
            // With a font wider than the design's, the label grows to its text; with a narrower
            // one it keeps the design width. Label3, for instance, is never under Echelle(112).
            EXPECT_EQ(r.right - r.left,
                      c.largeur < 0 ? texte : std::max(texte, vue.Echelle(c.largeur)));
        } else if (c.largeur >= 0) {
            EXPECT_EQ(r.right - r.left, vue.Echelle(c.largeur));
        }
        if (c.hauteur >= 0) {
            EXPECT_EQ(r.bottom - r.top, vue.Echelle(c.hauteur));
        }
    }
    // Parents: the panels' controls sit in them.
    EXPECT_EQ(GetParent(h("Edit1")), h("Panel2"));
    EXPECT_EQ(GetParent(h("TrackBar1")), h("Panel1"));
    EXPECT_EQ(GetParent(h("Edit4")), h("Panel3"));
    EXPECT_EQ(GetParent(h("Memo1")), vue.Fenetre());

    // The kind of static control is a number in the low bits of the style, not a flag, hence the
    // mask and the equality.
    EXPECT_EQ(GetWindowLongW(h("Label3"), GWL_STYLE) & SS_TYPEMASK, SS_LEFTNOWORDWRAP)
        << "sans retour à la ligne";
    EXPECT_EQ(SendMessageW(h("ComboBox1"), CB_GETCOUNT, 0, 0), 7);
    EXPECT_EQ(SendMessageW(h("TrackBar1"), TBM_GETRANGEMIN, 0, 0), 2);
    EXPECT_EQ(SendMessageW(h("TrackBar1"), TBM_GETRANGEMAX, 0, 0), 16);
    // One arrow key moves the thumb by 2, so from the minimum of 2 the keys reach 4, 6 and so on
    // up to 16.
    EXPECT_EQ(SendMessageW(h("TrackBar1"), TBM_GETLINESIZE, 0, 0), 2);
    // FALSE asks for the high limit of the range; TRUE would return the low one.
    EXPECT_EQ(SendMessageW(h("ProgressBar1"), PBM_GETRANGE, FALSE, 0), 100);
    EXPECT_TRUE(GetWindowLongW(h("Edit2"), GWL_STYLE) & ES_READONLY);
    EXPECT_TRUE(GetWindowLongW(h("Memo1"), GWL_STYLE) & ES_MULTILINE);
    EXPECT_TRUE(GetWindowLongW(h("Memo2"), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL));
}

TEST_F(FenetreWin32, OrdreDeTabulationDansChaqueParent) {
    // The tab stops of each parent, in the order Tab visits them.
    const auto ordre = [&](HWND parent) {
        std::vector<std::string> noms;
        // Tab order among siblings is their Z order, which this walk follows. Visibility isn't
        // looked at, so Panel1 and Panel3 are listed even though they start hidden.
        for (HWND e = GetWindow(parent, GW_CHILD); e; e = GetWindow(e, GW_HWNDNEXT)) {
            // The panels are accepted by class, whether or not they are tab stops, because their
            // place decides when Tab enters their controls.
            if (GetWindowLongW(e, GWL_STYLE) & WS_TABSTOP || classe(e) == "KestrelPanneau") {
                for (auto* c : form->Controles()) {
                    // The view maps names to handles; the reverse is found by trying the form's
                    // controls one by one.
                    if (h(c->nom) == e) {
                        noms.push_back(c->nom);
                    }
                }
            }
        }
        return noms;
    };
    EXPECT_EQ(ordre(vue.Fenetre()),
              (std::vector<std::string>{"Panel1", "Panel2", "Memo1", "Panel3", "Memo2"}));
    // The order is not the one seen on screen: the two buttons come before Edit1, though Edit1 is
    // the leftmost and BitBtn3 sits on the row below.
    EXPECT_EQ(ordre(h("Panel2")),
              (std::vector<std::string>{"BitBtn2", "BitBtn3", "Edit1", "ComboBox1"}));
    EXPECT_EQ(ordre(h("Panel1")),
              (std::vector<std::string>{"BitBtn1", "ProgressBar1", "TrackBar1", "Edit2"}));
    EXPECT_EQ(ordre(h("Panel3")),
              (std::vector<std::string>{"BitBtn4", "BitBtn5", "Edit3", "Edit4"}));
}

TEST_F(FenetreWin32, InfoBullesDesControles) {
    HWND bulles = nullptr;
    // The tooltip is a top-level popup, not a child of the form, so it is looked for among the
    // thread's windows.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND e, LPARAM l) {
            if (classe(e) == "tooltips_class32") {
                *reinterpret_cast<HWND*>(l) = e;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&bulles));
    ASSERT_TRUE(bulles);
    const auto bulle = [&](const std::string& nom) {
        wchar_t t[256] = {};
        TTTOOLINFOW outil{};
        // This size leaves out the structure's last field, which common controls before version 6
        // don't accept.
        outil.cbSize = TTTOOLINFOW_V2_SIZE;
        // A tool is identified by this window together with uId. Both must match what the view
        // registered: the control's parent and the control's handle.
        outil.hwnd = GetParent(h(nom));
        outil.uId = reinterpret_cast<UINT_PTR>(h(nom));
        outil.lpszText = t;
        SendMessageW(bulles, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&outil));
        return Utf8(t);
    };
    EXPECT_EQ(bulle("BitBtn3"), "Connexion à SolidWorks...");
    EXPECT_EQ(bulle("Edit1"), "Nom du fichier de pièce à ouvrir");
    EXPECT_EQ(bulle("TrackBar1"), "Nombre d'arcs pour l'approximation de chaque segment de spline");
    EXPECT_EQ(bulle("Edit4"),
              "Sélection d'un segment d'esquisse comme direction du principale profil");
    // For an unknown tool the buffer keeps its zeros, so an absent tooltip reads as an empty
    // string.
    EXPECT_EQ(bulle("BitBtn5"), "") << "pas de bulle sur Construction soudéee";
}

TEST_F(FenetreWin32, LesQuatreEtats) {
    // The five flags, in order: Panel2 shown, Panel2 enabled, Panel1 shown, Panel3 shown, BitBtn5
    // enabled. Each step of the work changes some of them, and the whole set is compared every
    // time.
    const auto etat = [&] {
        const auto visible = [&](const char* n) {
            // Reads the control's own flag; IsWindowVisible would also depend on its parents.
            return (GetWindowLongW(h(n), GWL_STYLE) & WS_VISIBLE) != 0;
        };
        return std::vector<bool>{visible("Panel2"), IsWindowEnabled(h("Panel2")) != 0,
                                 visible("Panel1"), visible("Panel3"),
                                 IsWindowEnabled(h("BitBtn5")) != 0};
    };
    // Start.
    EXPECT_EQ(etat(), (std::vector<bool>{true, true, false, false, false}));
    EXPECT_EQ(texte(h("Label4")), "Sélectionnez le document, et cliquez sur [Connexion]...");

    // Document open.
    auto esquisse = doc->NouvelleEsquisse("Esquisse1");
    esquisse->AjouterLigne({0, 0, 0}, {10, 0, 0});
    esquisse->AjouterSpline(kPieceS);
    connecter();
    EXPECT_EQ(etat(), (std::vector<bool>{true, false, true, false, false}));
    EXPECT_EQ(texte(h("Label4")),
              "Sélectionnez une entité de l'esquisse à traiter, et exécutez la macro.");

    // Converted.
    doc->Selectionner(esquisse);
    clicGauche("BitBtn1");
    EXPECT_EQ(etat(), (std::vector<bool>{true, false, true, true, false}));
    EXPECT_EQ(texte(h("Label4")), "");
    EXPECT_EQ(texte(h("Memo1")), " - Entité 0 : Ligne1\r\n - Entité 1 : Spline1");
    EXPECT_EQ(SendMessageW(h("ProgressBar1"), PBM_GETPOS, 0, 0), form->ProgressBar1.position);

    // Direction chosen: the capture highlights the field.
    doc->Selectionner(esquisse->Segments()[0]);
    clicGauche("Edit4");
    EXPECT_EQ(etat(), (std::vector<bool>{true, false, true, true, true}));
    EXPECT_EQ(texte(h("Edit4")), "Ligne1@Esquisse1");
    HDC dc = GetDC(h("Edit4"));
    // Asks for the field's colours as Windows does before painting an edit. The handler sets the
    // background colour in the device context, where GetBkColor reads it back, so no pixel has to
    // be looked at.
    SendMessageW(vue.Fenetre(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(h("Edit4")));
    EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_GRADIENTACTIVECAPTION));
    // The focus leaves the field: its background is the window colour again.
    SetFocus(h("Edit3"));
    pomper();
    SendMessageW(vue.Fenetre(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(h("Edit4")));
    EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_WINDOW));
    ReleaseDC(h("Edit4"), dc);
}

TEST_F(FenetreWin32, ToutBoutonDeLaSourisLanceLaCommandeLeClavierRien) {
    struct Cas {
        const char* bouton;
        UINT appui, relache;
        WPARAM touche;
    };
    const Cas cas[] = {
        {"gauche", WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON},
        {"milieu", WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON},
        {"droit", WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.bouton);
        // "Connexion" with no release registered fails with the system's text.
        engine::RetirerServeurs();
        // One per turn of the loop: it is destroyed before the next one takes its place as the
        // active instance.
        Repondeur repondeur("OK");
        cliquer("BitBtn3", c.appui, c.relache, c.touche);
        // A single box also shows that one press and release run the command once, not once for
        // each message.
        ASSERT_EQ(repondeur.vues.size(), 1u);
        EXPECT_EQ(repondeur.vues[0].titre, "Avertissement");
        EXPECT_NE(repondeur.vues[0].texte.find("SldWorks.application.29"), std::string::npos)
            << repondeur.vues[0].texte;
        EXPECT_EQ(repondeur.vues[0].boutons, std::vector<std::string>{"OK"});
        // A failed connection leaves the panel usable, which is what lets the next mouse button be
        // tried.
        EXPECT_TRUE(IsWindowEnabled(h("Panel2")));
    }

    // Space and Enter on the focused button run nothing: no box, no connection.
    engine::EnregistrerServeurs(app);
    // The servers are registered again and the path is valid, so a key that did run the command
    // would connect and disable Panel2. The checks below cover both outcomes, a box and a
    // connection.
    SetWindowTextW(h("Edit1"), Large(kDocument).c_str());
    SetFocus(h("BitBtn3"));
    Repondeur repondeur("OK");
    taper("BitBtn3", VK_SPACE);
    taper("BitBtn3", VK_RETURN);
    EXPECT_TRUE(repondeur.vues.empty());
    EXPECT_TRUE(IsWindowEnabled(h("Panel2")));
    EXPECT_FALSE(GetWindowLongW(h("Panel1"), GWL_STYLE) & WS_VISIBLE);

    // A press elsewhere released over the button is not a command on it.
    PostMessageW(h("BitBtn3"), WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
    pomper();
    EXPECT_TRUE(IsWindowEnabled(h("Panel2")));

    // The right button connects as the left one does.
    cliquer("BitBtn3", WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON);
    EXPECT_FALSE(IsWindowEnabled(h("Panel2")));
    EXPECT_TRUE(GetWindowLongW(h("Panel1"), GWL_STYLE) & WS_VISIBLE);
}

TEST_F(FenetreWin32, BoiteAuBoutonOuiCliqueParSonTexte) {
    // BitBtn1 sits in Panel1, which stays hidden until the connection.
    connecter();
    // Nothing selected: the conversion asks for a sketch, with Yes only.
    Repondeur repondeur("&Oui");
    cliquer("BitBtn1", WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON);
    ASSERT_EQ(repondeur.vues.size(), 1u);
    EXPECT_EQ(repondeur.vues[0].titre, "Avertissement");
    EXPECT_EQ(repondeur.vues[0].texte, "Sélectionner une esquisse ou une entité d'esquisse.");
    EXPECT_EQ(repondeur.vues[0].boutons, std::vector<std::string>{"&Oui"});
    EXPECT_EQ(repondeur.vues[0].defaut, "&Oui");
    // Panel3 appears after a conversion; still hidden, it shows that the run stopped at the
    // question.
    EXPECT_FALSE(GetWindowLongW(h("Panel3"), GWL_STYLE) & WS_VISIBLE);
}

TEST_F(FenetreWin32, BoiteRenvoieLeBoutonClique) {
    struct Cas {
        std::vector<Bouton> boutons;
        Bouton defaut;
        const char* clic;
        Bouton attendu;
        std::vector<std::string> textes;
    };
    // The first two cases differ only in the button clicked. Clicking the one that isn't the
    // default shows that the result follows the click.
    const Cas cas[] = {
        {{Bouton::Abandonner, Bouton::Ignorer},
         Bouton::Ignorer,
         "A&bandonner",
         Bouton::Abandonner,
         {"A&bandonner", "&Ignorer"}},
        {{Bouton::Abandonner, Bouton::Ignorer},
         Bouton::Ignorer,
         "&Ignorer",
         Bouton::Ignorer,
         {"A&bandonner", "&Ignorer"}},
        {{Bouton::OK}, Bouton::OK, "OK", Bouton::OK, {"OK"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.clic);
        Repondeur repondeur(c.clic);
        // The call blocks in the box's own loop until the timer clicks the button, then returns
        // the choice.
        EXPECT_EQ(vue.BoiteMessage("Voulez-vous arrêter ?", TypeMessage::Confirmation, c.boutons,
                                   c.defaut),
                  c.attendu);
        ASSERT_EQ(repondeur.vues.size(), 1u);
        EXPECT_EQ(repondeur.vues[0].texte, "Voulez-vous arrêter ?");
        EXPECT_EQ(repondeur.vues[0].boutons, c.textes);
        // A button for which TexteBouton gives null is expected to leave no default marked in the
        // box; any other must have its own caption on the default button.
        EXPECT_EQ(repondeur.vues[0].defaut,
                  TexteBouton(c.defaut) ? Utf8(TexteBouton(c.defaut)) : "");
    }
}

TEST_F(FenetreWin32, EchapDansUneSaisieDemandeLAbandonEtArriveALaSaisie) {
    // What the edit itself receives, seen from under the view.
    static std::vector<WPARAM> recus;
    // The list is static because the subclass procedure below can't capture anything, so it has to
    // be emptied at the start.
    recus.clear();
    SetWindowSubclass(
        h("Edit1"),
        [](HWND e, UINT m, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) -> LRESULT {
            if (m == WM_CHAR) {
                recus.push_back(w);
            }
            // Passing the message on keeps the edit working as usual, so the typed letter still
            // lands in it.
            return DefSubclassProc(e, m, w, l);
        },
        7, 0);
    SetFocus(h("Edit1"));

    taper("Edit1", VK_ESCAPE);
    EXPECT_TRUE(bAbandon);
    // 27 is the Escape character that the message loop makes from the key press.
    EXPECT_EQ(recus, std::vector<WPARAM>{27});

    // Any other character clears the request and is typed into the edit.
    taper("Edit1", 'A');
    EXPECT_FALSE(bAbandon);
    EXPECT_EQ(recus.size(), 2u);
    EXPECT_EQ(form->Edit1.texte, texte(h("Edit1")));
    // Only the length is checked, since the letter's case depends on the keyboard state.
    EXPECT_EQ(texte(h("Edit1")).size(), 1u);

    // In a memo too.
    taper("Memo1", VK_ESCAPE);
    // The letter typed before had cleared the request, so it is set again by the memo's Escape
    // alone.
    EXPECT_TRUE(bAbandon);
}

TEST_F(FenetreWin32, EchapPendantLaConversionPoseLaQuestion) {
    auto esquisse = doc->NouvelleEsquisse("Esquisse1");
    for (int i = 0; i < 3; ++i) {
        esquisse->AjouterLigne({double(i), 0, 0}, {double(i), 1, 0});
    }
    connecter();
    SetFocus(h("Memo1"));
    // Escape waits in the queue behind the click: only the abort check's
    // message processing, during the run, can deliver it.
    const auto convertirAvecEchap = [&] {
        doc->Selectionner(esquisse); // each conversion clears the selection
        PostMessageW(h("BitBtn1"), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        PostMessageW(h("BitBtn1"), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        PostMessageW(h("Memo1"), WM_KEYDOWN, VK_ESCAPE, 1);
        // The click is delivered first and starts the run inside this call; the abort check then
        // processes the queue and finds the Escape behind it.
        pomper();
    };
    {
        Repondeur repondeur("A&bandonner");
        convertirAvecEchap();
        ASSERT_EQ(repondeur.vues.size(), 1u);
        EXPECT_EQ(repondeur.vues[0].boutons, (std::vector<std::string>{"A&bandonner", "&Ignorer"}));
        EXPECT_EQ(repondeur.vues[0].defaut, "&Ignorer");
        EXPECT_FALSE(GetWindowLongW(h("Panel3"), GWL_STYLE) & WS_VISIBLE) << "rien de converti";
        // Only the source sketch is there: the abandoned run added none.
        EXPECT_EQ(doc->Esquisses().size(), 1u);
    }
    {
        Repondeur repondeur("&Ignorer");
        convertirAvecEchap();
        ASSERT_EQ(repondeur.vues.size(), 1u);
        EXPECT_EQ(repondeur.vues[0].boutons, (std::vector<std::string>{"A&bandonner", "&Ignorer"}));
        EXPECT_TRUE(GetWindowLongW(h("Panel3"), GWL_STYLE) & WS_VISIBLE)
            << "la conversion continue";
        // The source sketch and the converted one.
        EXPECT_EQ(doc->Esquisses().size(), 2u);
    }
    EXPECT_TRUE(IsWindow(vue.Fenetre())) << "Échap dans un mémo ne ferme pas la fenêtre";
}

TEST_F(FenetreWin32, TabulationSuitLOrdreDesPanneaux) {
    pomper(); // the window's activation first: it puts the focus on the first control
    EXPECT_EQ(GetFocus(), h("BitBtn2"));
    std::vector<std::string> visites;
    // Six presses go through the five other reachable stops and come back to BitBtn2, which shows
    // that the order wraps round.
    for (int i = 0; i < 6; ++i) {
        // Read again on each turn, because the key must go to the control that has the focus now.
        HWND focus = GetFocus();
        PostMessageW(focus, WM_KEYDOWN, VK_TAB, 1);
        PostMessageW(focus, WM_KEYUP, VK_TAB, static_cast<LPARAM>(0xC0000001));
        pomper();
        for (auto* c : form->Controles()) {
            if (h(c->nom) == GetFocus()) {
                visites.push_back(c->nom);
            }
        }
    }
    // Panel1 is hidden: from Panel2 the focus goes on to Memo1 (Panel3 is hidden too).
    EXPECT_EQ(visites, (std::vector<std::string>{"BitBtn3", "Edit1", "ComboBox1", "Memo1", "Memo2",
                                                 "BitBtn2"}));
}

TEST_F(FenetreWin32, LaRegletteEtEdit2) {
    // The track bar is in Panel1, shown only once connected.
    connecter();
    SetFocus(h("TrackBar1"));
    // From the starting position of 2, one step of 2 gives 4.
    taper("TrackBar1", VK_RIGHT);
    EXPECT_EQ(form->TrackBar1.position, 4);
    EXPECT_EQ(texte(h("Edit2")), "4");
    taper("TrackBar1", VK_END);
    EXPECT_EQ(form->TrackBar1.position, 16);
    EXPECT_EQ(texte(h("Edit2")), "16");
    taper("TrackBar1", VK_RIGHT);
    EXPECT_EQ(texte(h("Edit2")), "16") << "pas au-delà de 16";
    // A position set on the control (a drag of the thumb) shows at once.
    SendMessageW(h("TrackBar1"), TBM_SETPOS, TRUE, 7);
    SendMessageW(h("Panel1"), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 7),
                 reinterpret_cast<LPARAM>(h("TrackBar1")));
    EXPECT_EQ(form->TrackBar1.position, 7);
    EXPECT_EQ(texte(h("Edit2")), "7");
    taper("TrackBar1", VK_HOME);
    EXPECT_EQ(texte(h("Edit2")), "2");
    // Edit2 is read-only: typing changes nothing.
    taper("Edit2", '9');
    EXPECT_EQ(texte(h("Edit2")), "2");
}

TEST_F(FenetreWin32, SaisiesEtListeRenvoyeesALaForme) {
    // The accented letter checks the conversion from the control's UTF-16 to the form's UTF-8.
    SetWindowTextW(h("Edit3"), L"C:\\profils\\tube é.SLDLFP");
    EXPECT_EQ(form->Edit3.texte, "C:\\profils\\tube é.SLDLFP");
    // Selecting by message sends no notification, so it is added by hand. Its identifier is 0: the
    // combo box has to be recognised from the handle in the last argument. Index 6 is the last of
    // the 7 entries.
    SendMessageW(h("ComboBox1"), CB_SETCURSEL, 6, 0);
    SendMessageW(h("Panel2"), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(h("ComboBox1")));
    EXPECT_EQ(form->ComboBox1.selection, 6);
}

TEST(FiltreWin32, BarresDevenuesSeparateurs) {
    // Each bar becomes a null, and one more null closes the list. This filter ends with a bar, so
    // it ends with two nulls. The s suffix matters: without it the expected text would stop at its
    // first null.
    EXPECT_EQ(FiltreWin32("Fichiers de profils (*.SLDLFP)|*.SLDLFP|, Tous les fichiers (*.*)|*.*|"),
              L"Fichiers de profils (*.SLDLFP)\0*.SLDLFP\0, Tous les fichiers "
              L"(*.*)\0*.*\0\0"s);
    // With no bar at the end, the result must still finish with two nulls.
    EXPECT_EQ(FiltreWin32("Fichier de pièce (*.SLDPRT)|*.SLDPRT"),
              L"Fichier de pièce (*.SLDPRT)\0*.SLDPRT\0\0"s);
}

} // namespace

namespace {

using namespace kestrel::win32;

// The same fixture under another name, so these tests form a suite of their own.
struct FenetreWin32Defauts : FenetreWin32 {};

} // namespace

// The largest drawing gave 1,186 lines: every line stays, the last one too.
TEST_F(FenetreWin32Defauts, LesMemosGardentToutesLeursLignes) {
    for (const char* nom : {"Memo1", "Memo2"}) {
        EtatControle* memo = form->Controle(nom);
        // Emptied and refreshed first, so that the control and the expected text both start from
        // nothing.
        memo->lignes.clear();
        vue.Rafraichir(*memo);
        std::string attendu;
        // With their line ends, 1500 such lines make about 89,000 characters, so a text limit of
        // 32K or 64K in the control would show as a missing end.
        for (int i = 0; i < 1500; ++i) {
            // As a run writes them: one line appended at a time.
            memo->lignes.push_back("    - Entité n° " + std::to_string(i) +
                                   " : Spline (12 arcs et 3 droites créés)");
            vue.Rafraichir(*memo);
            // The break goes between lines, not after the last: 1500 lines have 1499 breaks. A
            // final break would make the edit count 1501 lines.
            attendu += (i ? "\r\n" : "") + memo->lignes.back();
        }
        EXPECT_EQ(SendMessageW(h(nom), EM_GETLINECOUNT, 0, 0), 1500) << nom;
        EXPECT_EQ(texte(h(nom)), attendu) << nom;
    }
}

// After connection the connection panel is disabled: its controls are drawn
// disabled too, the conversion panel's are not.
TEST_F(FenetreWin32Defauts, LesControlesDuPanneauDeConnexionParaissentInactifs) {
    for (const char* nom : {"Edit1", "BitBtn2", "BitBtn3", "Label3", "ComboBox1"}) {
        EXPECT_TRUE(IsWindowEnabled(h(nom))) << nom << " avant la connexion";
    }
    connecter();
    ASSERT_FALSE(form->Panel2.actif);
    // The children are asked one by one because disabling a parent blocks their input without
    // changing their own state, and they would still be drawn as active.
    for (const char* nom : {"Edit1", "BitBtn2", "BitBtn3", "Label3", "ComboBox1"}) {
        EXPECT_FALSE(IsWindowEnabled(h(nom))) << nom;
    }
    for (const char* nom : {"TrackBar1", "Edit2", "BitBtn1", "ProgressBar1", "Label2"}) {
        EXPECT_TRUE(IsWindowEnabled(h(nom))) << nom;
    }
}

// The track bar overlaps Edit2 by 4 px, as designed: the pixels they share
// are Edit2's, before and after a box has been drawn over them.
TEST_F(FenetreWin32Defauts, Edit2DessineAuDessusDeLaReglette) {
    // Panel1 has to be shown, since WindowFromPoint passes over hidden windows.
    connecter();
    RECT reglette, edition;
    GetWindowRect(h("TrackBar1"), &reglette);
    GetWindowRect(h("Edit2"), &edition);
    RECT commun;
    ASSERT_TRUE(IntersectRect(&commun, &reglette, &edition)) << "la disposition se chevauche";
    // In design pixels the track bar ends at 202 + 250 = 452 and Edit2 starts at 448, which leaves
    // 4 shared.
    EXPECT_EQ(commun.right - commun.left, vue.Echelle(4));
    const POINT dedans{(commun.left + commun.right) / 2, (commun.top + commun.bottom) / 2};
    // A point on the same row, well to the left of Edit2, shows that the track bar does receive
    // the points outside the overlap.
    const POINT regletteSeule{reglette.left + 10, dedans.y};
    EXPECT_EQ(WindowFromPoint(dedans), h("Edit2"));
    EXPECT_EQ(WindowFromPoint(regletteSeule), h("TrackBar1"));
    // Changing the form's field moves nothing by itself: Rafraichir carries it to the control, and
    // the handler called next updates Edit2.
    form->TrackBar1.position = 8;
    vue.Rafraichir(form->TrackBar1);
    form->TrackBar1Change();
    {
        Repondeur repondeur("OK");
        vue.BoiteMessage("Boîte au-dessus de la réglette", TypeMessage::Avertissement, {Bouton::OK},
                         Bouton::OK);
        ASSERT_EQ(repondeur.vues.size(), 1u);
    }
    // Lets the repainting asked for when the box closed take place before looking again.
    pomper();
    EXPECT_EQ(WindowFromPoint(dedans), h("Edit2"));
    EXPECT_EQ(texte(h("Edit2")), "8");
}

// Closing during a run asks the abort question; the window closes once the
// run has stopped, or stays when the user lets the run go on.
TEST_F(FenetreWin32Defauts, FermerPendantUneConversion) {
    auto esquisse = doc->NouvelleEsquisse("Esquisse1");
    for (int i = 0; i < 4; ++i) {
        esquisse->AjouterLigne({double(i), 0, 0}, {double(i), 1, 0});
    }
    connecter();
    // The close request is queued behind the click, so it is delivered while the run processes
    // messages.
    const auto convertirPuisFermer = [&] {
        doc->Selectionner(esquisse);
        PostMessageW(h("BitBtn1"), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        PostMessageW(h("BitBtn1"), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        PostMessageW(vue.Fenetre(), WM_CLOSE, 0, 0);
        pomper();
    };
    {
        Repondeur repondeur("&Ignorer");
        convertirPuisFermer();
        ASSERT_EQ(repondeur.vues.size(), 1u) << "la question d'abandon";
        EXPECT_EQ(repondeur.vues[0].boutons, (std::vector<std::string>{"A&bandonner", "&Ignorer"}));
        pomper();
        EXPECT_TRUE(IsWindow(vue.Fenetre())) << "la conversion continue, la fenêtre reste";
        EXPECT_EQ(doc->Esquisses().size(), 2u) << "conversion menée à son terme";
    }
    {
        Repondeur repondeur("A&bandonner");
        convertirPuisFermer();
        ASSERT_EQ(repondeur.vues.size(), 1u);
        pomper();
        EXPECT_EQ(vue.Fenetre(), nullptr) << "fermée une fois la conversion arrêtée";
        // The same two sketches as after the first run, the source and its conversion.
        EXPECT_EQ(doc->Esquisses().size(), 2u) << "la conversion abandonnée n'a rien laissé";
    }
    EXPECT_TRUE(std::filesystem::exists(dossier.chemin() / "Kestrel.ini")) << "paramètres écrits";
    // The end of the loop stays in the queue: take it out for the next test.
    MSG m;
    // Only WM_QUIT is taken out. Left in the queue, it would end the next message loop on this
    // thread, such as that of a box in another test.
    while (PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

namespace {

// The real view, whose save dialog answers with a path set by the test.
class VueEnregistrement : public VueEssai {
  public:
    using VueEssai::VueEssai;
    // Keeps the name the view suggests and returns the test's answer at once, so that no real
    // dialog waits for a user. With chemin unset, it answers that no file was chosen.
    std::optional<std::string> DialogueEnregistrement(const EtatDialogue& d) override {
        proposes.push_back(d.nomFichier);
        return chemin;
    }
    std::vector<std::string> proposes;
    std::optional<std::string> chemin;
};

std::string texteMenuSysteme(HWND fenetre, UINT commande) {
    wchar_t t[128] = {};
    // FALSE returns the window's own menu without resetting it. A missing command gives no
    // characters, so an absent entry reads as an empty string; max keeps a negative count from
    // turning into a huge length.
    const int n = GetMenuStringW(GetSystemMenu(fenetre, FALSE), commande, t, 128, MF_BYCOMMAND);
    return Utf8(std::wstring(t, static_cast<std::size_t>(std::max(n, 0))));
}

} // namespace

// The window on the stand-in engine, with a sample drawing as its document.
struct FenetreWin32Autonome : ::testing::Test {
    test::EtatPropre etat;
    test::DossierTemporaire dossier;
    // Must stay above vue: parametres(), called from vue's initialiser, already uses this path and
    // dossier.
    const std::string dessin = std::string(KESTREL_SAMPLES) + "/melange.dxf";
    // The settings file is written by this call, before the view and the form are built.
    VueEnregistrement vue{parametres()};
    std::unique_ptr<TForm2> form = std::make_unique<TForm2>(vue);
    FenetreWin32Autonome() {
        vue.Creer(*form);
        vue.Montrer();
    }
    // The settings that ask for the stand-in engine, in the executable's folder.
    std::string parametres() {
        // The temporary stream closes at the end of the statement, so the file is complete when
        // the folder's path is returned.
        std::ofstream(dossier.chemin() / "Kestrel.ini")
            << "[Connexion]\nMoteurAutonome=1\nVersionSldWks=0\nDocPart=" << dessin << "\n";
        return dossier.chemin().string();
    }
};

// With the CAD program the system menu offers no drawing to save.
TEST_F(FenetreWin32Defauts, PasDEnregistrementDeDessinSurLeProgrammeDeCao) {
    EXPECT_EQ(texteMenuSysteme(vue.Fenetre(), VueWin32::kCommandeEnregistrer), "");
    connecter();
    // The command is sent even though the menu lacks it. It must open nothing: this view has no
    // replacement for the save dialog, and the call would wait on a real one.
    SendMessageW(vue.Fenetre(), WM_SYSCOMMAND, VueWin32::kCommandeEnregistrer, 0);
    EXPECT_TRUE(IsWindow(vue.Fenetre()));
}

// On the stand-in engine: "Spline to Arcs" again and again, each run a new
// converted sketch, and the converted drawing saved from the system menu.
TEST_F(FenetreWin32Autonome, ConversionRepeteeEtDessinEnregistreDepuisLeMenuSysteme) {
    EXPECT_EQ(texteMenuSysteme(vue.Fenetre(), VueWin32::kCommandeEnregistrer),
              "Enregistrer le dessin converti...");
    // No box is expected; if one opens, it is recorded and closed instead of blocking the test.
    Repondeur aucuneBoite("OK");
    const auto cliquer = [&](const char* nom) {
        PostMessageW(vue.Controle(nom), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        PostMessageW(vue.Controle(nom), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        vue.TraiterMessages();
    };
    cliquer("BitBtn3");
    ASSERT_TRUE(form->Panel1.visible);
    const auto document = cad::Caster<cad::IModelDoc2>(swApp->ActiveDoc());
    // The drawing's own sketches are counted first, so the checks depend on what the runs add and
    // not on the sample's content.
    const std::size_t avant = drawing::NomsEsquisses(document).size();
    cliquer("BitBtn1");
    SendMessageW(vue.Controle("TrackBar1"), TBM_SETPOS, TRUE, 10);
    SendMessageW(vue.Controle("Panel1"), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 10),
                 reinterpret_cast<LPARAM>(vue.Controle("TrackBar1")));
    cliquer("BitBtn1");
    // The text after << is evaluated only when the check fails, so at(0) isn't reached on an empty
    // list.
    EXPECT_TRUE(aucuneBoite.vues.empty()) << aucuneBoite.vues.at(0).texte;
    // Each of the two runs adds a sketch, and the second doesn't replace the first.
    EXPECT_EQ(drawing::NomsEsquisses(document).size(), avant + 2);

    const auto sortie = dossier.chemin() / "converti.dxf";
    // Goes through UTF-8 because the view's strings use that encoding, whatever the system's code
    // page.
    const std::u8string u8 = sortie.u8string();
    vue.chemin = std::string(u8.begin(), u8.end());
    SendMessageW(vue.Fenetre(), WM_SYSCOMMAND, VueWin32::kCommandeEnregistrer, 0);
    ASSERT_EQ(vue.proposes.size(), 1u);
    // The suggestion is the open drawing's path with "-arcs" before the extension.
    EXPECT_EQ(vue.proposes[0], std::string(KESTREL_SAMPLES) + "/melange-arcs.dxf");
    ASSERT_TRUE(std::filesystem::exists(sortie));
    // A second application reads the file back, so the count comes from what was written and not
    // from the document in memory.
    auto lecteur = drawing::NouvelleApplication();
    std::int32_t erreurs = 0, avertissements = 0;
    const auto relu =
        lecteur->OpenDoc6(*vue.chemin, cad::code::kDocPiece, cad::code::kOuvertureSilencieuse, "",
                          erreurs, avertissements);
    ASSERT_TRUE(relu);
    EXPECT_EQ(drawing::NomsEsquisses(relu).size(), avant + 2);
    form.reset();
}

// The cut list is offered on the CAD program as on the stand-in engine;
// before a weldment construction there is nothing to write, and a box says so.
TEST_F(FenetreWin32Defauts, ListeDeDebitSansConstructionSoudee) {
    EXPECT_EQ(texteMenuSysteme(vue.Fenetre(), VueWin32::kCommandeListeDebit),
              "Enregistrer la liste de débit...");
    connecter();
    Repondeur ok("OK");
    SendMessageW(vue.Fenetre(), WM_SYSCOMMAND, VueWin32::kCommandeListeDebit, 0);
    ASSERT_EQ(ok.vues.size(), 1u);
    EXPECT_EQ(ok.vues[0].texte, TForm2::kTexteSansListeDebit);
}

// On the stand-in engine: conversion, direction, weldment construction, then
// the cut list from the system menu, its numbers with the user's separator.
TEST_F(FenetreWin32Autonome, ListeDeDebitDepuisLeMenuSysteme) {
    Repondeur aucuneBoite("OK");
    // The form's handlers are called directly here, without mouse messages. Their order is
    // required: connection, conversion, direction, then construction, each relying on the state
    // left by the one before.
    form->BitBtn3MouseUp();
    ASSERT_TRUE(form->Panel1.visible);
    form->BitBtn1MouseUp();
    // The line must be the only thing selected when Edit4MouseUp reads the selection and puts its
    // name in the field.
    swDoc->ClearSelection2(true);
    swDoc->Extension()->SelectByID2("Ligne2@MELANGE", "EXTSKETCHSEGMENT", 0, 0, 0, false, 0,
                                    nullptr, 0);
    form->Edit4MouseUp();
    ASSERT_EQ(form->Edit4.texte, "Ligne2@MELANGE");
    form->Edit3.texte = std::string(KESTREL_SAMPLES) + "/profil_tube_40x40.SLDLFP";
    form->BitBtn5MouseUp();
    EXPECT_TRUE(aucuneBoite.vues.empty()) << aucuneBoite.vues.at(0).texte;

    // The accent in the name checks that the path reaches the file system correctly from UTF-8.
    const auto csv = dossier.chemin() / "débit.csv";
    const std::u8string u8 = csv.u8string();
    vue.chemin = std::string(u8.begin(), u8.end());
    SendMessageW(vue.Fenetre(), WM_SYSCOMMAND, VueWin32::kCommandeListeDebit, 0);
    EXPECT_TRUE(aucuneBoite.vues.empty()) << aucuneBoite.vues.at(0).texte;
    ASSERT_EQ(vue.proposes.size(), 1u);
    EXPECT_EQ(vue.proposes[0], std::string(KESTREL_SAMPLES) + "/melange-debit.csv");
    // Binary mode keeps the bytes as written, including the three of the UTF-8 mark checked next.
    std::ifstream f(csv, std::ios::binary);
    const std::string texte((std::istreambuf_iterator<char>(f)), {});
    // Searching backwards from position 0 can only match at the very start, so this tests a
    // prefix.
    EXPECT_EQ(texte.rfind("\xEF\xBB\xBFRepères;Quantité;", 0), 0u) << texte;
    // One piece of 50 with three decimals. The separator comes from the view, so the row reads
    // "50,000" or "50.000" depending on the user's settings.
    const std::string attendu =
        std::string("Membre structurel1;1;profil_tube_40x40.SLDLFP;droite;;;50") +
        vue.SeparateurDecimal() + "000;";
    EXPECT_NE(texte.find(attendu), std::string::npos) << texte;
    form.reset();
}
