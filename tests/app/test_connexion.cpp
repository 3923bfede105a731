// The connection command and the document chooser.
#include "drawing/Dxf.h"
#include "entities/fctEntite.h"
#include "tests/app/AtelierFenetre.h"

#include <clocale>

using namespace kestrel;
using namespace kestrel::cad;
using namespace kestrel::test;
using engine::EnregistrerServeurs;
using engine::RetirerServeurs;

using Connexion = AtelierFenetre;

// The number in the server name is the list index plus 25: index 4 gives 29, and -1, nothing
// chosen, gives 24. A connection that works proves the name, because just that one server is
// registered.
TEST_F(Connexion, LeNumeroDeVersionVientDeLaListe) {
    const struct { int selection, numero; } cas[] = {{0, 25}, {1, 26}, {4, 29}, {6, 31}, {-1, 24}};
    for (const auto& c : cas) {
        // The former window is destroyed before the servers are removed, so what remains
        // registered depends on this case alone.
        form.reset();
        RetirerServeurs();
        const std::string id = "SldWorks.application." + std::to_string(c.numero);
        EnregistrerServeur(id, [this] { return Objet(app); });
        auto& f = creer();
        f.ComboBox1.selection = c.selection;
        // Cleared after the window is created, so the check below concerns the connection and
        // nothing earlier.
        vue.boites.clear();
        connecter();
        EXPECT_TRUE(vue.boites.empty()) << id;
        EXPECT_TRUE(f.Panel1.visible) << id;
        EXPECT_EQ(swApp, app);
        RetirerServeur(id);
    }
}

// Follows one successful connection through its traces: the calls to the engine, the labels, the
// cursor, the wait and the state of the panels at the end.
TEST_F(Connexion, ReussiteDansLOrdre) {
    auto& f = creer();
    app->moteur().ActiverJournal(true);
    auto doc = connecter("C:\\pièces\\bâti.SLDPRT");
    // The whole journal is compared, without a filter, so an additional call or a change of order
    // also fails. The first 1 passed to OpenDoc6 is the document type found from the .SLDPRT
    // extension.
    EXPECT_EQ(app->moteur().Textes(),
              (std::vector<std::string>{"FrameHeight(1000)", "FrameLeft(600)", "FrameState(0)",
                                        "FrameTop(150)", "FrameWidth(1600)", "Visible(True)",
                                        "OpenDoc6(\"C:\\pièces\\bâti.SLDPRT\", 1, 1, \"\")"}));
    EXPECT_EQ(swApp, app);
    EXPECT_EQ(app->ActiveDoc(), doc);
    EXPECT_EQ(vue.label4, (std::vector<std::string>{
                              "Chargement de SolidWorks...", "Ouverture du document...",
                              "Sélectionnez une entité de l'esquisse à traiter, et exécutez la "
                              "macro."}));
    // Exactly two changes: the hourglass at the start and the arrow at the end.
    EXPECT_EQ(vue.curseurs, (std::vector<Curseur>{Curseur::Sablier, Curseur::Fleche}));
    EXPECT_EQ(vue.attentes, std::vector<int>{1000});
    EXPECT_TRUE(vue.boites.empty());
    EXPECT_TRUE(f.Panel1.visible);
    // The connection panel stays in view but is disabled, and this is what makes its two buttons
    // inert in the checks below.
    EXPECT_FALSE(f.Panel2.actif);
    EXPECT_TRUE(f.Panel2.visible);
    EXPECT_FALSE(f.Panel3.visible);

    // The connection panel no longer reacts.
    app->moteur().ViderJournal();
    f.BitBtn3MouseUp();
    f.BitBtn2MouseUp();
    EXPECT_TRUE(app->moteur().Journal().empty());
    EXPECT_TRUE(vue.dialogues.empty());
    EXPECT_TRUE(vue.boites.empty());
}

TEST_F(Connexion, LeTypeDeDocumentVientDeLaDerniereExtensionEnMajuscules) {
    const struct {
        const char* chemin;
        int type;
    } cas[] = {
        {"C:\\a\\piece.SLDPRT", 1},   {"C:\\a\\piece.sldprt", 1}, {"C:\\a\\ens.SLDASM", 2},
        {"C:\\a\\plan.SldDrw", 3},    {"C:\\a\\piece", 0},        {"C:\\a\\piece.SLDPRT.bak", 0},
        {"C:\\dossier.SLDPRT\\x", 0}, {"/a/b.c/piece", 0},        {"", 0},
        {"C:\\a\\dessin.dxf", 0},
    };
    for (const auto& c : cas) {
        form.reset();
        vue.boites.clear();
        auto& f = creer();
        app->moteur().ActiverJournal(true);
        // Creating a window and the previous cases may have left calls in the journal, while the
        // check below expects a single opening.
        app->moteur().ViderJournal();
        f.Edit1.texte = c.chemin;
        f.BitBtn3MouseUp();
        const auto ouvertures = app->moteur().Textes({"OpenDoc6"});
        ASSERT_EQ(ouvertures.size(), 1u) << c.chemin;
        EXPECT_EQ(ouvertures[0], "OpenDoc6(\"" + std::string(c.chemin) + "\", " +
                                     std::to_string(c.type) + ", 1, \"\")");
        // An unknown type brings a message but does not stop the command: the opening has already
        // been found in the journal, with 0 as its type.
        if (c.type == 0) {
            ASSERT_EQ(vue.boites.size(), 1u) << c.chemin;
            EXPECT_EQ(vue.boites[0].texte, "Type de fichier inconnu...");
            EXPECT_EQ(vue.boites[0].type, TypeMessage::Sans);
            EXPECT_EQ(vue.boites[0].boutons, std::vector<Bouton>{Bouton::OK});
        } else {
            EXPECT_TRUE(vue.boites.empty()) << c.chemin;
        }
        EXPECT_TRUE(f.Panel1.visible) << "l'ouverture est tentée et la commande va au bout";
    }
}

namespace {

// One way for the connection to fail, with the exact text it must show. The name also becomes part
// of the test name, so it must be unique and made of letters and digits.
struct CasEchec {
    const char* nom;
    // Arms the failure; returns nothing.
    void (*armer)(engine::Application& app);
    const char* texte;
};

// Two kinds of message appear. An automation error, from a call or from the creation, gets "
// (Version future ?)" after its description, even an empty one; an error about the server or its
// interface is shown as it is. The servers are numbered 29, the version the window asks for when
// the list is left alone.
const CasEchec kEchecs[] = {
    {"cadreEnPanne",
     [](engine::Application& a) { a.moteur().InjecterPanne("FrameLeft", 1, "Cadre refusé"); },
     "Cadre refusé (Version future ?)"},
    {"visibiliteEnPanne",
     [](engine::Application& a) { a.moteur().InjecterPanne("Visible", 1, "Fenêtre absente"); },
     "Fenêtre absente (Version future ?)"},
    {"ouvertureEnPanne",
     [](engine::Application& a) { a.moteur().InjecterPanne("OpenDoc6", 1, "Document verrouillé"); },
     "Document verrouillé (Version future ?)"},
    {"panneSansDescription",
     [](engine::Application& a) { a.moteur().InjecterPanne("FrameHeight", 1, ""); },
     " (Version future ?)"},
    {"identifiantInconnu", [](engine::Application&) { RetirerServeurs(); },
     "Chaîne de classe non valide : \"SldWorks.application.29\" (aucun serveur d'automation "
     "enregistré sous ce nom)"},
    {"classeNonEnregistree",
     [](engine::Application&) {
         // Registering under the same name takes the place of the server set up by the fixture.
         // The return type has to be written out: a lambda that only throws would otherwise be
         // deduced as returning void.
         EnregistrerServeur("SldWorks.application.29", []() -> Objet {
             throw ErreurCom(
                 TexteEchecCreation(codeCom::kClasseNonEnregistree, "SldWorks.application.29"),
                 codeCom::kClasseNonEnregistree);
         });
     },
     "Classe non enregistrée : le serveur d'automation \"SldWorks.application.29\" n'est pas "
     "installé sur cet ordinateur"},
    {"serveurQuiNeDemarrePas",
     [](engine::Application&) {
         // The same path as the case above with another error code; TexteEchecCreation turns the
         // code into the sentence expected below.
         EnregistrerServeur("SldWorks.application.29", []() -> Objet {
             throw ErreurCom(
                 TexteEchecCreation(codeCom::kEchecLancementServeur, "SldWorks.application.29"),
                 codeCom::kEchecLancementServeur);
         });
     },
     "Le serveur d'automation \"SldWorks.application.29\" n'a pas pu démarrer"},
    // A failed CAD call is tested before any other component-object error.
    {"creationEnPanneDAutomation",
     [](engine::Application&) {
         EnregistrerServeur("SldWorks.application.29",
                            []() -> Objet { throw ErreurAutomation("Licence expirée"); });
     },
     "Licence expirée (Version future ?)"},
    {"objetSansInterfaceApplication",
     [](engine::Application& a) {
         // The creation succeeds but yields a document instead of an application, so the failure
         // comes when the application interface is requested. The document is captured by value
         // because the server is called after this function has returned.
         auto doc = a.NouveauDocument();
         EnregistrerServeur("SldWorks.application.29", [doc] { return Objet(doc); });
     },
     "Interface non prise en charge : ISldWorks"},
};

// Joins the window fixture with the parameter interface, which lets one test body run against each
// entry of the table.
class Echec : public AtelierFenetre, public ::testing::WithParamInterface<CasEchec> {};

} // namespace

// Whatever fails, the command must leave the window where it was: one warning, connection panel
// still usable, cursor restored, program not ended. A second try must then succeed in the same
// window.
TEST_P(Echec, LaCommandeSArreteEtLaFenetreResteAuDepart) {
    const auto& c = GetParam();
    auto& f = creer();
    app->PreparerDocument("C:\\p.SLDPRT");
    f.Edit1.texte = "C:\\p.SLDPRT";
    // The failure is armed once the window exists and just before the click, so that it strikes
    // the connection and not the preparation.
    c.armer(*app);
    f.BitBtn3MouseUp();
    ASSERT_EQ(vue.boites.size(), 1u);
    EXPECT_EQ(vue.boites[0].texte, c.texte);
    EXPECT_EQ(vue.boites[0].type, TypeMessage::Avertissement);
    EXPECT_EQ(vue.boites[0].boutons, std::vector<Bouton>{Bouton::OK});
    EXPECT_EQ(vue.boites[0].parDefaut, Bouton::OK);
    EXPECT_FALSE(f.Panel1.visible);
    EXPECT_TRUE(f.Panel2.actif);
    EXPECT_FALSE(vue.codeSortie);
    EXPECT_EQ(f.CurseurActuel(), Curseur::Fleche) << "le sablier ne reste pas";
    // The last label must not be the invitation to go on, which is shown at the end of a
    // successful connection.
    EXPECT_NE(vue.label4.back(),
              "Sélectionnez une entité de l'esquisse à traiter, et exécutez la macro.");
    EXPECT_FALSE(f.CommandeEnCours());

    // The user may correct and try again.
    app->moteur().RetirerPannes();
    RetirerServeurs();
    EnregistrerServeurs(app);
    vue.boites.clear();
    f.BitBtn3MouseUp();
    EXPECT_TRUE(vue.boites.empty());
    EXPECT_TRUE(f.Panel1.visible);
}

// The generator names each instance after its case, so a failure report shows the name instead of
// an index.
INSTANTIATE_TEST_SUITE_P(Kestrel, Echec, ::testing::ValuesIn(kEchecs),
                         [](const auto& i) { return std::string(i.param.nom); });

TEST_F(Connexion, UneAutreErreurVaAuRapportParDefaut) {
    auto& f = creer();
    // An exception that is neither an automation nor a component-object error is not handled by
    // the command's own warnings. It reaches the default report: type Erreur and the bare text,
    // with no version remark.
    EnregistrerServeur("SldWorks.application.29",
                       []() -> Objet { throw std::runtime_error("mémoire épuisée"); });
    f.BitBtn3MouseUp();
    ASSERT_EQ(vue.boites.size(), 1u);
    EXPECT_EQ(vue.boites[0].texte, "mémoire épuisée");
    EXPECT_EQ(vue.boites[0].type, TypeMessage::Erreur);
    EXPECT_FALSE(f.Panel1.visible);
    EXPECT_TRUE(f.Panel2.actif);
}

TEST_F(Connexion, LancementImpossibleTermineLeProgrammeSansEcrireLesParametres) {
    auto& f = creer();
    // The server answers without an error but returns an empty object. This is not treated like a
    // failed creation: after the message the program ends.
    EnregistrerServeur("SldWorks.application.29", [] { return Objet(); });
    app->moteur().ActiverJournal(true);
    f.BitBtn3MouseUp();
    ASSERT_EQ(vue.boites.size(), 1u);
    EXPECT_EQ(vue.boites[0].texte, "Lancement de SolidWorks impossible.");
    EXPECT_EQ(vue.boites[0].type, TypeMessage::Avertissement);
    EXPECT_EQ(vue.boites[0].boutons, std::vector<Bouton>{Bouton::Oui});
    EXPECT_EQ(vue.boites[0].parDefaut, Bouton::Oui);
    // The value is optional, so comparing it with 0 also checks that an exit was requested.
    EXPECT_EQ(vue.codeSortie, 0);
    EXPECT_TRUE(app->moteur().Journal().empty()) << "rien après l'échec";
    EXPECT_EQ(vue.label4.back(), "Chargement de SolidWorks...");
    // Leaving this way does not go through the saving of the settings, so no file may have been
    // created.
    EXPECT_FALSE(std::filesystem::exists(ini()));
    EXPECT_FALSE(f.Panel1.visible);
}

TEST_F(Connexion, LeSeparateurDecimalDevientLePoint) {
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied at once to be restored at the end.
    const char* avant = std::setlocale(LC_NUMERIC, nullptr);
    const std::string sauve = avant ? avant : "C";
    // A language with a decimal comma when one is installed; else at least a
    // numeric setting other than the plain one.
    bool virgule = false;
    for (const char* l : {"fr_FR.UTF-8", "de_DE.UTF-8", "fr_FR", "de_DE"}) {
        // setlocale returns null and changes nothing when a language is not installed; the
        // separator is then not examined and the loop tries the next name.
        if (std::setlocale(LC_NUMERIC, l) && std::string(std::localeconv()->decimal_point) == ",") {
            virgule = true;
            break;
        }
    }
    if (!virgule) {
        // "C.UTF-8" already uses a point, but its name differs from "C", so the last check can
        // still see that the connection changed the setting.
        ASSERT_NE(std::setlocale(LC_NUMERIC, "C.UTF-8"), nullptr);
    }
    creer();
    connecter();
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    // The locale belongs to the whole process and would otherwise stay changed for the tests that
    // follow.
    std::setlocale(LC_NUMERIC, sauve.c_str());
}

// Both choosers share the same behaviour and the same dialog object; they differ in the field they
// fill and in the filter.
TEST_F(Connexion, ChoixDesFichiers) {
    const struct {
        const char* bouton;
        const char* filtre;
    } cas[] = {
        {"BitBtn2", "Fichier de pièce (*.SLDPRT)|*.SLDPRT|, d'assemblage (*.SLDASM)|*.SLDASM|, de "
                    "mise en plan (*.SLDDRW)|*.SLDDRW"},
        {"BitBtn4", "Fichiers de profils (*.SLDLFP)|*.SLDLFP|, Tous les fichiers (*.*)|*.*|"},
    };
    auto& f = creer();
    f.Panel3.visible = true; // the profile chooser as after a conversion
    for (const auto& c : cas) {
        const bool document = std::string(c.bouton) == "BitBtn2";
        EtatControle& edition = document ? f.Edit1 : f.Edit3;
        auto cliquer = [&] { document ? f.BitBtn2MouseUp() : f.BitBtn4MouseUp(); };
        edition.texte = "C:\\départ\\x.SLDPRT";
        vue.dialogues.clear();
        // With no file prepared, the view acts as a user who cancels: the dialog opens on the
        // current text and the field must keep it.
        vue.fichierChoisi.reset();
        cliquer();
        ASSERT_EQ(vue.dialogues.size(), 1u) << c.bouton;
        EXPECT_EQ(vue.dialogues[0].nomFichier, "C:\\départ\\x.SLDPRT");
        EXPECT_EQ(vue.dialogues[0].filtre, c.filtre);
        EXPECT_EQ(edition.texte, "C:\\départ\\x.SLDPRT") << "annulé : rien ne change";

        vue.fichierChoisi = "E:\\choisi\\é.SLDLFP";
        cliquer();
        EXPECT_EQ(edition.texte, "E:\\choisi\\é.SLDLFP") << c.bouton;
        EXPECT_EQ(f.OpenDialog1.nomFichier, "E:\\choisi\\é.SLDLFP");

        // The dialog still holds the file chosen a moment ago. An empty field must clear that
        // name, or the dialog would open on the previous choice.
        edition.texte.clear();
        cliquer();
        EXPECT_EQ(vue.dialogues.back().nomFichier, "") << "dossier par défaut du dialogue";
    }
}

// The built-in engine serves only when the settings ask for it. The first window shows the
// refusal, the second converts a sample drawing from start to end.
TEST_F(Connexion, MoteurAutonomeSurDemande) {
    RetirerServeurs();
    {
        auto& f = creer();
        f.BitBtn3MouseUp();
        ASSERT_EQ(vue.boites.size(), 1u) << "désactivé par défaut";
        EXPECT_NE(vue.boites[0].texte.find("SldWorks.application.29"), std::string::npos);
    }
    // The window is destroyed after the block that held a reference to it, and before the settings
    // file is written, so that the next one reads the new settings.
    form.reset();
    vue.boites.clear();
    const std::string dessin = std::string(KESTREL_SAMPLES) + "/melange.dxf";
    // Version index 0 stands for server number 25, the name tried at the end. DocPart supplies the
    // document path, so no file has to be chosen in the dialog.
    ecrireIni("[Connexion]\nMoteurAutonome=1\nVersionSldWks=0\nDocPart=" + dessin + "\n");
    auto& f = creer();
    f.BitBtn2MouseUp();
    ASSERT_EQ(vue.dialogues.size(), 1u);
    // The DXF entry is added at the end of the usual filter, and only its presence there is
    // checked. No file is prepared, so the dialog counts as cancelled.
    EXPECT_TRUE(vue.dialogues[0].filtre.ends_with("|Dessin DXF (*.dxf)|*.dxf"));
    f.BitBtn3MouseUp();
    EXPECT_TRUE(vue.boites.empty()) << vue.boites[0].texte;
    ASSERT_TRUE(f.Panel1.visible);
    // Nothing is selected by the test: with this engine the window makes the selection itself.
    f.BitBtn1MouseUp();
    EXPECT_TRUE(vue.boites.empty()) << vue.boites[0].texte;
    EXPECT_TRUE(f.Panel3.visible);
    EXPECT_GT(f.Memo1.lignes.size(), 0u);
    f.FormClose();
    EXPECT_NE(lireIni().find("MoteurAutonome=1"), std::string::npos) << "gardé tel quel";
    form.reset();
    // Destroying the window must withdraw the server it registered, or a later window without the
    // setting would find it and connect.
    EXPECT_THROW(CreerObjet("SldWorks.application.25"), ErreurCom)
        << "la fenêtre retire le moteur qu'elle a enregistré";
}

// On the stand-in engine the conversion can be run again and again (each run
// a new converted sketch), and the converted drawing saved as DXF. Nothing
// of it exists on the CAD program.
TEST_F(Connexion, MoteurAutonomeConversionRepeteeEtDessinEnregistre) {
    RetirerServeurs();
    const std::string dessin = std::string(KESTREL_SAMPLES) + "/melange.dxf";
    ecrireIni("[Connexion]\nMoteurAutonome=1\nVersionSldWks=0\nDocPart=" + dessin + "\n");
    auto& f = creer();
    ASSERT_TRUE(f.MoteurAutonome());
    f.BitBtn3MouseUp();
    ASSERT_TRUE(vue.boites.empty()) << vue.boites[0].texte;
    const auto document = Caster<IModelDoc2>(swApp->ActiveDoc());
    // Counted after the opening, since the drawing already brings sketches of its own.
    const std::size_t avant = drawing::NomsEsquisses(document).size();
    // The three passes follow one another with no new selection, although a conversion empties it;
    // each must still find a sketch to convert.
    for (int position : {2, 8, 16}) {
        f.TrackBar1.position = position;
        f.TrackBar1Change();
        // Emptied by hand, so that the lines counted below come from this pass.
        f.Memo1.lignes.clear();
        f.BitBtn1MouseUp();
        EXPECT_TRUE(vue.boites.empty()) << position << " : " << vue.boites.at(0).texte;
        EXPECT_GT(f.Memo1.lignes.size(), 1u) << position;
    }
    const std::size_t apres = drawing::NomsEsquisses(document).size();
    EXPECT_EQ(apres, avant + 3) << "une esquisse convertie par passage";

    // Saving: a DXF file dialog that proposes a name beside the drawing;
    // cancelled, nothing is written.
    const auto sortie = dossier.chemin() / "converti.dxf";
    // The first attempt has no file prepared and is therefore cancelled. The proposed name is that
    // of the drawing with "-arcs" before the extension: melange.dxf gives melange-arcs.dxf.
    f.EnregistrerDessinConverti();
    ASSERT_EQ(vue.dialoguesEnregistrement.size(), 1u);
    EXPECT_EQ(vue.dialoguesEnregistrement[0].filtre, "Dessin DXF (*.dxf)|*.dxf");
    EXPECT_EQ(vue.dialoguesEnregistrement[0].nomFichier,
              std::string(KESTREL_SAMPLES) + "/melange-arcs.dxf");
    EXPECT_FALSE(std::filesystem::exists(sortie));
    const std::u8string u8 = sortie.u8string();
    vue.fichierEnregistre = std::string(u8.begin(), u8.end());
    f.EnregistrerDessinConverti();
    ASSERT_TRUE(std::filesystem::exists(sortie));
    EXPECT_TRUE(vue.boites.empty()) << vue.boites[0].texte;
    // Read back by another stand-in engine: the drawing's layers and the
    // three converted sketches.
    auto lecteur = drawing::NouvelleApplication();
    std::int32_t erreurs = 0, avertissements = 0;
    const auto relu = lecteur->OpenDoc6(*vue.fichierEnregistre, code::kDocPiece,
                                        code::kOuvertureSilencieuse, "", erreurs, avertissements);
    ASSERT_TRUE(relu);
    // Equal counts mean that neither a layer nor a converted sketch was lost between saving and
    // reading.
    EXPECT_EQ(drawing::NomsEsquisses(relu).size(), apres);
}

// With the CAD program, no saving of a drawing and no selection made for the
// user: a run with nothing selected says so.
TEST_F(Connexion, SurLeProgrammeDeCaoNiEnregistrementNiReselection) {
    // The document is prepared with its sketch before the window exists, so that the opening finds
    // it already filled.
    auto doc = app->PreparerDocument("C:\\essais\\support.SLDPRT");
    auto esquisse = doc->NouvelleEsquisse("Esquisse1");
    esquisse->AjouterLigne({0, 0, 0}, {1, 0, 0});
    auto& f = creer();
    ASSERT_FALSE(f.MoteurAutonome());
    f.Edit1.texte = "C:\\essais\\support.SLDPRT";
    f.BitBtn3MouseUp();
    ASSERT_TRUE(f.Panel1.visible);
    doc->Selectionner(esquisse);
    f.BitBtn1MouseUp();
    ASSERT_TRUE(vue.boites.empty()) << vue.boites[0].texte;
    EXPECT_EQ(doc->Esquisses().size(), 2u);
    // The first run emptied the selection. Here the window does not select again for the user, so
    // the second run ends with a message and the number of sketches stays at 2.
    f.BitBtn1MouseUp();
    ASSERT_EQ(vue.boites.size(), 1u) << "rien de sélectionné : la conversion le dit";
    EXPECT_EQ(doc->Esquisses().size(), 2u);
    vue.boites.clear();
    // A file name is ready on purpose: if the dialog did open, the file would be written. Finding
    // neither a dialog nor a file shows that the command did nothing.
    vue.fichierEnregistre = (dossier.chemin() / "jamais.dxf").string();
    f.EnregistrerDessinConverti();
    EXPECT_TRUE(vue.dialoguesEnregistrement.empty());
    EXPECT_FALSE(std::filesystem::exists(dossier.chemin() / "jamais.dxf"));
}
