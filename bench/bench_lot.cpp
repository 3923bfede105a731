// The goal of a batch's throughput: converting a folder of generated
// drawings with -j 2 against -j 1 (the goal: at least 1.8 times the drawings
// per second, on a machine of two cores). Each iteration runs the whole
// kestrel-convert --lot twice, into fresh output folders, -j 1 then -j 2;
// the reported time is that of -j 2, and the counters give both throughputs,
// their ratio over all iterations, and the machine's one-minute load (another
// process on the cores lowers the ratio).
#include "base/Processus.h"
#include "bench/DessinGenere.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace kestrel;

namespace {

double charge() {
    double c[1] = {0};
    getloadavg(c, 1);
    return c[0];
}

// A folder of `n` drawings of `splines` splines each, all different, in
// three sub-folders; written once and reused.
fs::path dossierGenere(int n, int splines) {
    const fs::path d = fs::temp_directory_path() /
                       ("kestrel_bench_lot_" + std::to_string(n) + "x" + std::to_string(splines));
    if (!fs::exists(d / "fini")) {
        for (int i = 0; i < n; ++i) {
            const fs::path p =
                d / ("serie" + std::to_string(i % 3)) / ("dessin" + std::to_string(i) + ".dxf");
            fs::create_directories(p.parent_path());
            bench::ecrireDessinGenere(p, splines, i);
        }
        std::ofstream(d / "fini");
    }
    return d;
}

// Seconds the batch took; the converter's lines are dropped.
double lot(const fs::path& entree, const fs::path& sortie, int travaux) {
    fs::remove_all(sortie);
    const auto debut = std::chrono::steady_clock::now();
    const int code =
        base::Executer({"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/null", KESTREL_CONVERT, "--lot",
                        entree.string(), "--dossier-sortie", sortie.string(), "-j",
                        std::to_string(travaux), "--tolerance", "0.01"});
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - debut;
    if (code != 0) {
        throw std::runtime_error("le lot a échoué (code " + std::to_string(code) + ")");
    }
    return d.count();
}

void BM_LotDeuxContreUn(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const fs::path entree = dossierGenere(n, static_cast<int>(state.range(1)));
    const fs::path sortie = fs::temp_directory_path() / "kestrel_bench_lot_sortie";
    double un = 0, deux = 0;
    for (auto _ : state) {
        un += lot(entree, sortie, 1);
        const double t = lot(entree, sortie, 2);
        deux += t;
        state.SetIterationTime(t);
    }
    fs::remove_all(sortie);
    const double iterations = static_cast<double>(state.iterations());
    state.counters["dessins_par_s_j1"] = n * iterations / un;
    state.counters["dessins_par_s_j2"] = n * iterations / deux;
    state.counters["rapport_j2_j1"] = un / deux;
    state.counters["charge"] = charge();
}

} // namespace

// 24 drawings of 40 splines at tolerance 0.01: about a tenth of a second of
// conversion each, well above the cost of starting a process.
BENCHMARK(BM_LotDeuxContreUn)
    ->Args({24, 40})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
