// kestrel-biarcs: fits bi-arcs on one cubic spline piece read from a file and
// prints the lines and arcs that the conversion would create.
#include "geometry/ErreurCalcul.h"
#include "geometry/fctBiArc.h"
#include "geometry/fctSegment.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

using namespace kestrel;

namespace {

// Lines whose first character is '#' are dropped and the others are joined with a space, so the
// coefficients may stand on one line or be spread over several. The read fills sgCoefSW in file
// order; too few numbers, or a word among them, raises the error, and what follows the last
// coefficient is not read.
tSegment lirePiece(const std::string& chemin) {
    std::ifstream f(chemin);
    if (!f) {
        throw std::runtime_error("Impossible d'ouvrir le fichier : " + chemin);
    }
    std::stringstream contenu;
    std::string ligne;
    while (std::getline(f, ligne)) {
        if (!ligne.empty() && ligne[0] != '#') {
            contenu << ligne << ' ';
        }
    }
    tSegment s;
    for (double& c : s.sgCoefSW) {
        if (!(contenu >> c)) {
            throw std::runtime_error("Le fichier doit contenir douze coefficients : " + chemin);
        }
    }
    return s;
}

// elmType 1 is printed as an arc with its centre and radius, and other values as a line from
// elmJonction to elmExt.
void afficher(const tElemArc& e) {
    if (e.elmType == 1) {
        std::printf(
            "  Arc    centre (%.6f, %.6f, %.6f)  de (%.6f, %.6f)  à (%.6f, %.6f)  rayon %.6f\n",
            e.elmCtre[0], e.elmCtre[1], e.elmCtre[2], e.elmJonction[0], e.elmJonction[1],
            e.elmExt[0], e.elmExt[1], e.elmRay);
    } else {
        std::printf("  Ligne  de (%.6f, %.6f, %.6f)  à (%.6f, %.6f, %.6f)\n", e.elmJonction[0],
                    e.elmJonction[1], e.elmJonction[2], e.elmExt[0], e.elmExt[1], e.elmExt[2]);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "Usage : kestrel-biarcs FICHIER_PIECE [ARCS_PAR_SEGMENT (2 à 16)]\n";
        return 2;
    }
    try {
        const tSegment s = lirePiece(argv[1]);
        const int arcs = argc == 3 ? std::atoi(argv[2]) : 2;
        if (arcs < 2 || arcs > 16) {
            throw std::runtime_error("Le nombre d'arcs par segment doit être entre 2 et 16.");
        }
        // Two arcs make one bi-arc, and the integer division rounds down: 5 arcs give 2 bi-arcs.
        const int nb = arcs / 2;
        std::printf("Pièce de spline, %d bi-arc(s) :\n", nb);
        for (int j = 1; j <= nb; ++j) {
            // The casts keep the division out of integers. With 8 arcs, nb is 4 and bi-arc 2 runs
            // from t = 0.25 to 0.5; its t1 and the next t0 come from the same quotient, so
            // neighbours share their end point and tangent exactly.
            const double t0 = double(j - 1) / nb;
            const double t1 = double(j) / nb;
            tElemArc e0, e1;
            BiArc(e0, e1, ptOnSegment(s, t0), ptTangte(s, t0), ptOnSegment(s, t1), ptTangte(s, t1));
            std::printf("Bi-arc %d (t = %g à %g)\n", j, t0, t1);
            afficher(e0);
            afficher(e1);
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
