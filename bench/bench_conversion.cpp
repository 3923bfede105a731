// A whole conversion run on the stand-in engine: 1,000 splines of 10 pieces
// at 8 bi-arcs per piece, 160,000 created segments, journal off.
#include "bench/CompteurMemoire.h"
#include "bench/FenetreMuette.h"
#include "engine/Application.h"
#include "entities/fctEntite.h"
#include "pipeline/fctChaine.h"
#include "run/Fenetre.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace kestrel;
using namespace kestrel::cad;

namespace {

// Times TraiteEntites alone: building the document, its source sketch and the optional warm-up
// happens with the clock paused. The splines are laid down from raw coefficients, then swSketchSel
// and the installed window supply the selection and the arc count the conversion runs with. The
// two benchmarks share one routine and differ only in whether an unmeasured conversion runs first.
constexpr int kSplines = 1000;
constexpr int kPieces = 10;
constexpr int kCrees = kSplines * kPieces * 8 * 2;

// Ten smooth cubic pieces along a wavy path, C1 at the joints.
std::vector<double> spline(int k) {
    std::vector<double> c;
    for (int i = 0; i < kPieces; ++i) {
        const double x0 = i, y0 = std::sin(0.7 * i + k), x1 = i + 1,
                     y1 = std::sin(0.7 * (i + 1) + k);
        // Derivatives of the same sine with respect to x, taken at both ends. A piece advances x
        // by exactly 1, so they need no scaling, and neighbouring pieces compute the same slope at
        // their joint.
        const double d0 = 0.7 * std::cos(0.7 * i + k), d1 = 0.7 * std::cos(0.7 * (i + 1) + k);
        // Hermite to power basis, tangents (1, d).
        c.insert(c.end(),
                 {x0, y0 + 3.0 * k, 0, 1, d0, 0, 3 * (x1 - x0) - 2 - 1, 3 * (y1 - y0) - 2 * d0 - d1,
                  0, 2 * (x0 - x1) + 1 + 1, 2 * (y0 - y1) + d0 + d1, 0});
    }
    return c;
}

void convertir(benchmark::State& state, bool chauffer) {
    // Position 16 means 16 arcs per piece, the 8 bi-arcs counted in kCrees.
    bench::FenetreMuette fenetre(16);
    InstallerFenetre(&fenetre);
    if (chauffer) {
        bench::garderLesPages();
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_shared<engine::Application>();
        auto doc = app->NouveauDocument();
        auto source = doc->NouvelleEsquisse();
        for (int k = 0; k < kSplines; ++k) {
            source->AjouterSpline(spline(k));
        }
        std::vector<Ref<ISketchSegment>> segments(source->Segments().begin(),
                                                  source->Segments().end());
        swSketchSel = source;
        if (chauffer) {
            TraiteEntites(doc, segments, kSplines - 1, {NbBiArcs(), {}});
            LibererEtatEntites();
            swSketchSel = source;
        }
        // Baseline and peak are taken after the warm-up, so the counter covers only the measured
        // run's growth.
        const long long avant = bench::octetsVivants.load();
        bench::reinitialiserPic();
        state.ResumeTiming();
        TraiteEntites(doc, segments, kSplines - 1, {NbBiArcs(), {}});
        state.PauseTiming();
        state.counters["octets_pic_par_segment"] = double(bench::picOctets.load() - avant) / kCrees;
        // The newest sketch is the one just created, even after a warm-up has added its own.
        if (doc->Esquisses().back()->Segments().size() != std::size_t(kCrees)) {
            state.SkipWithError("la conversion n'a pas créé le nombre attendu de segments");
        }
        LibererEtatEntites();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCrees);
    InstallerFenetre(nullptr);
}

void BM_Conversion_MemoireNeuve(benchmark::State& state) {
    convertir(state, false);
}
void BM_Conversion(benchmark::State& state) {
    convertir(state, true);
}

// Must stay registered first: garderLesPages is never undone, so a warm run before it would leave
// pages to reuse.
BENCHMARK(BM_Conversion_MemoireNeuve)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Conversion)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

} // namespace
