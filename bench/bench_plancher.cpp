// The goals of speed and memory, each as a ratio measured in one run.
//
// - BM_FixeContrePlancher/<splines>: the whole fixed count (open the
//   generated drawing, convert at 8 arcs per piece as bench_dxf does, save;
//   no weldment follows, as in the converter without a profile)
//   against a floor: a minimal program that reads the same drawing into flat
//   records (numbers parsed with from_chars), copies every record out and
//   writes as many ARC entities as the conversion creates through one buffer
//   of to_chars output. The two alternate after one unmeasured run of each;
//   medians of thread CPU time (user and system), their ratio (the goal:
//   within 1.5), and the run's heap peak per created segment (the goal:
//   within 250 bytes).
// - BM_ToleranceContreFixe_*: the same whole run at tolerance 0.01 against
//   the fixed count at 2 arcs per piece (the goal: within 3), on the largest
//   public drawing and on generated drawings.
// Each reports the machine's one-minute load beside its figures.
#include "bench/CompteurMemoire.h"
#include "bench/DessinGenere.h"
#include "bench/FenetreMuette.h"
#include "drawing/Dxf.h"
#include "entities/fctEntite.h"
#include "pipeline/fctChaine.h"
#include "run/Fenetre.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

using namespace kestrel;
using namespace kestrel::cad;

namespace {

namespace fs = std::filesystem;

double cpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

double mediane(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double charge() {
    double c[1] = {0};
    getloadavg(c, 1);
    return c[0];
}

// --- The floor -------------------------------------------------------------

struct Enregistrement {
    int code = 0;
    std::string_view valeur;
    double nombre = 0;
};

void ajouter(std::string& tampon, double x) {
    char b[32];
    const auto r = std::to_chars(b, b + sizeof b, x);
    tampon.append(b, r.ptr);
    tampon += '\n';
}

// Reads, copies and writes `crees` ARC entities; returns the bytes written.
std::size_t plancher(const fs::path& entree, const fs::path& sortie, std::size_t crees) {
    std::string texte(fs::file_size(entree), '\0');
    std::ifstream(entree, std::ios::binary).read(texte.data(), std::streamsize(texte.size()));
    std::vector<Enregistrement> enr;
    enr.reserve(texte.size() / 8);
    std::size_t i = 0;
    auto ligne = [&]() {
        const std::size_t fin = texte.find('\n', i);
        std::string_view l(texte.data() + i, (fin == std::string::npos ? texte.size() : fin) - i);
        i = fin == std::string::npos ? texte.size() : fin + 1;
        while (!l.empty() && (l.back() == '\r' || l.back() == ' ')) {
            l.remove_suffix(1);
        }
        return l;
    };
    while (i < texte.size()) {
        std::string_view c = ligne();
        while (!c.empty() && c.front() == ' ') {
            c.remove_prefix(1);
        }
        Enregistrement e;
        std::from_chars(c.data(), c.data() + c.size(), e.code);
        e.valeur = ligne();
        if (e.code >= 10 && e.code < 60) {
            std::from_chars(e.valeur.data(), e.valeur.data() + e.valeur.size(), e.nombre);
        }
        enr.push_back(e);
    }
    std::string tampon;
    tampon.reserve(texte.size() + crees * 120);
    for (std::size_t k = 0; k + 2 < enr.size(); ++k) { // all but the closing ENDSEC, EOF
        char b[16];
        const auto r = std::to_chars(b, b + sizeof b, enr[k].code);
        tampon.append(3 - std::min<std::ptrdiff_t>(3, r.ptr - b), ' ');
        tampon.append(b, r.ptr);
        tampon += '\n';
        tampon.append(enr[k].valeur);
        tampon += '\n';
    }
    for (std::size_t k = 0; k < crees; ++k) {
        const Enregistrement& e = enr[(k * 7) % enr.size()];
        tampon += "  0\nARC\n  5\n";
        char b[16];
        const auto r = std::to_chars(b, b + sizeof b, 0x100000 + k, 16);
        tampon.append(b, r.ptr);
        tampon += "\n100\nAcDbEntity\n  8\nGRILLE-ARCS\n100\nAcDbCircle\n 10\n";
        ajouter(tampon, e.nombre + 0.1234567890123 * double(k % 97));
        tampon += " 20\n";
        ajouter(tampon, e.nombre - 0.9876543210987 * double(k % 89));
        tampon += " 30\n0.0\n 40\n";
        ajouter(tampon, 3.14159265358979 + double(k % 13));
        tampon += "100\nAcDbArc\n 50\n";
        ajouter(tampon, 12.3456789012345 + double(k % 31));
        tampon += " 51\n";
        ajouter(tampon, 98.7654321098765 - double(k % 29));
    }
    tampon += "  0\nENDSEC\n  0\nEOF\n";
    std::FILE* o = std::fopen(sortie.string().c_str(), "wb");
    std::fwrite(tampon.data(), 1, tampon.size(), o);
    std::fclose(o);
    return tampon.size();
}

// --- The tool's whole run ----------------------------------------------------

struct Passage {
    double cpu = 0;
    std::size_t crees = 0;
    double pic = 0;
};

Passage passage(const fs::path& entree, const fs::path& sortie, tModeConversion mode) {
    const long long avant = bench::octetsVivants.load();
    bench::reinitialiserPic();
    const double c0 = cpu();
    Passage p;
    {
        auto app = drawing::NouvelleApplication();
        std::int32_t e = 0, w = 0;
        auto doc = std::dynamic_pointer_cast<engine::Document>(
            app->OpenDoc6(entree.string(), 1, 1, "", e, w));
        auto source = doc->Esquisses().front();
        swSketchSel = source;
        std::vector<Ref<ISketchSegment>> segments(source->Segments().begin(),
                                                  source->Segments().end());
        TraiteEntites(doc, segments, static_cast<int>(segments.size()) - 1,
                      {NbBiArcs(), mode, false});
        p.crees = doc->Esquisses().back()->Segments().size();
        doc->EnregistrerSous(sortie.string());
        LibererEtatEntites();
    }
    p.cpu = cpu() - c0;
    p.pic = double(bench::picOctets.load() - avant);
    return p;
}

void BM_FixeContrePlancher(benchmark::State& state) {
    const fs::path entree = bench::dessinGenere(int(state.range(0)));
    const fs::path sortie = fs::temp_directory_path() / "kestrel_bench_plancher_outil.dxf";
    const fs::path sortiePlancher = fs::temp_directory_path() / "kestrel_bench_plancher.dxf";
    bench::FenetreMuette fenetre(8);
    InstallerFenetre(&fenetre);
    const Passage premier = passage(entree, sortie, {});
    plancher(entree, sortiePlancher, premier.crees);
    std::vector<double> outil, base;
    double pic = 0;
    for (auto _ : state) {
        const Passage p = passage(entree, sortie, {});
        outil.push_back(p.cpu);
        pic = p.pic;
        const double c0 = cpu();
        plancher(entree, sortiePlancher, p.crees);
        base.push_back(cpu() - c0);
    }
    InstallerFenetre(nullptr);
    state.counters["outil_cpu_ms"] = 1e3 * mediane(outil);
    state.counters["plancher_cpu_ms"] = 1e3 * mediane(base);
    state.counters["rapport"] = mediane(outil) / mediane(base);
    state.counters["octets_par_segment"] = pic / double(premier.crees);
    state.counters["segments"] = double(premier.crees);
    state.counters["charge"] = charge();
    fs::remove(sortie);
    fs::remove(sortiePlancher);
}
BENCHMARK(BM_FixeContrePlancher)
    ->Arg(16000)
    ->Arg(64000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void toleranceContreFixe(benchmark::State& state, const fs::path& entree) {
    if (!fs::exists(entree)) {
        state.SkipWithError("dessin absent");
        return;
    }
    const fs::path sortie = fs::temp_directory_path() / "kestrel_bench_tolerance.dxf";
    bench::FenetreMuette fenetre(2);
    InstallerFenetre(&fenetre);
    const tModeConversion fixe{}, tolerance{0.01, 0};
    passage(entree, sortie, fixe);
    passage(entree, sortie, tolerance);
    std::vector<double> f, t;
    for (auto _ : state) {
        f.push_back(passage(entree, sortie, fixe).cpu);
        t.push_back(passage(entree, sortie, tolerance).cpu);
    }
    InstallerFenetre(nullptr);
    state.counters["fixe2_cpu_ms"] = 1e3 * mediane(f);
    state.counters["tol001_cpu_ms"] = 1e3 * mediane(t);
    state.counters["rapport"] = mediane(t) / mediane(f);
    state.counters["charge"] = charge();
    fs::remove(sortie);
}

void BM_ToleranceContreFixe_Dragon(benchmark::State& state) {
    toleranceContreFixe(state,
                        fs::path(KESTREL_CORPUS_DXF) / "stress_dragon_1186_closed_splines_R14.dxf");
}
BENCHMARK(BM_ToleranceContreFixe_Dragon)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ToleranceContreFixe_Genere(benchmark::State& state) {
    toleranceContreFixe(state, bench::dessinGenere(int(state.range(0))));
}
BENCHMARK(BM_ToleranceContreFixe_Genere)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
