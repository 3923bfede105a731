// Polynomial pieces as a CAD program hands them out (power basis, any order,
// rational or not), turned into the cubic pieces the logic works on.
#include "geometry/BSpline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using kestrel::tVct;
using kestrel::geometrie::PiecesDepuisPolynomes;

// Evaluates one cubic by Horner's rule. Each piece takes 12 numbers, x, y, z of the constant term
// first and of the cubic term last, and its t runs from 0 to 1.
tVct pointCubique(const std::vector<double>& c, std::size_t piece, double t) {
    const double* a = &c[12 * piece];
    tVct p;
    for (int k = 0; k < 3; ++k) {
        p[k] = a[k] + t * (a[3 + k] + t * (a[6 + k] + t * a[9 + k]));
    }
    return p;
}

// Derivative with respect to the piece's own t. Its length depends on how the curve was cut, so
// only its direction can be compared across a junction.
tVct deriveeCubique(const std::vector<double>& c, std::size_t piece, double t) {
    const double* a = &c[12 * piece];
    tVct d;
    for (int k = 0; k < 3; ++k) {
        d[k] = a[3 + k] + t * (2 * a[6 + k] + t * 3 * a[9 + k]);
    }
    return d;
}

double distance(const tVct& a, const tVct& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// The homogeneous power coefficients (x, y, z, w) of the rational quadratic
// Bezier arc of the unit circle from angle `debut` through `angle` (below pi).
std::vector<double> arcRationnel(double debut, double angle) {
    // The middle control point lies where the end tangents cross, at 1/w from the centre, and has
    // weight w. The angle must stay below pi, where w reaches 0 and that point goes to infinity.
    const double w = std::cos(angle / 2);
    const double milieu = debut + angle / 2, r = 1 / w;
    const double b0[4] = {std::cos(debut), std::sin(debut), 0, 1};
    const double b1[4] = {w * r * std::cos(milieu), w * r * std::sin(milieu), 0, w};
    const double b2[4] = {std::cos(debut + angle), std::sin(debut + angle), 0, 1};
    std::vector<double> v;
    for (int c = 0; c < 4; ++c) {
        v.push_back(b0[c]);
    }
    // From Bezier to power form: b0, then 2(b1 - b0), then b0 - 2 b1 + b2. For the quarter from
    // angle 0, the weights 1, 0.707, 1 become 1, -0.586, 0.586, whose sum at t = 1 is 1 again.
    for (int c = 0; c < 4; ++c) {
        v.push_back(2 * (b1[c] - b0[c]));
    }
    for (int c = 0; c < 4; ++c) {
        v.push_back(b0[c] - 2 * b1[c] + b2[c]);
    }
    return v;
}

TEST(Polynomes, CubiquesEtMoinsRecopiesExactement) {
    struct Cas {
        const char* nom;
        int ordre, dimension;
        std::vector<double> valeurs;
        std::vector<double> attendu;
    };
    // The order is the number of coefficients, one more than the degree, and the values go by
    // rising power. Absent axes and powers are filled with zeros: {3, -1} on one axis is x = 3 -
    // t. In dimension 4 the last number of each group is the weight, here 2 + 0t + 0t^2 + 0t^3, so
    // every coordinate is halved.
    const Cas cas[] = {
        {"cubique 3D",
         4,
         3,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"quadratique plane, deux pièces",
         3,
         2,
         {0, 0, 2, 1, -1, 3, 1, 4, 0, -2, 0.5, 0},
         {0, 0, 0, 2, 1, 0, -1, 3, 0, 0, 0, 0, 1, 4, 0, 0, -2, 0, 0.5, 0, 0, 0, 0, 0}},
        {"segment sur un axe", 2, 1, {3, -1}, {3, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Homogeneous data whose weight is a constant: the division is exact.
        {"poids constant 2",
         4,
         4,
         {2, 4, 6, 2, 8, 10, 12, 0, 14, 16, 18, 0, 20, 22, 24, 0},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"aucune pièce", 4, 3, {}, {}},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(PiecesDepuisPolynomes(c.ordre, c.dimension, c.valeurs, 1e-7), c.attendu) << c.nom;
    }
}

TEST(Polynomes, RationnellesEtDegresEleves) {
    // A quartic in space, one piece, and two rational arcs of the unit circle.
    const std::vector<double> quartique = {0, 0, 0, 4, 1, 0, -3, 5, 2, 1, -6, 0, 2, 1, -1};
    // Value, first or second derivative of the quartic, by Horner's rule. Powers below the
    // derivative's order vanish, so the loop stops there. For x' at t = 1 the running value is 8,
    // 11, 5, then 9.
    auto quartiqueEn = [&](double t, int derivee = 0) {
        tVct p{};
        for (int k = 4; k >= derivee; --k) {
            const double f = derivee == 0 ? 1 : derivee == 1 ? k : k * (k - 1);
            for (int c = 0; c < 3; ++c) {
                p[c] = p[c] * t + f * quartique[3 * k + c];
            }
        }
        return p;
    };
    // Distance to the quartic: the nearest of 2,001 samples, then Newton on
    // the squared distance from there.
    auto distanceQuartique = [&](const tVct& p) {
        // Newton converges only near its start, so the samples first choose the right stretch of
        // the curve. The infinite start makes the first sample count.
        double t = 0, d = HUGE_VAL;
        for (int k = 0; k <= 2000; ++k) {
            if (const double dk = distance(p, quartiqueEn(k / 2000.0)); dk < d) {
                d = dk;
                t = k / 2000.0;
            }
        }
        for (int iteration = 0; iteration < 8; ++iteration) {
            const tVct q = quartiqueEn(t), d1 = quartiqueEn(t, 1), d2 = quartiqueEn(t, 2);
            double g = 0, h = 0;
            for (int c = 0; c < 3; ++c) {
                // g and h are half the first and second derivatives of the squared distance; the
                // halves cancel in g / h.
                g += (q[c] - p[c]) * d1[c];
                h += d1[c] * d1[c] + (q[c] - p[c]) * d2[c];
            }
            t = std::clamp(t - g / h, 0.0, 1.0);
        }
        // Keeping the sampled distance as well means a Newton run that strays cannot make the
        // result worse.
        return std::min(d, distance(p, quartiqueEn(t)));
    };
    constexpr double pi = std::numbers::pi;
    std::vector<double> arcs = arcRationnel(0, pi / 2);
    // The second arc starts at (0, 1), where the first ends. Its 2.5 radians give a middle weight
    // of about 0.315, a much less even case than the quarter.
    const std::vector<double> secondArc = arcRationnel(pi / 2, 2.5);
    arcs.insert(arcs.end(), secondArc.begin(), secondArc.end());

    struct Cas {
        const char* nom;
        int ordre, dimension;
        const std::vector<double>& valeurs;
        std::size_t piecesSource;
    };
    for (const Cas& c : {Cas{"quartique", 5, 3, quartique, 1}, Cas{"arcs", 3, 4, arcs, 2}}) {
        const auto cubiques = PiecesDepuisPolynomes(c.ordre, c.dimension, c.valeurs, 1e-7);
        ASSERT_EQ(cubiques.size() % 12, 0u) << c.nom;
        const std::size_t n = cubiques.size() / 12;
        // More pieces than the source had proves that the curve was really cut, so the junction
        // checks below have something to test.
        ASSERT_GT(n, c.piecesSource) << c.nom << " : une seule cubique ne suffit pas";
        // One chain: each piece starts where the previous ends, tangent to it.
        for (std::size_t i = 1; i < n; ++i) {
            const tVct fin = pointCubique(cubiques, i - 1, 1), debut = pointCubique(cubiques, i, 0);
            const tVct d0 = deriveeCubique(cubiques, i - 1, 1), d1 = deriveeCubique(cubiques, i, 0);
            EXPECT_LT(distance(fin, debut), 1e-12) << c.nom << " : rupture à la jonction " << i;
            // Cosine of the angle between the two directions. The bound 1 - 1e-12 allows about
            // 1.4e-6 radian, and a reversal, with cosine -1, fails.
            const double cosinus =
                (d0[0] * d1[0] + d0[1] * d1[1] + d0[2] * d1[2]) /
                (std::hypot(d0[0], d0[1], d0[2]) * std::hypot(d1[0], d1[1], d1[2]));
            EXPECT_GT(cosinus, 1 - 1e-12) << c.nom << " : coin à la jonction " << i;
        }
        // Every point of the approximation is on the source curve, to the
        // stated tolerance of its size (the circle: radius 1; the quartic:
        // its nearest point).
        double pire = 0;
        for (std::size_t i = 0; i < n; ++i) {
            for (int s = 0; s <= 40; ++s) {
                const tVct p = pointCubique(cubiques, i, s / 40.0);
                double ecart;
                if (c.dimension == 4) {
                    ecart = std::abs(std::hypot(p[0], p[1], p[2]) - 1);
                } else {
                    ecart = distanceQuartique(p);
                }
                pire = std::max(pire, ecart);
            }
        }
        // The tolerance passed is relative to the curve's size. With the factor 1.2 as margin, the
        // bound is 2.4e-7 for the arcs and 1.44e-6 for the quartic.
        const double etendue = c.dimension == 4 ? 2.0 : 12.0;
        EXPECT_LT(pire, 1.2e-7 * etendue) << c.nom;
        // The ends are the source's ends.
        const tVct debut = pointCubique(cubiques, 0, 0), fin = pointCubique(cubiques, n - 1, 1);
        const tVct attenduFin = c.dimension == 4
                                    ? tVct{std::cos(pi / 2 + 2.5), std::sin(pi / 2 + 2.5), 0}
                                    : quartiqueEn(1);
        EXPECT_LT(distance(debut, c.dimension == 4 ? tVct{1, 0, 0} : quartiqueEn(0)), 1e-12)
            << c.nom;
        EXPECT_LT(distance(fin, attenduFin), 1e-12) << c.nom;
    }
}

TEST(Polynomes, DonneesIncoherentesRefusees) {
    struct Cas {
        const char* nom;
        int ordre, dimension;
        std::vector<double> valeurs;
        const char* motif;
    };
    std::vector<double> arc = arcRationnel(0, std::numbers::pi / 2);
    std::vector<double> poidsNegatif = arc;
    // The weight is the fourth number of each group, so this flips its sign over the whole piece
    // and leaves x, y and z alone.
    for (std::size_t k = 3; k < poidsNegatif.size(); k += 4) {
        poidsNegatif[k] = -poidsNegatif[k];
    }
    // A weight 1 - 3t: positive at the start, negative at the end.
    const std::vector<double> poidsQuiSAnnule = {0, 0, 0, 1, 1, 1, 0, -3};
    std::vector<double> infini = arc;
    infini[5] = HUGE_VAL;
    // Each row breaks one rule. Twenty values fill a whole piece of order 4 in dimension 5,
    // leaving only the dimension to refuse; 13 values are one more than the 12 of a cubic in
    // space.
    const Cas cas[] = {
        {"ordre nul", 0, 3, {}, "ordre 0"},
        {"dimension 5", 4, 5, std::vector<double>(20, 1.0), "dimension 5"},
        {"valeurs en trop", 4, 3, std::vector<double>(13, 1.0), "13 valeurs"},
        {"poids négatifs", 3, 4, poidsNegatif, "poids"},
        {"poids qui s'annule", 2, 4, poidsQuiSAnnule, "poids"},
        {"coefficient infini", 3, 4, infini, "non fini"},
    };
    for (const Cas& c : cas) {
        try {
            PiecesDepuisPolynomes(c.ordre, c.dimension, c.valeurs, 1e-7);
            ADD_FAILURE() << c.nom << " : accepté";
        } catch (const std::invalid_argument& e) {
            // The message must name the cause, so a refusal for another reason does not pass.
            EXPECT_NE(std::string(e.what()).find(c.motif), std::string::npos)
                << c.nom << " : " << e.what();
        }
    }
}

} // namespace
