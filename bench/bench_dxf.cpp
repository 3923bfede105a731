// Open, convert at 8 arcs per spline piece and save: the largest drawing of
// the public corpus (1,186 closed splines, 7,817 pieces) and a generated
// drawing of 64,000 splines. Peak memory is reported per created segment.
// Uses only the engine's public calls, so that the same file measures older
// versions side by side.
#include "bench/CompteurMemoire.h"
#include "bench/DessinGenere.h"
#include "bench/FenetreMuette.h"
#include "drawing/Dxf.h"
#include "entities/fctEntite.h"
#include "pipeline/fctChaine.h"
#include "run/Fenetre.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>

using namespace kestrel;
using namespace kestrel::cad;

namespace {

namespace fs = std::filesystem;

// Times the whole path of a drawing: open the file, convert its first sketch, save the result and
// release the entity state, all on the clock. The heap baseline is taken before the application
// exists, so the reported peak includes the loaded drawing as well as the created segments. Both
// benchmarks pass through here and differ only in their input file.
void ouvrirConvertirEnregistrer(benchmark::State& state, const fs::path& entree) {
    if (!fs::exists(entree)) {
        state.SkipWithError("dessin absent");
        return;
    }
    const auto sortie = fs::temp_directory_path() / "kestrel_bench_sortie.dxf";
    // Position 8 is read back through NbBiArcs() as 8 arcs per piece; the empty mode passed beside
    // it selects the fixed count rather than a tolerance.
    bench::FenetreMuette fenetre(8);
    InstallerFenetre(&fenetre);
    std::size_t crees = 0;
    double pic = 0;
    for (auto _ : state) {
        const long long avant = bench::octetsVivants.load();
        bench::reinitialiserPic();
        auto app = drawing::NouvelleApplication();
        std::int32_t e = 0, w = 0;
        auto doc = std::dynamic_pointer_cast<engine::Document>(
            app->OpenDoc6(entree.string(), 1, 1, "", e, w));
        auto source = doc->Esquisses().front();
        swSketchSel = source;
        std::vector<Ref<ISketchSegment>> segments(source->Segments().begin(),
                                                  source->Segments().end());
        TraiteEntites(doc, segments, static_cast<int>(segments.size()) - 1, {NbBiArcs(), {}});
        // The conversion puts its result in a new sketch at the end of the list, so back() is no
        // longer the source taken with front().
        crees = doc->Esquisses().back()->Segments().size();
        doc->EnregistrerSous(sortie.string());
        LibererEtatEntites();
        // Reading after the release is fine: picOctets is a high-water mark that frees do not
        // lower.
        pic = double(bench::picOctets.load() - avant);
        state.counters["pic_Mo"] = pic / (1024.0 * 1024.0);
    }
    state.counters["segments_crees"] = double(crees);
    // Stays 0 when nothing was created, instead of dividing by zero.
    state.counters["octets_par_segment"] = crees ? pic / double(crees) : 0;
    // The installed pointer refers to a local window, so it is cleared before that window goes out
    // of scope.
    InstallerFenetre(nullptr);
    fs::remove(sortie);
}

void BM_OuvrirConvertirEnregistrer(benchmark::State& state) {
    ouvrirConvertirEnregistrer(state, fs::path(KESTREL_CORPUS_DXF) /
                                          "stress_dragon_1186_closed_splines_R14.dxf");
}
BENCHMARK(BM_OuvrirConvertirEnregistrer)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

void BM_OuvrirConvertirEnregistrer64000Splines(benchmark::State& state) {
    // The drawing is generated before the timed loop starts, and only if the temporary folder
    // lacks it. Its 64,000 one-piece splines at 8 arcs each make 512,000 arcs.
    ouvrirConvertirEnregistrer(state, bench::dessinGenere(64000));
}
BENCHMARK(BM_OuvrirConvertirEnregistrer64000Splines)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

} // namespace
