// Open, convert at 8 arcs per spline piece and save: the largest drawing of
// the public corpus (1,186 closed splines, 7,817 pieces) and a generated
// drawing of 64,000 splines. Peak memory is reported per created segment.
// Uses only the engine's public calls, so that the same file measures older
// versions side by side.
#include "bench/CompteurMemoire.h"
#include "bench/FenetreMuette.h"
#include "drawing/Dxf.h"
#include "entities/fctEntite.h"
#include "pipeline/fctChaine.h"
#include "run/Fenetre.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

using namespace kestrel;
using namespace kestrel::cad;

namespace {

namespace fs = std::filesystem;

// 64,000 open cubic splines of one piece each, on a grid, in the R2000 form.
fs::path dessinGenere() {
    const fs::path p = fs::temp_directory_path() / "kestrel_bench_64000_splines.dxf";
    if (fs::exists(p)) {
        return p;
    }
    std::ofstream f(p);
    f << "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n"
         "  0\nSECTION\n  2\nENTITIES\n";
    for (int i = 0; i < 64000; ++i) {
        const double x = (i % 250) * 10.0, y = (i / 250) * 10.0;
        f << "  0\nSPLINE\n  5\n"
          << std::hex << (0x100 + i) << std::dec
          << "\n100\nAcDbEntity\n  8\nGRILLE\n100\nAcDbSpline\n 70\n8\n 71\n3\n 72\n8\n 73\n4\n"
             " 74\n0\n";
        for (double k : {0, 0, 0, 0, 1, 1, 1, 1}) {
            f << " 40\n" << k << "\n";
        }
        const double px[] = {0, 2.5, 5.5, 8}, py[] = {0, 6.0 + (i % 7), -4.0 - (i % 5), 1};
        for (int k = 0; k < 4; ++k) {
            f << " 10\n" << x + px[k] << "\n 20\n" << y + py[k] << "\n 30\n0.0\n";
        }
    }
    f << "  0\nENDSEC\n  0\nEOF\n";
    return p;
}

void ouvrirConvertirEnregistrer(benchmark::State& state, const fs::path& entree) {
    if (!fs::exists(entree)) {
        state.SkipWithError("dessin absent");
        return;
    }
    const auto sortie = fs::temp_directory_path() / "kestrel_bench_sortie.dxf";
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
        crees = doc->Esquisses().back()->Segments().size();
        doc->EnregistrerSous(sortie.string());
        LibererEtatEntites();
        pic = double(bench::picOctets.load() - avant);
        state.counters["pic_Mo"] = pic / (1024.0 * 1024.0);
    }
    state.counters["segments_crees"] = double(crees);
    state.counters["octets_par_segment"] = crees ? pic / double(crees) : 0;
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
    ouvrirConvertirEnregistrer(state, dessinGenere());
}
BENCHMARK(BM_OuvrirConvertirEnregistrer64000Splines)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

} // namespace
