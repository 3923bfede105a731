/*
 * Cuts a clamped B-spline into Bezier pieces and expresses each one in powers of t. The knot
 * vector is checked first, because the main loop relies on its length, order and clamped ends.
 * That loop walks the distinct knots from left to right, raises each interior one to multiplicity
 * p by insertion, hands the finished control points to the basis change, and starts the next piece
 * from points left by the insertions and from untouched poles.
 */
#include "cad/autonome/BSpline.h"

#include <stdexcept>
#include <string>

namespace kestrel::cad::autonome {

namespace {

using P3 = std::array<double, 3>;

P3 comb(double a, const P3& p, double b, const P3& q) {
    return {a * p[0] + b * q[0], a * p[1] + b * q[1], a * p[2] + b * q[2]};
}

// Bernstein coefficients of degree p (p <= 3) to the power basis, padded to a cubic.
void ajouterPiece(std::vector<double>& sortie, const std::vector<P3>& b, int p) {
    static const double binome[4][4] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};
    for (int k = 0; k <= 3; ++k) {
        for (int c = 0; c < 3; ++c) {
            double v = 0;
            if (k <= p) {
                for (int i = 0; i <= k; ++i) {
                    const double signe = ((k - i) % 2) ? -1.0 : 1.0;
                    // The coefficient of t^k is C(p,k) times the k-th difference of the control
                    // points. With p = 2 and ordinates 0, 1, 0 it gives 0, 2, -2, that is 2t -
                    // 2t^2.
                    v += signe * binome[k][i] * b[i][c];
                }
                v *= binome[p][k];
            }
            sortie.push_back(v);
        }
    }
}

} // namespace

std::vector<double> PiecesDepuisBSpline(int p, const std::vector<P3>& poles,
                                        const std::vector<double>& U) {
    if (p < 1 || p > 3) {
        throw std::invalid_argument("degré de B-spline non pris en charge : " + std::to_string(p));
    }
    const int n = static_cast<int>(poles.size()) - 1;
    if (n < p) {
        throw std::invalid_argument("trop peu de pôles pour le degré " + std::to_string(p));
    }
    if (U.size() != poles.size() + p + 1) {
        throw std::invalid_argument("vecteur de noeuds de longueur " + std::to_string(U.size()) +
                                    " au lieu de " + std::to_string(poles.size() + p + 1));
    }
    const int m = static_cast<int>(U.size()) - 1;
    for (int i = 0; i < m; ++i) {
        if (U[i + 1] < U[i]) {
            throw std::invalid_argument("vecteur de noeuds décroissant");
        }
    }
    for (int i = 1; i <= p; ++i) {
        if (U[i] != U[0] || U[m - i] != U[m]) {
            throw std::invalid_argument("vecteur de noeuds non serré aux extrémités");
        }
    }
    if (!(U[m] > U[0])) {
        throw std::invalid_argument("vecteur de noeuds de longueur nulle");
    }

    std::vector<double> sortie;
    std::vector<P3> Q(poles.begin(), poles.begin() + p + 1);
    std::vector<P3> suivant(p + 1);
    std::vector<double> alphas(p);
    int a = p, b = p + 1;
    while (b < m) {
        const int i = b;
        while (b < m && U[b + 1] == U[b]) {
            ++b;
        }
        // At the final knot b reaches m and mult is p + 1, so the test below exempts the end.
        const int mult = b - i + 1;
        if (mult > p && b < m) {
            throw std::invalid_argument("noeud intérieur de multiplicité supérieure au degré");
        }
        if (mult < p) {
            const double numer = U[b] - U[a];
            for (int j = p; j > mult; --j) {
                // For p = 3 and knots 0 0 0 0 1 2 2 2 2, the knot 1 has mult 1: both alphas are
                // 1/2 and two insertions follow.
                alphas[j - mult - 1] = numer / (U[a + j] - U[a]);
            }
            const int r = p - mult;
            for (int j = 1; j <= r; ++j) {
                const int save = r - j;
                const int s = mult + j;
                for (int k = p; k >= s; --k) {
                    const double al = alphas[k - s];
                    Q[k] = comb(al, Q[k], 1.0 - al, Q[k - 1]);
                }
                // Each insertion leaves in Q[p] a point of the next piece, stored from index r - 1
                // down to 0.
                if (b < m) {
                    suivant[save] = Q[p];
                }
            }
        }
        ajouterPiece(sortie, Q, p);
        if (b < m) {
            for (int k = p - mult; k <= p; ++k) {
                suivant[k] = poles[b - p + k];
            }
            Q = suivant;
            a = b;
            ++b;
        }
    }
    return sortie;
}

} // namespace kestrel::cad::autonome
