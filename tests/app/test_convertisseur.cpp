// kestrel-convert as a user runs it: arguments, exit status, messages, and
// the drawing it writes.
#include "drawing/Dxf.h"

#include "tests/CorpusDxf.h"
#include "tests/DossierTemporaire.h"
#include "tests/app/LancerConvertisseur.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;
using namespace kestrel::cad;
namespace engine = kestrel::engine;
namespace drawing = kestrel::drawing;

using kestrel::test::chemin;
using kestrel::test::contenu;
using kestrel::test::lancer;
using kestrel::test::Resultat;

namespace {

// GoogleTest builds a fresh fixture object for each test, so a path stored here by one test is
// never seen by another. Tests write under dossier; the sample lives outside it and is shared by
// them all.
class Convertisseur : public ::testing::Test {
  protected:
    // Must stay declared before dossier: members are initialised in declaration order, and dossier
    // takes its value from this one.
    kestrel::test::DossierTemporaire temporaire;
    fs::path dossier = temporaire.chemin();
    // This is the sample itself, not a copy. A test that expects its input to be replaced or
    // threatened beyond the argument check should copy it into dossier first, as
    // SortiesQuiPerdraientUnDessin does.
    fs::path exemple = fs::path(KESTREL_SAMPLES) / "melange.dxf";
};

// A drawing the converter wrote, opened again by the stand-in engine as a
// user's CAD session would; doc is null when it does not open.
struct DessinRelu {
    // Declared before doc so that it exists when the constructor body opens the drawing, and so
    // that doc lets go of its document before the engine is destroyed.
    engine::Application app;
    std::shared_ptr<engine::Document> doc;
    // The DXF format is registered before OpenDoc6 is asked for a drawing. The cast gives null
    // both when nothing was opened and when the result is not an engine::Document, and the two
    // integers passed to the call are not examined, so callers must assert on doc before using it.
    explicit DessinRelu(const fs::path& chemin) {
        drawing::EnregistrerFormatDxf(app.moteur());
        std::int32_t e = 0, w = 0;
        doc = std::dynamic_pointer_cast<engine::Document>(
            app.OpenDoc6(chemin.string(), 1, 1, "", e, w));
    }
};

} // namespace

// Each command line must be refused with exit status 2 and a telling fragment of the message.
// Status 2 stands for a request that is refused as given; EchecsSignales covers status 1, for work
// that was accepted and then failed.
TEST_F(Convertisseur, ArgumentsInvalides) {
    struct Cas {
        std::string arguments;
        const char* message;
    };
    // Several rows sit on a limit: a bar of 100 with a grip of 50 is exactly twice the grip and is
    // still refused, and a cutting height of 2 lies above a safety height of 1. Values such as
    // "huit", "0,1" and "inf" must get the same message as numbers out of range. The profile "p"
    // need not exist: these checks are expected before the profile is looked for, since a missing
    // one gives status 1.
    const Cas cas[] = {
        {"", "Indiquez le dessin DXF"},
        {chemin(exemple), "-o SORTIE.dxf"},
        {chemin(exemple) + " -o x.dxf --arcs 1", "de 2 à 16"},
        {chemin(exemple) + " -o x.dxf --arcs huit", "de 2 à 16"},
        {chemin(exemple) + " -o x.dxf --inconnue", "Option inconnue"},
        {chemin(exemple) + " -o x.dxf --profil p.SLDLFP", "vont ensemble"},
        {chemin(exemple) + " -o " + chemin(exemple), "--ecraser"},
        {chemin(exemple) + " -o x.dxf --tolerance 0", "strictement positive"},
        {chemin(exemple) + " -o x.dxf --tolerance -0.1", "strictement positive"},
        {chemin(exemple) + " -o x.dxf --tolerance 0,1", "strictement positive"},
        {chemin(exemple) + " -o x.dxf --tolerance inf", "strictement positive"},
        {chemin(exemple) + " -o x.dxf --tolerance", "attend une valeur"},
        {chemin(exemple) + " -o x.dxf --tolerance 0.1 --longueur-min -1", "positive ou nulle"},
        {chemin(exemple) + " -o x.dxf --longueur-min 1", "va avec --tolerance"},
        {chemin(exemple) + " -o x.dxf --rayon-min 5", "vont avec --tolerance"},
        {chemin(exemple) + " -o x.dxf --angle-max 90", "vont avec --tolerance"},
        {chemin(exemple) + " -o x.dxf --tolerance 0.1 --rayon-min 0", "strictement positive"},
        {chemin(exemple) + " -o x.dxf --tolerance 0.1 --rayon-max -3", "strictement positive"},
        {chemin(exemple) + " -o x.dxf --tolerance 0.1 --angle-max 400", "de plus de 0 à 360"},
        {chemin(exemple) + " -o x.dxf --tolerance 0.1 --rayon-min 50 --rayon-max 10",
         "au moins égal à --rayon-min"},
        {chemin(exemple) + " --gcode x.ngc --dialecte fanuc", "linuxcnc ou grbl"},
        {chemin(exemple) + " --gcode x.ngc --decimales 0", "de 1 à 6"},
        {chemin(exemple) + " --gcode x.ngc --decimales 7", "de 1 à 6"},
        {chemin(exemple) + " --gcode x.ngc --decimales trois", "de 1 à 6"},
        {chemin(exemple) + " --gcode x.ngc --avance 0", "strictement positive"},
        {chemin(exemple) + " --gcode x.ngc --z-surete haut", "attend un nombre"},
        {chemin(exemple) + " --gcode x.ngc --z-coupe -1", "--z-coupe va avec --z-surete"},
        {chemin(exemple) + " --gcode x.ngc --z-surete 1 --z-coupe 2", "sous la hauteur"},
        {chemin(exemple) + " --gcode x.ngc --outil-marche ''", "commande de la machine"},
        {chemin(exemple) + " -o x.dxf --pouces", "vont avec --gcode"},
        {chemin(exemple) + " --gcode " + chemin(exemple), "un autre fichier"},
        {chemin(exemple) + " -o x.dxf --gcode x.dxf", "un autre fichier"},
        {chemin(exemple) + " -o x.dxf --liste-debit d.csv", "vont avec --profil"},
        {chemin(exemple) + " -o x.dxf --prise 5", "vont avec --profil"},
        {chemin(exemple) + " -o x.dxf --profil p --direction L --prise -1", "positive ou nulle"},
        {chemin(exemple) + " -o x.dxf --profil p --direction L --rayon-cintrage-min 0",
         "strictement positive"},
        {chemin(exemple) + " -o x.dxf --profil p --direction L --decoupe-barre 1,5",
         "strictement positive"},
        {chemin(exemple) + " -o x.dxf --profil p --direction L --decoupe-barre 100 --prise 50",
         "deux fois --prise"},
        {chemin(exemple) + " -o x.dxf --profil p --direction L --liste-debit x.dxf",
         "un autre fichier"},
        {chemin(exemple) + " -o x.dxf --profil p --direction L --liste-debit " + chemin(exemple),
         "un autre fichier"},
    };
    for (const auto& c : cas) {
        const Resultat r = lancer(c.arguments);
        EXPECT_EQ(r.code, 2) << c.arguments;
        // The command line is printed on failure because it is the only thing that tells one row
        // of the table from another.
        EXPECT_NE(r.sortie.find(c.message), std::string::npos) << c.arguments << "\n" << r.sortie;
    }
    EXPECT_TRUE(fs::exists(exemple)) << "l'entrée n'est jamais écrasée";
}

// The G-code alone, without a drawing: the program reopens, what cannot be
// cut is named, and no drawing is written.
TEST_F(Convertisseur, GcodeSansDessin) {
    const fs::path ngc = dossier / "melange.ngc";
    // No -o is given: --gcode alone is a complete request. The ellipse that is left out does not
    // make the run fail, so status 0 is expected together with the message naming it.
    const Resultat r = lancer(chemin(exemple) + " --gcode " + chemin(ngc) +
                              " --dialecte grbl --decimales 3 --outil-marche M3 --outil-arret M5");
    ASSERT_EQ(r.code, 0) << r.sortie;
    EXPECT_NE(r.sortie.find("G-code : « Ellipse1 » (ellipse) laissé de côté"), std::string::npos)
        << r.sortie;
    EXPECT_NE(r.sortie.find("G-code enregistré : " + ngc.string()), std::string::npos) << r.sortie;
    EXPECT_EQ(r.sortie.find("Dessin converti enregistré"), std::string::npos) << r.sortie;
    std::ifstream f(ngc);
    // The empty braces make a default iterator, which is the end-of-stream mark, so the whole file
    // is read.
    const std::string programme((std::istreambuf_iterator<char>(f)), {});
    // The opening line sets the modes the rest relies on: XY plane, millimetres, absolute
    // coordinates and feed per minute. Millimetres are expected because --pouces is not given.
    EXPECT_NE(programme.find("G17 G21 G90 G94\n"), std::string::npos) << programme;
    // The line breaks on both sides require M3 to be alone on its line; a bare search would also
    // be satisfied by a longer word such as M30.
    EXPECT_NE(programme.find("\nM3\n"), std::string::npos) << programme;
    // A counterclockwise arc must come out as an arc move and not only as short straight moves.
    EXPECT_NE(programme.find("\nG3 X"), std::string::npos) << programme;
    // "M2\n" is three characters long, so this compares the very end of the file: nothing may
    // follow the end of the program.
    EXPECT_EQ(programme.substr(programme.size() - 3), "M2\n") << programme;
    // Directory iteration leaves out "." and "..", so a count of 1 means the G-code file alone: no
    // drawing and no leftover working file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dossier), fs::directory_iterator()), 1);
}

TEST_F(Convertisseur, AideEtVersion) {
    const Resultat aide = lancer("--help");
    EXPECT_EQ(aide.code, 0);
    EXPECT_NE(aide.sortie.find("Usage : kestrel-convert"), std::string::npos);
    const Resultat version = lancer("--version");
    EXPECT_EQ(version.code, 0);
    // Compared whole, unlike the help text: nothing else may be printed, and a change of version
    // number must be made here too.
    EXPECT_EQ(version.sortie, "kestrel-convert 0.1.0\n");
}

TEST_F(Convertisseur, EchecsSignales) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the converter is started. The other one-line writes in these tests rely on the
    // same thing.
    std::ofstream(dossier / "texte.dxf") << "pas un dessin\n";
    struct Cas {
        std::string arguments;
        const char* message;
    };
    // For the unknown sketch, the output must mention MELANGE, the name the drawing does contain;
    // the file name is in lower case and cannot satisfy the search by itself. /dev/full can be
    // opened but refuses the data, so that row exercises a failure while writing, where the row
    // with a missing folder fails earlier.
    const Cas cas[] = {
        {chemin(dossier / "absent.dxf") + " -o " + chemin(dossier / "s.dxf"),
         "Impossible d'ouvrir le dessin"},
        {chemin(dossier / "texte.dxf") + " -o " + chemin(dossier / "s.dxf"),
         "n'est pas un dessin DXF"},
        // The option and its older English spelling.
        {chemin(exemple) + " -o " + chemin(dossier / "s.dxf") + " --esquisse ABSENT", "MELANGE"},
        {chemin(exemple) + " -o " + chemin(dossier / "s.dxf") + " --sketch ABSENT", "MELANGE"},
        {chemin(exemple) + " -o " + chemin(dossier / "s.dxf") + " --profil " +
             chemin(dossier / "absent.SLDLFP") + " --direction Ligne1@MELANGE",
         "Fichier de profil introuvable"},
        {chemin(exemple) + " -o " + chemin(dossier / "absent" / "s.dxf"), "Impossible d'écrire"},
        {chemin(exemple) + " -o /dev/full", "Impossible d'écrire le fichier : /dev/full"},
    };
    for (const auto& c : cas) {
        const Resultat r = lancer(c.arguments);
        EXPECT_EQ(r.code, 1) << c.arguments << "\n" << r.sortie;
        EXPECT_NE(r.sortie.find(c.message), std::string::npos) << c.arguments << "\n" << r.sortie;
        // The confirmation may only be printed once the drawing is really written, so a failed run
        // must not contain it even when the conversion itself went well.
        EXPECT_EQ(r.sortie.find("Dessin converti enregistré"), std::string::npos) << c.arguments;
    }
}

TEST_F(Convertisseur, ConversionEtListeDeDebit) {
    const fs::path profil = dossier / "tube.SLDLFP";
    // A few bytes are enough here: the run needs a profile file that exists, and this test asks
    // nothing of its content.
    std::ofstream(profil) << "profil";
    const fs::path sortie = dossier / "melange-arcs.dxf";
    const Resultat r = lancer(chemin(exemple) + " -o " + chemin(sortie) + " --arcs 4 --profil " +
                              chemin(profil) + " --direction Ligne2@MELANGE");
    ASSERT_EQ(r.code, 0) << r.sortie;
    EXPECT_NE(r.sortie.find(" - Entité 0 : Ligne1\n"), std::string::npos) << r.sortie;
    // The figures follow from --arcs 4: the sample has two splines, giving 2 x 4 = 8 arcs, and
    // three other entities giving one segment each, so 5 entities become 8 + 3 = 11 segments. The
    // reopened drawing is checked against the same 11 below.
    EXPECT_NE(r.sortie.find("Esquisse « MELANGE » : 5 entité(s) convertie(s) en 11 segment(s), "
                            "esquisse « MELANGE-ARCS »"),
              std::string::npos)
        << r.sortie;
    EXPECT_NE(r.sortie.find("Liste de débit :"), std::string::npos);
    // The spaces and the three decimals are part of the match, so a change to the column widths or
    // the number format of the list shows up here.
    EXPECT_NE(r.sortie.find("Membre structurel1          1 segment(s)  longueur 50.000"),
              std::string::npos)
        << r.sortie;

    const DessinRelu relu(sortie);
    // A reference into relu, which therefore has to remain a named variable for as long as the
    // document is used.
    const auto& doc = relu.doc;
    ASSERT_NE(doc, nullptr);
    auto arcs = doc->EsquisseNommee("MELANGE-ARCS");
    ASSERT_NE(arcs, nullptr);
    EXPECT_EQ(arcs->Segments().size(), 11u);
    for (const auto& s : arcs->Segments()) {
        EXPECT_NE(s->Type(), code::kSpline) << "les splines sont remplacées";
    }
}

// The cut list's CSV comes after the drawing, like the other extra outputs;
// a minimum radius is told on the error stream; a table of radii that
// cannot be read stops the run before anything is written.
TEST_F(Convertisseur, ListeDeDebitEnCsv) {
    const fs::path profil = fs::path(KESTREL_SAMPLES) / "profil_tube_40x40.SLDLFP";
    // The runs below share this output path. The second one finds the drawing left by the first
    // and still succeeds without --ecraser, since a writable output that is not the input may be
    // replaced.
    const std::string base = chemin(exemple) + " -o " + chemin(dossier / "s.dxf") + " --profil " +
                             chemin(profil) + " --direction Ligne2@MELANGE";
    const fs::path csv = dossier / "debit.csv";
    // The second member is bent at radius 20, under the 25 asked for. That is a warning and not a
    // failure: the status stays 0 and the list is still written.
    Resultat r = lancer(base + " --liste-debit " + chemin(csv) + " --rayon-cintrage-min 25");
    ASSERT_EQ(r.code, 0) << r.sortie;
    EXPECT_NE(r.sortie.find("Liste de débit enregistrée : " + csv.string()), std::string::npos);
    EXPECT_NE(r.sortie.find("La pièce Membre structurel2 est cintrée au rayon 20.000, sous le "
                            "rayon de cintrage minimal 25.000 du profil "
                            "profil_tube_40x40.SLDLFP."),
              std::string::npos)
        << r.sortie;
    // The file must begin with the UTF-8 byte order mark, then the header. rfind with position 0
    // can only match at the start, which makes it a prefix test. The last hex escape ends properly
    // because R is not a hex digit; a header starting with A to F would be swallowed by it unless
    // the literal were split.
    EXPECT_EQ(contenu(csv).rfind("\xEF\xBB\xBFRepères;Quantité;", 0), 0u);

    // The table names the profile without its extension and allows radius 15. The bend of 20
    // passes under the table but would not under the option's 25, so the absence of a warning
    // shows which of the two was applied.
    std::ofstream(dossier / "table.csv") << "profil_tube_40x40;15\n";
    r = lancer(base + " --table-cintrage " + chemin(dossier / "table.csv") +
               " --rayon-cintrage-min 25");
    ASSERT_EQ(r.code, 0) << r.sortie;
    EXPECT_EQ(r.sortie.find("sous le rayon"), std::string::npos) << "la table l'emporte";

    // Earlier runs left this drawing behind. Without removing it, the check that the failed run
    // wrote nothing could not hold.
    fs::remove(dossier / "s.dxf");
    r = lancer(base + " --table-cintrage " + chemin(dossier / "absente.csv"));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.sortie.find("Impossible de lire la table de cintrage"), std::string::npos);
    EXPECT_FALSE(fs::exists(dossier / "s.dxf"));

    fs::create_directory(dossier / "un-dossier");
    // A folder cannot be written as a file, so the list fails after the drawing is saved: status
    // 1, the drawing confirmed, the list not confirmed.
    r = lancer(base + " --liste-debit " + chemin(dossier / "un-dossier"));
    EXPECT_EQ(r.code, 1) << r.sortie;
    EXPECT_NE(r.sortie.find("Dessin converti enregistré"), std::string::npos) << r.sortie;
    EXPECT_EQ(r.sortie.find("Liste de débit enregistrée"), std::string::npos) << r.sortie;
}

TEST_F(Convertisseur, ConversionDansUneTolerance) {
    // The same drawing at a coarse and a fine tolerance: the figures are
    // printed, the finer one needs more elements, and the drawing written
    // holds exactly the elements counted.
    std::size_t precedent = 0;
    // The coarse tolerance must come first, because each count has to exceed the one before. The
    // starting value of 0 also makes the first pass require at least one element. The same text
    // serves as the option and as part of the expected message, so it must be spelled as the
    // converter prints it.
    for (const char* tolerance : {"0.5", "0.001"}) {
        const fs::path sortie = dossier / (std::string("tol-") + tolerance + ".dxf");
        const Resultat r =
            lancer(chemin(exemple) + " -o " + chemin(sortie) + " --tolerance " + tolerance);
        ASSERT_EQ(r.code, 0) << r.sortie;
        const std::string tete =
            std::string("Esquisse « MELANGE », tolérance ") + tolerance + " : 2 spline(s) en ";
        const auto pos = r.sortie.find(tete);
        ASSERT_NE(pos, std::string::npos) << r.sortie;
        // The conversion stops at the first character that is not a digit, so the count is read
        // straight from the sentence that follows it.
        const std::size_t elements = std::stoul(r.sortie.substr(pos + tete.size()));
        // Searching from pos keeps the deviation tied to the summary just found, and not to an
        // earlier mention.
        const auto ecart = r.sortie.find("écart maximal certifié ", pos);
        ASSERT_NE(ecart, std::string::npos) << r.sortie;
        EXPECT_LE(std::stod(r.sortie.substr(ecart + std::string("écart maximal certifié ").size())),
                  std::stod(tolerance));
        EXPECT_GT(elements, precedent);
        precedent = elements;

        const DessinRelu relu(sortie);
        const auto& doc = relu.doc;
        ASSERT_NE(doc, nullptr);
        auto arcs = doc->EsquisseNommee("MELANGE-ARCS");
        ASSERT_NE(arcs, nullptr);
        // The three other entities of the sketch give one segment each.
        EXPECT_EQ(arcs->Segments().size(), elements + 3) << tolerance;
    }
}

TEST_F(Convertisseur, LimitesDeLaMachineDansLeDessinEcrit) {
    // The arcs written keep the largest radius, the sweep and the minimum
    // radius. Spline1 bends tighter than the minimum radius: its chain keeps
    // the radius beyond the tolerance, and the spline is named with where it
    // bends tightest and how far its chain strays, the figure the summary
    // gives as the largest certified deviation.
    const fs::path sortie = dossier / "limites.dxf";
    // The limits conflict on purpose: the spline cannot keep both a radius of 20 and a tolerance
    // of 0.05. The run still returns 0, as exceeding the tolerance is reported and not treated as
    // a failure.
    const Resultat r = lancer(chemin(exemple) + " -o " + chemin(sortie) +
                              " --tolerance 0.05 --rayon-min 20 --rayon-max 200 --angle-max 90");
    ASSERT_EQ(r.code, 0) << r.sortie;
    EXPECT_NE(r.sortie.find("0 arc(s) sous le rayon minimal 20 (1 spline(s) le gardent au-delà "
                            "de la tolérance, jusqu'à "),
              std::string::npos)
        << r.sortie;
    const std::string message = "La spline Spline1 se courbe jusqu'au rayon ";
    const auto pos = r.sortie.find(message);
    ASSERT_NE(pos, std::string::npos) << r.sortie;
    const std::string ecarte = "pour le garder, elle s'écarte jusqu'à ";
    const auto posEcart = r.sortie.find(ecarte, pos);
    ASSERT_NE(posEcart, std::string::npos) << r.sortie;
    const double ecart = std::stod(r.sortie.substr(posEcart + ecarte.size()));
    EXPECT_GT(ecart, 0.05);
    EXPECT_NE(r.sortie.find("de la courbe, au-delà de la tolérance 0.05.", posEcart),
              std::string::npos)
        << r.sortie;
    const std::string certifie = "écart maximal certifié ";
    const auto posCertifie = r.sortie.find(certifie);
    ASSERT_NE(posCertifie, std::string::npos) << r.sortie;
    // Both numbers are parsed from printed text, so exact equality is right: it holds as long as
    // the two messages print the figure with the same digits.
    EXPECT_EQ(std::stod(r.sortie.substr(posCertifie + certifie.size())), ecart);

    const DessinRelu relu(sortie);
    const auto& doc = relu.doc;
    ASSERT_NE(doc, nullptr);
    auto arcs = doc->EsquisseNommee("MELANGE-ARCS");
    ASSERT_NE(arcs, nullptr);
    std::size_t nbArcs = 0;
    for (const auto& seg : arcs->Segments()) {
        const auto* arc = dynamic_cast<const engine::Arc*>(seg.get());
        // Segments that are not arcs have no radius or sweep to check. The count kept below
        // ensures that the loop did not skip everything.
        if (!arc) {
            continue;
        }
        ++nbArcs;
        // The relative margin of 1e-9 absorbs rounding from writing and reading the file: 200 may
        // come back as 200.0000002 at most. The sweep below is in radians, so 90 degrees is
        // compared as pi / 2.
        EXPECT_LE(arc->Rayon(), 200 * (1 + 1e-9));
        EXPECT_GE(arc->Rayon(), 20 * (1 - 1e-9));
        EXPECT_LE(arc->Balayage(), std::numbers::pi / 2 * (1 + 1e-9));
    }
    EXPECT_GT(nbArcs, 0u);
}

TEST_F(Convertisseur, ArcsPlusPlatsQueLeRayonMaximalDits) {
    // A spline out of the plane of its tangents keeps arcs flatter than the
    // largest radius (an arc-line-arc path lies in one plane): it is named
    // with as many arcs as the summary counts and the written drawing holds,
    // and the flattest one is where the message says it starts.
    const fs::path entree = dossier / "gauche.dxf";
    // A cubic with 4 poles and 4 + 3 + 1 = 8 knots. The third pole is raised to z = 10, so the end
    // tangents run along (100, 10, 0) and (100, 10, -10) while the chord is (300, 0, 0). These
    // three directions do not share a plane, which is the condition the test depends on;
    // flattening that pole would remove it.
    std::ofstream(entree)
        << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n"
           "0\nSECTION\n2\nENTITIES\n0\nSPLINE\n5\n2F\n8\nGAUCHE\n70\n8\n71\n3\n"
           "72\n8\n73\n4\n40\n0\n40\n0\n40\n0\n40\n0\n40\n1\n40\n1\n40\n1\n"
           "40\n1\n10\n0\n20\n0\n30\n0\n10\n100\n20\n10\n30\n0\n10\n200\n20\n-10\n"
           "30\n10\n10\n300\n20\n0\n30\n0\n0\nENDSEC\n0\nEOF\n";
    const fs::path sortie = dossier / "plats.dxf";
    const Resultat r = lancer(chemin(entree) + " -o " + chemin(sortie) +
                              " --tolerance 1 --rayon-max 100 --angle-max 90");
    ASSERT_EQ(r.code, 0) << r.sortie;
    const std::string debut = "La spline Spline1 garde ";
    const auto pos = r.sortie.find(debut);
    ASSERT_NE(pos, std::string::npos) << r.sortie;
    const std::size_t annonces = std::stoul(r.sortie.substr(pos + debut.size()));
    EXPECT_NE(r.sortie.find(std::to_string(annonces) + " arc(s) au-dessus du rayon maximal 100"),
              std::string::npos)
        << r.sortie;
    const std::string plat = "le plus plat de rayon ";
    const auto p = r.sortie.find(plat, pos);
    ASSERT_NE(p, std::string::npos) << r.sortie;
    const double rayon = std::stod(r.sortie.substr(p + plat.size()));
    const auto a = r.sortie.find("à partir de (", p);
    ASSERT_NE(a, std::string::npos) << r.sortie;
    // Extraction skips spaces, and the character variable takes each comma between two
    // coordinates.
    std::istringstream xyz(r.sortie.substr(a + std::string("à partir de (").size()));
    double x = 0, y = 0, z = 0;
    char virgule = 0;
    xyz >> x >> virgule >> y >> virgule >> z;

    const DessinRelu relu(sortie);
    ASSERT_NE(relu.doc, nullptr);
    std::size_t plats = 0;
    bool trouve = false;
    for (const auto& esquisse : relu.doc->Esquisses()) {
        for (const auto& seg : esquisse->Segments()) {
            const auto* arc = dynamic_cast<const engine::Arc*>(seg.get());
            // The same margin as in the limits test, so an arc of radius 100 up to rounding is not
            // counted as flatter than the limit.
            if (!arc || arc->Rayon() <= 100 * (1 + 1e-9)) {
                continue;
            }
            ++plats;
            // The message's figures have six significant digits; the written
            // arc may run either way.
            const auto pres = [&](const kestrel::tVct& q) {
                return std::hypot(q[0] - x, q[1] - y, q[2] - z) <= 1e-3;
            };
            // One single arc must match both the announced radius and the announced point. Six
            // digits give a relative error of at most 5e-6 on the radius, within the 1e-5
            // accepted, and either end may be the start because the direction is not fixed.
            trouve = trouve || (std::fabs(arc->Rayon() - rayon) <= 1e-5 * rayon &&
                                (pres(arc->Debut()) || pres(arc->Fin())));
        }
    }
    // Without this, a message announcing 0 and a drawing holding none would agree with each other
    // and prove nothing.
    EXPECT_GT(annonces, 0u);
    EXPECT_EQ(plats, annonces);
    EXPECT_TRUE(trouve) << r.sortie;

    // The rest needs the public drawings. Returning here, instead of marking the test as skipped,
    // keeps the result of the checks already made.
    if (!kestrel::test::CorpusDxfPresent()) {
        return;
    }
    // A plane public drawing keeps none. Its fit once kept two, each turning
    // by less than arcs of radius 100 could be rebuilt to in double
    // precision: a line takes their place.
    const Resultat plan = lancer(
        chemin(kestrel::test::kCorpusDxf / "profile_rational_cubic_closed_periodic_R2004.dxf") +
        " -o " + chemin(dossier / "plan.dxf") + " --tolerance 1 --rayon-max 100 --angle-max 90");
    ASSERT_EQ(plan.code, 0) << plan.sortie;
    EXPECT_EQ(plan.sortie.find("La spline Spline1 garde"), std::string::npos) << plan.sortie;
    // The leading space matters: without it, a count such as 10 would also contain the text being
    // looked for.
    EXPECT_NE(plan.sortie.find(" 0 arc(s) au-dessus du rayon maximal 100"), std::string::npos)
        << plan.sortie;

    // Where the breakpoints' tangents turn more than an arc of the largest
    // radius can over their distance (Spline7 of this drawing, next to a
    // tight bend), an arc-line-arc path of tighter arcs joins them: nothing
    // flatter is kept there.
    const Resultat d = lancer(
        chemin(kestrel::test::kCorpusDxf / "stress_dragon_1186_closed_splines_R14.dxf") + " -o " +
        chemin(dossier / "dragon.dxf") + " --tolerance 0.01 --rayon-max 229.686583 --angle-max 90");
    ASSERT_EQ(d.code, 0) << d.sortie;
    // Only Spline7 is tested; the other splines of this drawing may keep flat arcs without failing
    // the test.
    EXPECT_EQ(d.sortie.find("La spline Spline7 garde"), std::string::npos) << d.sortie;
}

TEST_F(Convertisseur, ApercuImpossibleNeCoutePasLeDessin) {
    // The picture is written after the drawing: when it cannot be written the
    // user is told in French, the exit code says so, and the drawing is there.
    fs::create_directory(dossier / "un-dossier");
    // Three ways for the write to fail: the parent folder is missing, the name belongs to a
    // folder, or the device opens but accepts no data.
    const std::string cibles[] = {
        (dossier / "absent" / "a.svg").string(),
        (dossier / "un-dossier").string(),
        "/dev/full",
    };
    for (const auto& cible : cibles) {
        const fs::path sortie = dossier / "s.dxf";
        // Removed on every turn so that the drawing reopened below can only come from this run and
        // not from the previous target.
        fs::remove(sortie);
        const Resultat r =
            lancer(chemin(exemple) + " -o " + chemin(sortie) + " --apercu " + chemin(cible));
        EXPECT_EQ(r.code, 1) << cible << "\n" << r.sortie;
        EXPECT_NE(r.sortie.find("Impossible d'écrire l'aperçu : " + cible), std::string::npos)
            << r.sortie;
        EXPECT_NE(r.sortie.find("Dessin converti enregistré"), std::string::npos) << r.sortie;
        const DessinRelu relu(sortie);
        const auto& doc = relu.doc;
        ASSERT_NE(doc, nullptr) << cible;
        EXPECT_NE(doc->EsquisseNommee("MELANGE-ARCS"), nullptr) << cible;
    }
    // The folder must survive as a folder and stay empty, which rules out both its replacement by
    // the picture and a partial file left inside it.
    EXPECT_TRUE(fs::is_directory(dossier / "un-dossier"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dossier / "un-dossier"), {}), 0)
        << "aucun fichier temporaire laissé";
}

TEST_F(Convertisseur, ApercuNeRemplacePasUnDessin) {
    const fs::path sortie = dossier / "s.dxf";
    // The preview is aimed first at the output drawing, then at the input. Both are refused as bad
    // requests, before any conversion, which is why the output must not exist afterwards.
    const std::string cas[] = {
        chemin(exemple) + " -o " + chemin(sortie) + " --apercu " + chemin(sortie),
        chemin(exemple) + " -o " + chemin(sortie) + " --apercu " + chemin(exemple),
    };
    for (const auto& arguments : cas) {
        const Resultat r = lancer(arguments);
        EXPECT_EQ(r.code, 2) << arguments << "\n" << r.sortie;
        EXPECT_NE(r.sortie.find("L'aperçu doit être un autre fichier que les dessins DXF"),
                  std::string::npos)
            << r.sortie;
    }
    EXPECT_FALSE(fs::exists(sortie));
    // An option given last with no value is also a refused request.
    EXPECT_EQ(lancer(chemin(exemple) + " -o " + chemin(sortie) + " --apercu").code, 2);
}

TEST_F(Convertisseur, ApercuRemplaceLeFichierNomme) {
    // An earlier picture under that name is replaced; the figures of each
    // sketch are printed; nothing else lands in the folder.
    const fs::path svg = dossier / "apercu.svg";
    std::ofstream(svg) << "ancien";
    const Resultat r = lancer(chemin(exemple) + " -o " + chemin(dossier / "s.dxf") +
                              " --tolerance 0.01 --apercu " + chemin(svg));
    ASSERT_EQ(r.code, 0) << r.sortie;
    EXPECT_NE(r.sortie.find("Aperçu de l'esquisse « MELANGE » : "), std::string::npos) << r.sortie;
    EXPECT_NE(r.sortie.find("Aperçu enregistré : " + svg.string()), std::string::npos);
    std::ifstream f(svg);
    const std::string texte((std::istreambuf_iterator<char>(f)), {});
    // The file must start with the XML declaration and contain the closing tag, so the old text is
    // gone and the picture was written through to its end.
    EXPECT_EQ(texte.rfind("<?xml", 0), 0u);
    EXPECT_NE(texte.find("</svg>"), std::string::npos);
    std::size_t fichiers = 0;
    for (const auto& e : fs::directory_iterator(dossier)) {
        ++fichiers;
        EXPECT_TRUE(e.path() == svg || e.path() == dossier / "s.dxf") << e.path();
    }
    // Names in a folder are distinct, so two entries that each match one of the two allowed paths
    // mean that both files are there and nothing else is.
    EXPECT_EQ(fichiers, 2u);
}

TEST_F(Convertisseur, SortiesQuiPerdraientUnDessin) {
    // An R12 output holds only the converted layers: it never replaces the
    // input, even with --ecraser. A read-only output is replaced only with
    // --ecraser.
    const fs::path entree = dossier / "entree.dxf";
    // A copy is used because the commands below name the input as their own output; a failing
    // check must not cost the shared sample.
    fs::copy_file(exemple, entree);
    const std::string original = contenu(entree);
    const fs::path protegee = dossier / "protegee.dxf";
    std::ofstream(protegee) << "à garder";
    // This replaces the whole mode, leaving read access for owner and group only. It has to come
    // after the file is filled and closed.
    fs::permissions(protegee, fs::perms::owner_read | fs::perms::group_read);
    struct Cas {
        std::string arguments;
        const char* message;
    };
    // The first two rows swap the order of --r12 and --ecraser, and the second spells the input's
    // path with an extra ".": neither may get round the refusal.
    const Cas cas[] = {
        {chemin(entree) + " -o " + chemin(entree) + " --r12 --ecraser",
         "ne peut pas remplacer le dessin d'entrée"},
        {chemin(entree) + " -o " + chemin(dossier / "." / "entree.dxf") + " --ecraser --r12",
         "ne peut pas remplacer le dessin d'entrée"},
        {chemin(entree) + " -o " + chemin(protegee), "est en lecture seule : ajoutez --ecraser"},
    };
    for (const auto& c : cas) {
        const Resultat r = lancer(c.arguments);
        EXPECT_EQ(r.code, 2) << c.arguments << "\n" << r.sortie;
        EXPECT_NE(r.sortie.find(c.message), std::string::npos) << c.arguments << "\n" << r.sortie;
    }
    EXPECT_EQ(contenu(entree), original);
    EXPECT_EQ(contenu(protegee), "à garder");
    const Resultat r = lancer(chemin(entree) + " -o " + chemin(protegee) + " --ecraser");
    ASSERT_EQ(r.code, 0) << r.sortie;
    EXPECT_NE(contenu(protegee).find("MELANGE-ARCS"), std::string::npos);
    // The replaced file must carry the read-only mode over: --ecraser allows this one replacement
    // and does not unlock the file for later runs.
    EXPECT_EQ(fs::status(protegee).permissions() & fs::perms::owner_write, fs::perms::none)
        << "la sortie remplacée reste protégée";
}
