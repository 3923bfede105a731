// Cost of the kernel's inner loop: one bi-arc per pair of sampling marks.
#include "bench/BiArcReference.h"
#include "geometry/fctBiArc.h"
#include "geometry/fctSegment.h"

#include <benchmark/benchmark.h>

using namespace kestrel;

namespace {

// The kernel's BiArc against the plain transcription of the same formulas
// (bench/BiArcReference.cpp, same flags), on a general-case bi-arc.
template <auto biArc> void BM_BiArcDe(benchmark::State& state) {
    tVct P0{1, 0, 0}, T0{0, 1, 0}, P1{0, 1, 0}, T1{-1, 0, 0};
    tElemArc e0, e1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(P0);
        benchmark::DoNotOptimize(T1);
        biArc(e0, e1, P0, T0, P1, T1);
        benchmark::DoNotOptimize(e0);
        benchmark::DoNotOptimize(e1);
    }
}
void BM_BiArc(benchmark::State& state) {
    BM_BiArcDe<&BiArc>(state);
}
void BM_BiArcReference(benchmark::State& state) {
    BM_BiArcDe<&reference::BiArc>(state);
}
BENCHMARK(BM_BiArc);
BENCHMARK(BM_BiArcReference);

void BM_ArcTangent(benchmark::State& state) {
    tVct P0{1, 0, 0}, T{0, 1, 0}, D{-1, 1, 0};
    tVct centre;
    double rayon;
    for (auto _ : state) {
        benchmark::DoNotOptimize(D);
        ArcTangent(centre, rayon, P0, T, D);
        benchmark::DoNotOptimize(centre);
        benchmark::DoNotOptimize(rayon);
    }
}
BENCHMARK(BM_ArcTangent);

void BM_Balise(benchmark::State& state) {
    tSegment s;
    s.sgCoefSW = {1, 0, 0, 0, 1, 0, -0.5, 0, 0, 0.1, 0.2, 0};
    double t = 0.375;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t);
        tBalise b;
        b.blsCoord = ptOnSegment(s, t);
        b.blsTngte = ptTangte(s, t);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_Balise);

} // namespace
