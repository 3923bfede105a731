// The goal of memory against the drawing's size: kestrel-convert's peak
// resident memory within about three times the input file plus the output it
// builds. Each run converts a generated drawing at 1, 4 and 16 times a base
// size, at the converter's default count (2 arcs per piece), in a process of
// its own whose peak resident size the system reports when it ends (wait4):
// reading, conversion and writing, the program itself included.
//
// - BM_PicContreEntree_Splines/<factor>: factor x 50,000 one-piece splines
//   (12 MB a factor), many small entities.
// - BM_PicContreEntree_UneSpline/<factor>: one spline of factor x 62,500
//   poles (2.3 MB a factor), one huge entity.
//
// Counters: the input's and the output's bytes, the peak, the peak against
// the input, and the peak less the output against the input (the goal:
// within 3). The machine's one-minute load is beside them.
#include "bench/DessinGenere.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

double charge() {
    double c[1] = {0};
    getloadavg(c, 1);
    return c[0];
}

// One clamped uniform cubic B-spline of `poles` poles zigzagging along x.
void ecrireUneSpline(const fs::path& p, int poles) {
    std::ofstream f(p);
    f << "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n"
         "  0\nSECTION\n  2\nENTITIES\n  0\nSPLINE\n  5\n100\n100\nAcDbEntity\n  8\nGRILLE\n"
         "100\nAcDbSpline\n 70\n8\n 71\n3\n 72\n"
      << poles + 4 << "\n 73\n" << poles << "\n 74\n0\n";
    for (int k = 0; k < poles + 4; ++k) {
        f << " 40\n" << std::min(std::max(k - 3, 0), poles - 3) << "\n";
    }
    for (int i = 0; i < poles; ++i) {
        f << " 10\n" << i * 0.5 << "\n 20\n" << (i % 7) * 1.5 << "\n 30\n0.0\n";
    }
    f << "  0\nENDSEC\n  0\nEOF\n";
}

struct Pic {
    std::uintmax_t entree = 0, sortie = 0;
    double pic = 0; // bytes
};

// Runs the converter on `entree` in a child process, its report dropped;
// the child's peak resident size.
Pic convertir(const fs::path& entree) {
    const fs::path sortie = fs::temp_directory_path() / "kestrel_bench_memoire_sortie.dxf";
    std::vector<std::string> args{KESTREL_CONVERT, entree.string(), "-o", sortie.string()};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int erreur = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (erreur != 0) {
        throw std::runtime_error("kestrel-convert n'a pu être lancé");
    }
    int etat = 0;
    rusage usage{};
    wait4(pid, &etat, 0, &usage);
    if (!WIFEXITED(etat) || WEXITSTATUS(etat) != 0) {
        throw std::runtime_error("kestrel-convert a échoué sur " + entree.string());
    }
    Pic r;
    r.entree = fs::file_size(entree);
    r.sortie = fs::file_size(sortie);
    r.pic = 1024.0 * double(usage.ru_maxrss); // kilobytes on Linux
    fs::remove(sortie);
    return r;
}

void mesurer(benchmark::State& state, const fs::path& entree) {
    Pic p;
    for (auto _ : state) {
        p = convertir(entree);
    }
    const double e = double(p.entree), s = double(p.sortie);
    state.counters["entree_Mo"] = e / 1e6;
    state.counters["sortie_Mo"] = s / 1e6;
    state.counters["pic_Mo"] = p.pic / 1e6;
    state.counters["pic_sur_entree"] = p.pic / e;
    state.counters["pic_moins_sortie_sur_entree"] = (p.pic - s) / e;
    state.counters["charge"] = charge();
}

void BM_PicContreEntree_Splines(benchmark::State& state) {
    mesurer(state, kestrel::bench::dessinGenere(50'000 * int(state.range(0))));
}
BENCHMARK(BM_PicContreEntree_Splines)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_PicContreEntree_UneSpline(benchmark::State& state) {
    const int poles = 62'500 * int(state.range(0));
    const fs::path p =
        fs::temp_directory_path() / ("kestrel_bench_spline_" + std::to_string(poles) + ".dxf");
    if (!fs::exists(p)) {
        ecrireUneSpline(p, poles);
    }
    mesurer(state, p);
}
BENCHMARK(BM_PicContreEntree_UneSpline)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
