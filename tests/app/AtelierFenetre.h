#pragma once
// The main window on the stand-in CAD engine: a test view, a temporary
// directory as the executable's directory, and a clean process-wide state.

#include "app/ConversionBiArc.h"
#include "engine/Application.h"
#include "tests/DossierTemporaire.h"
#include "tests/app/VueFactice.h"
#include "tests/pipeline/FenetreFactice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace kestrel::test {

struct AtelierFenetre : ::testing::Test {
    EtatPropre etat;
    DossierTemporaire dossier;
    VueFactice vue{dossier.chemin().string()};
    std::shared_ptr<engine::Application> app = std::make_shared<engine::Application>();
    std::unique_ptr<TForm2> form;

    AtelierFenetre() {
        app->SetSortieErreurs(nullptr);
        engine::EnregistrerServeurs(app);
    }
    ~AtelierFenetre() override {
        form.reset();
        engine::RetirerServeurs();
    }

    // The window as the program creates it.
    TForm2& creer() {
        form = std::make_unique<TForm2>(vue);
        form->FormCreate();
        return *form;
    }

    std::filesystem::path ini() const { return dossier / "Kestrel.ini"; }
    void ecrireIni(const std::string& texte) const {
        std::ofstream(ini(), std::ios::binary) << texte;
    }
    // The file's text with its line endings as "\n" (Windows writes CRLF).
    std::string lireIni() const {
        std::ifstream f(ini(), std::ios::binary);
        std::ostringstream t;
        t << f.rdbuf();
        std::string texte = t.str();
        std::erase(texte, '\r');
        return texte;
    }

    // A part document that OpenDoc6 opens, and a connection to it.
    std::shared_ptr<engine::Document> connecter(const std::string& chemin = "C:\\p.SLDPRT") {
        auto doc = app->PreparerDocument(chemin, cad::code::kDocPiece);
        form->Edit1.texte = chemin;
        form->BitBtn3MouseUp();
        return doc;
    }
};

// The window connected to a part document that holds an empty sketch
// "Esquisse1", for the commands to work on.
struct AtelierEsquisse : AtelierFenetre {
    std::shared_ptr<engine::Document> doc;
    std::shared_ptr<engine::Esquisse> source;

    void SetUp() override {
        creer();
        doc = connecter();
        ASSERT_TRUE(form->Panel1.visible);
        source = doc->NouvelleEsquisse("Esquisse1");
    }
};

} // namespace kestrel::test
