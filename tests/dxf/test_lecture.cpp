// The DXF layer on its own, with no CAD engine above it: what the reader makes
// of a drawing's bytes, what it refuses, and that what the writer adds is read
// back by the same reader.
#include "dxf/Dxf.h"
#include "dxf/Ecriture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kestrel::dxf;
using kestrel::tVct;

namespace {

// An R12-style drawing (no header, no handles) with the given entities.
std::string dessin(const std::string& entites) {
    return "0\nSECTION\n2\nENTITIES\n" + entites + "0\nENDSEC\n0\nEOF\n";
}

// The bytes a destination receives, kept in memory.
class Memoire : public kestrel::base::Destination {
  public:
    explicit Memoire(std::string& octets) : octets_(octets) {}
    void Ecrire(const char* o, std::size_t n) override { octets_.append(o, n); }
    void Terminer() override {}

  private:
    std::string& octets_;
};

} // namespace

TEST(LectureDxf, EntitesLuesAvecLeurGenreCalqueEtPoints) {
    const Dessin d = Lire(dessin("0\nLINE\n8\nContour\n10\n1\n20\n2\n30\n0\n11\n4\n21\n6\n31\n0\n"
                                 "0\nARC\n8\nContour\n10\n0\n20\n0\n30\n0\n40\n5\n50\n0\n51\n90\n"
                                 "0\nLWPOLYLINE\n8\nTrous\n90\n2\n70\n1\n"
                                 "10\n0\n20\n0\n42\n1\n10\n10\n20\n0\n"),
                          "essai.dxf");
    ASSERT_EQ(d.entites.size(), 3u);
    EXPECT_TRUE(d.refus.empty());

    const Entite& ligne = d.entites[0];
    EXPECT_EQ(ligne.genre, Genre::Ligne);
    EXPECT_EQ(ligne.calque, "Contour");
    ASSERT_EQ(ligne.points.size(), 2u);
    EXPECT_EQ(ligne.points[0], (tVct{1, 2, 0}));
    EXPECT_EQ(ligne.points[1], (tVct{4, 6, 0}));

    const Entite& arc = d.entites[1];
    EXPECT_EQ(arc.genre, Genre::Arc);
    EXPECT_EQ(arc.rayon, 5);
    EXPECT_EQ(arc.angle0, 0);
    EXPECT_EQ(arc.angle1, 90);

    const Entite& poly = d.entites[2];
    EXPECT_EQ(poly.genre, Genre::Polyligne);
    EXPECT_EQ(poly.calque, "Trous");
    EXPECT_TRUE(poly.ferme);
    ASSERT_EQ(poly.sommets.size(), 2u);
    EXPECT_EQ(poly.sommets[0].renflement, 1);
    EXPECT_EQ(poly.sommets[1].p, (tVct{10, 0, 0}));
}

TEST(LectureDxf, UneEntiteFautiveEstRefuseeSeuleParSonNom) {
    struct Cas {
        const char* quoi;
        std::string entite;
        const char* message;
    };
    const std::vector<Cas> cas = {
        {"coordonnée non finie", "0\nLINE\n5\n31\n8\nA\n10\nnan\n20\n0\n11\n1\n21\n1\n",
         "LINE (handle 31) refusée"},
        {"coordonnée hors limites", "0\nLINE\n5\n32\n8\nA\n10\n1e300\n20\n0\n11\n1\n21\n1\n",
         "LINE (handle 32) refusée"},
        {"nombre illisible", "0\nCIRCLE\n5\n33\n8\nA\n10\n1x\n20\n0\n40\n1\n",
         "CIRCLE (handle 33) refusée"},
    };
    const std::string saine = "0\nLINE\n8\nB\n10\n0\n20\n0\n11\n1\n21\n0\n";
    for (const Cas& c : cas) {
        const Dessin d = Lire(dessin(c.entite + saine), "essai.dxf");
        ASSERT_EQ(d.refus.size(), 1u) << c.quoi;
        EXPECT_NE(d.refus[0].find(c.message), std::string::npos) << c.quoi << " : " << d.refus[0];
        ASSERT_EQ(d.entites.size(), 1u) << c.quoi << " : l'entité saine reste";
        EXPECT_EQ(d.entites[0].calque, "B") << c.quoi;
    }
}

TEST(LectureDxf, UneFauteDeStructureRefuseLeDessin) {
    const std::vector<std::pair<const char*, std::string>> cas = {
        {"vide", ""},
        {"pas un DXF ASCII", "Ceci n'est pas un dessin.\n"},
        {"code de groupe illisible", "0\nSECTION\n2\nENTITIES\nxx\nLINE\n0\nENDSEC\n0\nEOF\n"},
    };
    for (const auto& [quoi, texte] : cas) {
        EXPECT_THROW(Lire(texte, "essai.dxf"), ErreurDxf) << quoi;
    }
}

TEST(EcritureDxf, CeQueLEcrivainAjouteSeRelit) {
    // An empty R2000 drawing, a new layer and three entities, read back.
    Ajouts ajouts;
    ajouts.calques = {"Arcs"};
    ajouts.entites = [](Ecrivain& e) {
        e.Ligne("Arcs", "", {0, 0, 0}, {10, 0, 0});
        e.Arc("Arcs", "", {10, 5, 0}, 5, -90, 90, {0, 0, 1});
        e.Polyligne("Arcs", "", {{{0, 0, 0}, 0.5}, {{4, 0, 0}, 0}}, false, 0);
    };
    std::string octets;
    Memoire m(octets);
    EcrireDessin(DessinVide(), ajouts, m);

    const Dessin relu = Lire(octets, "relu.dxf");
    EXPECT_TRUE(relu.refus.empty());
    ASSERT_EQ(relu.entites.size(), 3u);
    EXPECT_EQ(relu.entites[0].genre, Genre::Ligne);
    EXPECT_EQ(relu.entites[0].points.at(1), (tVct{10, 0, 0}));
    EXPECT_EQ(relu.entites[1].genre, Genre::Arc);
    EXPECT_EQ(relu.entites[1].rayon, 5);
    EXPECT_EQ(relu.entites[1].angle0, -90);
    EXPECT_EQ(relu.entites[2].genre, Genre::Polyligne);
    EXPECT_EQ(relu.entites[2].sommets.at(0).renflement, 0.5);
    for (const auto& e : relu.entites) {
        EXPECT_EQ(e.calque, "Arcs");
    }
    bool calque = false;
    for (const auto& c : relu.calques) {
        calque = calque || c.nom == "Arcs";
    }
    EXPECT_TRUE(calque) << "le calque ajouté figure dans la table";
    // New handles never reuse one of the drawing's.
    std::vector<std::string> handles;
    for (const auto& e : relu.entites) {
        ASSERT_FALSE(e.handle.empty());
        for (const auto& h : handles) {
            EXPECT_NE(h, e.handle);
        }
        handles.push_back(e.handle);
    }
}

TEST(EcritureDxf, AucuneValeurNeCoupeUneLigne) {
    // Texts and names holding control characters go out escaped, in either
    // encoding, and come back as they were; an overlong UTF-8 form is no
    // character; a value the writer is handed with a line break in it fails
    // the write before anything reaches the destination.
    for (const bool utf8 : {false, true}) {
        EXPECT_EQ(EncoderTexte("A\nB\tC\x7F", utf8, "ANSI_1252"), "A\\U+000AB\\U+0009C\\U+007F")
            << utf8;
        EXPECT_EQ(DecoderTexte(EncoderTexte("A\nB", utf8, "ANSI_1252"), utf8, "ANSI_1252"), "A\nB");
    }
    EXPECT_EQ(EncoderTexte("A\xC0\x8A"
                           "B",
                           false, "ANSI_1252"),
              "A\xC0\x8A"
              "B")
        << "C0 8A n'est pas un saut de ligne";
    EXPECT_EQ(EncoderTexte("\xED\xA0\x80", false, "ANSI_1252"), "\xED\xA0\x80");
    EXPECT_EQ(EncoderTexte("\xC3\xA9", false, "ANSI_1252"), "\xE9");

    for (const std::string& calque :
         {std::string("A\nB"), std::string("A\rB"), std::string("A\0B", 3)}) {
        Ajouts ajouts;
        ajouts.calques = {calque};
        ajouts.entites = [&](Ecrivain& e) { e.Ligne(calque, "", {0, 0, 0}, {1, 0, 0}); };
        std::string octets;
        Memoire m(octets);
        EXPECT_THROW(EcrireDessin(DessinVide(), ajouts, m), ErreurDxf);
        EXPECT_EQ(octets, "") << "rien n'est écrit";
    }
}
