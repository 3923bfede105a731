// Conversion within a tolerance over the public drawings.
//
// - BM_Tolerance/<drawing>/<k>: every spline of the drawing fitted at
//   tolerance 10^-k drawing units (k = 0..3) with the default candidates:
//   elements, largest certified deviation, time per spline.
// - BM_Densite/<drawing>/<k>: the same with ten times as many candidate
//   breakpoints (40 per piece), to see how far the default set is from the
//   denser optimum (the 1,186-spline drawing at 0.01 only).
// - BM_FixeContreTolerance/<drawing>: the fixed count at 16 arcs per piece,
//   its largest deviation D (see ecartFixe16), and the chain fitted within D.
// - BM_Dragon_CoteACote: the whole conversion run of the 1,186-spline drawing
//   in the stand-in engine, with the fixed count at 16 arcs and at tolerance
//   0.01, the two runs alternated in one loop after one unmeasured run of each (the first run of a
//   process pays for growing the heap), with the medians of wall and thread CPU time of each and
//   their ratios. The target (tolerance 0.01 within 5 times the fixed count) is judged on the CPU
//   ratio: on a shared machine wall time also counts the time other processes hold the cores.
#include "bench/FenetreMuette.h"
#include "drawing/Dxf.h"
#include "entities/fctEntite.h"
#include "geometry/ErreurCalcul.h"
#include "geometry/fctBiArc.h"
#include "geometry/fctSegment.h"
#include "geometry/fctTolerance.h"
#include "pipeline/fctChaine.h"
#include "run/Fenetre.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace kestrel;
using namespace kestrel::cad;
namespace fs = std::filesystem;

namespace {

using Spline = std::vector<std::array<double, 12>>;

const fs::path kCorpus = KESTREL_CORPUS_DXF;
constexpr const char* kDragon = "stress_dragon_1186_closed_splines_R14.dxf";

// The splines of every sketch of a drawing, as the decoder reads them.
std::vector<Spline> splinesDe(const fs::path& fichier) {
    static std::map<fs::path, std::vector<Spline>> cache;
    auto it = cache.find(fichier);
    if (it != cache.end()) {
        return it->second;
    }
    std::vector<Spline> resultat;
    auto app = drawing::NouvelleApplication();
    std::int32_t e = 0, w = 0;
    auto doc = std::dynamic_pointer_cast<engine::Document>(
        app->OpenDoc6(fichier.string(), 1, 1, "", e, w));
    if (doc) {
        for (const auto& esquisse : doc->Esquisses()) {
            for (const auto& s : esquisse->Segments()) {
                if (s->GetType() != 3) {
                    continue;
                }
                auto donnees = Caster<ISplineParamData>(s->GetCurve()->GetSplineParams());
                std::vector<double> c;
                donnees->GetPolynomialData(c);
                Spline sp(std::size_t(donnees->GetPolynomialCount()));
                for (std::size_t i = 0; i < sp.size(); ++i) {
                    std::copy_n(c.begin() + 12 * i, 12, sp[i].begin());
                }
                resultat.push_back(std::move(sp));
            }
        }
    }
    cache[fichier] = resultat;
    return resultat;
}

std::vector<std::string> dessins() {
    std::vector<std::string> noms;
    if (!fs::exists(kCorpus)) {
        return noms;
    }
    for (const auto& f : fs::directory_iterator(kCorpus)) {
        if (f.path().extension() == ".dxf" && !splinesDe(f.path()).empty()) {
            noms.push_back(f.path().filename().string());
        }
    }
    std::sort(noms.begin(), noms.end());
    return noms;
}

void ajuster(benchmark::State& state, const std::string& nom, double tau, int candidats) {
    const auto splines = splinesDe(kCorpus / nom);
    std::size_t elements = 0;
    double ecart = 0;
    for (auto _ : state) {
        elements = 0;
        ecart = 0;
        for (const auto& s : splines) {
            const tChaineArcs ch = AjusterSpline(s, tau, 0, {}, candidats);
            elements += ch.elements.size();
            ecart = std::max(ecart, ch.ecartMax);
        }
    }
    state.counters["splines"] = double(splines.size());
    state.counters["elements"] = double(elements);
    state.counters["ecart_max"] = ecart;
    state.counters["s_par_spline"] =
        benchmark::Counter(double(splines.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

// The piece's coefficients over [ta, tb] of its parameter, as a piece of its
// own over [0, 1].
std::array<double, 12> sousPiece(const std::array<double, 12>& a, double ta, double tb) {
    const double h = tb - ta;
    std::array<double, 12> r{};
    for (int c = 0; c < 3; ++c) {
        const double a0 = a[c], a1 = a[3 + c], a2 = a[6 + c], a3 = a[9 + c];
        r[c] = a0 + ta * (a1 + ta * (a2 + ta * a3));
        r[3 + c] = h * (a1 + ta * (2 * a2 + 3 * a3 * ta));
        r[6 + c] = h * h * (a2 + 3 * a3 * ta);
        r[9 + c] = h * h * h * a3;
    }
    return r;
}

double distanceSegment(const tVct& q, const tVct& a, const tVct& b) {
    const tVct d = vctSub(b, a);
    const double l2 = vctScal(d, d);
    const double t = l2 > 0 ? std::clamp(vctScal(vctSub(q, a), d) / l2, 0.0, 1.0) : 0.0;
    return vctNorme(vctSub(q, vctAddMul(a, d, t)));
}

// The fixed count's deviation on one spline at 16 arcs per piece: the bi-arcs
// the decoder builds with the kernel's BiArc between marks j/8. Where the
// kernel makes both elements lines (a near-straight stretch), a certified
// bound cannot come down to the true deviation in double precision (arcs of
// radius 1e5 times their length), so the distance from the curve to those two
// lines is measured at 1,001 points; elsewhere it is the certified bound of
// the bi-arc. Sampling can only under-state, which holds the tolerance mode,
// run at this deviation, to the stricter standard.
double ecartFixe16(const Spline& s) {
    double pire = 0;
    for (const auto& c : s) {
        tSegment sg;
        sg.sgCoefSW = c;
        if (pieceDegeneree(sg)) {
            continue;
        }
        for (int j = 1; j <= 8; ++j) {
            const double ta = (j - 1) / 8.0, tb = j / 8.0;
            const tVct P0 = ptOnSegment(sg, ta), P1 = ptOnSegment(sg, tb);
            tElemArc e1, e2;
            bool lignes = false;
            try {
                BiArc(e1, e2, P0, ptTangteBalise(sg, ta), P1, ptTangteBalise(sg, tb));
                lignes = e1.elmType == 2 && e2.elmType == 2;
            } catch (const ErreurCalcul&) {
                lignes = false; // no kernel bi-arc here: the certified bound decides
            }
            if (lignes) {
                const tVct J = e1.elmJonction;
                for (int k = 0; k <= 1000; ++k) {
                    const tVct q = ptOnSegment(sg, ta + (tb - ta) * k / 1000.0);
                    pire = std::max(pire,
                                    std::min(distanceSegment(q, P0, J), distanceSegment(q, J, P1)));
                }
            } else {
                pire = std::max(pire, EcartNombreFixe({sousPiece(c, ta, tb)}, 1));
            }
        }
    }
    return pire;
}

void fixeContreTolerance(benchmark::State& state, const std::string& nom) {
    const auto splines = splinesDe(kCorpus / nom);
    double ecart = 0;
    std::size_t fixe = 0;
    for (const auto& s : splines) {
        ecart = std::max(ecart, ecartFixe16(s));
        for (const auto& c : s) {
            bool point = true;
            for (int i = 3; i < 12; ++i) {
                point = point && c[i] == 0.0;
            }
            fixe += point ? 0 : 16;
        }
    }
    std::size_t elements = 0;
    double atteint = 0;
    for (auto _ : state) {
        elements = 0;
        atteint = 0;
        for (const auto& s : splines) {
            const tChaineArcs ch = AjusterSpline(s, ecart, 0);
            elements += ch.elements.size();
            atteint = std::max(atteint, ch.ecartMax);
        }
    }
    state.counters["fixe16_elements"] = double(fixe);
    state.counters["fixe16_ecart"] = ecart;
    state.counters["tolerance_elements"] = double(elements);
    state.counters["tolerance_ecart"] = atteint;
}

// One whole conversion run of the drawing in `mode`: wall and thread CPU
// seconds, and the segments created.
struct Mesure {
    double mur = 0, cpu = 0;
    std::size_t crees = 0;
};
Mesure convertirUneFois(const fs::path& entree, tModeConversion mode) {
    auto app = drawing::NouvelleApplication();
    std::int32_t e = 0, w = 0;
    auto doc =
        std::dynamic_pointer_cast<engine::Document>(app->OpenDoc6(entree.string(), 1, 1, "", e, w));
    auto source = doc->Esquisses().front();
    swSketchSel = source;
    std::vector<Ref<ISketchSegment>> segments(source->Segments().begin(), source->Segments().end());
    auto cpu = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
    };
    const auto m0 = std::chrono::steady_clock::now();
    const double c0 = cpu();
    TraiteEntites(doc, segments, static_cast<int>(segments.size()) - 1, {NbBiArcs(), mode});
    Mesure m;
    m.cpu = cpu() - c0;
    m.mur = std::chrono::duration<double>(std::chrono::steady_clock::now() - m0).count();
    m.crees = doc->Esquisses().back()->Segments().size();
    LibererEtatEntites();
    return m;
}

double mediane(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_Dragon_CoteACote(benchmark::State& state) {
    const fs::path entree = kCorpus / kDragon;
    if (!fs::exists(entree)) {
        state.SkipWithError("corpus DXF absent");
        return;
    }
    bench::FenetreMuette fenetre(16);
    InstallerFenetre(&fenetre);
    const tModeConversion fixe{}, tolerance{0.01, 0};
    convertirUneFois(entree, fixe);
    convertirUneFois(entree, tolerance);
    std::vector<double> murF, cpuF, murT, cpuT;
    std::size_t creesF = 0, creesT = 0;
    for (auto _ : state) {
        const Mesure f = convertirUneFois(entree, fixe);
        const Mesure t = convertirUneFois(entree, tolerance);
        murF.push_back(f.mur);
        cpuF.push_back(f.cpu);
        murT.push_back(t.mur);
        cpuT.push_back(t.cpu);
        creesF = f.crees;
        creesT = t.crees;
    }
    InstallerFenetre(nullptr);
    state.counters["fixe16_mur_ms"] = 1e3 * mediane(murF);
    state.counters["fixe16_cpu_ms"] = 1e3 * mediane(cpuF);
    state.counters["tol001_mur_ms"] = 1e3 * mediane(murT);
    state.counters["tol001_cpu_ms"] = 1e3 * mediane(cpuT);
    state.counters["rapport_mur"] = mediane(murT) / mediane(murF);
    state.counters["rapport_cpu"] = mediane(cpuT) / mediane(cpuF);
    state.counters["fixe16_segments"] = double(creesF);
    state.counters["tol001_segments"] = double(creesT);
}
BENCHMARK(BM_Dragon_CoteACote)->Unit(benchmark::kMillisecond)->Iterations(7);

const bool enregistres = [] {
    for (const auto& nom : dessins()) {
        for (int k = 0; k <= 3; ++k) {
            const double tau = std::pow(10.0, -k);
            benchmark::RegisterBenchmark(
                ("BM_Tolerance/" + nom + "/" + std::to_string(k)).c_str(),
                [nom, tau](benchmark::State& s) { ajuster(s, nom, tau, 4); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
            if (nom != kDragon || k == 2) {
                benchmark::RegisterBenchmark(
                    ("BM_Densite/" + nom + "/" + std::to_string(k)).c_str(),
                    [nom, tau](benchmark::State& s) { ajuster(s, nom, tau, 40); })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
            }
        }
        benchmark::RegisterBenchmark(("BM_FixeContreTolerance/" + nom).c_str(),
                                     [nom](benchmark::State& s) { fixeContreTolerance(s, nom); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    return true;
}();

} // namespace
