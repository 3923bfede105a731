// How the tolerance fit grows with the pieces of one spline, against the
// fixed count on the same spline, both measured in one run.
//
// BM_PiecesDUneSpline/<N>: one cubic spline of N Hermite pieces along three
// quarters of an ellipse (semi-axes 100 and 60), converted in the stand-in
// engine at 2 arcs per piece and at tolerance 0.01, the two runs alternated
// after one unmeasured run of each. Counters: thread CPU milliseconds of
// each (medians), their ratio (the goal: within 10 at 3200 pieces, and a
// ratio that does not grow faster than log N), the elements of the fitted
// chain, and the machine's one-minute load beside them (a loaded machine
// stretches both runs, not always alike).
#include "bench/FenetreMuette.h"
#include "engine/Application.h"
#include "entities/fctEntite.h"
#include "pipeline/fctChaine.h"
#include "run/Fenetre.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <numbers>
#include <vector>

using namespace kestrel;
using namespace kestrel::cad;

namespace {

std::vector<double> ellipse(int n) {
    std::vector<double> c;
    const double fin = 1.5 * std::numbers::pi;
    auto f = [](double a) { return std::array<double, 2>{100 * std::cos(a), 60 * std::sin(a)}; };
    auto df = [](double a) { return std::array<double, 2>{-100 * std::sin(a), 60 * std::cos(a)}; };
    for (int i = 0; i < n; ++i) {
        const double u0 = fin * i / n, u1 = fin * (i + 1) / n, h = u1 - u0;
        const auto p0 = f(u0), p1 = f(u1), d0 = df(u0), d1 = df(u1);
        std::array<double, 12> k{};
        for (int j = 0; j < 2; ++j) {
            const double a = d0[j] * h, b = d1[j] * h;
            k[j] = p0[j];
            k[3 + j] = a;
            k[6 + j] = 3 * (p1[j] - p0[j]) - 2 * a - b;
            k[9 + j] = 2 * (p0[j] - p1[j]) + a + b;
        }
        c.insert(c.end(), k.begin(), k.end());
    }
    return c;
}

double cpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

struct Mesure {
    double cpu = 0;
    std::size_t crees = 0;
};

Mesure convertir(const std::vector<double>& coefs, tModeConversion mode) {
    auto app = std::make_shared<engine::Application>();
    auto doc = app->NouveauDocument();
    auto source = doc->NouvelleEsquisse();
    source->AjouterSpline(coefs);
    std::vector<Ref<ISketchSegment>> segments(source->Segments().begin(), source->Segments().end());
    swSketchSel = source;
    const double c0 = cpu();
    TraiteEntites(doc, segments, int(segments.size()) - 1, {NbBiArcs(), mode});
    Mesure m;
    m.cpu = cpu() - c0;
    m.crees = doc->Esquisses().back()->Segments().size();
    LibererEtatEntites();
    return m;
}

double mediane(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_PiecesDUneSpline(benchmark::State& state) {
    const std::vector<double> coefs = ellipse(int(state.range(0)));
    bench::FenetreMuette fenetre(2);
    InstallerFenetre(&fenetre);
    const tModeConversion fixe{}, tolerance{0.01, 0};
    convertir(coefs, fixe);
    convertir(coefs, tolerance);
    std::vector<double> f, t;
    std::size_t elements = 0;
    for (auto _ : state) {
        f.push_back(convertir(coefs, fixe).cpu);
        const Mesure m = convertir(coefs, tolerance);
        t.push_back(m.cpu);
        elements = m.crees;
    }
    InstallerFenetre(nullptr);
    double charge[1] = {0};
    getloadavg(charge, 1);
    state.counters["fixe2_cpu_ms"] = 1e3 * mediane(f);
    state.counters["tol001_cpu_ms"] = 1e3 * mediane(t);
    state.counters["rapport"] = mediane(t) / mediane(f);
    state.counters["elements"] = double(elements);
    state.counters["charge"] = charge[0];
}
BENCHMARK(BM_PiecesDUneSpline)
    ->RangeMultiplier(4)
    ->Range(50, 12800)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
