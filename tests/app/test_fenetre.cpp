// The main window itself: its layout, its start, its own handlers and the way
// it lets commands run.
#include "pipeline/fctChaine.h"
#include "tests/app/AtelierFenetre.h"

using namespace kestrel;
using namespace kestrel::test;
using G = GenreControle;

namespace {

// One expected control. An empty parent means the window itself, and tab is -1 for labels and
// frames, which take no part in the tab order.
struct Disposition {
    const char* nom;
    G genre;
    const char* parent;
    int gauche, haut, largeur, hauteur, tab;
    const char* texte;
    const char* bulle;
};

// The order of the rows counts: the test compares it with the window's own list, each panel coming
// before its children. Positions are relative to the parent: BitBtn2 at (436, 8) in Panel2, itself
// at (8, 8), lies at (444, 16) in the window.
const Disposition kDisposition[] = {
    {"Panel2", G::Panneau, "", 8, 8, 480, 73, 1, "", ""},
    {"Panel1", G::Panneau, "", 8, 87, 480, 66, 0, "", ""},
    {"Panel3", G::Panneau, "", 8, 159, 480, 73, 3, "", ""},
    {"Label4", G::Libelle, "", 8, 239, 307, 13, -1,
     "Sélectionnez le document, et cliquez sur [Connexion]...", ""},
    {"Bevel4", G::Cadre, "", 8, 258, 237, 24, -1, "", ""},
    {"Bevel1", G::Cadre, "", 252, 258, 237, 24, -1, "", ""},
    {"Label5", G::Libelle, "", 20, 262, 202, 13, -1, "Entités d'esquisse (Splines => arcs)", ""},
    {"Label6", G::Libelle, "", 320, 262, 95, 13, -1, "Eléments soudés", ""},
    {"Memo1", G::Memo, "", 8, 280, 236, 202, 2, "", ""},
    {"Memo2", G::Memo, "", 252, 280, 236, 202, 4, "", ""},
    {"Edit1", G::Edition, "Panel2", 8, 10, 428, 21, 2, "", "Nom du fichier de pièce à ouvrir"},
    {"BitBtn2", G::Bouton, "Panel2", 436, 8, 34, 25, 0, "...", "Sélection du fichier de pièce"},
    {"BitBtn3", G::Bouton, "Panel2", 8, 37, 120, 25, 1, "Connexion", "Connexion à SolidWorks..."},
    {"Label3", G::Libelle, "Panel2", 229, 46, 112, 13, -1, "Version de SolidWorks :", ""},
    {"ComboBox1", G::ListeDeroulante, "Panel2", 345, 42, 125, 21, 3, "", "Version de SolidWorks"},
    {"Label2", G::Libelle, "Panel1", 8, 8, 180, 13, -1, "Nombre d'arcs par segment de spline:", ""},
    {"TrackBar1", G::Reglette, "Panel1", 202, 2, 250, 26, 2, "",
     "Nombre d'arcs pour l'approximation de chaque segment de spline"},
    {"Edit2", G::Edition, "Panel1", 448, 4, 20, 21, 3, "2", ""},
    {"BitBtn1", G::Bouton, "Panel1", 8, 32, 120, 25, 0, "Spline to Arcs",
     "Fonction de conversion de splines en arcs"},
    {"ProgressBar1", G::BarreProgression, "Panel1", 143, 36, 325, 17, 1, "", ""},
    {"Edit3", G::Edition, "Panel3", 8, 10, 428, 21, 2,
     "C:\\Program Files\\SOLIDWORKS Corp\\SOLIDWORKS (3)\\lang\\french\\weldment profiles\\iso\\",
     "Fichier de profil de construction soudée"},
    {"BitBtn4", G::Bouton, "Panel3", 436, 8, 34, 25, 0, "...", "Sélection du fichier de profil"},
    {"BitBtn5", G::Bouton, "Panel3", 8, 37, 120, 25, 1, "Construction soudéee", ""},
    {"Label1", G::Libelle, "Panel3", 236, 44, 101, 13, -1, "Direction d'esquisse :", ""},
    {"Edit4", G::Edition, "Panel3", 343, 39, 125, 21, 3, "",
     "Sélection d'un segment d'esquisse comme direction du principale profil"},
};

} // namespace

using Fenetre = AtelierFenetre;

// Checks the table row by row, then the values it has no column for: list lines, ranges, colours,
// bold and read-only states.
TEST_F(Fenetre, ChaqueControleASaPlaceSonTexteEtSaBulle) {
    auto& f = creer();
    const auto controles = f.Controles();
    // An assertion that stops the test, since the loop indexes kDisposition by the number of
    // controls and would otherwise run past its end.
    ASSERT_EQ(controles.size(), std::size(kDisposition));
    for (std::size_t i = 0; i < controles.size(); ++i) {
        const auto& d = kDisposition[i];
        const EtatControle* c = f.Controle(d.nom);
        ASSERT_NE(c, nullptr) << d.nom;
        // Compares addresses: the lookup by name and the ordered list must give the same object,
        // not two equal ones.
        EXPECT_EQ(controles[i], c) << "parents d'abord, dans l'ordre du dessin : " << d.nom;
        EXPECT_EQ(c->genre, d.genre) << d.nom;
        EXPECT_EQ(c->parent, d.parent) << d.nom;
        // Grouping the five numbers in arrays gives one comparison, and the outer parentheses keep
        // their commas from splitting the macro's arguments.
        EXPECT_EQ((std::array{c->gauche, c->haut, c->largeur, c->hauteur, c->ordreTab}),
                  (std::array{d.gauche, d.haut, d.largeur, d.hauteur, d.tab}))
            << d.nom;
        EXPECT_EQ(c->texte, d.texte) << d.nom;
        EXPECT_EQ(c->bulle, d.bulle) << d.nom;
    }
    EXPECT_EQ(f.Controle("Panel4"), nullptr);
    EXPECT_EQ(f.ComboBox1.lignes,
              (std::vector<std::string>{"SOLIDWORKS 2017", "SOLIDWORKS 2018", "SOLIDWORKS 2019",
                                        "SOLIDWORKS 2020", "SOLIDWORKS 2021", "SOLIDWORKS 2022",
                                        "SOLIDWORKS 2023"}));
    // The step of 2 does not restrict the position itself: an odd value such as 7 is accepted in a
    // later test.
    EXPECT_EQ((std::array{f.TrackBar1.minimum, f.TrackBar1.maximum, f.TrackBar1.pas}),
              (std::array{2, 16, 2}));
    EXPECT_EQ((std::array{f.ProgressBar1.minimum, f.ProgressBar1.maximum}), (std::array{0, 100}));
    EXPECT_EQ(f.ProgressBar1.couleurBarre, Couleur::Rgb(166, 202, 240));
    EXPECT_EQ(f.Label4.couleurTexte, Couleur::Rgb(128, 0, 0));
    EXPECT_TRUE(f.Label4.gras && f.Label5.gras && f.Label6.gras);
    EXPECT_TRUE(f.Edit2.lectureSeule);
    // An empty memo holds one empty line, not an empty list.
    EXPECT_EQ(f.Memo1.lignes, std::vector<std::string>{""});
    EXPECT_EQ(f.Memo2.lignes, std::vector<std::string>{""});
    EXPECT_EQ(std::string(TForm2::kTitre), "Conversion de splines en arcs");
}

// Checks the defaults taken when no settings exist, then that closing writes those same defaults
// out.
TEST_F(Fenetre, PremierDemarrageSansFichierDeParametres) {
    auto& f = creer();
    EXPECT_EQ(repExe, dossier.chemin().string());
    // An index into the list, counted from 0: 4 is SOLIDWORKS 2021.
    EXPECT_EQ(f.ComboBox1.selection, 4);
    EXPECT_EQ(f.Edit1.texte, "");
    EXPECT_EQ(f.TrackBar1.position, 2);
    EXPECT_EQ(f.Edit2.texte, "2");
    EXPECT_EQ(f.Edit3.texte, TForm2::kDossierProfilsDefaut);
    // Only the connection panel can be used at the start; the two others stay hidden.
    EXPECT_TRUE(f.Panel2.visible && f.Panel2.actif);
    EXPECT_FALSE(f.Panel1.visible);
    EXPECT_FALSE(f.Panel3.visible);
    EXPECT_FALSE(f.BitBtn5.actif);
    EXPECT_TRUE(vue.boites.empty());
    EXPECT_FALSE(std::filesystem::exists(ini())) << "la création n'écrit rien";

    // Must come after the check above, because closing is what creates the settings file.
    f.FormClose();
    std::vector<std::string> lignes;
    std::istringstream texte(lireIni());
    for (std::string l; std::getline(texte, l);) {
        // Blank lines are dropped, so spacing between sections is free, but the order of sections
        // and keys is still compared.
        if (!l.empty()) {
            lignes.push_back(l);
        }
    }
    // VersionSldWks keeps the list index and not the year, nbArcsBySpline the slider position. An
    // empty document name still gets its key.
    EXPECT_EQ(lignes,
              (std::vector<std::string>{
                  "[Connexion]", "VersionSldWks=4", "DocPart=", "[Conversion]", "nbArcsBySpline=2",
                  "[Profil]", std::string("profilFileName=") + TForm2::kDossierProfilsDefaut}));
}

TEST_F(Fenetre, EchapDemandeLAbandonToutAutreCaractereLAnnule) {
    auto& f = creer();
    // The cases run in sequence on the same window and the flag carries over: the second 27 in a
    // row shows that Escape sets it and does not toggle it, and the characters after it show that
    // it is cleared again.
    const struct {
        int caractere;
        bool abandon;
    } cas[] = {{27, true}, {'a', false}, {27, true}, {27, true}, {13, false}, {' ', false}};
    for (const auto& c : cas) {
        f.FormKeyPress(c.caractere);
        EXPECT_EQ(bAbandon, c.abandon) << c.caractere;
    }
}

TEST_F(Fenetre, LaRegletteSAfficheDansEdit2EtResteEntre2Et16) {
    auto& f = creer();
    // Requests beyond the ends come back to the nearest one: 20 gives 16, and -5 gives 2.
    const struct {
        int demande, position;
    } cas[] = {{7, 7}, {16, 16}, {20, 16}, {2, 2}, {1, 2}, {-5, 2}};
    for (const auto& c : cas) {
        f.TrackBar1.position = c.demande;
        // The test calls the handler itself after moving the slider; position and text are judged
        // only once it has returned.
        f.TrackBar1Change();
        EXPECT_EQ(f.TrackBar1.position, c.position) << c.demande;
        EXPECT_EQ(f.Edit2.texte, std::to_string(c.position)) << c.demande;
        // Integer division: position 7 gives 3 biarcs, and the range 2 to 16 gives 1 to 8.
        EXPECT_EQ(NbBiArcs(), c.position / 2) << "la logique lit la même réglette";
    }
}

// The handlers are called directly, past any filtering of clicks by a real window, so each must
// itself check that its control can be used.
TEST_F(Fenetre, UneCommandeDontLeControleEstCacheOuInactifNeFaitRien) {
    auto& f = creer();
    // Recording must be on before the calls, otherwise the empty journal below would prove
    // nothing.
    app->moteur().ActiverJournal(true);
    // Before the connection: the conversion and weldment panels are hidden.
    f.BitBtn1MouseUp();
    f.BitBtn4MouseUp();
    // This button is refused on two counts: its panel is hidden and it is itself inactive at the
    // start.
    f.BitBtn5MouseUp();
    f.Edit4MouseUp();
    // No engine call, no message box and no file dialogue: the refusal is silent.
    EXPECT_TRUE(app->moteur().Journal().empty());
    EXPECT_TRUE(vue.boites.empty());
    EXPECT_TRUE(vue.dialogues.empty());
    // The field keeps the system's window background, so the ignored click leaves no mark on it
    // either.
    EXPECT_EQ(f.Edit4.fond, Couleur::DuSysteme(Couleur::Systeme::Fenetre));
}
