#pragma once
// A stand-in CAD session with one part document, the test window and a clean
// process-wide state.

#include "drawing/Dxf.h"
#include "geometry/fctSegment.h"
#include "tests/pipeline/FenetreFactice.h"

#include <gtest/gtest.h>

namespace kestrel::test {

// The polynomial pieces of a sketch's spline of that name, as the engine
// holds them: what a run's chain is measured against (the entity does not
// keep them once converted). None when there is no such spline.
inline std::vector<tSegment> PiecesSpline(const engine::Esquisse& esquisse,
                                          const std::string& nom) {
    const auto spline = std::dynamic_pointer_cast<engine::Spline>(esquisse.SegmentNomme(nom));
    std::vector<tSegment> pieces;
    if (spline) {
        const auto& c = spline->Coefficients();
        for (std::size_t i = 0; i + 12 <= c.size(); i += 12) {
            std::copy_n(c.begin() + static_cast<std::ptrdiff_t>(i), 12,
                        pieces.emplace_back().sgCoefSW.begin());
        }
    }
    return pieces;
}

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
    // The pieces of the source sketch's spline of that name.
    std::vector<tSegment> piecesSource(const std::string& nom) const {
        return PiecesSpline(*source, nom);
    }
};

} // namespace kestrel::test
