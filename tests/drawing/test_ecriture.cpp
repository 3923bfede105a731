// Writing drawings: a write that fails leaves the target (the input too,
// when it is written over) as it was; numbers come back to the last bit;
// what the tool does not convert is written back byte for byte; names keep
// their characters in the drawing's code page.
#include "base/FichierAtomique.h"
#include "drawing/Dxf.h"

#include "tests/CorpusDxf.h"
#include "tests/DossierTemporaire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace kestrel;
using namespace kestrel::cad;

namespace {

const fs::path kCorpus = kestrel::test::kCorpusDxf;

std::string contenu(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The real file, on a disk that fills up after `place` bytes.
class DisquePlein : public base::Destination {
  public:
    DisquePlein(std::unique_ptr<base::Destination> vraie, std::size_t place)
        : vraie_(std::move(vraie)), place_(place) {}
    void Ecrire(const char* octets, std::size_t n) override {
        if (n > place_) {
            throw base::ErreurFichier(
                "Impossible d'écrire le fichier (plus de place sur le disque)");
        }
        place_ -= n;
        vraie_->Ecrire(octets, n);
    }
    void Terminer() override { vraie_->Terminer(); }

  private:
    std::unique_ptr<base::Destination> vraie_;
    std::size_t place_;
};

struct Disque {
    explicit Disque(std::size_t place) {
        base::RemplacerDestinations([place](const std::string& chemin) {
            return std::make_unique<DisquePlein>(base::OuvrirFichier(chemin), place);
        });
    }
    ~Disque() { base::RemplacerDestinations(nullptr); }
};

std::shared_ptr<engine::Document> ouvrir(engine::Application& app, const fs::path& p) {
    std::int32_t e = 0, w = 0;
    std::ostringstream erreurs;
    app.SetSortieErreurs(&erreurs);
    return std::dynamic_pointer_cast<engine::Document>(
        app.OpenDoc6(p.string(), code::kDocPiece, 1, "", e, w));
}

} // namespace

TEST(EcritureDxf, DisquePleinLaCibleEtLEntreeRestentIntactes) {
    if (!kestrel::test::CorpusDxfPresent()) {
        return;
    }
    const kestrel::test::DossierTemporaire temporaire;
    const fs::path entree = temporaire / "entree.dxf";
    fs::copy_file(kCorpus / "spiral_single_cubic_R14.dxf", entree);
    const std::string original = contenu(entree);
    const fs::path cible = temporaire / "cible.dxf";
    std::ofstream(cible) << "ancien contenu";
    engine::Application app;
    drawing::EnregistrerFormatDxf(app.moteur());
    auto doc = ouvrir(app, entree);
    ASSERT_NE(doc, nullptr);
    doc->NouvelleEsquisse("AJOUT")->AjouterLigne({0, 0, 0}, {1, 2, 0});
    for (std::size_t place :
         {std::size_t(0), std::size_t(100), original.size() / 2, original.size() + 10}) {
        Disque disque(place);
        for (const fs::path& p : {cible, entree}) { // entree: written over, as with --ecraser
            try {
                drawing::EcrireDxf(*doc, p.string());
                ADD_FAILURE() << "l'écriture devait échouer (" << place << " octets de place)";
            } catch (const ErreurAutomation& e) {
                EXPECT_NE(std::string(e.what()).find("Impossible d'écrire"), std::string::npos);
            }
        }
        EXPECT_EQ(contenu(cible), "ancien contenu") << place;
        EXPECT_EQ(contenu(entree), original) << place;
        std::size_t fichiers = 0;
        for ([[maybe_unused]] const auto& f : fs::directory_iterator(temporaire.chemin())) {
            ++fichiers;
        }
        EXPECT_EQ(fichiers, 2u) << "aucun fichier temporaire ne reste (" << place << ")";
    }
    drawing::EcrireDxf(*doc, entree.string());
    const std::string ecrit = contenu(entree);
    EXPECT_GT(ecrit.size(), original.size()) << "sans panne, l'entrée est remplacée";
}

TEST(EcritureDxf, VersUnPeripheriquePlein) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "pas de /dev/full";
    }
    engine::Application app;
    drawing::EnregistrerFormatDxf(app.moteur());
    auto doc = app.NouveauDocument();
    doc->NouvelleEsquisse("A")->AjouterLigne({0, 0, 0}, {1, 0, 0});
    EXPECT_THROW(drawing::EcrireDxf(*doc, "/dev/full"), ErreurAutomation);
    EXPECT_TRUE(fs::is_character_file("/dev/full")) << "le périphérique n'est pas remplacé";
}

// Paths travel as UTF-8 everywhere in the tool: a drawing in a folder whose
// name has accents, or letters outside the system's code page, is written,
// written over and opened again like any other.
TEST(EcritureDxf, CheminsAccentues) {
    test::DossierTemporaire dossier;
    for (const std::string nom : {"simple/plan.dxf", "Pièces/plan ø.dxf", "Чертёж/план №2.dxf"}) {
        const std::u8string u8(nom.begin(), nom.end());
        const fs::path natif = dossier.chemin() / fs::path(u8);
        fs::create_directories(natif.parent_path());
        std::string utf8 = dossier.chemin().string();
        utf8 += '/';
        utf8 += nom;
        engine::Application app;
        drawing::EnregistrerFormatDxf(app.moteur());
        for (const double longueur : {1.0, 2.0}) {
            auto doc = app.NouveauDocument();
            doc->NouvelleEsquisse("A")->AjouterLigne({0, 0, 0}, {longueur, 0, 0});
            drawing::EcrireDxf(*doc, utf8);
            ASSERT_TRUE(fs::is_regular_file(natif)) << nom;
        }
        std::size_t fichiers = 0;
        for ([[maybe_unused]] const auto& f : fs::directory_iterator(natif.parent_path())) {
            ++fichiers;
        }
        EXPECT_EQ(fichiers, 1u) << nom << " : un seul fichier, sous son nom";
        std::int32_t erreur = 0, avertissements = 0;
        auto lu = std::dynamic_pointer_cast<engine::Document>(
            app.OpenDoc6(utf8, code::kDocPiece, 1, "", erreur, avertissements));
        ASSERT_NE(lu, nullptr) << nom << " : erreur " << erreur;
        ASSERT_EQ(lu->Esquisses().size(), 1u) << nom;
        ASSERT_EQ(lu->Esquisses()[0]->Segments().size(), 1u) << nom;
        EXPECT_DOUBLE_EQ(lu->Esquisses()[0]->Segments()[0]->GetLength(), 2.0) << nom;
    }
}

#ifndef _WIN32
// A drawing written over keeps its permissions, through a symbolic link too:
// a private file does not become readable by everyone, not even while the
// new bytes are being written.
TEST(EcritureDxf, LaCibleGardeSesPermissions) {
    test::DossierTemporaire dossier;
    engine::Application app;
    drawing::EnregistrerFormatDxf(app.moteur());
    auto doc = app.NouveauDocument();
    doc->NouvelleEsquisse("A")->AjouterLigne({0, 0, 0}, {1, 0, 0});
    using P = fs::perms;
    const P modes[] = {
        P::owner_read | P::owner_write, P::owner_read | P::owner_write | P::group_read,
        P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec,
        P::owner_read | P::group_read};
    int n = 0;
    for (const P mode : modes) {
        for (const bool parLien : {false, true}) {
            const fs::path cible = dossier / ("plan" + std::to_string(n++) + ".dxf");
            std::ofstream(cible) << "ancien";
            fs::permissions(cible, mode);
            fs::path ecrit = cible;
            if (parLien) {
                ecrit = dossier / ("lien" + std::to_string(n) + ".dxf");
                fs::create_symlink(cible, ecrit);
            }
            drawing::EcrireDxf(*doc, ecrit.string());
            EXPECT_EQ(fs::status(cible).permissions(), mode)
                << "mode " << std::oct << static_cast<unsigned>(mode)
                << (parLien ? " par lien" : "");
            EXPECT_NE(contenu(cible), "ancien");
            EXPECT_EQ(fs::is_symlink(fs::symlink_status(ecrit)), parLien);
        }
    }
    // A new file gets the usual permissions of the user's new files.
    const fs::path neuf = dossier / "neuf.dxf";
    drawing::EcrireDxf(*doc, neuf.string());
    EXPECT_TRUE((fs::status(neuf).permissions() & P::owner_write) != P::none);
}
#endif

// Everything the tool does not convert comes back byte for byte (with
// additions, the audit by ezdxf counts the untouched entities layer by
// layer); what is added reads back.
TEST(EcritureDxf, SansPerteLeDessinLuPlusLesAjouts) {
    if (!kestrel::test::CorpusDxfPresent()) {
        return;
    }
    const kestrel::test::DossierTemporaire temporaire;
    for (const char* nom :
         {"hatch_lwpolyline_arc_ellipse_spline_R2018.dxf",
          "mixed_all_entity_types_one_spline_R2018.dxf",
          "blocks_splines_deg2_deg3_closed_fitpoints_R2007.dxf", "degree5_spline_noheader.dxf"}) {
        engine::Application app;
        drawing::EnregistrerFormatDxf(app.moteur());
        auto doc = ouvrir(app, kCorpus / nom);
        ASSERT_NE(doc, nullptr) << nom;
        const std::string original = contenu(kCorpus / nom);
        const fs::path meme = temporaire / "meme.dxf";
        drawing::EcrireDxf(*doc, meme.string());
        EXPECT_EQ(contenu(meme), original) << nom << " : rien d'ajouté, rien de changé";

        auto nouvelle = doc->NouvelleEsquisse("Ajouté é");
        nouvelle->AjouterLigne({0.1, 1.0 / 3, -1e-7}, {12345.678901234567, 2.0 / 3, 0});
        nouvelle->AjouterArc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, -1);
        const fs::path sortie = temporaire / "sortie.dxf";
        drawing::EcrireDxf(*doc, sortie.string());
        const std::string ecrit = contenu(sortie);
        EXPECT_EQ(ecrit.compare(0, 64, original, 0, 64), 0) << nom;
        EXPECT_GT(ecrit.size(), original.size()) << nom;

        engine::Application app2;

        drawing::EnregistrerFormatDxf(app2.moteur());
        auto relu = ouvrir(app2, sortie);
        ASSERT_NE(relu, nullptr) << nom;
        auto ajout = relu->EsquisseNommee("Ajouté é");
        ASSERT_NE(ajout, nullptr) << nom << " : le nom garde ses accents";
        ASSERT_EQ(ajout->Segments().size(), 2u);
        EXPECT_EQ(ajout->Segments()[0]->Points(), nouvelle->Segments()[0]->Points())
            << nom << " : les nombres reviennent au bit près";
        // A clockwise arc is written from its end to its start, the way DXF
        // runs arcs: the same three quarters of a circle.
        const auto& arc = static_cast<const engine::Arc&>(*ajout->Segments()[1]);
        const auto p = arc.Points();
        EXPECT_NEAR(p[1][0], 0, 1e-15);
        EXPECT_NEAR(p[1][1], 1, 1e-15);
        EXPECT_NEAR(p[2][0], 1, 1e-15);
        EXPECT_NEAR(p[2][1], 0, 1e-15);
        EXPECT_EQ(arc.Sens(), 1);
        EXPECT_NEAR(arc.Longueur(), nouvelle->Segments()[1]->Longueur(), 1e-14) << nom;
    }
}

TEST(EcritureDxf, TextesSelonLaPageDeCode) {
    struct Cas {
        const char* utf8;
        bool versUtf8;
        const char* page;
        const char* octets;
    };
    const Cas cas[] = {
        {"Tôle €", false, "ANSI_1252", "T\xF4le \x80"},
        {"Tôle €", true, "ANSI_1252", "Tôle €"},
        {"Ωmega", false, "ANSI_1252", "\\U+03A9mega"},
        {"Ωmega", false, "", "\\U+03A9mega"},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(dxf::EncoderTexte(c.utf8, c.versUtf8, c.page), c.octets) << c.utf8;
        EXPECT_EQ(dxf::DecoderTexte(c.octets, c.versUtf8, c.page), c.utf8) << c.utf8;
    }
    EXPECT_EQ(dxf::DecoderTexte("\\U+00E9t\\U+zz", true, ""), "ét\\U+zz")
        << "un échappement mal formé reste tel quel";
}

// --polylignes: a chain of lines and arcs becomes one closed LWPOLYLINE with
// bulges, which reads back as the same lines and arcs. --r12: only what was
// added, in a drawing of the oldest form.
TEST(EcritureDxf, ChainesEnPolylignesEtDessinR12) {
    if (!kestrel::test::CorpusDxfPresent()) {
        return;
    }
    const kestrel::test::DossierTemporaire temporaire;
    engine::Application app;
    drawing::EnregistrerFormatDxf(app.moteur());
    auto doc = ouvrir(app, kCorpus / "spiral_single_cubic_R14.dxf");
    ASSERT_NE(doc, nullptr);
    const auto lues = doc->Esquisses().size();
    auto e = doc->NouvelleEsquisse("CHAINE");
    e->AjouterLigne({0, 0, 1}, {10, 0, 1});
    e->AjouterArc({10, 5, 1}, {10, 0, 1}, {10, 10, 1}, 1);
    e->AjouterLigne({10, 10, 1}, {0, 10, 1});
    e->AjouterArc({0, 7.5, 1}, {0, 10, 1}, {0, 5, 1}, -1);
    e->AjouterLigne({0, 5, 1}, {0, 0, 1});
    struct Cas {
        drawing::OptionsEcriture options;
        const char* entite; // the one kind of entity added
        std::size_t esquisses;
    };
    const Cas cas[] = {
        {{true, false}, "\nLWPOLYLINE\n", lues + 1},
        {{false, true}, "\nARC\n", 1},
        {{true, true}, "\nPOLYLINE\n", 1},
    };
    for (const auto& c : cas) {
        const fs::path sortie = temporaire / "chaine.dxf";
        drawing::EcrireDxf(*doc, sortie.string(), c.options);
        std::string texte = contenu(sortie);
        std::erase(texte, '\r'); // the line ends of the drawing it went into
        if (c.options.polylignes) {
            EXPECT_EQ(texte.find("\nLINE\n"), std::string::npos) << c.entite;
            auto compter = [&](const std::string& t) {
                std::size_t n = 0;
                for (auto p = t.find(c.entite); p != std::string::npos;
                     p = t.find(c.entite, p + 1)) {
                    ++n;
                }
                return n;
            };
            std::string original =
                c.options.r12 ? "" : contenu(kCorpus / "spiral_single_cubic_R14.dxf");
            std::erase(original, '\r');
            EXPECT_EQ(compter(texte) - compter(original), 1u)
                << "une seule polyligne pour la chaîne";
        } else {
            EXPECT_NE(texte.find(c.entite), std::string::npos);
        }
        EXPECT_EQ(texte.find("AC1009") != std::string::npos, c.options.r12);
        engine::Application app2;
        drawing::EnregistrerFormatDxf(app2.moteur());
        auto relu = ouvrir(app2, sortie);
        ASSERT_NE(relu, nullptr);
        EXPECT_EQ(relu->Esquisses().size(), c.esquisses) << c.entite;
        auto chaine = relu->EsquisseNommee("CHAINE");
        ASSERT_NE(chaine, nullptr);
        ASSERT_EQ(chaine->Segments().size(), e->Segments().size()) << c.entite;
        for (std::size_t i = 0; i < e->Segments().size(); ++i) {
            const auto& a = *e->Segments()[i];
            const auto& b = *chaine->Segments()[i];
            ASSERT_EQ(b.Type(), a.Type()) << c.entite << " " << i;
            EXPECT_NEAR(b.Longueur(), a.Longueur(), 1e-12) << c.entite << " " << i;
            if (!c.options.polylignes && a.Type() == code::kArc) {
                continue; // a clockwise arc is written from its end
            }
            for (std::size_t k = 0; k < a.Points().size(); ++k) {
                for (int d = 0; d < 3; ++d) {
                    EXPECT_NEAR(b.Points()[k][d], a.Points()[k][d], 1e-12) << c.entite << i;
                }
            }
            if (a.Type() == code::kArc) {
                EXPECT_EQ(static_cast<const engine::Arc&>(b).Sens(),
                          static_cast<const engine::Arc&>(a).Sens());
            }
        }
    }
}

// The writer copies the drawing from its file: a file changed since it was
// opened is refused rather than mixed with what was read.
TEST(EcritureDxf, DessinDOrigineModifieRefuse) {
    if (!kestrel::test::CorpusDxfPresent()) {
        return;
    }
    const kestrel::test::DossierTemporaire temporaire;
    const fs::path entree = temporaire / "entree.dxf";
    fs::copy_file(kCorpus / "spiral_single_cubic_R14.dxf", entree);
    engine::Application app;
    drawing::EnregistrerFormatDxf(app.moteur());
    auto doc = ouvrir(app, entree);
    ASSERT_NE(doc, nullptr);
    std::string texte = contenu(entree);
    texte[texte.size() / 2] = texte[texte.size() / 2] == '1' ? '2' : '1';
    std::ofstream(entree, std::ios::binary) << texte;
    try {
        drawing::EcrireDxf(*doc, (temporaire / "sortie.dxf").string());
        ADD_FAILURE() << "l'écriture devait être refusée";
    } catch (const ErreurAutomation& e) {
        EXPECT_NE(std::string(e.what()).find("a changé depuis son ouverture"), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(fs::exists(temporaire / "sortie.dxf"));
}

namespace {

// Another run of the tool over the same drawing replaces it just before this
// writer's rename, after this writer copied it: the real destination behind,
// with the check the writer asked for.
class RemplaceeAvantLaFin : public base::Destination {
  public:
    RemplaceeAvantLaFin(std::unique_ptr<base::Destination> vraie, fs::path entree,
                        std::string autre)
        : vraie_(std::move(vraie)), entree_(std::move(entree)), autre_(std::move(autre)) {}
    void Ecrire(const char* octets, std::size_t n) override { vraie_->Ecrire(octets, n); }
    void Terminer() override {
        const fs::path t = entree_.string() + ".autre";
        std::ofstream(t, std::ios::binary) << autre_;
        fs::rename(t, entree_);
        vraie_->AvantRemplacement(avantRemplacement_);
        vraie_->Terminer();
    }

  private:
    std::unique_ptr<base::Destination> vraie_;
    fs::path entree_;
    std::string autre_;
};

} // namespace

// Two conversions of one drawing written over it at once: the one that
// finishes second finds its input replaced and fails, and the first one's
// result stays. The same when the output goes elsewhere: an output built
// from a drawing that is no longer there is not reported written.
TEST(EcritureDxf, EntreeRemplaceeAvantLeRenommage) {
    const kestrel::test::DossierTemporaire temporaire;
    const fs::path entree = temporaire / "entree.dxf";
    const std::string original = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\n"
                                 "SECTION\n2\nENTITIES\n0\nLINE\n5\n1A\n8\nA\n10\n0\n20\n0\n30\n0\n"
                                 "11\n1\n21\n1\n31\n0\n0\nENDSEC\n0\nEOF\n";
    for (const bool ecraser : {true, false}) {
        std::ofstream(entree, std::ios::binary) << original;
        engine::Application app;
        drawing::EnregistrerFormatDxf(app.moteur());
        auto doc = ouvrir(app, entree);
        ASSERT_NE(doc, nullptr);
        doc->NouvelleEsquisse("AJOUT")->AjouterLigne({0, 0, 0}, {1, 2, 0});
        // The other run's result: the same drawing with its own addition,
        // of the same size.
        std::string autre = original;
        autre.replace(autre.find("11\n1\n"), 5, "11\n2\n");
        base::RemplacerDestinations([&](const std::string& chemin) {
            return std::make_unique<RemplaceeAvantLaFin>(base::OuvrirFichier(chemin), entree,
                                                         autre);
        });
        const fs::path cible = ecraser ? entree : temporaire / "sortie.dxf";
        std::string erreur;
        try {
            drawing::EcrireDxf(*doc, cible.string());
        } catch (const ErreurAutomation& e) {
            erreur = e.what();
        }
        base::RemplacerDestinations(nullptr);
        EXPECT_NE(erreur.find("Le dessin d'origine a changé depuis son ouverture"),
                  std::string::npos)
            << ecraser << " : " << erreur;
        EXPECT_EQ(contenu(entree), autre) << "le résultat de l'autre écriture reste";
        EXPECT_FALSE(fs::exists(temporaire / "sortie.dxf"));
    }
}
