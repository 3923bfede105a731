// The conversion command, the direction capture and the weldment command, on
// the stand-in engine, through the window.
#include "entities/fctEntite.h"
#include "pipeline/fctChaine.h"
#include "tests/app/AtelierFenetre.h"

using namespace kestrel;
using namespace kestrel::cad;
using namespace kestrel::test;

namespace {

// A smooth S-shaped cubic piece from (0,0) to (4,2).
const std::vector<double> kPieceS = {0, 0, 0, 1, 0, 0, 9, 6, 0, -6, -4, 0};
// Compared character for character with the box text in SansDocumentActif, so a change to the
// wording shown by the window must be repeated here.
const char* kTexteSansDocument = "Impossible de se connecter au modèle en cours (ActiveDoc).";

// Fixture for the commands that work on a connected document. The base class supplies the window,
// the recording view, the document and the source sketch; the helpers here fill that sketch and
// run the conversion as a user would, by selecting it and releasing the mouse on the button.
struct Commandes : AtelierEsquisse {
    void SetUp() override {
        AtelierEsquisse::SetUp();
        // A fatal assertion in the base SetUp leaves that function only, not this one, so the
        // failure has to be tested before the set-up goes on.
        if (HasFatalFailure()) {
            return;
        }
        // Connecting has already left labels, progress values, waits and cursors in the view.
        // Emptying these records lets a test read index 0 as the first trace of its own command.
        vue.label4.clear();
        vue.progression.clear();
        vue.attentes.clear();
        vue.curseurs.clear();
    }
    // Adds n parallel lines of length 1, one unit apart: line i goes from (i,0) to (i,1). With n =
    // 0 the sketch stays empty, which the progress test uses.
    void lignes(int n) {
        for (int i = 0; i < n; ++i) {
            source->AjouterLigne({double(i), 0, 0}, {double(i), 1, 0});
        }
    }
    // The source is selected again before each run, because a completed conversion empties the
    // selection. A test that replaces source therefore converts the new sketch.
    void convertir() {
        doc->Selectionner(source);
        form->BitBtn1MouseUp();
    }
    // The source sketch is counted too: the result is 1 before a first conversion and 2 after it.
    std::size_t esquisses() const { return doc->Esquisses().size(); }
    // The three switches as the engine holds them now.
    std::array<bool, 3> interrupteurs() const {
        // The order is tree window, preference 249, feature tree. The expected arrays in
        // UnAppelCaoQuiEchoueRemetLesInterrupteurs are written in this same order.
        return {doc->fenetreArbreActive, app->GetUserPreferenceToggle(249), doc->arbreActif};
    }
    // Creates a real file on disk, since the weldment command complains when the profile cannot be
    // found. The temporary stream is closed at the end of its statement, so the file is complete
    // when the path is returned.
    std::filesystem::path profil() const {
        const auto p = dossier / "tube 40x40.SLDLFP";
        std::ofstream(p) << "profil";
        return p;
    }
};

} // namespace

// Runs the three commands in the order the window imposes: the conversion shows Panel3, the
// direction enables BitBtn5, and BitBtn5 then builds the weldment from the converted entities. The
// sketch mixes the curve kinds with two segments that must be passed over.
TEST_F(Commandes, ConversionComplèteDirectionEtSoudure) {
    source->AjouterLigne({0, 0, 0}, {10, 0, 0});
    source->AjouterArc({10, 5, 0}, {10, 0, 0}, {15, 5, 0}, 1);
    source->AjouterSpline(kPieceS);
    source->AjouterEllipse({30, 0, 0}, {4, 0, 0}, 2, 0, 1.5);
    source->AjouterParabole({0, 1, 0}, {0, 0, 0}, {-2, 1, 0}, {2, 1, 0});
    // The construction line and the text count among the 7 segments collected, but they are not
    // converted. That is why the lists below hold 5 entries while the labels say "/ 7".
    source->AjouterLigne({0, 0, 0}, {0, 10, 0})->SetConstructionGeometry(true);
    source->AjouterTexte("COTE", {0, 0, 0});
    form->TrackBar1.position = 4;
    form->TrackBar1Change();
    // Recording starts after the sketch is drawn, so the journal holds the calls of the commands
    // and not those of the preparation.
    app->moteur().ActiverJournal(true);

    convertir();

    // The text streamed after a passing assertion is not evaluated, so boites[0] is read only when
    // there is a box to read.
    EXPECT_TRUE(vue.boites.empty()) << vue.boites[0].texte;
    EXPECT_EQ(form->Memo1.lignes,
              (std::vector<std::string>{" - Entité 0 : Ligne1", " - Entité 1 : Arc1",
                                        " - Entité 2 : Spline1", " - Entité 3 : Ellipse1",
                                        " - Entité 4 : Parabole1"}));
    ASSERT_EQ(esquisses(), 2u);
    const auto cible = doc->Esquisses().back();
    // Line, arc, 2 bi-arcs of 2 elements for the spline (4 arcs), the
    // converted ellipse and the parabola.
    EXPECT_EQ(cible->Segments().size(), 1u + 1u + 4u + 1u + 1u);
    // An empty selection means that a second run needs the sketch selected again, while
    // swSketchSel still remembers which sketch was converted.
    EXPECT_TRUE(doc->Selection().empty()) << "la sélection est vidée";
    EXPECT_EQ(swSketchSel, source);

    // Collection: 7 segments, then the run over the 5 it converts.
    const std::vector<int> collecte = {0, 17, 33, 50, 67, 83, 100};
    // Segment i of 7 gives 100 * i / 6, rounded: 1 gives 16.7, shown as 17, and 4 gives 66.7,
    // shown as 67. The size is asserted fatally because the next line takes seven elements from
    // the front.
    ASSERT_GE(vue.progression.size(), collecte.size());
    EXPECT_EQ(std::vector<int>(vue.progression.begin(), vue.progression.begin() + 7), collecte);
    // The run keeps the scale of the collection: its fifth and last entity has index 4, and 100 *
    // 4 / 6 rounds to 67. The bar therefore does not reach 100 again when some segments are passed
    // over.
    EXPECT_EQ(vue.progression.back(), 67) << "la barre garde la dernière valeur du parcours";
    // The label counts from 0 but shows the total, so the last one reads "6 / 7".
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(vue.label4[i], "- Entité n° " + std::to_string(i) + " / 7");
    }
    EXPECT_EQ(vue.label4.back(), "");
    EXPECT_EQ(form->Label4.texte, "");
    EXPECT_TRUE(form->Panel3.visible);
    // The conversion alone does not allow a weldment; the button waits for a direction to be
    // captured.
    EXPECT_FALSE(form->BitBtn5.actif);

    // The switches go off in one order and come back in the reverse order, so the one switched off
    // first is the last restored. Textes keeps just the three named operations and leaves the
    // drawing calls out of the comparison.
    const auto bascules = app->moteur().Textes(
        {"SetFenetreArbreActive", "SetUserPreferenceToggle", "EnableFeatureTree"});
    EXPECT_EQ(bascules, (std::vector<std::string>{
                            "SetFenetreArbreActive(False)", "SetUserPreferenceToggle(249, False)",
                            "EnableFeatureTree(False)", "EnableFeatureTree(True)",
                            "SetUserPreferenceToggle(249, True)", "SetFenetreArbreActive(True)"}));

    // Direction: the first selected object is the source line, outside the
    // sketch being edited.
    doc->Selectionner(source->Segments()[0]);
    // The direction is written as the segment name, an @ and the name of its sketch. The same
    // click enables BitBtn5 and colours the field, and leaving the field gives it back the window
    // colour.
    form->Edit4MouseUp();
    EXPECT_EQ(form->Edit4.texte, "Ligne1@Esquisse1");
    EXPECT_TRUE(form->BitBtn5.actif);
    EXPECT_EQ(form->Edit4.fond, Couleur::DuSysteme(Couleur::Systeme::DegradeTitreActif));
    form->Edit4Exit();
    EXPECT_EQ(form->Edit4.fond, Couleur::DuSysteme(Couleur::Systeme::Fenetre));

    // Weldment: one member per converted entity.
    form->Edit3.texte = profil().string();
    // The conversion also calls EnableFeatureTree; without this clearing its two calls would be
    // mixed with those of the weldment.
    app->moteur().ViderJournal();
    form->BitBtn5MouseUp();
    EXPECT_TRUE(vue.boites.empty()) << vue.boites[0].texte;
    // The spline became 4 arcs in the new sketch but still counts as one entity here: 5 members
    // for 8 created segments.
    EXPECT_EQ(doc->Membres().size(), 5u);
    EXPECT_EQ(doc->Membres()[0]->profil, profil().string());
    EXPECT_EQ(form->Memo2.lignes.size(), 5u);
    EXPECT_EQ(app->moteur().Textes({"EnableFeatureTree"}),
              (std::vector<std::string>{"EnableFeatureTree(False)", "EnableFeatureTree(True)"}));

    // The commands can be repeated.
    convertir();
    // The second run adds a sketch beside the first result instead of replacing it. The entity
    // list starts afresh, with 5 lines and not 10.
    EXPECT_EQ(esquisses(), 3u);
    EXPECT_EQ(form->Memo1.lignes.size(), 5u);
}

// The cut list from the window's system menu: nothing to write before a
// weldment construction; after it, a CSV file with the user's decimal
// separator, beside the document by default; nothing written when cancelled.
TEST_F(Commandes, ListeDeDebitApresLaConstructionSoudee) {
    // The second segment is a quarter circle of radius 5: from (12.5,0) to (17.5,5) around
    // (12.5,5), an angle of 90 degrees and a length of 5 * pi / 2 = 7.854. These are the figures
    // looked for in the file.
    source->AjouterLigne({0, 0, 0}, {12.5, 0, 0});
    source->AjouterArc({12.5, 5, 0}, {12.5, 0, 0}, {17.5, 5, 0}, 1);
    source->AjouterLigne({0, 0, 0}, {0, 10, 0})->SetConstructionGeometry(true);
    const auto csv = dossier / "liste.csv";
    // The path is handed over as UTF-8 bytes, whatever the system code page, by copying the
    // char8_t characters into a plain string.
    const std::u8string u8 = csv.u8string();
    vue.fichierEnregistre = std::string(u8.begin(), u8.end());

    // With no weldment built yet, the command stops at its message, before the save dialog is
    // opened.
    form->EnregistrerListeDebit();
    ASSERT_EQ(vue.boites.size(), 1u);
    EXPECT_EQ(vue.boites[0].texte, TForm2::kTexteSansListeDebit);
    EXPECT_TRUE(vue.dialoguesEnregistrement.empty());
    vue.boites.clear();

    convertir();
    // Index 2 is the construction line. It serves as the direction without being converted, so the
    // list has two members and not three.
    doc->Selectionner(source->Segments()[2]);
    form->Edit4MouseUp();
    form->Edit3.texte = profil().string();
    form->BitBtn5MouseUp();
    ASSERT_TRUE(vue.boites.empty()) << vue.boites[0].texte;

    // Set after the conversion and just before writing: the separator affects how the numbers are
    // written. Fields are divided by semicolons, so a decimal comma does not split a number.
    vue.separateurDecimal = ',';
    form->EnregistrerListeDebit();
    ASSERT_TRUE(vue.boites.empty()) << vue.boites[0].texte;
    ASSERT_EQ(vue.dialoguesEnregistrement.size(), 1u);
    EXPECT_EQ(vue.dialoguesEnregistrement[0].filtre, "Liste de débit CSV (*.csv)|*.csv");
    // The proposed name replaces the last extension of the document path: a document named
    // support.SLDPRT would give support-debit.csv in the same folder.
    EXPECT_EQ(vue.dialoguesEnregistrement[0].nomFichier,
              form->Edit1.texte.substr(0, form->Edit1.texte.rfind('.')) + "-debit.csv");
    std::string texte;
    {
        // Closed before the file is removed below: Windows refuses to remove
        // an open file.
        std::ifstream f(csv, std::ios::binary);
        texte.assign(std::istreambuf_iterator<char>(f), {});
    }
    // rfind with position 0 is a "starts with" test. The three bytes are the UTF-8 byte order
    // mark; the R that follows is not a hexadecimal digit, so the last escape ends where it
    // should.
    EXPECT_EQ(texte.rfind("\xEF\xBB\xBFRepères;", 0), 0u) << texte;
    // After the kind come radius, angle and length. A straight member leaves the first two empty
    // and gives 12,500, while the curved one below gives 5,000, 90,000 and 7,854.
    EXPECT_NE(texte.find("Membre structurel1;1;tube 40x40.SLDLFP;droite;;;12,500;12,500;;0,00;;"),
              std::string::npos)
        << texte;
    EXPECT_NE(texte.find("Membre structurel2;1;tube 40x40.SLDLFP;cintrée;5,000;90,000;7,854;"),
              std::string::npos)
        << texte;

    // The file from the successful save is removed first; otherwise the final check could not tell
    // a cancelled save from an old file. Without a chosen name the dialog still opens, hence the
    // count of 2.
    std::filesystem::remove(csv);
    vue.fichierEnregistre.reset();
    form->EnregistrerListeDebit();
    EXPECT_EQ(vue.dialoguesEnregistrement.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(csv));
}

TEST_F(Commandes, ProgressionEtTexteDEtatDeLaCollecte) {
    // The expected values are 100 * i / (n - 1), with halves going to the even neighbour: for 9
    // segments, 12.5 gives 12 but 37.5 gives 38. A single segment, where the divisor would be 0,
    // goes straight to 100, and an empty sketch reports nothing.
    const struct {
        int segments;
        std::vector<int> progression;
    } cas[] = {
        {5, {0, 25, 50, 75, 100}},
        {9, {0, 12, 25, 38, 50, 62, 75, 88, 100}},
        {1, {100}},
        {0, {}},
    };
    for (const auto& c : cas) {
        // Each case gets its own sketch. Both lignes and convertir work through source, so it has
        // to be replaced before they are called.
        source = doc->NouvelleEsquisse();
        lignes(c.segments);
        vue.progression.clear();
        vue.label4.clear();
        // A leftover line shows that the list is emptied even when no segment follows to fill it.
        form->Memo1.lignes = {"ancien"};
        convertir();
        EXPECT_TRUE(vue.boites.empty()) << c.segments;
        // The run adds its own values after those of the collection, so only the front part is
        // compared.
        ASSERT_GE(vue.progression.size(), c.progression.size());
        EXPECT_EQ(std::vector<int>(vue.progression.begin(),
                                   vue.progression.begin() + c.progression.size()),
                  c.progression);
        for (int i = 0; i < c.segments; ++i) {
            EXPECT_EQ(vue.label4[i],
                      "- Entité n° " + std::to_string(i) + " / " + std::to_string(c.segments));
        }
        // The run was given the highest index: every segment was converted.
        EXPECT_EQ(form->Memo1.lignes.size(), std::size_t(c.segments)) << c.segments;
        EXPECT_EQ(form->Label4.texte, "");
        EXPECT_TRUE(form->Panel3.visible) << c.segments;
    }
}

// Checks that each of the three commands stops with the same warning when no document is active,
// and changes nothing in the document that was left.
TEST_F(Commandes, SansDocumentActif) {
    lignes(2);
    // A successful conversion comes first so that Panel3 is visible, as it is when a user reaches
    // the direction field and the weldment button.
    convertir();
    ASSERT_TRUE(form->Panel3.visible);
    const auto avant = esquisses();
    app->Activer(nullptr);
    const struct {
        const char* commande;
        // Pointers to member functions let one loop body press three different controls.
        void (TForm2::*handler)();
    } cas[] = {{"BitBtn1", &TForm2::BitBtn1MouseUp},
               {"Edit4", &TForm2::Edit4MouseUp},
               {"BitBtn5", &TForm2::BitBtn5MouseUp}};
    for (const auto& c : cas) {
        vue.boites.clear();
        // The weldment handler is tried with its button enabled. In the two other cases the button
        // starts disabled, which lets the check below see whether a handler enabled it.
        form->BitBtn5.actif = std::string(c.commande) == "BitBtn5";
        (form.get()->*c.handler)();
        ASSERT_EQ(vue.boites.size(), 1u) << c.commande;
        EXPECT_EQ(form->BitBtn5.actif, std::string(c.commande) == "BitBtn5")
            << "la capture s'arrête avant d'activer le bouton";
        EXPECT_EQ(vue.boites[0].texte, kTexteSansDocument);
        EXPECT_EQ(vue.boites[0].type, TypeMessage::Avertissement);
        EXPECT_EQ(vue.boites[0].boutons, std::vector<Bouton>{Bouton::OK});
        EXPECT_EQ(vue.boites[0].parDefaut, Bouton::OK);
    }
    // The count was taken after the first conversion, so the refused one must not have added an
    // empty sketch.
    EXPECT_EQ(esquisses(), avant);
    EXPECT_TRUE(doc->Membres().empty());
}

// Within a tolerance, a spline the fit cannot convert (far from the origin,
// where the doubles cannot resolve the tolerance) is named in the list with
// the reason, and a message box says which splines stayed as they were; the
// others convert. A run where every spline converts shows no box.
TEST_F(Commandes, SplinesNonConvertiesSignaleesALUtilisateur) {
    // The tolerance comes from the settings file when a window is created, so the window is
    // replaced. The old one is closed before the file is written, because closing saves settings
    // and could overwrite the new text.
    form->FormClose();
    form.reset();
    ecrireIni("[Conversion]\nnbArcsBySpline=2\ntolerance=0.01\n");
    creer();
    // The document and the sketch from the set-up belong to the former connection; both variables
    // are pointed at new ones before anything is drawn.
    doc = connecter("C:\\q.SLDPRT");
    source = doc->NouvelleEsquisse("Esquisse1");
    ASSERT_EQ(form->ModeConversion().tolerance, 0.01);
    source->AjouterSpline(kPieceS);
    convertir();
    EXPECT_TRUE(vue.boites.empty()) << vue.boites[0].texte;

    std::vector<double> loin = kPieceS;
    // The twelve numbers are four points a, b, c, d of a + b*t + c*t^2 + d*t^3. At t = 1, x is 0 +
    // 1 + 9 - 6 = 4 and y is 0 + 0 + 6 - 4 = 2. Changing the first number alone shifts the whole
    // piece to x = 1e9 and leaves its shape as it was.
    loin[0] = 1e9;
    for (int i = 0; i < 12; ++i) {
        source->AjouterSpline(loin);
    }
    convertir();
    // Twelve failures give a single box. It names the first ten, Spline2 to Spline11, and counts
    // the remaining two as "et 2 autre(s)".
    ASSERT_EQ(vue.boites.size(), 1u);
    EXPECT_EQ(vue.boites[0].type, TypeMessage::Avertissement);
    EXPECT_EQ(vue.boites[0].texte,
              "12 spline(s) non convertie(s) : Spline2, Spline3, Spline4, Spline5, Spline6, "
              "Spline7, Spline8, Spline9, Spline10, Spline11 et 2 autre(s). Elles restent telles "
              "quelles dans l'esquisse d'origine ; la raison est dans la liste des entités.");
    std::size_t nommees = 0;
    for (const std::string& l : form->Memo1.lignes) {
        // The lines of converted entities are skipped; those giving a reason are recognised by
        // their indented beginning.
        if (l.rfind("   La spline Spline", 0) == 0) {
            EXPECT_NE(l.find(" n'a pas été convertie : "), std::string::npos) << l;
            // The position of the separator plus its 3 characters is where the reason starts, so a
            // longer line means that the reason is not empty.
            EXPECT_GT(l.size(), l.find(" : ") + 3) << "la raison est donnée : " << l;
            // The space after the name matters: without it "Spline1" would also match Spline10 to
            // Spline13.
            EXPECT_EQ(l.find("Spline1 "), std::string::npos) << "Spline1 est convertie";
            ++nommees;
        }
    }
    EXPECT_EQ(nommees, 12u);
    // The spline that converts is in the created sketch; the others are not.
    EXPECT_FALSE(doc->Esquisses().back()->Segments().empty());
    // Splines left aside do not make the command fail; the next step is still offered.
    EXPECT_TRUE(form->Panel3.visible);
}

// The handler is called directly, since convertir would select the sketch. The command must stop
// before creating a sketch and must leave swSketchSel null.
TEST_F(Commandes, SansEsquisseSelectionnee) {
    lignes(2);
    form->BitBtn1MouseUp();
    ASSERT_EQ(vue.boites.size(), 1u);
    EXPECT_EQ(vue.boites[0].texte, "Sélectionner une esquisse ou une entité d'esquisse.");
    EXPECT_EQ(vue.boites[0].boutons, std::vector<Bouton>{Bouton::Oui});
    EXPECT_EQ(vue.boites[0].parDefaut, Bouton::Oui);
    EXPECT_FALSE(form->Panel3.visible);
    EXPECT_EQ(esquisses(), 1u);
    EXPECT_EQ(swSketchSel, nullptr);
}

// A selection that is not a segment leaves the direction text alone but still enables the button,
// without a message. This differs from the case with no active document, where the capture stops
// before the button.
TEST_F(Commandes, DirectionSurAutreChoseQuUnSegment) {
    lignes(1);
    convertir();
    form->Edit4.texte = "avant";
    const struct {
        const char* nom;
        Objet objet;
    } cas[] = {{"esquisse", source}, {"rien", nullptr}, {"point", source->AjouterPoint({1, 1, 0})}};
    for (const auto& c : cas) {
        // The first selected object is the one examined, so the object of the previous case must
        // not stay in front.
        doc->ClearSelection2(true);
        doc->Selectionner(c.objet);
        form->BitBtn5.actif = false;
        form->Edit4MouseUp();
        EXPECT_EQ(form->Edit4.texte, "avant") << c.nom;
        EXPECT_TRUE(form->BitBtn5.actif) << c.nom;
    }
    EXPECT_TRUE(vue.boites.empty());
}

// Makes one CAD call fail at different moments of a conversion and checks what is left behind: one
// warning, no next step offered, the switches back on, and no command still marked as running.
TEST_F(Commandes, UnAppelCaoQuiEchoueRemetLesInterrupteurs) {
    const struct {
        const char* operation;
        // The failure strikes the n-th call of the operation after it is armed. For the two
        // switches named in the table, call 1 switches off and call 2 switches back on.
        int n;
        std::array<bool, 3> apres;
    } cas[] = {
        {"CreateArc", 1, {true, true, true}},               // inside the run
        {"SetUserPreferenceToggle", 1, {true, true, true}}, // while switching off
        {"EnableFeatureTree", 1, {true, true, true}},
        {"GetSketchSegments", 1, {true, true, true}}, // before any switch
        // Switching back on: the failing switch stays off, the others come back.
        {"EnableFeatureTree", 2, {true, true, false}},
        {"SetUserPreferenceToggle", 2, {true, false, true}},
    };
    // The source needs an arc for the run to reach CreateArc, the first failure in the table.
    source->AjouterArc({10, 5, 0}, {10, 0, 0}, {15, 5, 0}, 1);
    for (const auto& c : cas) {
        vue.boites.clear();
        form->Panel3.visible = false;
        app->moteur().InjecterPanne(c.operation, c.n, std::string("Panne de ") + c.operation);
        convertir();
        // Failures are withdrawn before the checks, so that none is left to strike the preference
        // call that prepares the next case.
        app->moteur().RetirerPannes();
        ASSERT_EQ(vue.boites.size(), 1u) << c.operation;
        EXPECT_EQ(vue.boites[0].texte, std::string("Panne de ") + c.operation);
        EXPECT_EQ(vue.boites[0].type, TypeMessage::Avertissement);
        EXPECT_EQ(vue.boites[0].boutons, std::vector<Bouton>{Bouton::OK});
        EXPECT_FALSE(form->Panel3.visible) << c.operation;
        EXPECT_EQ(interrupteurs(), c.apres) << c.operation << " " << c.n;
        // In the last two cases one switch stays off. Setting the three by hand makes each case
        // start from the same state.
        doc->fenetreArbreActive = doc->arbreActif = true;
        app->SetUserPreferenceToggle(249, true);
        // If the running mark stayed set after a failure, the next case would be refused at once.
        EXPECT_FALSE(form->CommandeEnCours());
    }
}

TEST_F(Commandes, UneSoudureQuiEchoueRemetLArbre) {
    lignes(2);
    convertir();
    doc->Selectionner(source->Segments()[0]);
    form->Edit4MouseUp();
    form->Edit3.texte = profil().string();
    // The failure is armed at the weldment call itself, when the feature tree has already been
    // switched off. The error goes to the default report, whose type is Erreur, whereas a failed
    // conversion shows a warning.
    app->moteur().InjecterPanne("InsertStructuralWeldment4", 1, "Profil illisible");
    form->BitBtn5MouseUp();
    ASSERT_EQ(vue.boites.size(), 1u);
    EXPECT_EQ(vue.boites[0].texte, "Profil illisible");
    EXPECT_EQ(vue.boites[0].type, TypeMessage::Erreur) << "rapport par défaut";
    EXPECT_TRUE(doc->arbreActif);
}

TEST_F(Commandes, ProfilParDefautPasseTelQuel) {
    lignes(1);
    convertir();
    // The button is enabled by hand and no direction is captured. Edit3 keeps its default, a
    // folder, and the message must quote that text unchanged.
    form->BitBtn5.actif = true;
    form->BitBtn5MouseUp();
    ASSERT_EQ(vue.boites.size(), 1u);
    EXPECT_EQ(vue.boites[0].texte, std::string("Fichier de profil introuvable... ( ") +
                                       TForm2::kDossierProfilsDefaut + ")");
}

// The key is typed while the collection lets messages through. The question comes at the check
// that follows, and only Abandonner stops the command: Ignorer and a box closed without an answer
// both go on.
TEST_F(Commandes, EchapPendantLaCollecte) {
    const struct {
        const char* nom;
        int toucheAu;      // message processing at which Escape is typed
        int autreToucheAu; // then another key (0: none)
        std::deque<Bouton> reponses;
        std::size_t questions;
        bool converti;
    } cas[] = {
        {"abandonConfirme", 2, 0, {Bouton::Abandonner}, 1, false},
        {"abandonIgnore", 2, 0, {Bouton::Ignorer}, 1, true},
        {"boiteFermee", 2, 0, {Bouton::Aucun}, 1, true},
        {"autreToucheEnsuite", 2, 2, {}, 0, true},
    };
    for (const auto& c : cas) {
        source = doc->NouvelleEsquisse();
        lignes(4);
        const auto avant = esquisses();
        vue.boites.clear();
        vue.label4.clear();
        vue.reponses = c.reponses;
        form->Panel3.visible = false;
        // The view numbers the message processings from 1 after this reset, so toucheAu = 2 falls
        // on the second segment, and 0 is never reached.
        vue.messagesTraites = 0;
        // In the last case both keys arrive in the same processing. The second key takes the place
        // of Escape before the check reads it, so no question is asked.
        vue.pendantMessages = [&](int n) {
            if (n == c.toucheAu) {
                form->FormKeyPress(27);
            }
            if (n == c.autreToucheAu) {
                form->FormKeyPress('x');
            }
        };
        convertir();
        // The callback refers to variables of this loop body, so it is removed before they go out
        // of scope.
        vue.pendantMessages = nullptr;
        ASSERT_EQ(vue.boites.size(), c.questions) << c.nom;
        if (c.questions) {
            EXPECT_EQ(vue.boites[0].texte, kTexteConfirmationAbandon);
            EXPECT_EQ(vue.boites[0].boutons,
                      (std::vector<Bouton>{Bouton::Abandonner, Bouton::Ignorer}));
            EXPECT_EQ(vue.boites[0].parDefaut, Bouton::Ignorer);
        }
        EXPECT_EQ(esquisses(), c.converti ? avant + 1 : avant) << c.nom;
        EXPECT_EQ(form->Panel3.visible, c.converti) << c.nom;
        EXPECT_EQ(form->Label4.texte, "") << c.nom;
        // The abort flag is global; left set, it would carry over into the next command.
        EXPECT_FALSE(bAbandon) << c.nom;
        if (!c.converti) {
            // Stopped at the second segment, the collection has shown the labels for 0 and 1, then
            // the empty text that clears them.
            EXPECT_EQ(vue.label4,
                      (std::vector<std::string>{"- Entité n° 0 / 4", "- Entité n° 1 / 4", ""}));
        }
    }
}

// A key typed before the command is not forgotten: the first check of the run finds it, so the
// question comes after one message processing.
TEST_F(Commandes, EchapAvantLaCommandeFaitPoserLaQuestionAuPremierControle) {
    lignes(3);
    form->FormKeyPress(27);
    vue.reponses = {Bouton::Abandonner};
    convertir();
    ASSERT_EQ(vue.boites.size(), 1u);
    EXPECT_EQ(vue.messagesTraites, 1);
    EXPECT_EQ(esquisses(), 1u);
}

TEST_F(Commandes, EchapPendantLeParcours) {
    lignes(4);
    // 4 checks during the collection, then one per converted segment.
    vue.pendantMessages = [&](int n) {
        // Processings 1 to 4 belong to the collection, 5 and 6 to the first two converted
        // segments. Escape at 6 therefore leaves two lines in the list.
        if (n == 6) {
            form->FormKeyPress(27);
        }
    };
    vue.reponses = {Bouton::Abandonner};
    app->moteur().ActiverJournal(true);
    convertir();
    EXPECT_EQ(vue.boites.size(), 1u);
    EXPECT_EQ(form->Memo1.lignes.size(), 2u) << "le parcours s'arrête après la deuxième entité";
    EXPECT_EQ(interrupteurs(), (std::array{true, true, true}));
    // The first InsertSketch opens the new sketch for editing and the second closes it. An aborted
    // run that skipped the second would leave the document in edit mode.
    EXPECT_EQ(app->moteur().Compter("InsertSketch"), 2u) << "l'édition est refermée";
    // Stopping during the run keeps the part already converted and offers the next step, unlike
    // stopping during the collection, which leaves Panel3 hidden.
    EXPECT_TRUE(form->Panel3.visible);
}

// The conversion lets window messages through, so another button can be pressed while it runs. Its
// handlers must then return without doing anything.
TEST_F(Commandes, UneSeuleCommandeALaFois) {
    lignes(3);
    // The panel, the button and the profile are made ready beforehand, so that the other commands
    // are held back by the running one and not by a missing condition.
    form->Panel3.visible = true;
    form->BitBtn5.actif = true;
    form->Edit3.texte = profil().string();
    bool ferme = true;
    int essais = 0;
    vue.pendantMessages = [&](int n) {
        if (n != 2) {
            return;
        }
        ferme = form->FormCloseQuery();
        app->moteur().ActiverJournal(true);
        form->BitBtn1MouseUp();
        form->BitBtn5MouseUp();
        form->Edit4MouseUp();
        form->BitBtn4MouseUp();
        // Two traces are added together because the commands leave different ones: the conversion
        // and the weldment would appear in the journal, the profile chooser in the list of
        // dialogs.
        essais = static_cast<int>(app->moteur().Journal().size() + vue.dialogues.size());
        // The window's own handlers still work.
        form->TrackBar1.position = 8;
        form->TrackBar1Change();
        form->FormKeyPress('a');
    };
    EXPECT_TRUE(form->FormCloseQuery());
    convertir();
    EXPECT_FALSE(ferme) << "la fenêtre ne se ferme pas sous une commande";
    EXPECT_EQ(essais, 0) << "aucune autre commande n'a démarré";
    EXPECT_EQ(form->Edit2.texte, "8");
    // One source and one result: the click on BitBtn1 in the middle of the run did not add a
    // second conversion.
    EXPECT_EQ(esquisses(), 2u);
    EXPECT_TRUE(doc->Membres().empty());
    EXPECT_TRUE(form->FormCloseQuery());
    EXPECT_FALSE(form->CommandeEnCours());
}

// Closing the window during a run: the abort question at the run's next
// check; confirmed, the window closes once the run has stopped; answered by
// going on, the run ends and the window stays.
TEST_F(Commandes, FermerPendantLaConversion) {
    lignes(4);
    struct Cas {
        Bouton reponse;
        int fermetures;
        bool converti;
    };
    // Going on comes first, then the abort, in the same window; the second case also shows that
    // the first left no request pending.
    for (const Cas& c : {Cas{Bouton::Ignorer, 0, true}, Cas{Bouton::Abandonner, 1, false}}) {
        const std::size_t avant = esquisses();
        vue.boites.clear();
        vue.fermetures = 0;
        vue.messagesTraites = 0;
        vue.reponses = {c.reponse};
        bool fermee = true;
        vue.pendantMessages = [&](int n) {
            if (n == 2) {
                // The close is refused on the spot in both cases, as the running command still
                // uses the window. The request is kept and becomes the question at the next check.
                fermee = form->FormCloseQuery();
            }
        };
        convertir();
        vue.pendantMessages = nullptr;
        EXPECT_FALSE(fermee) << "la fenêtre ne se ferme pas sous une commande";
        ASSERT_EQ(vue.boites.size(), 1u);
        EXPECT_EQ(vue.boites[0].texte, kTexteConfirmationAbandon);
        // Counts the closings asked of the view by the window itself: one after a confirmed abort,
        // none when the run was allowed to finish.
        EXPECT_EQ(vue.fermetures, c.fermetures);
        EXPECT_EQ(esquisses(), c.converti ? avant + 1 : avant);
        EXPECT_FALSE(bAbandon);
        EXPECT_TRUE(form->FormCloseQuery()) << "plus de commande en cours";
    }
    // A close asked for once the run is over closes at once, without a question.
    vue.boites.clear();
    EXPECT_TRUE(form->FormCloseQuery());
    EXPECT_TRUE(vue.boites.empty());
}
