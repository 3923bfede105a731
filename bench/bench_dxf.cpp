// Open, convert at 8 arcs per spline segment and save the largest drawing of
// the public corpus (1,186 closed splines, 7,817 pieces).
#include "bench/CompteurMemoire.h"
#include "bench/FenetreMuette.h"
#include "cad/autonome/Autonome.h"
#include "entities/fctEntite.h"
#include "pipeline/Fenetre.h"
#include "pipeline/fctChaine.h"

#include <benchmark/benchmark.h>

#include <filesystem>

using namespace kestrel;
using namespace kestrel::cad;

namespace {

void BM_OuvrirConvertirEnregistrer(benchmark::State& state) {
    const std::filesystem::path entree =
        std::filesystem::path(KESTREL_CORPUS_DXF) / "stress_dragon_1186_closed_splines_R14.dxf";
    if (!std::filesystem::exists(entree)) {
        state.SkipWithError("corpus DXF absent");
        return;
    }
    const auto sortie = std::filesystem::temp_directory_path() / "kestrel_bench_dragon.dxf";
    bench::FenetreMuette fenetre(8);
    InstallerFenetre(&fenetre);
    std::size_t crees = 0;
    for (auto _ : state) {
        const long long avant = bench::octetsVivants.load();
        bench::reinitialiserPic();
        auto app = std::make_shared<autonome::Application>();
        std::int32_t e = 0, w = 0;
        auto doc = std::dynamic_pointer_cast<autonome::Document>(
            app->OpenDoc6(entree.string(), 1, 1, "", e, w));
        auto source = doc->Esquisses().front();
        swSketchSel = source;
        std::vector<Ref<ISketchSegment>> segments(source->Segments().begin(),
                                                  source->Segments().end());
        TraiteEntites(doc, segments, static_cast<int>(segments.size()) - 1);
        crees = doc->Esquisses().back()->Segments().size();
        doc->EnregistrerSous(sortie.string());
        LibererEtatEntites();
        state.counters["pic_Mo"] = double(bench::picOctets.load() - avant) / (1024.0 * 1024.0);
    }
    state.counters["segments_crees"] = double(crees);
    InstallerFenetre(nullptr);
    std::filesystem::remove(sortie);
}
BENCHMARK(BM_OuvrirConvertirEnregistrer)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

} // namespace
