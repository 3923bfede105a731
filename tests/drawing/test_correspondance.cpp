// How a drawing's entities land in sketches, pinned where a slip would still
// give a drawing that opens: the direction of arcs under a downward
// extrusion, blocks' base points and layer 0 inside blocks, the encoding of
// texts by version, and the line ends of what is added.
#include "drawing/Dxf.h"

#include "tests/DossierTemporaire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace kestrel;
using namespace kestrel::cad;

namespace {

std::shared_ptr<engine::Document> lire(const std::string& texte) {
    auto moteur = std::make_shared<engine::Moteur>();
    auto l = drawing::LireDxfTexte(moteur, texte, "essai.dxf");
    EXPECT_TRUE(l.refus.empty()) << l.refus.front();
    return l.document;
}

std::string dessin(const std::string& version, const std::string& entites,
                   const std::string& blocs = "") {
    std::string d = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\n" + version + "\n0\nENDSEC\n";
    if (!blocs.empty()) {
        d += "0\nSECTION\n2\nBLOCKS\n" + blocs + "0\nENDSEC\n";
    }
    return d + "0\nSECTION\n2\nENTITIES\n" + entites + "0\nENDSEC\n0\nEOF\n";
}

std::string ligne(const std::string& calque, double x0, double y0, double x1, double y1) {
    std::ostringstream o;
    o << "0\nLINE\n8\n"
      << calque << "\n10\n"
      << x0 << "\n20\n"
      << y0 << "\n30\n0\n11\n"
      << x1 << "\n21\n"
      << y1 << "\n31\n0\n";
    return o.str();
}

// The point halfway along an arc of the engine.
tVct milieu(const engine::Arc& a) {
    const auto p = a.Points();
    const double debut = std::atan2(p[1][1] - p[0][1], p[1][0] - p[0][0]);
    const double t = debut + a.Sens() * a.Balayage() / 2;
    return {p[0][0] + a.Rayon() * std::cos(t), p[0][1] + a.Rayon() * std::sin(t), p[0][2]};
}

} // namespace

TEST(Correspondance, ArcsSousUneExtrusionVersLeBas) {
    // The same half circle in object coordinates, bulging one way under +Z
    // and drawn mirrored (x to -x) under -Z: seen from above it turns the
    // other way.
    struct Cas {
        const char* extrusion;
        double renflement;
        tVct milieu; // world coordinates
    };
    const Cas cas[] = {
        {"", 1, {1, -1, 0}},
        {"", -1, {1, 1, 0}},
        {"210\n0\n220\n0\n230\n-1\n", 1, {-1, -1, 0}},
        {"210\n0\n220\n0\n230\n-1\n", -1, {-1, 1, 0}},
    };
    for (const auto& c : cas) {
        std::ostringstream o;
        o << "0\nLWPOLYLINE\n8\nP\n90\n2\n70\n0\n"
          << c.extrusion << "10\n0\n20\n0\n42\n"
          << c.renflement << "\n10\n2\n20\n0\n";
        auto doc = lire(dessin("AC1015", o.str()));
        ASSERT_NE(doc, nullptr);
        const auto& segs = doc->EsquisseNommee("P")->Segments();
        ASSERT_EQ(segs.size(), 1u);
        ASSERT_EQ(segs[0]->Type(), code::kArc);
        const tVct m = milieu(static_cast<const engine::Arc&>(*segs[0]));
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(m[k], c.milieu[k], 1e-12) << c.extrusion << c.renflement << " " << k;
        }
    }
}

TEST(Correspondance, BlocsPointDeBaseEtCalqueZero) {
    // Block B, base point (10, 20): a line on layer 0 and one on layer K.
    // Inserted at (100, 0) on layer INS: the base point goes to the
    // insertion point, the layer-0 line takes the reference's layer, the
    // other keeps its own.
    const std::string blocs = "0\nBLOCK\n2\nB\n8\n0\n10\n10\n20\n20\n30\n0\n" +
                              ligne("0", 10, 20, 11, 20) + ligne("K", 13, 20, 14, 21) +
                              "0\nENDBLK\n";
    auto doc = lire(dessin(
        "AC1015", "0\nINSERT\n8\nINS\n2\nB\n10\n100\n20\n0\n30\n0\n" + ligne("AUTRE", 0, 0, 1, 1),
        blocs));
    ASSERT_NE(doc, nullptr);
    struct Attendu {
        const char* esquisse;
        tVct a, b;
    };
    const Attendu attendus[] = {
        {"INS", {100, 0, 0}, {101, 0, 0}},
        {"K", {103, 0, 0}, {104, 1, 0}},
    };
    for (const auto& a : attendus) {
        const auto e = doc->EsquisseNommee(a.esquisse);
        ASSERT_NE(e, nullptr) << a.esquisse;
        ASSERT_EQ(e->Segments().size(), 1u) << a.esquisse;
        const auto p = e->Segments()[0]->Points();
        EXPECT_EQ(p[0], a.a) << a.esquisse;
        EXPECT_EQ(p[1], a.b) << a.esquisse;
    }
    EXPECT_EQ(doc->EsquisseNommee("0"), nullptr) << "rien du bloc ne reste sur le calque 0";
}

TEST(Correspondance, TextesSelonLaVersion) {
    // R2007 and later hold UTF-8; older drawings their code page (here the
    // default, Windows-1252), the same bytes meaning other characters.
    struct Cas {
        const char* version;
        std::string calque;
        const char* esquisse;
    };
    const Cas cas[] = {
        {"AC1021", "caf\xC3\xA9", "café"}, {"AC1032", "\xCE\xB1\xCE\xB2", "αβ"},
        {"AC1015", "caf\xE9", "café"},     {"AC1018", "caf\xC3\xA9", "cafÃ©"},
        {"AC1009", "\x80", "€"},
    };
    for (const auto& c : cas) {
        auto doc = lire(dessin(c.version, ligne(c.calque, 0, 0, 1, 1)));
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->Esquisses().size(), 1u);
        EXPECT_EQ(doc->Esquisses()[0]->Nom(), c.esquisse) << c.version;
    }
}

TEST(Correspondance, FinsDeLigneDuDessinGardees) {
    // A drawing with CRLF line ends is read, and what is added to it is
    // written with CRLF too; one with LF gets LF.
    const test::DossierTemporaire temporaire;
    for (const bool crlf : {true, false}) {
        std::string texte = dessin("AC1015", ligne("A", 0, 0, 1, 1));
        if (crlf) {
            std::string t;
            for (const char ch : texte) {
                t += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
            }
            texte = t;
        }
        const auto entree = temporaire / "entree.dxf";
        std::ofstream(entree, std::ios::binary) << texte;
        engine::Application app;
        drawing::EnregistrerFormatDxf(app.moteur());
        std::int32_t e = 0, w = 0;
        auto doc = std::dynamic_pointer_cast<engine::Document>(
            app.OpenDoc6(entree.string(), code::kDocPiece, 1, "", e, w));
        ASSERT_NE(doc, nullptr) << crlf;
        ASSERT_NE(doc->EsquisseNommee("A"), nullptr) << crlf;
        EXPECT_EQ(doc->EsquisseNommee("A")->Segments().size(), 1u);
        doc->NouvelleEsquisse("AJOUT")->AjouterLigne({0, 0, 0}, {2, 3, 0});
        const auto sortie = temporaire / "sortie.dxf";
        drawing::EcrireDxf(*doc, sortie.string());
        std::ifstream f(sortie, std::ios::binary);
        const std::string ecrit((std::istreambuf_iterator<char>(f)), {});
        ASSERT_GT(ecrit.size(), texte.size());
        std::size_t lf = 0, crlfs = 0;
        for (std::size_t i = 0; i < ecrit.size(); ++i) {
            if (ecrit[i] == '\n') {
                ++lf;
                crlfs += i > 0 && ecrit[i - 1] == '\r';
            }
        }
        EXPECT_EQ(crlfs, crlf ? lf : 0u) << crlf;
        EXPECT_NE(ecrit.find(crlf ? "AJOUT\r\n" : "AJOUT\n"), std::string::npos);
    }
}
