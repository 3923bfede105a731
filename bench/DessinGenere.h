#pragma once
// A generated drawing of n open cubic splines of one piece each, on a grid,
// in the R2000 form, written once to the temporary folder and reused. A
// `variante` bends the splines differently, so that drawings of the same
// size differ (a batch of them).

#include <filesystem>
#include <fstream>
#include <string>

namespace kestrel::bench {

inline void ecrireDessinGenere(const std::filesystem::path& p, int n, int variante = 0) {
    std::ofstream f(p);
    f << "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n"
         "  0\nSECTION\n  2\nENTITIES\n";
    for (int i = 0; i < n; ++i) {
        const double x = (i % 250) * 10.0, y = (i / 250) * 10.0;
        f << "  0\nSPLINE\n  5\n"
          << std::hex << (0x100 + i) << std::dec
          << "\n100\nAcDbEntity\n  8\nGRILLE\n100\nAcDbSpline\n 70\n8\n 71\n3\n 72\n8\n 73\n4\n"
             " 74\n0\n";
        for (double k : {0, 0, 0, 0, 1, 1, 1, 1}) {
            f << " 40\n" << k << "\n";
        }
        const int j = i + variante;
        const double px[] = {0, 2.5, 5.5, 8}, py[] = {0, 6.0 + (j % 7), -4.0 - (j % 5), 1};
        for (int k = 0; k < 4; ++k) {
            f << " 10\n" << x + px[k] << "\n 20\n" << y + py[k] << "\n 30\n0.0\n";
        }
    }
    f << "  0\nENDSEC\n  0\nEOF\n";
}

inline std::filesystem::path dessinGenere(int n) {
    namespace fs = std::filesystem;
    const fs::path p =
        fs::temp_directory_path() / ("kestrel_bench_" + std::to_string(n) + "_splines.dxf");
    if (!fs::exists(p)) {
        ecrireDessinGenere(p, n);
    }
    return p;
}

} // namespace kestrel::bench
