// Drawings that a careless or hostile user hands to kestrel-convert: nothing
// of the user's work is lost, and every drawing reported written reopens.
// Each fixture is the smallest drawing that shows its fault.
#include "drawing/Dxf.h"

#include "tests/DossierTemporaire.h"
#include "tests/app/LancerConvertisseur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;
using namespace kestrel;
using namespace kestrel::cad;

using kestrel::test::chemin;
using kestrel::test::contenu;
using kestrel::test::lancer;
using kestrel::test::Resultat;

namespace {

void ecrire(const fs::path& p, const std::string& octets) {
    std::ofstream(p, std::ios::binary) << octets;
}

std::string section(const std::string& nom, const std::string& contenu) {
    return "0\nSECTION\n2\n" + nom + "\n" + contenu + "0\nENDSEC\n";
}

// A drawing of version `version` with these entities (and blocks).
std::string dessin(const std::string& version, const std::string& entites,
                   const std::string& enTete = "", const std::string& blocs = "") {
    std::string d = section("HEADER", "9\n$ACADVER\n1\n" + version + "\n" + enTete);
    if (!blocs.empty()) {
        d += section("BLOCKS", blocs);
    }
    return d + section("ENTITIES", entites) + "0\nEOF\n";
}

std::string ligne(const std::string& handle, const std::string& calque) {
    return "0\nLINE\n5\n" + handle + "\n8\n" + calque +
           "\n10\n0\n20\n0\n30\n0\n11\n5\n21\n5\n31\n0\n";
}

// The drawing as the tool reads it again: its sketches by name, and what it
// refused.
struct Relu {
    std::shared_ptr<engine::Document> document;
    std::string erreurs;
};

Relu relire(const fs::path& p) {
    engine::Application app;
    drawing::EnregistrerFormatDxf(app.moteur());
    std::ostringstream erreurs;
    app.SetSortieErreurs(&erreurs);
    std::int32_t e = 0, w = 0;
    Relu r;
    r.document = std::dynamic_pointer_cast<engine::Document>(
        app.OpenDoc6(p.string(), code::kDocPiece, 1, "", e, w));
    r.erreurs = erreurs.str();
    return r;
}

class DessinsSauves : public ::testing::Test {
  protected:
    test::DossierTemporaire temporaire;
    fs::path dossier = temporaire.chemin();
};

} // namespace

// A name that holds a line break (escaped in the file, or smuggled in as an
// overlong UTF-8 sequence) never reaches the output as one: the output
// reopens, and an input written over is replaced by a drawing that reopens.
TEST_F(DessinsSauves, NomsAvecSautDeLigne) {
    struct Cas {
        const char* nom;
        std::string dessin;
        const char* options;
        const char* calqueCree; // the converted layer, read back
    };
    const Cas cas[] = {
        {"saut de ligne échappé", dessin("AC1015", ligne("1A", "A\\U+000AB")), "", "A_B-ARCS"},
        {"saut de ligne échappé, dessin UTF-8", dessin("AC1021", ligne("1A", "A\\U+000AB")), "",
         "A_B-ARCS"},
        {"saut de ligne échappé, écrasé", dessin("AC1015", ligne("1A", "A\\U+000AB")), "--ecraser",
         "A_B-ARCS"},
        {"séquence trop longue, R12",
         dessin("AC1021", ligne("1A", "A\xC0\x8A"
                                      "B")),
         "--r12", nullptr},
    };
    for (const auto& c : cas) {
        const fs::path entree = dossier / "entree.dxf";
        ecrire(entree, c.dessin);
        const bool ecraser = std::string(c.options) == "--ecraser";
        const fs::path sortie = ecraser ? entree : dossier / "sortie.dxf";
        const Resultat r = lancer(chemin(entree) + " -o " + chemin(sortie) + " " + c.options);
        ASSERT_EQ(r.code, 0) << c.nom << "\n" << r.sortie;
        const Relu relu = relire(sortie);
        ASSERT_NE(relu.document, nullptr) << c.nom << "\n" << relu.erreurs << contenu(sortie);
        EXPECT_EQ(relu.erreurs, "") << c.nom;
        const auto esquisses = relu.document->Esquisses();
        ASSERT_FALSE(esquisses.empty()) << c.nom;
        EXPECT_EQ(esquisses.back()->Segments().size(), 1u) << c.nom;
        if (c.calqueCree) {
            EXPECT_NE(relu.document->EsquisseNommee(c.calqueCree), nullptr) << c.nom;
            EXPECT_NE(relu.document->EsquisseNommee("A\nB"), nullptr)
                << c.nom << " : le calque d'origine garde son nom";
        }
        fs::remove(sortie);
    }
}

namespace {

// Handles the drawing gives its model space and its tables are written again
// as the owners of what the tool adds: one that is no handle (a control
// character, a word) is not copied, and the output still reopens.
TEST_F(DessinsSauves, HandlesIllisiblesDuDessin) {
    for (const std::string& handle : {std::string("1\x7F"), std::string("ZZ"), std::string("1F")}) {
        const std::string tables =
            "0\nTABLE\n2\nLAYER\n5\n" + handle +
            "\n70\n1\n0\nLAYER\n5\n10\n2\n0\n70\n0\n6\nCONTINUOUS\n0\nENDTAB\n"
            "0\nTABLE\n2\nBLOCK_RECORD\n5\n1\n70\n1\n0\nBLOCK_RECORD\n5\n" +
            handle + "\n2\n*Model_Space\n0\nENDTAB\n";
        const std::string d = section("HEADER", "9\n$ACADVER\n1\nAC1015\n") +
                              section("TABLES", tables) + section("ENTITIES", ligne("2A", "0")) +
                              "0\nEOF\n";
        const fs::path entree = dossier / "entree.dxf", sortie = dossier / "sortie.dxf";
        ecrire(entree, d);
        const Resultat r = lancer(chemin(entree) + " -o " + chemin(sortie));
        ASSERT_EQ(r.code, 0) << handle << "\n" << r.sortie;
        const std::string ecrit = contenu(sortie);
        const Relu relu = relire(sortie);
        ASSERT_NE(relu.document, nullptr) << handle << "\n" << relu.erreurs;
        EXPECT_NE(relu.document->EsquisseNommee("0-ARCS"), nullptr) << handle;
        // Only a true handle becomes the owner of the additions (the drawing's
        // own records are copied as they were).
        EXPECT_EQ(ecrit.find("330\n" + handle + "\n") != std::string::npos, handle == "1F")
            << handle;
    }
}

// The group/value pairs of a drawing's text (line ends \n or \r\n).
std::vector<std::pair<std::string, std::string>> paires(const std::string& texte) {
    std::vector<std::pair<std::string, std::string>> r;
    std::istringstream in(texte);
    std::string code, valeur;
    auto sans = [](std::string s) {
        while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) {
            s.pop_back();
        }
        return s.substr(std::min(s.find_first_not_of(' '), s.size()));
    };
    while (std::getline(in, code) && std::getline(in, valeur)) {
        r.emplace_back(sans(code), sans(valeur));
    }
    return r;
}

} // namespace

// New handles go above the drawing's largest and never wrap round to reuse
// one; $HANDSEED ends past them all. A drawing with no room left above its
// handles is refused, and nothing is written.
TEST_F(DessinsSauves, HandlesSansRepliNiDoublon) {
    const fs::path entree = dossier / "entree.dxf";
    const fs::path sortie = dossier / "sortie.dxf";
    for (const std::string plusGrand : {"5", "FFFFFFFFFFFFFF00"}) {
        ecrire(entree,
               dessin("AC1015", ligne(plusGrand, "A") + ligne("1B", "B"), "9\n$HANDSEED\n5\n1C\n"));
        const Resultat r = lancer(chemin(entree) + " -o " + chemin(sortie));
        ASSERT_EQ(r.code, 0) << r.sortie;
        std::vector<std::uint64_t> handles;
        std::uint64_t graine = 0;
        const auto ps = paires(contenu(sortie));
        for (std::size_t i = 0; i < ps.size(); ++i) {
            if (ps[i].first == "5" && i > 0 && ps[i - 1].second == "$HANDSEED") {
                graine = std::stoull(ps[i].second, nullptr, 16);
            } else if (ps[i].first == "5") {
                handles.push_back(std::stoull(ps[i].second, nullptr, 16));
            }
        }
        ASSERT_GE(handles.size(), 4u) << "deux lignes, un calque et deux lignes ajoutés";
        std::sort(handles.begin(), handles.end());
        EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end())
            << plusGrand << " : un handle en double";
        EXPECT_GT(graine, handles.back()) << plusGrand;
        EXPECT_NE(relire(sortie).document, nullptr);
    }
    for (const std::string plusGrand : {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFE"}) {
        for (const bool ecraser : {false, true}) {
            const std::string original = dessin("AC1015", ligne(plusGrand, "A"));
            ecrire(entree, original);
            fs::remove(sortie);
            const fs::path cible = ecraser ? entree : sortie;
            const Resultat r =
                lancer(chemin(entree) + " -o " + chemin(cible) + (ecraser ? " --ecraser" : ""));
            EXPECT_EQ(r.code, 1) << r.sortie;
            EXPECT_NE(r.sortie.find("Le dessin n'a plus de place pour de nouveaux handles"),
                      std::string::npos)
                << r.sortie;
            EXPECT_EQ(contenu(entree), original);
            EXPECT_FALSE(fs::exists(sortie));
        }
    }
}

// Layers whose names decode to the same text each get a sketch of their own,
// and each converts: one such pair sinks nothing.
TEST_F(DessinsSauves, CalquesDeMemeNomDecode) {
    const fs::path entree = dossier / "entree.dxf";
    const fs::path sortie = dossier / "sortie.dxf";
    ecrire(entree, dessin("AC1015", ligne("1A", "0") + ligne("1B", "") + ligne("1C", "caf\xE9") +
                                        ligne("1D", "caf\\U+00E9")));
    const Resultat r = lancer(chemin(entree) + " -o " + chemin(sortie));
    ASSERT_EQ(r.code, 0) << r.sortie;
    const Relu relu = relire(sortie);
    ASSERT_NE(relu.document, nullptr) << relu.erreurs;
    for (const char* nom :
         {"0", "0-2", "café", "café-2", "0-ARCS", "0-2-ARCS", "café-ARCS", "café-2-ARCS"}) {
        const auto e = relu.document->EsquisseNommee(nom);
        ASSERT_NE(e, nullptr) << nom << "\n" << r.sortie;
        EXPECT_EQ(e->Segments().size(), 1u) << nom;
    }
}

// A bulge so close to 0 that its arc's centre would be out of any drawing is
// refused with its polyline when the drawing is read; the rest converts and
// is written.
TEST_F(DessinsSauves, RenflementQuiDeborde) {
    const fs::path entree = dossier / "entree.dxf";
    const fs::path sortie = dossier / "sortie.dxf";
    for (const char* renflement : {"1e-300", "-1e-300", "1e-20"}) {
        ecrire(entree, dessin("AC1015", ligne("1A", "BON") +
                                            "0\nLWPOLYLINE\n5\n30\n8\nP\n90\n2\n70\n0\n10\n0\n20\n"
                                            "0\n42\n" +
                                            renflement + "\n10\n1\n20\n1\n"));
        const Resultat r = lancer(chemin(entree) + " -o " + chemin(sortie));
        ASSERT_EQ(r.code, 0) << renflement << "\n" << r.sortie;
        EXPECT_NE(r.sortie.find("LWPOLYLINE (handle 30) refusée : renflement hors limites"),
                  std::string::npos)
            << r.sortie;
        const Relu relu = relire(sortie);
        ASSERT_NE(relu.document, nullptr) << relu.erreurs;
        EXPECT_NE(relu.document->EsquisseNommee("BON-ARCS"), nullptr) << renflement;
    }
}

namespace {

// A cubic Bezier spline on `calque`, its poles shifted by `decalage`.
std::string spline(const std::string& handle, const std::string& calque, double decalage) {
    std::string s =
        "0\nSPLINE\n5\n" + handle + "\n8\n" + calque +
        "\n70\n8\n71\n3\n72\n8\n73\n4\n40\n0\n40\n0\n40\n0\n40\n0\n40\n1\n40\n1\n40\n1\n"
        "40\n1\n";
    const double poles[4][2] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}};
    for (const auto& p : poles) {
        std::ostringstream o;
        o.precision(17);
        o << "10\n" << p[0] + decalage << "\n20\n" << p[1] << "\n30\n0\n";
        s += o.str();
    }
    return s;
}

} // namespace

// A spline the fit within a tolerance cannot convert is named on the error
// stream with the reason and counted in the sketch's summary; the others
// convert.
TEST_F(DessinsSauves, SplineQueLAjustementNeConvertitPas) {
    const fs::path entree = dossier / "entree.dxf";
    const fs::path sortie = dossier / "sortie.dxf";
    ecrire(entree, dessin("AC1015", spline("2F", "LOIN", 1e9) + spline("30", "PRES", 0)));
    const std::string commande = std::string(KESTREL_CONVERT) + " " + chemin(entree) + " -o " +
                                 chemin(sortie) + " --tolerance 0.01 2>" +
                                 chemin(dossier / "erreurs.txt");
    const Resultat r = lancer(chemin(entree) + " -o " + chemin(sortie) + " --tolerance 0.01");
    ASSERT_EQ(r.code, 0) << r.sortie;
    EXPECT_NE(r.sortie.find("Esquisse « LOIN » : 1 entité(s) convertie(s) en 0 segment(s), "
                            "esquisse « LOIN-ARCS », 1 spline(s) non convertie(s)"),
              std::string::npos)
        << r.sortie;
    EXPECT_NE(r.sortie.find("Esquisse « PRES », tolérance 0.01 : 1 spline(s) en "),
              std::string::npos)
        << r.sortie;
    EXPECT_EQ(r.sortie.find("« PRES » : 1 entité(s) convertie(s) en 0"), std::string::npos);
    ASSERT_EQ(std::system(commande.c_str()), 0);
    EXPECT_NE(contenu(dossier / "erreurs.txt")
                  .find("La spline Spline1 de l'esquisse « LOIN » n'a pas été convertie : "),
              std::string::npos)
        << contenu(dossier / "erreurs.txt");
}

// R12 has no ELLIPSE: an R12 output holds each ellipse as a polyline of arcs
// that stays on the ellipse (a millionth of its major radius), whole or in
// part, and reopens.
TEST_F(DessinsSauves, EllipsesEnR12) {
    const fs::path entree = dossier / "entree.dxf";
    const fs::path sortie = dossier / "sortie.dxf";
    const double a = 40, b = 10; // centre (5, 7), major axis along x
    auto ellipse = [](const std::string& h, const char* t0, const char* t1) {
        return "0\nELLIPSE\n5\n" + h +
               "\n8\nE\n10\n5\n20\n7\n30\n0\n11\n40\n21\n0\n31\n0\n40\n0.25\n" + "41\n" + t0 +
               "\n42\n" + t1 + "\n";
    };
    ecrire(entree, dessin("AC1015", ellipse("2A", "0", "6.283185307179586") +
                                        ellipse("2B", "0.5", "2.5") + ellipse("2C", "5", "1")));
    const Resultat r = lancer(chemin(entree) + " -o " + chemin(sortie) + " --r12");
    ASSERT_EQ(r.code, 0) << r.sortie;
    const std::string ecrit = contenu(sortie);
    EXPECT_EQ(ecrit.find("ELLIPSE"), std::string::npos);
    const Relu relu = relire(sortie);
    ASSERT_NE(relu.document, nullptr) << relu.erreurs;
    EXPECT_EQ(relu.erreurs, "");
    const auto arcs = relu.document->EsquisseNommee("E-ARCS");
    ASSERT_NE(arcs, nullptr);
    ASSERT_GE(arcs->Segments().size(), 3u * 4);
    double balayage = 0;
    for (const auto& s : arcs->Segments()) {
        ASSERT_EQ(s->Type(), code::kArc);
        const auto& arc = static_cast<const engine::Arc&>(*s);
        const auto p = arc.Points();
        const double debut = std::atan2(p[1][1] - p[0][1], p[1][0] - p[0][0]);
        for (int k = 0; k <= 8; ++k) {
            const double t = debut + arc.Sens() * arc.Balayage() * k / 8;
            const double x = p[0][0] + arc.Rayon() * std::cos(t) - 5;
            const double y = p[0][1] + arc.Rayon() * std::sin(t) - 7;
            // Distance to the ellipse, to first order.
            const double f = (x * x) / (a * a) + (y * y) / (b * b) - 1;
            const double gradient = 2 * std::hypot(x / (a * a), y / (b * b));
            EXPECT_LE(std::fabs(f) / gradient, 1e-6 * a) << x << " " << y;
        }
        EXPECT_EQ(arc.Sens(), 1) << "les arcs tournent dans le sens de l'ellipse";
        balayage += arc.Balayage();
    }
    // The arcs turn as the ellipse's tangent turns: all the way round for
    // the whole one, from 0.5 to 2.5 and from 5 to 1 + 2 pi for the others.
    auto tangente = [&](double t) { return std::atan2(b * std::cos(t), -a * std::sin(t)); };
    auto tour = [](double x) { return x < 0 ? x + 2 * M_PI : x; };
    const double attendu =
        2 * M_PI + tour(tangente(2.5) - tangente(0.5)) + tour(tangente(1) - tangente(5));
    EXPECT_NEAR(balayage, attendu, 1e-3) << "les trois ellipses, entières ou en partie";
}

// An input that is there but is no drawing's file is named for what it is,
// not reported missing.
TEST_F(DessinsSauves, EntreeQuiNEstPasUnFichier) {
    fs::create_directory(dossier / "dossier.dxf");
    ASSERT_EQ(mkfifo((dossier / "tube.dxf").c_str(), 0600), 0);
    struct Cas {
        std::string entree;
        const char* message;
    };
    const Cas cas[] = {
        {chemin(dossier / "dossier.dxf"), "c'est un dossier et non un fichier"},
        {chemin(dossier / "tube.dxf"), "c'est un tube (FIFO) et non un fichier"},
        {"/dev/stdin </dev/null", "c'est un périphérique et non un fichier"},
        {chemin(dossier / "absent.dxf"), "fichier introuvable"},
    };
    for (const auto& c : cas) {
        const Resultat r = lancer(c.entree + " -o " + chemin(dossier / "s.dxf"));
        EXPECT_EQ(r.code, 1) << c.entree << "\n" << r.sortie;
        EXPECT_NE(r.sortie.find(c.message), std::string::npos) << c.entree << "\n" << r.sortie;
        EXPECT_FALSE(fs::exists(dossier / "s.dxf"));
    }
}

// The LAYER table's count follows the layers added: over the count the file
// gives, or over the records present when that count is absurd; in an R12
// output, the added layers and layer 0.
TEST_F(DessinsSauves, NombreDeCalquesDeLaTable) {
    const fs::path entree = dossier / "entree.dxf";
    const fs::path sortie = dossier / "sortie.dxf";
    auto tables = [](const std::string& nombre) {
        return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n"
               "0\nTABLE\n2\nLAYER\n5\n2\n70\n" +
               nombre +
               "\n0\nLAYER\n5\n10\n2\n0\n70\n0\n62\n7\n6\nCONTINUOUS\n0\nLAYER\n5\n11\n2\nA\n70\n0"
               "\n"
               "62\n7\n6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
               ligne("1A", "A") + ligne("1B", "B") + "0\nENDSEC\n0\nEOF\n";
    };
    struct Cas {
        std::string nombre, options;
        long long attendu; // A-ARCS and B-ARCS added (B itself has no record)
    };
    const Cas cas[] = {
        {"2", "", 2 + 2},
        {"5", "", 5 + 2},
        {"9223372036854775807", "", 2 + 2},
        {"-3", "", 2 + 2},
        {"9223372036854775807", "--r12", 2 + 1},
    };
    for (const auto& c : cas) {
        ecrire(entree, tables(c.nombre));
        const Resultat r = lancer(chemin(entree) + " -o " + chemin(sortie) + " " + c.options);
        ASSERT_EQ(r.code, 0) << r.sortie;
        const auto ps = paires(contenu(sortie));
        long long nombre = -1;
        for (std::size_t i = 1; i < ps.size(); ++i) {
            if (ps[i].first == "70" && ps[i - 1].first == "2" && ps[i - 1].second == "LAYER" &&
                i >= 2 && ps[i - 2].second == "TABLE") {
                nombre = std::stoll(ps[i].second);
            } else if (ps[i].first == "70" && i >= 3 && ps[i - 3].second == "TABLE" &&
                       ps[i - 2].second == "LAYER") {
                nombre = std::stoll(ps[i].second); // after the table's handle
            }
        }
        EXPECT_EQ(nombre, c.attendu) << c.nombre << " " << c.options;
        EXPECT_NE(relire(sortie).document, nullptr);
    }
}

// The guard against writing over the input compares files, not spellings:
// the input reached through another path, a symbolic link or a hard link is
// still the input.
TEST_F(DessinsSauves, LaSortieEstLEntreeSousUnAutreNom) {
    fs::create_directory(dossier / "sous");
    const fs::path entree = dossier / "entree.dxf";
    ecrire(entree, dessin("AC1015", ligne("1A", "A")));
    const std::string original = contenu(entree);
    fs::create_symlink(entree, dossier / "lien.dxf");
    fs::create_hard_link(entree, dossier / "dur.dxf");
    const fs::path sorties[] = {
        dossier / "." / "entree.dxf",
        dossier / "sous" / ".." / "entree.dxf",
        dossier / "lien.dxf",
        dossier / "dur.dxf",
    };
    for (const auto& sortie : sorties) {
        const Resultat r = lancer(chemin(entree) + " -o " + chemin(sortie));
        EXPECT_EQ(r.code, 2) << sortie << "\n" << r.sortie;
        EXPECT_NE(r.sortie.find("La sortie est le dessin d'entrée : ajoutez --ecraser"),
                  std::string::npos)
            << sortie << "\n"
            << r.sortie;
        EXPECT_EQ(contenu(entree), original) << sortie;
    }
    const Resultat r = lancer(chemin(dossier / "lien.dxf") + " -o " + chemin(entree));
    EXPECT_EQ(r.code, 2) << "le lien en entrée, le fichier en sortie\n" << r.sortie;
    EXPECT_EQ(contenu(entree), original);
}
