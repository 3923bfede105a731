// The settings file Kestrel.ini: read at the window's creation, written at its
// closing.
#include "tests/app/AtelierFenetre.h"

using namespace kestrel;
using namespace kestrel::test;

using Parametres_ = AtelierFenetre;

namespace {

struct CasLecture {
    const char* nom;
    const char* fichier;
    int selection;
    int position;
    const char* edit3; // nullptr: the default profile folder
    const char* ecrit; // what the closing writes back, in the same order
};

const CasLecture kCasLecture[] = {
    {"version6", "[Connexion]\nVersionSldWks=6\n", 6, 2, nullptr, "VersionSldWks=6"},
    {"version9SansSelection", "[Connexion]\nVersionSldWks=9\n", -1, 2, nullptr, "VersionSldWks=-1"},
    {"versionNegative", "[Connexion]\nVersionSldWks=-3\n", -1, 2, nullptr, "VersionSldWks=-1"},
    {"hexadecimal", "[Connexion]\nVersionSldWks=0x2\n", 2, 2, nullptr, "VersionSldWks=2"},
    {"hexadecimalMajuscule", "[Connexion]\nVersionSldWks=0X5\n", 5, 2, nullptr, "VersionSldWks=5"},
    {"unMot", "[Connexion]\nVersionSldWks=deux\n", 4, 2, nullptr, "VersionSldWks=4"},
    {"nombreSuiviDUnMot", "[Connexion]\nVersionSldWks=3ans\n", 4, 2, nullptr, "VersionSldWks=4"},
    {"tresGrand", "[Connexion]\nVersionSldWks=99999999999999\n", -1, 2, nullptr,
     "VersionSldWks=-1"},
    {"arcs20", "[Conversion]\nnbArcsBySpline=20\n", 4, 16, nullptr, "nbArcsBySpline=16"},
    {"arcs1", "[Conversion]\nnbArcsBySpline=1\n", 4, 2, nullptr, "nbArcsBySpline=2"},
    {"arcs7", "[Conversion]\nnbArcsBySpline=7\n", 4, 7, nullptr, "nbArcsBySpline=7"},
    {"arcsBlancs", "[Conversion]\nnbArcsBySpline =  12  \n", 4, 12, nullptr, "nbArcsBySpline=12"},
    {"profilVide", "[Profil]\nprofilFileName=\n", 4, 2, nullptr, "profilFileName=C:\\Program"},
    {"profil", "[Profil]\nprofilFileName=D:\\profils\\tube.SLDLFP\n", 4, 2,
     "D:\\profils\\tube.SLDLFP", "profilFileName=D:\\profils\\tube.SLDLFP"},
    {"casIgnore", "[CONNEXION]\nversionsldwks=1\n[conversion]\nNBARCSBYSPLINE=10\n", 1, 10, nullptr,
     "versionsldwks=1"},
};

class Lecture : public AtelierFenetre, public ::testing::WithParamInterface<CasLecture> {};

} // namespace

TEST_P(Lecture, LesValeursVontDansLesControlesEtReviennentALaFermeture) {
    const auto& c = GetParam();
    ecrireIni(c.fichier);
    auto& f = creer();
    EXPECT_EQ(f.ComboBox1.selection, c.selection);
    EXPECT_EQ(f.TrackBar1.position, c.position);
    EXPECT_EQ(f.Edit2.texte, std::to_string(c.position));
    EXPECT_EQ(f.Edit3.texte, c.edit3 ? c.edit3 : TForm2::kDossierProfilsDefaut);
    EXPECT_TRUE(vue.boites.empty()) << "aucun message pour une valeur absente ou mauvaise";
    f.FormClose();
    EXPECT_NE(lireIni().find(c.ecrit), std::string::npos) << lireIni();
}

INSTANTIATE_TEST_SUITE_P(Kestrel, Lecture, ::testing::ValuesIn(kCasLecture),
                         [](const auto& i) { return std::string(i.param.nom); });

TEST_F(Parametres_, Version9SeConnecteAuNumero24) {
    ecrireIni("[Connexion]\nVersionSldWks=9\n");
    auto& f = creer();
    cad::EnregistrerServeur("SldWorks.application.24", [this] { return cad::Objet(app); });
    connecter();
    EXPECT_TRUE(vue.boites.empty()) << (vue.boites.empty() ? "" : vue.boites[0].texte);
    EXPECT_TRUE(f.Panel1.visible);
    f.FormClose();
    EXPECT_NE(lireIni().find("VersionSldWks=-1\n"), std::string::npos);
    cad::RetirerServeur("SldWorks.application.24");
}

TEST_F(Parametres_, LeDocumentDevientLePointDeDepartDuChoixDeFichier) {
    ecrireIni("[Connexion]\nDocPart=D:\\pièces\\bâti.SLDPRT\n");
    auto& f = creer();
    EXPECT_EQ(f.Edit1.texte, "D:\\pièces\\bâti.SLDPRT");
    EXPECT_EQ(f.OpenDialog1.nomFichier, "D:\\pièces\\bâti.SLDPRT");
    f.BitBtn2MouseUp();
    ASSERT_EQ(vue.dialogues.size(), 1u);
    EXPECT_EQ(vue.dialogues[0].nomFichier, "D:\\pièces\\bâti.SLDPRT");
}

TEST_F(Parametres_, LesAutresSectionsClesEtCommentairesSontGardes) {
    const std::string avant = "; réglages de Kestrel\n"
                              "[Affichage]\n"
                              "; une section d'un autre outil\n"
                              "Theme=sombre\n"
                              "\n"
                              "[connexion]\n"
                              "; la version\n"
                              "versionSldWks = 6\n"
                              "Serveur=ordinateur-3\n"
                              "\n"
                              "; fin du fichier\n";
    ecrireIni(avant);
    auto& f = creer();
    EXPECT_EQ(f.ComboBox1.selection, 6);
    f.ComboBox1.selection = 0;
    f.FormClose();
    const std::string apres = lireIni();
    for (const char* garde :
         {"; réglages de Kestrel", "[Affichage]", "; une section d'un autre outil", "Theme=sombre",
          "; la version", "Serveur=ordinateur-3", "; fin du fichier"}) {
        EXPECT_NE(apres.find(garde), std::string::npos) << garde << "\n" << apres;
    }
    EXPECT_NE(apres.find("versionSldWks=0\n"), std::string::npos)
        << "la valeur est remplacée sur place, sous son nom d'origine\n"
        << apres;
    EXPECT_LT(apres.find("[connexion]"), apres.find("; la version"));
    EXPECT_LT(apres.find("; la version"), apres.find("versionSldWks=0"));
    EXPECT_EQ(apres.find("[Connexion]"), std::string::npos) << apres;
    EXPECT_LT(apres.find("[Affichage]"), apres.find("[connexion]"));
    EXPECT_LT(apres.find("[connexion]"), apres.find("[Conversion]"));
    EXPECT_LT(apres.find("[Conversion]"), apres.find("[Profil]"));
    EXPECT_TRUE(apres.ends_with("; fin du fichier\n")) << apres;

    // A second round changes nothing more.
    form.reset();
    creer().FormClose();
    EXPECT_EQ(lireIni(), apres);
}

TEST_F(Parametres_, UnCheminAccentueFaitLAllerRetour) {
    const std::string chemin = "C:\\Données\\Pièces été\\châssis-ü.SLDPRT";
    auto& f = creer();
    f.Edit1.texte = chemin;
    f.Edit3.texte = "C:\\Profils soudés\\tube carré.SLDLFP";
    f.ComboBox1.selection = 3;
    f.TrackBar1.position = 12;
    f.TrackBar1Change();
    f.FormClose();
    form.reset();
    auto& g = creer();
    EXPECT_EQ(g.Edit1.texte, chemin);
    EXPECT_EQ(g.Edit3.texte, "C:\\Profils soudés\\tube carré.SLDLFP");
    EXPECT_EQ(g.ComboBox1.selection, 3);
    EXPECT_EQ(g.TrackBar1.position, 12);
    EXPECT_EQ(lireIni().substr(0, 3), "[Co") << "UTF-8 sans signature";
}

TEST_F(Parametres_, UnRepertoireDExecutableAccentue) {
    const auto rep = dossier / "Kestrel été";
    std::filesystem::create_directory(rep);
    VueFactice autre(rep.string());
    {
        TForm2 f(autre);
        f.FormCreate();
        f.TrackBar1.position = 6;
        f.FormClose();
    }
    EXPECT_TRUE(std::filesystem::exists(rep / "Kestrel.ini"));
    TForm2 g(autre);
    g.FormCreate();
    EXPECT_EQ(g.TrackBar1.position, 6);
}

TEST_F(Parametres_, LaFermetureEcritToujoursEtAussitot) {
    auto& f = creer();
    f.FormClose();
    const auto premier = lireIni();
    std::filesystem::remove(ini());
    f.FormClose();
    EXPECT_EQ(lireIni(), premier) << "rien n'a changé : le fichier est écrit quand même";
}

TEST_F(Parametres_, UnFichierImpossibleAEcrireEstSignaleEtLaFenetreSeFermeQuandMeme) {
    const auto absent = dossier / "absent";
    VueFactice autre(absent.string());
    TForm2 f(autre);
    f.FormCreate();
    EXPECT_TRUE(autre.boites.empty()) << "un fichier absent se lit comme vide";
    f.FormClose();
    ASSERT_EQ(autre.boites.size(), 1u);
    EXPECT_EQ(autre.boites[0].texte, "Impossible d'écrire le fichier de paramètres « " +
                                         (absent / "Kestrel.ini").string() + " ».");
    EXPECT_EQ(autre.boites[0].type, TypeMessage::Erreur);
    EXPECT_FALSE(f.CommandeEnCours());
}

TEST_F(Parametres_, ToleranceDeConversionLueSiElleEstDonnee) {
    // The tolerance keys are read only: absent or unreadable, the run keeps
    // the track bar's fixed count (tolerance 0); the closing keeps them.
    struct Cas {
        const char* lignes;
        double tolerance, longueurMin;
    };
    const Cas cas[] = {
        {"", 0, 0},
        {"tolerance=0.01\n", 0.01, 0},
        {"tolerance = 0.5 \nlongueurMin=2\n", 0.5, 2},
        {"TOLERANCE=1e-3\nLongueurMin=0.25\n", 1e-3, 0.25},
        {"tolerance=0,01\n", 0, 0},
        {"tolerance=abc\nlongueurMin=2\n", 0, 0},
        {"tolerance=-1\n", 0, 0},
        {"tolerance=inf\n", 0, 0},
        {"tolerance=0.1\nlongueurMin=-2\n", 0.1, 0},
        {"longueurMin=3\n", 0, 0},
    };
    for (const auto& c : cas) {
        const std::string fichier = std::string("[Conversion]\nnbArcsBySpline=6\n") + c.lignes;
        ecrireIni(fichier);
        auto& f = creer();
        EXPECT_EQ(f.ModeConversion().tolerance, c.tolerance) << c.lignes;
        EXPECT_EQ(f.ModeConversion().longueurMin, c.longueurMin) << c.lignes;
        EXPECT_EQ(f.TrackBar1.position, 6) << c.lignes;
        EXPECT_TRUE(vue.boites.empty()) << c.lignes;
        f.FormClose();
        auto& g = creer();
        EXPECT_EQ(g.ModeConversion().tolerance, c.tolerance) << "après fermeture : " << lireIni();
        EXPECT_EQ(g.ModeConversion().longueurMin, c.longueurMin) << lireIni();
    }
}
