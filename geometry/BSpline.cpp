/*
 * Converts curves into one flat array of cubic pieces, twelve doubles each: the constant, linear,
 * quadratic and cubic coefficients, as x, y, z. B-splines are checked, lifted to homogeneous
 * coordinates and turned span by span into power-basis polynomials; polynomials given directly are
 * brought to the same form. From there both either copy the coefficients, when a cubic can hold
 * them, or go through the same recursive Hermite approximation. Fit points take another path: a
 * linear system gives the derivative at each point, and the Hermite formula then builds the
 * pieces.
 */
#include "geometry/BSpline.h"

#include <algorithm>
#include <cmath>

namespace kestrel::geometrie {

namespace {

// Homogeneous point: x w, y w, z w, w.
using P4 = std::array<double, 4>;

// Multiplies before dividing, so each intermediate result is itself a binomial coefficient and the
// division leaves no remainder: binome(4, 2) goes 1, 3, 6. With k = 0 the loop does not run and
// the result is 1.
double binome(int n, int k) {
    double r = 1;
    for (int i = 1; i <= k; ++i) {
        r = r * (n - k + i) / i;
    }
    return r;
}

// Blossom of span i (U[i] <= u < U[i+1]) at the arguments `args` (p of them),
// de Boor's scheme with one argument per level.
P4 blossom(int p, const std::vector<P4>& P, const std::vector<double>& U, int i,
           const std::vector<double>& args) {
    // Only the p + 1 poles from i - p to i act on span i, so i must lie between p and the last
    // pole index.
    std::vector<P4> d(P.begin() + (i - p), P.begin() + i + 1);
    for (int r = 1; r <= p; ++r) {
        const double u = args[r - 1];
        // Runs downwards because d is updated in place: d[j - 1] must still hold the value of the
        // previous level.
        for (int j = p; j >= r; --j) {
            const double gauche = U[i - p + j];
            const double droite = U[i + 1 + j - r];
            // gauche is at or before U[i] and droite at or after U[i + 1], so the divisor is
            // positive whenever the span itself is not empty, even beside multiple knots.
            const double a = (u - gauche) / (droite - gauche);
            for (int c = 0; c < 4; ++c) {
                d[j][c] = (1 - a) * d[j - 1][c] + a * d[j][c];
            }
        }
    }
    return d[p];
}

// Power-basis coefficients (degree p, in t over [0, 1]) of the span's
// homogeneous polynomial.
std::vector<P4> polynomeDuSegment(int p, const std::vector<P4>& P, const std::vector<double>& U,
                                  int i) {
    std::vector<P4> bez(p + 1);
    for (int k = 0; k <= p; ++k) {
        std::vector<double> args(p, U[i]);
        // Bezier point k is the blossom with p - k arguments at the start of the span and k at its
        // end: for p = 3 and k = 1, the arguments are U[i], U[i], U[i + 1].
        std::fill(args.begin() + (p - k), args.end(), U[i + 1]);
        bez[k] = blossom(p, P, U, i, args);
    }
    std::vector<P4> a(p + 1, P4{});
    for (int k = 0; k <= p; ++k) {
        for (int j = 0; j <= k; ++j) {
            // Bernstein to power basis: a_k is C(p, k) times the k-th forward difference of the
            // Bezier points. For p = 2, a_1 = 2 (b_1 - b_0) and a_2 = b_0 - 2 b_1 + b_2.
            const double s = (((k - j) % 2) ? -1.0 : 1.0) * binome(k, j);
            for (int c = 0; c < 4; ++c) {
                a[k][c] += s * bez[j][c];
            }
        }
        for (int c = 0; c < 4; ++c) {
            a[k][c] *= binome(p, k);
        }
    }
    return a;
}

// The order of the tests matters: the degree and the two counts are settled first, which keeps the
// knot indices used further down within bounds.
void verifier(const DefinitionBSpline& d) {
    const int p = d.degre;
    const int n = static_cast<int>(d.poles.size());
    if (p < 1) {
        throw std::invalid_argument("degré " + std::to_string(p) + " invalide");
    }
    if (n < p + 1) {
        throw std::invalid_argument(std::to_string(n) + " pôles pour le degré " +
                                    std::to_string(p) + " (il en faut au moins " +
                                    std::to_string(p + 1) + ")");
    }
    if (d.noeuds.size() != static_cast<std::size_t>(n + p + 1)) {
        throw std::invalid_argument(std::to_string(d.noeuds.size()) + " noeuds pour " +
                                    std::to_string(n) + " pôles de degré " + std::to_string(p) +
                                    " (il en faut " + std::to_string(n + p + 1) + ")");
    }
    if (!d.poids.empty() && d.poids.size() != d.poles.size()) {
        throw std::invalid_argument("nombre de poids différent du nombre de pôles");
    }
    for (double w : d.poids) {
        // Written as a negation so that a NaN, which fails any comparison, is refused too; the
        // knot tests below do the same.
        if (!(w > 0) || !std::isfinite(w)) {
            throw std::invalid_argument("poids non strictement positif");
        }
    }
    for (std::size_t i = 0; i + 1 < d.noeuds.size(); ++i) {
        if (!(d.noeuds[i + 1] >= d.noeuds[i])) {
            throw std::invalid_argument("vecteur de noeuds décroissant");
        }
    }
    // The curve lives on [U[p], U[n]]. This guarantees at least one span of non-zero length, hence
    // at least one piece.
    if (!(d.noeuds[n] > d.noeuds[p])) {
        throw std::invalid_argument("domaine de paramètre vide");
    }
    for (int i = p + 1; i < n; ++i) {
        int mult = 1;
        while (i + mult < n && d.noeuds[i + mult] == d.noeuds[i]) {
            ++mult;
        }
        if (mult > p + 1) {
            throw std::invalid_argument("noeud intérieur de multiplicité supérieure au degré + 1");
        }
    }
}

// Multiplying each pole by its weight makes a rational curve an ordinary polynomial one in four
// coordinates, so blossom needs no special case. Without weights, w is 1 throughout.
std::vector<P4> homogenes(const DefinitionBSpline& d) {
    std::vector<P4> P(d.poles.size());
    for (std::size_t i = 0; i < P.size(); ++i) {
        const double w = d.poids.empty() ? 1.0 : d.poids[i];
        P[i] = {d.poles[i][0] * w, d.poles[i][1] * w, d.poles[i][2] * w, w};
    }
    return P;
}

struct Evaluation {
    tVct point;
    tVct derivee; // with respect to the span's own t in [0, 1]
};

// Horner's scheme for the value and the derivative together, then the quotient rule to return from
// homogeneous coordinates. The weight must not vanish at t; both callers of approcher have made
// sure of positive weights.
Evaluation evaluer(const std::vector<P4>& a, double t) {
    P4 v{}, dv{};
    for (int k = static_cast<int>(a.size()) - 1; k >= 0; --k) {
        for (int c = 0; c < 4; ++c) {
            // Must come before the update of v, whose old value it uses. For 1 + 2t + 3t^2 at t =
            // 1, v goes 3, 5, 6 and dv goes 0, 3, 8.
            dv[c] = dv[c] * t + v[c];
            v[c] = v[c] * t + a[k][c];
        }
    }
    Evaluation e;
    for (int c = 0; c < 3; ++c) {
        e.point[c] = v[c] / v[3];
        e.derivee[c] = (dv[c] * v[3] - v[c] * dv[3]) / (v[3] * v[3]);
    }
    return e;
}

// Appends one piece in its own parameter u over [0, 1]. The derivatives are taken with respect to
// a parameter that advances by h along the piece, hence the factor h. The four coefficients add up
// to b.point, so consecutive pieces meet.
void ajouterHermite(std::vector<double>& sortie, const Evaluation& a, const Evaluation& b,
                    double h) {
    for (int c = 0; c < 3; ++c) {
        sortie.push_back(a.point[c]);
    }
    for (int c = 0; c < 3; ++c) {
        sortie.push_back(h * a.derivee[c]);
    }
    for (int c = 0; c < 3; ++c) {
        sortie.push_back(3 * (b.point[c] - a.point[c]) - h * (2 * a.derivee[c] + b.derivee[c]));
    }
    for (int c = 0; c < 3; ++c) {
        sortie.push_back(2 * (a.point[c] - b.point[c]) + h * (a.derivee[c] + b.derivee[c]));
    }
}

// Hermite pieces over [t0, t1] of the span, bisected until close enough.
constexpr std::size_t kPiecesApprocheesMax = std::size_t(1) << 18;

void approcher(std::vector<double>& sortie, const std::vector<P4>& a, double t0, double t1,
               double tolerance, int profondeur) {
    const Evaluation e0 = evaluer(a, t0), e1 = evaluer(a, t1);
    const double h = t1 - t0;
    // Kept apart from sortie because a piece that misses the tolerance is thrown away and replaced
    // by its two halves.
    std::vector<double> piece;
    ajouterHermite(piece, e0, e1, h);
    double ecart = 0;
    // Only the 31 inner points are tested, as the ends match by construction.
    for (int s = 1; s < 32; ++s) {
        const double u = s / 32.0;
        // Both curves are compared at the same parameter, so a piece with the right shape but a
        // different pace along it also counts as deviating.
        const tVct vrai = evaluer(a, t0 + u * h).point;
        double d2 = 0;
        for (int c = 0; c < 3; ++c) {
            const double v = piece[c] + u * (piece[3 + c] + u * (piece[6 + c] + u * piece[9 + c]));
            d2 += (v - vrai[c]) * (v - vrai[c]);
        }
        ecart = std::max(ecart, std::sqrt(d2));
    }
    // Sixteen halvings make pieces 1/65536 of the span: a curve that still
    // misses the tolerance there is refused, and the total stays bounded so
    // that a hostile weight cannot make the pieces take gigabytes.
    if (ecart <= tolerance || profondeur >= 16 || sortie.size() >= 12 * kPiecesApprocheesMax) {
        // At the depth or size limit, a piece that meets the tolerance is still accepted; only one
        // that misses it raises.
        if (ecart > tolerance) {
            throw std::invalid_argument("approximation cubique impossible à la précision demandée");
        }
        sortie.insert(sortie.end(), piece.begin(), piece.end());
        return;
    }
    const double m = 0.5 * (t0 + t1);
    // The first half goes first, which keeps the pieces in order of increasing t.
    approcher(sortie, a, t0, m, tolerance, profondeur + 1);
    approcher(sortie, a, m, t1, tolerance, profondeur + 1);
}

} // namespace

bool ConversionExacte(const DefinitionBSpline& def) {
    // Weights that are all equal, such as 2, 2, 2, do not make the curve rational. The comparison
    // is exact, so the slightest difference leads to the approximation. With no weights the lambda
    // is not called, and front() is never reached on an empty vector.
    const bool rationnelle = std::any_of(def.poids.begin(), def.poids.end(),
                                         [&](double w) { return w != def.poids.front(); });
    return def.degre <= 3 && !rationnelle;
}

std::vector<double> PiecesDepuisBSpline(const DefinitionBSpline& def, double tolerance) {
    verifier(def);
    const int p = def.degre;
    const int n = static_cast<int>(def.poles.size());
    const auto P = homogenes(def);
    const bool exacte = ConversionExacte(def);
    std::vector<double> sortie;
    for (int i = p; i < n; ++i) {
        // Repeated knots make spans of zero length, which hold no curve and would make blossom
        // divide by zero. With degree 3, five poles and knots 0 0 0 0 1 2 2 2 2, spans 3 and 4
        // remain: two pieces, 24 doubles.
        if (!(def.noeuds[i + 1] > def.noeuds[i])) {
            continue;
        }
        const auto a = polynomeDuSegment(p, P, def.noeuds, i);
        if (exacte) {
            // Equal weights cancel: divide the homogeneous coefficients by w.
            const double w = a[0][3];
            for (int k = 0; k <= 3; ++k) {
                for (int c = 0; c < 3; ++c) {
                    sortie.push_back(k <= p ? a[k][c] / w : 0.0);
                }
            }
        } else {
            approcher(sortie, a, 0.0, 1.0, tolerance, 0);
        }
    }
    return sortie;
}

std::vector<double> PiecesDepuisBSpline(int degre, const std::vector<tVct>& poles,
                                        const std::vector<double>& noeuds) {
    if (degre > 3) {
        throw std::invalid_argument("degré de B-spline non pris en charge : " +
                                    std::to_string(degre));
    }
    // With no weights and a degree of at most 3 the conversion is exact, so the zero tolerance is
    // never used. A degree below 1 is left to verifier.
    return PiecesDepuisBSpline(DefinitionBSpline{degre, poles, {}, noeuds}, 0.0);
}

std::vector<double> PiecesDepuisPolynomes(int ordre, int dimension,
                                          const std::vector<double>& valeurs,
                                          double toleranceRelative) {
    if (ordre < 1 || dimension < 1 || dimension > 4) {
        throw std::invalid_argument("ordre " + std::to_string(ordre) + " ou dimension " +
                                    std::to_string(dimension) + " invalide");
    }
    const std::size_t parPiece = static_cast<std::size_t>(ordre) * dimension;
    // An empty array passes and yields no pieces.
    if (valeurs.size() % parPiece != 0) {
        throw std::invalid_argument(std::to_string(valeurs.size()) +
                                    " valeurs pour des pièces de " + std::to_string(parPiece));
    }
    for (double v : valeurs) {
        if (!std::isfinite(v)) {
            throw std::invalid_argument("coefficient non fini");
        }
    }
    const std::size_t nbPieces = valeurs.size() / parPiece;
    // Homogeneous power coefficients of every piece; a missing weight is 1.
    std::vector<std::vector<P4>> pieces(nbPieces, std::vector<P4>(ordre, P4{}));
    bool poidsConstant = true;
    for (std::size_t p = 0; p < nbPieces; ++p) {
        for (int k = 0; k < ordre; ++k) {
            P4& a = pieces[p][k];
            for (int c = 0; c < std::min(dimension, 3); ++c) {
                // Values are ordered by piece, then power of t, then coordinate: with order 4 and
                // dimension 3, the y of t^2 in piece 1 is at 12 + 6 + 1 = 19. Coordinates the
                // input lacks stay at zero.
                a[c] = valeurs[p * parPiece + k * dimension + c];
            }
            a[3] = dimension == 4 ? valeurs[p * parPiece + k * dimension + 3] : (k == 0 ? 1 : 0);
            // One flag for the whole curve: a single piece whose weight varies sends all of them
            // to the approximation.
            poidsConstant = poidsConstant && (k == 0 || a[3] == 0);
        }
    }
    // The Bernstein coefficients of each piece: the weight's must be positive
    // (as they are for any B-spline with positive weights), and the projected
    // points bound the curve, which gives the approximation its scale.
    double mini[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, maxi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    const int n = ordre - 1;
    for (const auto& a : pieces) {
        for (int i = 0; i <= n; ++i) {
            P4 b{};
            for (int k = 0; k <= i; ++k) {
                // Power to Bernstein basis, the inverse of the step in polynomeDuSegment. For n =
                // 2, b_1 = a_0 + a_1 / 2 and b_2 = a_0 + a_1 + a_2.
                const double f = binome(i, k) / binome(n, k);
                for (int c = 0; c < 4; ++c) {
                    b[c] += f * a[k][c];
                }
            }
            // Has to precede the divisions by b[3]. At i = 0 it tests the constant term of the
            // weight, by which the exact case below divides.
            if (!(b[3] > 0)) {
                throw std::invalid_argument("poids non strictement positif sur une pièce");
            }
            for (int c = 0; c < 3; ++c) {
                mini[c] = std::min(mini[c], b[c] / b[3]);
                maxi[c] = std::max(maxi[c], b[c] / b[3]);
            }
        }
    }
    std::vector<double> sortie;
    if (ordre <= 4 && poidsConstant) {
        sortie.reserve(12 * nbPieces);
        for (const auto& a : pieces) {
            for (int k = 0; k < 4; ++k) {
                for (int c = 0; c < 3; ++c) {
                    sortie.push_back(k < ordre ? a[k][c] / a[0][3] : 0.0);
                }
            }
        }
        return sortie;
    }
    double etendue = 0;
    for (int c = 0; c < 3; ++c) {
        etendue = std::max(etendue, maxi[c] - mini[c]);
    }
    // The extent spans all the pieces, so they share one absolute tolerance. The floor keeps it
    // from being zero when the control points all coincide.
    const double tolerance = toleranceRelative * std::max(etendue, 1e-300);
    for (const auto& a : pieces) {
        approcher(sortie, a, 0.0, 1.0, tolerance, 0);
    }
    return sortie;
}

std::vector<double> PiecesInterpolantes(const std::vector<tVct>& Q, const tVct* tangenteDebut,
                                        const tVct* tangenteFin) {
    const int n = static_cast<int>(Q.size());
    if (n < 2) {
        throw std::invalid_argument("il faut au moins deux points de lissage");
    }
    std::vector<double> h(n - 1);
    for (int i = 0; i + 1 < n; ++i) {
        double d2 = 0;
        for (int c = 0; c < 3; ++c) {
            d2 += (Q[i + 1][c] - Q[i][c]) * (Q[i + 1][c] - Q[i][c]);
        }
        // The chord length serves as the parameter step and as a divisor below, which is why two
        // equal consecutive points are refused.
        h[i] = std::sqrt(d2);
        if (!(h[i] > 0)) {
            throw std::invalid_argument("deux points de lissage consécutifs confondus");
        }
    }
    // Chord-length parametrisation runs at a speed close to 1, so a given tangent contributes its
    // direction only.
    auto unitaire = [](const tVct& t) {
        const double l = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        if (!(l > 0)) {
            throw std::invalid_argument("tangente d'extrémité nulle");
        }
        return tVct{t[0] / l, t[1] / l, t[2] / l};
    };
    // Derivatives D at the points (chord-length parameter) from the C2
    // conditions, a tridiagonal system solved per coordinate (Thomas).
    std::vector<tVct> D(n);
    for (int c = 0; c < 3; ++c) {
        // Rebuilt for each coordinate because the elimination overwrites diag and droite.
        std::vector<double> sous(n, 0), diag(n, 0), sur(n, 0), droite(n, 0);
        if (tangenteDebut) {
            // A given tangent fixes the derivative outright: sur[0] stays 0, so this row does not
            // involve the next point.
            diag[0] = 1;
            droite[0] = unitaire(*tangenteDebut)[c];
        } else {
            // Natural end: this row states that the second derivative is zero at the first point.
            // The last point gets the mirrored row.
            diag[0] = 2 / h[0];
            sur[0] = 1 / h[0];
            droite[0] = 3 * (Q[1][c] - Q[0][c]) / (h[0] * h[0]);
        }
        for (int i = 1; i + 1 < n; ++i) {
            // States that the second derivatives of the two pieces meeting at point i are equal
            // there.
            sous[i] = 1 / h[i - 1];
            diag[i] = 2 / h[i - 1] + 2 / h[i];
            sur[i] = 1 / h[i];
            droite[i] = 3 * ((Q[i][c] - Q[i - 1][c]) / (h[i - 1] * h[i - 1]) +
                             (Q[i + 1][c] - Q[i][c]) / (h[i] * h[i]));
        }
        if (tangenteFin) {
            diag[n - 1] = 1;
            droite[n - 1] = unitaire(*tangenteFin)[c];
        } else {
            sous[n - 1] = 1 / h[n - 2];
            diag[n - 1] = 2 / h[n - 2];
            droite[n - 1] = 3 * (Q[n - 1][c] - Q[n - 2][c]) / (h[n - 2] * h[n - 2]);
        }
        for (int i = 1; i < n; ++i) {
            // In each row the diagonal outweighs the other entries together, so the elimination
            // needs no row exchange.
            const double m = sous[i] / diag[i - 1];
            diag[i] -= m * sur[i - 1];
            droite[i] -= m * droite[i - 1];
        }
        D[n - 1][c] = droite[n - 1] / diag[n - 1];
        for (int i = n - 2; i >= 0; --i) {
            D[i][c] = (droite[i] - sur[i] * D[i + 1][c]) / diag[i];
        }
    }
    std::vector<double> sortie;
    for (int i = 0; i + 1 < n; ++i) {
        // Neighbouring pieces share D at their common point, hence the continuous derivative. For
        // two points at distance L without tangents, both derivatives come out as the difference
        // over L, and the piece is a straight line with zero quadratic and cubic terms.
        ajouterHermite(sortie, Evaluation{Q[i], D[i]}, Evaluation{Q[i + 1], D[i + 1]}, h[i]);
    }
    return sortie;
}

} // namespace kestrel::geometrie
