// The settings file Kestrel.ini: read at the window's creation, written at its
// closing.
#include "tests/app/AtelierFenetre.h"

using namespace kestrel;
using namespace kestrel::test;

using Parametres_ = AtelierFenetre;

namespace {

// One settings file and what the window makes of it. A selection of -1 means that no item is
// chosen, and ecrit is a fragment looked for in the saved file, not its whole text.
struct CasLecture {
    const char* nom;
    const char* fichier;
    int selection;
    int position;
    const char* edit3; // nullptr: the default profile folder
    const char* ecrit; // what the closing writes back, in the same order
};

// The defaults are selection 4 and 2 arcs. Text that is not wholly a number falls back to them, so
// "3ans" gives 4 and not 3, while a number outside the list, such as 9 or -3, gives -1. Arc counts
// are brought into 2 to 16 instead: 20 becomes 16 and 1 becomes 2. An empty profile counts as
// absent, and the last row is saved under the key spelling found in the file.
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

// Joins the window fixture to a table row, which TEST_P needs in order to offer GetParam.
class Lecture : public AtelierFenetre, public ::testing::WithParamInterface<CasLecture> {};

} // namespace

TEST_P(Lecture, LesValeursVontDansLesControlesEtReviennentALaFermeture) {
    const auto& c = GetParam();
    ecrireIni(c.fichier);
    auto& f = creer();
    EXPECT_EQ(f.ComboBox1.selection, c.selection);
    EXPECT_EQ(f.TrackBar1.position, c.position);
    // The edit box shows the position after the range was applied: 16 for a file that says 20.
    EXPECT_EQ(f.Edit2.texte, std::to_string(c.position));
    EXPECT_EQ(f.Edit3.texte, c.edit3 ? c.edit3 : TForm2::kDossierProfilsDefaut);
    EXPECT_TRUE(vue.boites.empty()) << "aucun message pour une valeur absente ou mauvaise";
    f.FormClose();
    EXPECT_NE(lireIni().find(c.ecrit), std::string::npos) << lireIni();
}

// Each nom becomes part of a test name, so it must be unique and hold just letters, digits and
// underscores, without spaces or accents.
INSTANTIATE_TEST_SUITE_P(Kestrel, Lecture, ::testing::ValuesIn(kCasLecture),
                         [](const auto& i) { return std::string(i.param.nom); });

// A stored 9 selects nothing in the list, yet the connection still has to succeed through the
// server registered under number 24.
TEST_F(Parametres_, Version9SeConnecteAuNumero24) {
    ecrireIni("[Connexion]\nVersionSldWks=9\n");
    auto& f = creer();
    // Registered before connecter, which looks the server up. The lambda captures the fixture, so
    // the registration has to be withdrawn before the fixture is destroyed; the checks in between
    // are EXPECT, which let a failing test still reach that last line.
    cad::EnregistrerServeur("SldWorks.application.24", [this] { return cad::Objet(app); });
    connecter();
    EXPECT_TRUE(vue.boites.empty()) << (vue.boites.empty() ? "" : vue.boites[0].texte);
    EXPECT_TRUE(f.Panel1.visible);
    f.FormClose();
    // The closing saves the list's selection, so the 9 of the file is replaced by -1.
    EXPECT_NE(lireIni().find("VersionSldWks=-1\n"), std::string::npos);
    cad::RetirerServeur("SldWorks.application.24");
}

TEST_F(Parametres_, LeDocumentDevientLePointDeDepartDuChoixDeFichier) {
    ecrireIni("[Connexion]\nDocPart=D:\\pièces\\bâti.SLDPRT\n");
    auto& f = creer();
    EXPECT_EQ(f.Edit1.texte, "D:\\pièces\\bâti.SLDPRT");
    // The path goes to the file dialog as well as to the edit box when the window is created,
    // before any click.
    EXPECT_EQ(f.OpenDialog1.nomFichier, "D:\\pièces\\bâti.SLDPRT");
    f.BitBtn2MouseUp();
    ASSERT_EQ(vue.dialogues.size(), 1u);
    EXPECT_EQ(vue.dialogues[0].nomFichier, "D:\\pièces\\bâti.SLDPRT");
}

TEST_F(Parametres_, LesAutresSectionsClesEtCommentairesSontGardes) {
    // The section and the key are spelled unlike the program's own names, with spaces around the
    // equals sign, and [Conversion] and [Profil] are missing, so the closing has to both replace
    // and add.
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
    // Differs from the 6 that was read, so that the value found afterwards can come from the
    // closing alone.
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
    // The search is case-sensitive: it would find a second section added under the program's own
    // spelling beside the user's [connexion].
    EXPECT_EQ(apres.find("[Connexion]"), std::string::npos) << apres;
    EXPECT_LT(apres.find("[Affichage]"), apres.find("[connexion]"));
    // The sections that were missing come after the existing ones, in this order.
    EXPECT_LT(apres.find("[connexion]"), apres.find("[Conversion]"));
    EXPECT_LT(apres.find("[Conversion]"), apres.find("[Profil]"));
    // The closing comment stays last, which means the new sections are inserted before it and not
    // simply appended to the file.
    EXPECT_TRUE(apres.ends_with("; fin du fichier\n")) << apres;

    // A second round changes nothing more.
    form.reset();
    // A fresh window reads the saved file and writes it again. The equality below would fail if
    // each closing added a blank line or repeated a section.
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
    // Called by hand after the assignment, as moving the bar would do. The next test saves a
    // position without this call.
    f.TrackBar1Change();
    f.FormClose();
    form.reset();
    auto& g = creer();
    EXPECT_EQ(g.Edit1.texte, chemin);
    EXPECT_EQ(g.Edit3.texte, "C:\\Profils soudés\\tube carré.SLDLFP");
    EXPECT_EQ(g.ComboBox1.selection, 3);
    EXPECT_EQ(g.TrackBar1.position, 12);
    // A UTF-8 mark would take exactly these first three bytes.
    EXPECT_EQ(lireIni().substr(0, 3), "[Co") << "UTF-8 sans signature";
}

TEST_F(Parametres_, UnRepertoireDExecutableAccentue) {
    const auto rep = dossier / "Kestrel été";
    std::filesystem::create_directory(rep);
    // A view of its own puts the settings file in the accented folder. Windows built directly on
    // it need FormCreate called by hand before their controls are looked at.
    VueFactice autre(rep.string());
    {
        // The inner block destroys the first window before the second one is created, so the 6 can
        // reach the second through the file alone.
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
    // With the file gone, the second closing of the same window has to write it anew; a closing
    // that skipped unchanged settings would leave nothing to read.
    std::filesystem::remove(ini());
    f.FormClose();
    EXPECT_EQ(lireIni(), premier) << "rien n'a changé : le fichier est écrit quand même";
}

TEST_F(Parametres_, UnFichierImpossibleAEcrireEstSignaleEtLaFenetreSeFermeQuandMeme) {
    // This folder is not created: reading finds no file, and writing fails for want of a
    // directory.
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
    // A tolerance must be a finite positive number read in full: "0,01" is refused as a whole.
    // Without a valid tolerance the minimum length is dropped too, so "tolerance=abc" with
    // longueurMin=2 gives 0 and 0. The reverse does not hold: a length of -2 becomes 0 and the
    // tolerance 0.1 stays.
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
        // Compared exactly, so the reading must give the same double as the literal in the table.
        EXPECT_EQ(f.ModeConversion().tolerance, c.tolerance) << c.lignes;
        EXPECT_EQ(f.ModeConversion().longueurMin, c.longueurMin) << c.lignes;
        // A bad tolerance line must not disturb the key next to it in the same section.
        EXPECT_EQ(f.TrackBar1.position, 6) << c.lignes;
        EXPECT_TRUE(vue.boites.empty()) << c.lignes;
        f.FormClose();
        // Reads what the closing has just written. A key lost on the way would show as 0 in the
        // rows that expect another value.
        auto& g = creer();
        EXPECT_EQ(g.ModeConversion().tolerance, c.tolerance) << "après fermeture : " << lireIni();
        EXPECT_EQ(g.ModeConversion().longueurMin, c.longueurMin) << lireIni();
    }
}

TEST_F(Parametres_, LimitesDeLaMachineLuesAvecLaTolerance) {
    // A section of their own, read only, and only with a tolerance; a value
    // that does not read as a limit leaves that limit off.
    struct Cas {
        const char* conversion;
        const char* limites;
        double rayonMin, rayonMax, angleMax;
    };
    // Each limit is judged apart: an angle of 400 or a negative radius is dropped while its valid
    // neighbours stay. A maximum radius below the minimum, 10 against 50, loses to the minimum. In
    // the third row the limits are valid, but without a tolerance all three stay 0.
    const Cas cas[] = {
        {"tolerance=0.1\n", "", 0, 0, 0},
        {"tolerance=0.1\n", "[Limites]\nrayonMin=20\nrayonMax=5000\nangleMax=90\n", 20, 5000, 90},
        {"", "[Limites]\nrayonMin=20\nangleMax=90\n", 0, 0, 0},
        {"tolerance=0.1\n", "[LIMITES]\nRayonMin=-1\nangleMax=400\n", 0, 0, 0},
        {"tolerance=0.1\n", "[Limites]\nrayonMin=50\nrayonMax=10\n", 50, 0, 0},
        {"tolerance=0.1\n", "[Limites]\nrayonMax=abc\nangleMax=45\n", 0, 0, 45},
    };
    for (const auto& c : cas) {
        const std::string fichier =
            std::string("[Conversion]\nnbArcsBySpline=6\n") + c.conversion + c.limites;
        ecrireIni(fichier);
        auto& f = creer();
        EXPECT_EQ(f.ModeConversion().rayonMin, c.rayonMin) << fichier;
        EXPECT_EQ(f.ModeConversion().rayonMax, c.rayonMax) << fichier;
        EXPECT_EQ(f.ModeConversion().angleMax, c.angleMax) << fichier;
        f.FormClose();
        EXPECT_EQ(creer().ModeConversion().rayonMin, c.rayonMin)
            << "après fermeture : " << lireIni();
    }
}

// A settings file saved by another editor: UTF-16 with its mark in either
// byte order (Notepad's "Unicode"), UTF-8 with a mark, or the ANSI code page
// (Windows-1252). The user's values are read, kept, and written back in the
// file's own encoding; an ANSI file that cannot hold a new value becomes
// UTF-8 with its mark.
namespace {

using namespace std::string_literals;

// The file's bytes, line endings and all.
std::string octets(const std::filesystem::path& p) {
    // Binary mode, because text mode on Windows would turn CRLF into LF and alter the UTF-16
    // bytes.
    std::ifstream f(p, std::ios::binary);
    std::ostringstream t;
    t << f.rdbuf();
    return t.str();
}

// Puts the byte order mark first, then two bytes for each code unit: é, 00E9, becomes 00 E9 with
// the big end first and E9 00 otherwise. Callers looking for a fragment inside a file remove the
// mark with substr(2).
std::string EnUtf16(const std::u16string& t, bool grosBout) {
    std::string r = grosBout ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : t) {
        const char fort = static_cast<char>(u >> 8), faible = static_cast<char>(u & 0xFF);
        r += grosBout ? std::string{fort, faible} : std::string{faible, fort};
    }
    return r;
}

} // namespace

TEST_F(Parametres_, EncodagesDAutresEditeursLusGardesEtRendus) {
    // The euro sign tells Windows-1252 from Latin-1, where byte 80 is a control character. The
    // three texts must stay identical, since the same expected values serve every encoding.
    const std::u16string texte = u"[Connexion]\r\nVersionSldWks=2\r\nDocPart=C:\\Pièces\\bâti "
                                 u"€.SLDPRT\r\n; réglé à la main\r\n[Profil]\r\nprofilFileName="
                                 u"D:\\Profils soudés\\tube.SLDLFP\r\n";
    // The same text in Windows-1252 ("è" E8, "â" E2, "€" 80, "é" E9, "à" E0).
    const std::string ansi =
        "[Connexion]\r\nVersionSldWks=2\r\nDocPart=C:\\Pi\xE8"
        "ces\\b\xE2ti \x80.SLDPRT\r\n; r\xE9gl\xE9 \xE0 la main\r\n[Profil]\r\n"
        "profilFileName=D:\\Profils soud\xE9s\\tube.SLDLFP\r\n";
    const std::string utf8 = "[Connexion]\r\nVersionSldWks=2\r\nDocPart=C:\\Pièces\\bâti "
                             "€.SLDPRT\r\n; réglé à la main\r\n[Profil]\r\nprofilFileName="
                             "D:\\Profils soudés\\tube.SLDLFP\r\n";
    struct Cas {
        const char* nom;
        std::string octets;
        std::string entete; // how the written file begins
        // A new document path, and how it is written in that encoding.
        std::string nouveau, nouveauEcrit;
    };
    // The s suffix keeps the zero bytes of the UTF-16 beginnings; a plain literal would end at the
    // first one. The ANSI path is cut after \xA9 and \xE9 because the e that follows would be read
    // as another hex digit. The Cyrillic path in the last row has no place in Windows-1252 and
    // forces the change to UTF-8 with a mark.
    const Cas cas[] = {
        {"UTF-16 petit-boutiste", EnUtf16(texte, false), "\xFF\xFE[\0C\0"s, "C:\\Données\\é.SLDPRT",
         EnUtf16(u"DocPart=C:\\Données\\é.SLDPRT", false).substr(2)},
        {"UTF-16 gros-boutiste", EnUtf16(texte, true), "\xFE\xFF\0[\0C"s, "C:\\Données\\é.SLDPRT",
         EnUtf16(u"DocPart=C:\\Données\\é.SLDPRT", true).substr(2)},
        {"UTF-8 signé", "\xEF\xBB\xBF" + utf8, "\xEF\xBB\xBF[Co", "C:\\Données\\é.SLDPRT",
         "DocPart=C:\\Données\\é.SLDPRT"},
        {"ANSI", ansi, "[Co",
         "C:\\Donn\xC3\xA9"
         "es\\\xC3\xA9.SLDPRT",
         "DocPart=C:\\Donn\xE9"
         "es\\\xE9.SLDPRT"},
        {"ANSI, valeur hors de la page de codes", ansi, "\xEF\xBB\xBF[Co", "C:\\Дом\\é.SLDPRT",
         "DocPart=C:\\Дом\\é.SLDPRT"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        form.reset();
        ecrireIni(c.octets);
        auto& f = creer();
        // The controls hold the same UTF-8 text whatever the encoding of the file.
        EXPECT_EQ(f.ComboBox1.selection, 2);
        EXPECT_EQ(f.Edit1.texte, "C:\\Pièces\\bâti €.SLDPRT");
        EXPECT_EQ(f.Edit3.texte, "D:\\Profils soudés\\tube.SLDLFP");
        f.FormClose();
        // Unchanged values: the file's own encoding, whichever case.
        const std::string garde = octets(ini());
        // Taken from the input and not from entete, which describes the file after the new path is
        // saved. In the last row the first closing must still begin with "[Conne", without a mark;
        // the mark is expected after the second.
        const std::string enteteGarde = c.octets.substr(0, c.entete.size());
        EXPECT_EQ(garde.substr(0, enteteGarde.size()), enteteGarde);
        form.reset();
        auto& g = creer();
        EXPECT_EQ(g.Edit1.texte, "C:\\Pièces\\bâti €.SLDPRT") << "relu après écriture";
        EXPECT_EQ(g.Edit3.texte, "D:\\Profils soudés\\tube.SLDLFP");
        g.Edit1.texte = c.nouveau;
        g.FormClose();
        const std::string ecrit = octets(ini());
        // Searched as bytes in the file's encoding, so a path saved in another encoding is not
        // found.
        EXPECT_NE(ecrit.find(c.nouveauEcrit), std::string::npos);
        EXPECT_EQ(ecrit.substr(0, c.entete.size()), c.entete);
        form.reset();
        EXPECT_EQ(creer().Edit1.texte, c.nouveau);
    }
    // The comment the user wrote is kept through both writes.
    form.reset();
    // Starts again from the original file, as the loop left the one of its last case. The comment
    // is then looked for as UTF-16 bytes without the mark, which stands just once, at the start of
    // the file.
    ecrireIni(EnUtf16(texte, false));
    creer().FormClose();
    EXPECT_NE(octets(ini()).find(EnUtf16(u"; réglé à la main", false).substr(2)),
              std::string::npos);
}
