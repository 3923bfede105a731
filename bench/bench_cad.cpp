// Creating segments in an open sketch of the stand-in engine, journal off.
//
// Two figures: in a process whose heap already holds the pages it needs (the
// steady state of a CAD session), and on fresh memory, where every new 4 KiB
// page costs a page fault; on the virtual machines the project is built on a
// fault costs about 10 microseconds, which then dominates.
#include "bench/CompteurMemoire.h"
#include "engine/Application.h"

#include <benchmark/benchmark.h>

using namespace kestrel;
using namespace kestrel::cad;

namespace {

constexpr int kSegments = 1'000'000;

void creer(benchmark::State& state, bool chauffer) {
    if (chauffer) {
        bench::garderLesPages();
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_shared<engine::Application>();
        auto doc = app->NouveauDocument();
        auto sm = doc->SketchManager();
        if (chauffer) {
            sm->InsertSketch(true);
            for (int i = 0; i < kSegments; ++i) {
                sm->CreateArc(i, 0, 0, i + 1, 0, 0, i, 1, 0, 1);
            }
            sm->InsertSketch(true);
            doc = app->NouveauDocument();
            sm = doc->SketchManager();
            app->Activer(doc);
        }
        sm->InsertSketch(true);
        const long long avant = kestrel::bench::octetsVivants.load();
        state.ResumeTiming();
        for (int i = 0; i < kSegments; ++i) {
            auto s = sm->CreateArc(i, 0, 0, i + 1, 0, 0, i, 1, 0, 1);
            benchmark::DoNotOptimize(s);
        }
        state.PauseTiming();
        state.counters["octets_par_segment"] =
            double(kestrel::bench::octetsVivants.load() - avant) / kSegments;
        app.reset();
        doc.reset();
        sm.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSegments);
}

void BM_CreateArc(benchmark::State& state) {
    creer(state, true);
}
void BM_CreateArc_MemoireNeuve(benchmark::State& state) {
    creer(state, false);
}

// Fresh memory first: once the warm benchmark has told the allocator to keep
// its pages, no later run would see a page fault.
BENCHMARK(BM_CreateArc_MemoireNeuve)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_CreateArc)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

} // namespace
