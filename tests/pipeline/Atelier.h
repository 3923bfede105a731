#pragma once
// A stand-in CAD session with one part document, the test window and a clean
// process-wide state.

#include "drawing/Dxf.h"
#include "tests/pipeline/FenetreFactice.h"

#include <gtest/gtest.h>

namespace kestrel::test {

struct AtelierCao : ::testing::Test {
    EtatPropre etat;
    FenetreFactice fenetre;
    std::shared_ptr<engine::Application> app = drawing::NouvelleApplication();
    std::shared_ptr<engine::Document> doc = app->NouveauDocument();
    std::shared_ptr<engine::Esquisse> source = doc->NouvelleEsquisse();

    engine::Moteur& moteur() { return app->moteur(); }
    void journal() { moteur().ActiverJournal(true); }
    std::vector<std::string> appels(const std::vector<std::string>& ops) {
        return moteur().Textes(ops);
    }

    std::vector<cad::Ref<cad::ISketchSegment>> segmentsSource() const {
        std::vector<cad::Ref<cad::ISketchSegment>> r(source->Segments().begin(),
                                                     source->Segments().end());
        return r;
    }
    // The conversion as the command runs it, on the source sketch, with the
    // fake window's track bar and `mode` as the run's settings.
    tBilanPassage convertir() {
        swSketchSel = source;
        auto segs = segmentsSource();
        return TraiteEntites(doc, segs, static_cast<int>(segs.size()) - 1, reglages());
    }
    tReglagesPassage reglages() const { return {NbBiArcs(), mode}; }
    tModeConversion mode;
    // The sketch the run created its segments in.
    std::shared_ptr<engine::Esquisse> cible() const { return doc->Esquisses().back(); }
};

} // namespace kestrel::test
