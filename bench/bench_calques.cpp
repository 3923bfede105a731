// The whole of kestrel-convert's work on drawings of many layers (one line
// each): open, convert every sketch as the converter does (select it by name,
// run the conversion, name the new sketch), save. The time per layer should
// stay flat from a thousand layers to a hundred thousand, and the peak of
// memory held stay in proportion to the drawing's size.
#include "bench/CompteurMemoire.h"
#include "bench/FenetreMuette.h"
#include "drawing/Dxf.h"
#include "entities/fctEntite.h"
#include "pipeline/Commandes.h"
#include "run/Fenetre.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace kestrel;
using namespace kestrel::cad;

namespace {

namespace fs = std::filesystem;

fs::path dessinDeCalques(long n) {
    const fs::path p =
        fs::temp_directory_path() / ("kestrel_bench_" + std::to_string(n) + "_calques.dxf");
    if (fs::exists(p)) {
        return p;
    }
    std::ofstream f(p);
    f << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    for (long i = 0; i < n; ++i) {
        f << "0\nLINE\n5\n"
          << std::hex << (0x100 + i) << std::dec << "\n8\nCALQUE" << i
          << "\n10\n0\n20\n0\n30\n0\n11\n"
          << i + 1 << "\n21\n1\n31\n0\n";
    }
    f << "0\nENDSEC\n0\nEOF\n";
    return p;
}

void BM_ConvertirCalques(benchmark::State& state) {
    const long n = state.range(0);
    const fs::path entree = dessinDeCalques(n);
    const fs::path sortie = fs::temp_directory_path() / "kestrel_bench_calques_sortie.dxf";
    bench::FenetreMuette fenetre(8);
    InstallerFenetre(&fenetre);
    double pic = 0;
    for (auto _ : state) {
        const long long avant = bench::octetsVivants.load();
        bench::reinitialiserPic();
        auto app = drawing::NouvelleApplication();
        swApp = app;
        std::int32_t e = 0, w = 0;
        auto doc = Caster<IModelDoc2>(app->OpenDoc6(entree.string(), 1, 1, "", e, w));
        for (const auto& nom : drawing::NomsEsquisses(doc)) {
            doc->ClearSelection2(true);
            doc->Extension()->SelectByID2(nom, "SKETCH", 0, 0, 0, false, 0, nullptr, 0);
            const tBilanPassage bilan = ConversionEsquisse(swApp, doc, {4, {}});
            drawing::NommerEsquisse(doc, bilan.esquisseCreee, nom + "-ARCS");
        }
        drawing::EnregistrerDessin(doc, sortie.string());
        LibererEtatEntites();
        pic = double(bench::picOctets.load() - avant);
    }
    const double taille = double(fs::file_size(entree));
    state.counters["calques"] = double(n);
    state.counters["entree_Mo"] = taille / (1024.0 * 1024.0);
    state.counters["pic_Mo"] = pic / (1024.0 * 1024.0);
    state.counters["pic_sur_entree"] = pic / taille;
    state.counters["us_par_calque"] =
        benchmark::Counter(double(n) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
    InstallerFenetre(nullptr);
    fs::remove(sortie);
}
BENCHMARK(BM_ConvertirCalques)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
