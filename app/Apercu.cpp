/*
 * Measures how far a converted sketch strays from its source splines and draws both as an SVG
 * picture. PanneauApercu samples the source curves, copies the created arcs and lines, finds the
 * nearest created element for each spline sample and stores the result, in drawing units, in a
 * tPanneauApercu. SvgApercu stacks one panel per entry, each mapped to the page by its own Vue,
 * with a legend beside it. EcrireApercu puts that text on disk, by way of a temporary file for
 * ordinary targets, while ResumeApercu gives the main figures as one line. The drawing code reads
 * the panel without changing it, so counts, samples and deviations must be complete before it
 * runs.
 */
#include "app/Apercu.h"
#include "cad/Chemin.h"

#include "engine/Application.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <map>
#include <numbers>
#include <sstream>

namespace kestrel {

namespace fs = std::filesystem;
namespace au = engine;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeuxPi = 2 * kPi;

// ---------------------------------------------------------------- layout
// Every size below is in pixels of the picture, whatever the drawing's size:
// the drawing is scaled into its box, the strokes are not.
constexpr double kMarge = 20;
constexpr double kLargeurDessin = 900; // box the drawing is fitted into
constexpr double kHauteurDessin = 700;
constexpr double kLargeurLegende = 360;
constexpr double kHauteurTitre = 34;
constexpr double kHauteurLegende = 330; // a panel is at least this tall
// Left margin, drawing, double gap, legend, right margin: 20 + 900 + 40 + 360 + 20 = 1340.
// ecrirePanneau places the legend with the same double gap, so both sums must change together.
constexpr double kLargeurTotale = kMarge + kLargeurDessin + 2 * kMarge + kLargeurLegende + kMarge;

// Much wider than the chain and the source curve, which are drawn on top of it, so the colour
// stays visible on both sides of them.
constexpr double kTraitEcart = 6.0;
constexpr double kTraitChaine = 1.6;
constexpr double kTraitSource = 0.7;
constexpr double kRayonJonction = 2.4;
// Lower bound of the junction radius, for chains whose elements are very short on the picture.
constexpr double kRayonJonctionMin = 0.5;
// How close to half a turn or a whole one an arc is drawn in parts (radians).
constexpr double kPartageArc = 0.3;

constexpr const char* kCouleurArc = "#2166ac";
constexpr const char* kCouleurLigne = "#762a83";
constexpr const char* kCouleurAutre = "#8c510a";
constexpr const char* kCouleurSource = "#000000";
constexpr const char* kCouleurHorsEchelle = "#ff00ff";

// The deviation scale: green at zero to red at the top, in this many steps.
constexpr int kNiveaux = 32;
// Red, green and blue of the colour stops, evenly spaced along the scale. couleurNiveau reads a
// stop and its successor, so at least two are needed.
constexpr std::array<std::array<double, 3>, 5> kRampe{{
    {0x1a, 0x98, 0x50},
    {0x91, 0xcf, 0x60},
    {0xfe, 0xe0, 0x8b},
    {0xfc, 0x8d, 0x59},
    {0xd7, 0x30, 0x27},
}};

// Fineness of the source curves: one point per degree of turn for circles
// and ellipses, and for splines about one point per pixel of the widest
// picture (a chord of a pixel's length shows no facet).
constexpr double kPasAngle = kPi / 180;
// A drawing fitted into 900 by 700 pixels has a diagonal of at most about 1140 pixels, so a 1500th
// of that diagonal is about 0.76 pixel or less.
constexpr double kPointsParDiagonale = 1500;
// Also the count used when no sampling step is known, that is when tracerSpline gets a step of 0.
constexpr int kMinPointsPiece = 24;
// Bounds the cost of the nearest-element search, which runs once per sample. A very long piece
// then gets steps longer than the one asked for.
constexpr int kMaxPointsPiece = 600;

// Spreads levels 0 to kNiveaux - 1 over the colour stops and interpolates each channel. Level 8
// gives x = 8 / 31 * 4 = 1.032, so it lies 3.2 % of the way from the second stop to the third:
// #95d061.
std::string couleurNiveau(int n) {
    const double x = double(n) / double(kNiveaux - 1) * double(kRampe.size() - 1);
    // The last level gives x = 4, which has no following stop. Holding i at 3 makes f equal to 1
    // there and yields the last stop itself.
    const std::size_t i = std::min<std::size_t>(std::size_t(x), kRampe.size() - 2);
    const double f = x - double(i);
    // Exactly room for the hash, six hexadecimal digits and the terminating zero, provided each
    // channel stays within 0 to 255.
    char t[8];
    int c[3];
    for (int k = 0; k < 3; ++k) {
        c[k] = int(std::lround(kRampe[i][k] + f * (kRampe[i + 1][k] - kRampe[i][k])));
    }
    std::snprintf(t, sizeof t, "#%02x%02x%02x", c[0], c[1], c[2]);
    return t;
}

// The level of a deviation on a scale of top `haut`; -1 above the top.
int niveau(double ecart, double haut) {
    // Tested before the zero scale below, so with a top of 0 a zero deviation is level 0 and a
    // positive one is off the scale.
    if (ecart > haut) {
        return -1;
    }
    if (haut <= 0) {
        return 0;
    }
    // With a top of 2, a deviation of 1 is level 16. A deviation equal to the top would give 32,
    // one past the last level, hence the min.
    return std::min(kNiveaux - 1, int(ecart / haut * kNiveaux));
}

// Both kinds of quote are escaped, so the result fits in an attribute as well as in element text.
// Bytes from 0x80 up, such as those of accented letters in UTF-8, pass unchanged; the cast to
// unsigned keeps them from counting as control characters where char is signed.
std::string echapper(const std::string& s) {
    std::string r;
    r.reserve(s.size());
    for (const char c : s) {
        switch (c) {
        case '&':
            r += "&amp;";
            break;
        case '<':
            r += "&lt;";
            break;
        case '>':
            r += "&gt;";
            break;
        case '"':
            r += "&quot;";
            break;
        case '\'':
            r += "&apos;";
            break;
        default:
            // Control characters other than tab and line ends are not allowed
            // in XML 1.0 at all.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                r += "?";
            } else {
                r += c;
            }
        }
    }
    return r;
}

// Numbers for people: six significant digits, a point as separator.
std::string nombre(double v) {
    std::ostringstream o;
    // A new stream takes the global locale, which may use a decimal comma or group the digits.
    o.imbue(std::locale::classic());
    o << v;
    return o.str();
}

// Numbers for programs reading the picture back: every digit.
std::string exact(double v) {
    char t[32];
    // Seventeen significant digits are enough to get the same double back when the text is parsed.
    std::snprintf(t, sizeof t, "%.17g", v);
    return t;
}

// Picture coordinates.
std::string px(double v) {
    char t[32];
    std::snprintf(t, sizeof t, "%.3f", v);
    // "-0.000" reads as zero anyway but looks like a fault.
    return std::string(t) == "-0.000" ? "0.000" : t;
}

// ---------------------------------------------------------------- geometry

double dist(const tVct& a, const tVct& b) {
    // Distance in the sketch plane: the third coordinate is ignored, here as in the other
    // measurements.
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

// Projects p onto the line through a and b and holds the foot within the segment. For a = (0, 0),
// b = (10, 0) and p = (13, 4), t is 1.3, clamped to 1, and the distance is hypot(3, 4) = 5.
double distSegment(const tVct& p, const tVct& a, const tVct& b) {
    const double ux = b[0] - a[0], uy = b[1] - a[1];
    const double l2 = ux * ux + uy * uy;
    // Both ends coincide, so there is no direction to project on and the division by l2 below
    // would fail.
    if (l2 == 0) {
        return dist(p, a);
    }
    const double t = std::clamp(((p[0] - a[0]) * ux + (p[1] - a[1]) * uy) / l2, 0.0, 1.0);
    return std::hypot(p[0] - a[0] - t * ux, p[1] - a[1] - t * uy);
}

// Angle from u to v counter-clockwise, in [0, 2 pi).
double angleDirect(double ux, double uy, double vx, double vy) {
    // The arguments are the cross and dot products of the two vectors. Both carry the same length
    // factor, so u and v need not be normalised.
    double a = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    if (a < 0) {
        a += kDeuxPi;
    }
    return a;
}

// Swept angle of an arc from its start to its end in its direction; a
// closed arc is a whole circle.
double balayage(const tElemApercu& e) {
    const double a = angleDirect(e.debut[0] - e.centre[0], e.debut[1] - e.centre[1],
                                 e.fin[0] - e.centre[0], e.fin[1] - e.centre[1]);
    // The exact comparison is what recognises a closed arc, whose start and end are the same
    // point. The direction plays no part in that case.
    if (a == 0) {
        return kDeuxPi;
    }
    // From (1, 0) to (0, 1) around the origin the sweep is a quarter turn when sens is positive
    // and three quarters when it is negative.
    return e.sens > 0 ? a : kDeuxPi - a;
}

// The point reached after turning by `angle` from the start, in the arc's own direction. The
// radius comes from the start alone, so if the end lies at a slightly different distance from the
// centre this does not land on it; callers use e.fin for the last point.
tVct pointArc(const tElemApercu& e, double angle) {
    const double r = dist(e.debut, e.centre);
    const double a0 = std::atan2(e.debut[1] - e.centre[1], e.debut[0] - e.centre[0]);
    const double a = a0 + (e.sens > 0 ? angle : -angle);
    return {e.centre[0] + r * std::cos(a), e.centre[1] + r * std::sin(a), e.centre[2]};
}

// Distance from p to the element itself, not to its supporting line or circle. For an arc that is
// the radial distance when p is seen from the centre within the sweep, and the distance to the
// nearer end otherwise.
double distElement(const tVct& p, const tElemApercu& e) {
    switch (e.genre) {
    case tElemApercu::Ligne:
        return distSegment(p, e.debut, e.fin);
    case tElemApercu::Arc: {
        const double r = dist(e.debut, e.centre);
        const double vx = p[0] - e.centre[0], vy = p[1] - e.centre[1];
        // At the centre no angle is defined. Falling through to the ends is right there, since the
        // start is one radius away like the rest of the arc.
        if (vx != 0 || vy != 0) {
            double a = angleDirect(e.debut[0] - e.centre[0], e.debut[1] - e.centre[1], vx, vy);
            // Turns the angle into one measured in the arc's direction. Zero is left alone: it
            // would become a whole turn and put a point in line with the start outside the sweep.
            if (e.sens < 0 && a != 0) {
                a = kDeuxPi - a;
            }
            if (a <= balayage(e)) {
                return std::abs(std::hypot(vx, vy) - r);
            }
        }
        return std::min(dist(p, e.debut), dist(p, e.fin));
    }
    case tElemApercu::Autre: {
        double d = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i + 1 < e.trace.size(); ++i) {
            d = std::min(d, distSegment(p, e.trace[i], e.trace[i + 1]));
        }
        // A single point forms no segment, so the loop leaves d infinite. An empty trace does
        // return infinity, which loses against any real distance.
        return e.trace.size() == 1 ? dist(p, e.trace[0]) : d;
    }
    }
    return 0;
}

// A quarter turn gets about 90 steps and a whole circle about 360, with a floor of 8 for small
// arcs. The two ends are the stored points rather than computed ones, so the trace meets its
// neighbours without a rounding gap.
std::vector<tVct> tracerArc(const tElemApercu& e) {
    const double b = balayage(e);
    const int n = std::max(8, int(std::ceil(b / kPasAngle)));
    std::vector<tVct> r;
    r.reserve(n + 1);
    r.push_back(e.debut);
    for (int i = 1; i < n; ++i) {
        r.push_back(pointArc(e, b * i / n));
    }
    r.push_back(e.fin);
    return r;
}

// Steps evenly in the ellipse's parameter, about one point per degree of it. The count relies on
// Fin() not being below Debut(): a negative span would get just the 8-step minimum.
std::vector<tVct> tracerEllipse(const au::Ellipse& e) {
    const double t0 = e.Debut(), t1 = e.Fin();
    const int n = std::max(8, int(std::ceil((t1 - t0) / kPasAngle)));
    std::vector<tVct> r;
    for (int i = 0; i <= n; ++i) {
        const auto p = e.PointA(t0 + (t1 - t0) * i / n);
        r.push_back({p[0], p[1], p[2]});
    }
    return r;
}

std::vector<tVct> tracerParabole(const au::Parabole& s) {
    // In the parabola's frame (apex at the origin, axis toward the focus)
    // y = x^2 / (4 p).
    const auto pts = s.Points(); // focus, apex, start, end
    const auto &f = pts[0], &a = pts[1], &d = pts[2], &e = pts[3];
    const double p = std::hypot(f[0] - a[0], f[1] - a[1]);
    // Focus and apex coincide, so there is neither an axis nor a curvature to compute; the curve
    // is drawn as the straight line between its ends.
    if (p == 0) {
        return {{d[0], d[1], d[2]}, {e[0], e[1], e[2]}};
    }
    const double ux = (f[0] - a[0]) / p, uy = (f[1] - a[1]) / p;
    // Coordinate of q along the direction (-uy, ux), at right angles to the axis. With the apex at
    // the origin and the focus at (0, 1), the point (2, 1) has abscissa -2; the loop below then
    // finds y = 4 / 4 = 1 and maps back to (2, 1).
    const auto abscisse = [&](const au::Pt& q) { return -(q[0] - a[0]) * uy + (q[1] - a[1]) * ux; };
    const double x0 = abscisse(d), x1 = abscisse(e);
    const int n = 200;
    std::vector<tVct> r;
    // The first and last points are recomputed from their abscissas too, so an end stored slightly
    // off the parabola is moved onto it, parallel to the axis.
    for (int i = 0; i <= n; ++i) {
        const double x = x0 + (x1 - x0) * i / n;
        const double y = x * x / (4 * p);
        r.push_back({a[0] - x * uy + y * ux, a[1] + x * ux + y * uy, a[2]});
    }
    return r;
}

// Evaluates one cubic piece at t, from 0 at its start to 1 at its end. The twelve numbers are four
// groups of x, y, z: constant, linear, quadratic and cubic terms, nested here in Horner form.
tVct pointPiece(const double* c, double t) {
    tVct p;
    for (int k = 0; k < 3; ++k) {
        p[k] = c[k] + t * (c[3 + k] + t * (c[6 + k] + t * c[9 + k]));
    }
    return p;
}

// The points of a spline: each piece sampled about once per `pas` of length.
std::vector<tVct> tracerSpline(const au::Spline& s, double pas) {
    std::vector<tVct> r;
    const auto& coefs = s.Coefficients();
    for (std::size_t i = 0; i < s.NombrePieces(); ++i) {
        const double* c = &coefs[12 * i];
        // Length estimated from 16 chords. It can fall a little short of the true length, which is
        // harmless because it just sets the number of samples.
        double longueur = 0;
        tVct q = pointPiece(c, 0);
        for (int k = 1; k <= 16; ++k) {
            const tVct p = pointPiece(c, k / 16.0);
            longueur += dist(p, q);
            q = p;
        }
        const double voulus = pas > 0 ? std::ceil(longueur / pas) : kMinPointsPiece;
        // A piece 100 long with a step of 0.5 gets 200 intervals. The clamp is done on doubles,
        // before the conversion, because a very small step could give a quotient too large for an
        // int.
        const int n = int(std::clamp(voulus, double(kMinPointsPiece), double(kMaxPointsPiece)));
        // Pieces after the first leave out their starting point, which repeats the end of the
        // piece before. Three pieces of 24 intervals give 25 + 24 + 24 = 73 points.
        for (int k = (i == 0 ? 0 : 1); k <= n; ++k) {
            r.push_back(pointPiece(c, double(k) / n));
        }
    }
    return r;
}

// A created segment as drawn; false for a kind that is not drawn (text).
bool elementDe(const au::SegmentBase& s, tElemApercu& e) {
    // The meaning of the points depends on the kind: the two ends for a line; centre, start and
    // end for an arc.
    const auto pts = s.Points();
    const auto v = [](const au::Pt& p) { return tVct{p[0], p[1], p[2]}; };
    if (dynamic_cast<const au::Ligne*>(&s)) {
        e.genre = tElemApercu::Ligne;
        e.debut = v(pts[0]);
        e.fin = v(pts[1]);
    } else if (const auto* a = dynamic_cast<const au::Arc*>(&s)) {
        e.genre = tElemApercu::Arc;
        e.centre = v(pts[0]);
        e.debut = v(pts[1]);
        e.fin = v(pts[2]);
        // Reduced to a sign, with zero counted as counter-clockwise.
        e.sens = a->Sens() < 0 ? -1 : 1;
    } else if (const auto* el = dynamic_cast<const au::Ellipse*>(&s)) {
        e.genre = tElemApercu::Autre;
        e.trace = tracerEllipse(*el);
    } else if (const auto* p = dynamic_cast<const au::Parabole*>(&s)) {
        e.genre = tElemApercu::Autre;
        e.trace = tracerParabole(*p);
    } else {
        // Callers skip the segment in this case. PanneauApercu samples the source splines itself
        // before it would ask here.
        return false;
    }
    // Sampled curves get their ends from the trace, so the junctions can be read the same way for
    // each kind of element.
    if (e.genre == tElemApercu::Autre && !e.trace.empty()) {
        e.debut = e.trace.front();
        e.fin = e.trace.back();
    }
    return true;
}

// Axis-aligned box that starts inside out, with infinite minima and minus infinite maxima, so the
// first point added sets all four sides.
struct Boite {
    double xmin = std::numeric_limits<double>::infinity(), ymin = xmin;
    double xmax = -xmin, ymax = -xmin;
    void ajouter(const tVct& p) {
        xmin = std::min(xmin, p[0]);
        xmax = std::max(xmax, p[0]);
        ymin = std::min(ymin, p[1]);
        ymax = std::max(ymax, p[1]);
    }
    // Testing x is enough, because ajouter updates both axes together.
    bool vide() const { return !(xmin <= xmax); }
    // A lower bound of the distance from p to anything in the box.
    double distance(const tVct& p) const {
        // Zero when p lies within the box's span in x, otherwise the gap to the nearer side. An
        // empty box gives an infinite distance, so an element without points is skipped by the
        // search in PanneauApercu.
        const double dx = std::max({xmin - p[0], 0.0, p[0] - xmax});
        const double dy = std::max({ymin - p[1], 0.0, p[1] - ymax});
        return std::hypot(dx, dy);
    }
};

// A box holding an element: its ends' box widened by the arc's sagitta (an
// arc of at most half a turn stays within it of its chord), or the whole
// circle's box for a longer arc.
Boite boiteElement(const tElemApercu& e) {
    Boite b;
    if (e.genre == tElemApercu::Autre) {
        for (const auto& q : e.trace) {
            b.ajouter(q);
        }
        return b;
    }
    b.ajouter(e.debut);
    b.ajouter(e.fin);
    if (e.genre == tElemApercu::Arc) {
        const double r = dist(e.debut, e.centre);
        const double bal = balayage(e);
        // Height of the arc above its chord: for a quarter turn of radius 10 it is 10 * (1 - cos
        // 45°) = 2.93. A box that is too large costs a few more distance computations, but one
        // that is too small could hide the nearest element from the search.
        const double marge = bal <= kPi ? r * (1 - std::cos(bal / 2)) : 0;
        if (bal <= kPi) {
            b.xmin -= marge;
            b.ymin -= marge;
            b.xmax += marge;
            b.ymax += marge;
        } else {
            // Two opposite corners of the square around the circle are enough to cover it.
            b.ajouter({e.centre[0] - r, e.centre[1] - r, 0});
            b.ajouter({e.centre[0] + r, e.centre[1] + r, 0});
        }
    }
    return b;
}

// Maps drawing coordinates into the panel's box, y up.
struct Vue {
    // xmin and ymax are the drawing's left and top edges; ox and oy are where those edges fall on
    // the page. With echelle = 2, ymax = 50 and oy = 54, the height 50 lands at 54 and the height
    // 40 at 74.
    double echelle = 1, xmin = 0, ymax = 0, ox = 0, oy = 0;
    double X(const tVct& p) const { return ox + (p[0] - xmin) * echelle; }
    double Y(const tVct& p) const { return oy + (ymax - p[1]) * echelle; }
    std::string pt(const tVct& p) const { return px(X(p)) + " " + px(Y(p)); }
};

// The extent of what is drawn, used to choose the scale. Arcs are sampled because they can bulge
// beyond their ends, and the looser box from boiteElement would make the drawing smaller than it
// need be.
Boite boitePanneau(const tPanneauApercu& p) {
    Boite b;
    for (const auto& s : p.sources) {
        for (const auto& q : s) {
            b.ajouter(q);
        }
    }
    for (const auto& e : p.elements) {
        if (e.genre == tElemApercu::Arc) {
            for (const auto& q : tracerArc(e)) {
                b.ajouter(q);
            }
        } else if (e.genre == tElemApercu::Autre) {
            for (const auto& q : e.trace) {
                b.ajouter(q);
            }
        } else {
            b.ajouter(e.debut);
            b.ajouter(e.fin);
        }
    }
    return b;
}

void ecrireArc(std::ostream& o, const Vue& v, const tElemApercu& e) {
    const double r = dist(e.debut, e.centre) * v.echelle;
    const double b = balayage(e);
    // The picture shows the drawing the right way up, so an arc turning
    // counter-clockwise in the drawing turns counter-clockwise on screen too:
    // in SVG's y-down coordinates that is the negative sweep (flag 0).
    const int sweep = e.sens > 0 ? 0 : 1;
    // A viewer finds an SVG arc's centre from its ends and radius. Near half
    // a turn (or a whole one) that is ill-conditioned: the rounded ends would
    // move the centre visibly. Such arcs are drawn in parts well away from
    // it; a whole circle (which one SVG arc cannot draw) in three.
    int parts = 1;
    // A sweep of 350° is drawn as three arcs of about 117°, one of 185° as two of 92.5°, and one
    // of 270° in a single piece.
    if (b > kDeuxPi - kPartageArc) {
        parts = 3;
    } else if (std::abs(b - kPi) < kPartageArc) {
        parts = 2;
    }
    o << "<path class=\"arc\" d=\"M " << v.pt(e.debut);
    for (int k = 1; k <= parts; ++k) {
        // The last part ends on the stored end rather than on a computed point, so it meets the
        // next element.
        const tVct q = k == parts ? e.fin : pointArc(e, b * k / parts);
        // The flag before the sweep asks for the longer of the two possible arcs. Arcs split into
        // parts have parts below half a turn, so it is set just for a single piece such as the
        // 270° one.
        o << " A " << px(r) << " " << px(r) << " 0 " << (b / parts > kPi ? 1 : 0) << " " << sweep
          << " " << v.pt(q);
    }
    o << "\"/>\n";
}

// The attributes are written as given, so the caller must pass them already quoted and escaped.
void ecrirePolyligne(std::ostream& o, const Vue& v, const std::vector<tVct>& pts,
                     const std::string& attributs) {
    o << "<polyline " << attributs << " points=\"";
    for (std::size_t i = 0; i < pts.size(); ++i) {
        o << (i ? " " : "") << px(v.X(pts[i])) << "," << px(v.Y(pts[i]));
    }
    o << "\"/>\n";
}

// The deviation band: neighbouring stretches of the same colour go into one
// polyline, which carries the largest deviation it shows.
void ecrireEcarts(std::ostream& o, const Vue& v, const tPanneauApercu& p, double haut) {
    std::size_t i = 0;
    const auto& e = p.ecarts;
    while (i < e.size()) {
        const int n = niveau(e[i].ecart, haut);
        std::vector<tVct> pts{e[i].a, e[i].b};
        double max = e[i].ecart;
        std::size_t j = i + 1;
        // Sharing a point exactly is the test for being neighbours: PanneauApercu stores the same
        // sample as the end of one stretch and the start of the next. Without it, two separate
        // splines of the same level would be joined by a false line. Touching stretches of levels
        // 3, 3 and 5 give two polylines, the first with three points.
        while (j < e.size() && niveau(e[j].ecart, haut) == n && e[j].a == pts.back()) {
            pts.push_back(e[j].b);
            max = std::max(max, e[j].ecart);
            ++j;
        }
        const std::string couleur = n < 0 ? kCouleurHorsEchelle : couleurNiveau(n);
        ecrirePolyligne(o, v, pts,
                        std::string("class=\"ecart") + (n < 0 ? " hors-echelle" : "") +
                            "\" stroke=\"" + couleur + "\" data-ecart=\"" + exact(max) + "\"");
        i = j;
    }
}

// Takes plain text and escapes it here, so callers must not escape it first. y is the baseline of
// the text, not its top.
void texte(std::ostream& o, double x, double y, const std::string& t, const char* classe = "") {
    o << "<text x=\"" << px(x) << "\" y=\"" << px(y) << "\"";
    if (*classe) {
        o << " class=\"" << classe << "\"";
    }
    o << ">" << echapper(t) << "</text>\n";
}

// Wording shared by the legend, which asks for the short form, and ResumeApercu, which takes the
// long one. The dash stands for a panel without created arcs or lines, or without measured
// stretches.
std::string figureEcart(const tPanneauApercu& p, bool court = false) {
    if (p.nbArcs + p.nbLignes == 0 || p.ecarts.empty()) {
        return "- (aucune spline convertie)";
    }
    return nombre(p.ecartMax) + (p.ecartCertifie ? " (certifié)"
                                 : court         ? " (mesuré)"
                                                 : " (mesuré de la courbe à la chaîne)");
}

// Writes the legend downward from y and returns the height it used, which varies because some
// lines depend on the panel. ecrirePanneau needs that height to place the next panel.
double ecrireLegende(std::ostream& o, const tPanneauApercu& p, double x, double y) {
    const double haut = HautEchelle(p);
    double ligne = y;
    // Moves the baseline down and returns the new value, so the first line lands 20 below y. Each
    // call moves it, so a line that needs the position twice must read `ligne` afterwards.
    const auto suivante = [&](double h = 20) { return ligne += h; };
    if (p.tolerance > 0) {
        texte(o, x, suivante(), "Tolérance τ : " + nombre(p.tolerance));
    } else {
        texte(o, x, suivante(),
              "Nombre fixe : " + std::to_string(p.arcsParSegment) + " arcs par segment (pas de τ)");
    }
    texte(o, x, suivante(),
          "Éléments : " + std::to_string(p.nbArcs + p.nbLignes) + " (" + std::to_string(p.nbArcs) +
              " arc(s), " + std::to_string(p.nbLignes) + " ligne(s))");
    texte(o, x, suivante(),
          "dont " + std::to_string(p.nbElementsSplines) + " pour " + std::to_string(p.nbSplines) +
              " spline(s)",
          "petit");
    texte(o, x, suivante(), "Écart maximal : " + figureEcart(p, true));
    // With a certified bound, ecartMax holds that bound, and the largest distance found at the
    // samples is a separate figure worth its own line.
    if (p.ecartCertifie && !p.ecarts.empty()) {
        texte(o, x, suivante(), "Écart mesuré le long des splines : " + nombre(p.ecartMesure),
              "petit");
    } else if (!p.ecarts.empty()) {
        texte(o, x, suivante(), "mesuré de la courbe à la chaîne, aux points de la courbe",
              "petit");
    }
    texte(o, x, suivante(),
          "Plus court élément : " + (p.nbArcs + p.nbLignes ? nombre(p.plusCourt) : "-"));

    // What the strokes mean.
    suivante(12);
    const auto echantillon = [&](const std::string& style, const std::string& t) {
        suivante();
        // The sample stroke sits 4 pixels above the baseline, near the middle of the small letters
        // beside it.
        o << "<line x1=\"" << px(x) << "\" y1=\"" << px(ligne - 4) << "\" x2=\"" << px(x + 34)
          << "\" y2=\"" << px(ligne - 4) << "\" " << style << "/>\n";
        texte(o, x + 44, ligne, t);
    };
    echantillon("class=\"arc\"", "arc créé");
    echantillon("class=\"ligne\"", "ligne créée");
    if (std::any_of(p.elements.begin(), p.elements.end(),
                    [](const tElemApercu& e) { return e.genre == tElemApercu::Autre; })) {
        echantillon("class=\"autre\"", "ellipse ou parabole recopiée");
    }
    echantillon("class=\"source\"", "courbe source");
    suivante();
    o << "<circle class=\"jonction\" cx=\"" << px(x + 17) << "\" cy=\"" << px(ligne - 4)
      << "\" r=\"" << px(kRayonJonction) << "\"/>\n";
    texte(o, x + 44, ligne, "jonction entre éléments");

    // The colour scale, one block per level, each with its range.
    suivante(14);
    texte(o, x, suivante(), "Écart de la courbe à la chaîne :");
    suivante(8);
    const double largeur = kLargeurLegende - 20;
    o << "<g class=\"echelle\" data-haut=\"" << exact(haut) << "\">\n";
    for (int n = 0; n < kNiveaux; ++n) {
        // Each block is 340 / 32 = 10.625 pixels wide plus half a pixel of overlap, which covers
        // the seam with its neighbour. The ranges written with it follow the same division of the
        // scale as niveau.
        o << "<rect x=\"" << px(x + largeur * n / kNiveaux) << "\" y=\"" << px(ligne)
          << "\" width=\"" << px(largeur / kNiveaux + 0.5) << "\" height=\"14\" fill=\""
          << couleurNiveau(n) << "\" data-de=\"" << exact(haut * n / kNiveaux) << "\" data-a=\""
          << exact(haut * (n + 1) / kNiveaux) << "\"/>\n";
    }
    o << "</g>\n";
    suivante(32);
    texte(o, x, ligne, "0");
    // Written out here because texte offers no way to align the text on its right end.
    o << "<text x=\"" << px(x + largeur) << "\" y=\"" << px(ligne) << "\" text-anchor=\"end\">"
      << echapper(p.tolerance > 0 ? "τ = " + nombre(haut) : "max mesuré = " + nombre(haut))
      << "</text>\n";
    // This needs a tolerance to happen: without one the top of the scale is the largest measured
    // deviation, which no stretch of a panel built by PanneauApercu exceeds.
    if (std::any_of(p.ecarts.begin(), p.ecarts.end(),
                    [&](const tEcartApercu& e) { return e.ecart > haut; })) {
        suivante();
        o << "<rect x=\"" << px(x) << "\" y=\"" << px(ligne - 11)
          << "\" width=\"34\" height=\"12\" "
          << "fill=\"" << kCouleurHorsEchelle << "\"/>\n";
        texte(o, x + 44, ligne, "au-delà de τ");
    }
    return ligne - y;
}

// Writes one panel whose top is at y0 and returns the height it takes, margins included, for the
// caller to add to its position.
double ecrirePanneau(std::ostream& o, const tPanneauApercu& p, double y0) {
    // The drawing fitted into its box, the same scale on both axes.
    Boite b = boitePanneau(p);
    if (b.vide()) {
        // With nothing to draw, a single point at the origin replaces the infinite bounds, which
        // would otherwise spread into the coordinates.
        b.ajouter({0, 0, 0});
    }
    const double dx = b.xmax - b.xmin, dy = b.ymax - b.ymin;
    double echelle = 1;
    if (dx > 0 || dy > 0) {
        // A side of zero length sets no limit, so a horizontal line is scaled by its width alone.
        // A drawing of 1800 by 700 gets min(0.5, 1) = 0.5 and is 350 pixels tall.
        echelle = std::min(dx > 0 ? kLargeurDessin / dx : std::numeric_limits<double>::infinity(),
                           dy > 0 ? kHauteurDessin / dy : std::numeric_limits<double>::infinity());
    }
    const double hDessin = dy * echelle;
    const double hCorps = std::max(hDessin, kHauteurLegende);
    Vue v;
    v.echelle = echelle;
    v.xmin = b.xmin;
    v.ymax = b.ymax;
    // Centres the drawing in its box in the direction that the scale leaves partly empty; the line
    // below does the same vertically.
    v.ox = kMarge + (kLargeurDessin - dx * echelle) / 2;
    v.oy = y0 + kHauteurTitre + (hCorps - hDessin) / 2;

    // The exact scale and offsets let a program turn page positions back into drawing ones: x =
    // xmin + (X - ox) / echelle and y = ymax - (Y - oy) / echelle.
    o << "<g class=\"panneau\" data-esquisse=\"" << echapper(p.esquisse) << "\" data-convertie=\""
      << echapper(p.convertie) << "\" data-echelle=\"" << exact(v.echelle) << "\" data-xmin=\""
      << exact(v.xmin) << "\" data-ymax=\"" << exact(v.ymax) << "\" data-ox=\"" << exact(v.ox)
      << "\" data-oy=\"" << exact(v.oy) << "\" data-elements=\"" << (p.nbArcs + p.nbLignes)
      << "\" data-arcs=\"" << p.nbArcs << "\" data-lignes=\"" << p.nbLignes << "\" data-splines=\""
      << p.nbSplines << "\" data-plus-court=\"" << exact(p.plusCourt) << "\" data-ecart-max=\""
      << exact(p.ecartMax) << "\" data-ecart-certifie=\"" << (p.ecartCertifie ? 1 : 0)
      << "\" data-tolerance=\"" << exact(p.tolerance) << "\">\n";
    texte(o, kMarge, y0 + 22,
          "Esquisse « " + p.esquisse + " » convertie en « " + p.convertie + " »", "titre");
    o << "<rect class=\"cadre\" x=\"" << px(kMarge - 6) << "\" y=\"" << px(y0 + kHauteurTitre - 6)
      << "\" width=\"" << px(kLargeurDessin + 12) << "\" height=\"" << px(hCorps + 12) << "\"/>\n";

    const double haut = HautEchelle(p);
    o << "<g class=\"ecarts\">\n";
    // SVG paints in document order, so the groups go from the bottom up: the wide deviation band,
    // the chain, the thin source curves, then the junction marks.
    ecrireEcarts(o, v, p, haut);
    o << "</g>\n<g class=\"chaine\">\n";
    for (const auto& e : p.elements) {
        if (e.genre == tElemApercu::Arc) {
            ecrireArc(o, v, e);
        } else if (e.genre == tElemApercu::Ligne) {
            o << "<line class=\"ligne\" x1=\"" << px(v.X(e.debut)) << "\" y1=\"" << px(v.Y(e.debut))
              << "\" x2=\"" << px(v.X(e.fin)) << "\" y2=\"" << px(v.Y(e.fin)) << "\"/>\n";
        } else {
            ecrirePolyligne(o, v, e.trace, "class=\"autre\"");
        }
    }
    o << "</g>\n<g class=\"sources\">\n";
    for (const auto& s : p.sources) {
        ecrirePolyligne(o, v, s, "class=\"source\"");
    }
    // Junction marks shrink where elements are short on the picture, so
    // that they never hide the chain they mark.
    double longueur = 0;
    std::size_t nb = 0;
    for (const auto& e : p.elements) {
        if (e.genre != tElemApercu::Autre) {
            longueur += e.genre == tElemApercu::Arc ? dist(e.debut, e.centre) * balayage(e)
                                                    : dist(e.debut, e.fin);
            ++nb;
        }
    }
    const double rayon =
        nb ? std::clamp(longueur * v.echelle / double(nb) / 5, kRayonJonctionMin, kRayonJonction)
           : kRayonJonction;
    // The outline thins with the radius, since a fixed stroke would fill the smallest circles. The
    // marks inherit this width because their class sets none.
    o << "</g>\n<g class=\"jonctions\" style=\"stroke-width: " << px(std::min(0.8, rayon / 3))
      << "\">\n";
    for (const auto& j : p.jonctions) {
        o << "<circle class=\"jonction\" cx=\"" << px(v.X(j)) << "\" cy=\"" << px(v.Y(j))
          << "\" r=\"" << px(rayon) << "\"/>\n";
    }
    o << "</g>\n<g class=\"legende\">\n";
    const double hLegende =
        ecrireLegende(o, p, kMarge + kLargeurDessin + 2 * kMarge, y0 + kHauteurTitre);
    o << "</g>\n</g>\n";
    return kHauteurTitre + std::max(hCorps, hLegende) + 2 * kMarge;
}

} // namespace

// Top of the colour scale: the tolerance when there is one, otherwise the largest measured
// deviation. The band and the legend both use it, which keeps their colours in agreement.
double HautEchelle(const tPanneauApercu& p) {
    return p.tolerance > 0 ? p.tolerance : p.ecartMesure;
}

std::string SvgApercu(const std::vector<tPanneauApercu>& panneaux) {
    // The panels are written first into their own stream, because the svg element at the head of
    // the document needs the total height.
    std::ostringstream corps;
    // Counts are streamed directly into attributes, and a locale that groups digits would spoil
    // them.
    corps.imbue(std::locale::classic());
    double y = kMarge;
    for (const auto& p : panneaux) {
        y += ecrirePanneau(corps, p, y);
    }
    if (panneaux.empty()) {
        texte(corps, kMarge, y + 20, "Aucune esquisse convertie.");
        y += 40;
    }
    const double hauteur = y + kMarge;
    std::ostringstream o;
    o.imbue(std::locale::classic());
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << px(kLargeurTotale)
      << "\" height=\"" << px(hauteur) << "\" viewBox=\"0 0 " << px(kLargeurTotale) << " "
      << px(hauteur) << "\">\n"
      << "<title>Aperçu de la conversion</title>\n"
      << "<style>\n"
      << "text { font-family: sans-serif; font-size: 13px; fill: #222222; }\n"
      << "text.titre { font-size: 16px; font-weight: bold; }\n"
      << "text.petit { font-size: 11px; fill: #555555; }\n"
      << "rect.cadre { fill: none; stroke: #cccccc; stroke-width: 1; }\n"
      << "polyline, path, line { fill: none; stroke-linejoin: round; }\n"
      << ".ecart { stroke-width: " << kTraitEcart << "; stroke-linecap: round; }\n"
      << ".arc { stroke: " << kCouleurArc << "; stroke-width: " << kTraitChaine << "; }\n"
      << ".ligne { stroke: " << kCouleurLigne << "; stroke-width: " << kTraitChaine << "; }\n"
      << ".autre { stroke: " << kCouleurAutre << "; stroke-width: " << kTraitChaine << "; }\n"
      << ".source { stroke: " << kCouleurSource << "; stroke-width: " << kTraitSource
      << "; stroke-dasharray: 3 2; }\n"
      << ".jonction { fill: #ffffff; stroke: #000000; }\n"
      << "g.legende .jonction { stroke-width: 0.8; }\n"
      << "</style>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
      << corps.str() << "</svg>\n";
    return o.str();
}

// Failures are reported by throwing ErreurApercu with the path and a reason. The whole picture is
// built in memory before the target is touched.
void EcrireApercu(const std::string& chemin, const std::vector<tPanneauApercu>& panneaux) {
    const std::string svg = SvgApercu(panneaux);
    const auto erreur = [&](const std::string& raison) {
        return ErreurApercu("Impossible d'écrire l'aperçu : " + chemin + " (" + raison + ")");
    };
    // Returns false when the file cannot be opened, so that each caller gives its own reason, but
    // throws when the writing itself fails.
    const auto ecrire = [&](const fs::path& p) {
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        if (!f) {
            return false;
        }
        f.write(svg.data(), std::streamsize(svg.size()));
        f.close();
        // Tested after closing, because buffered data may reach the disk just then and a full disk
        // would show up at that point.
        if (!f) {
            throw erreur("écriture interrompue");
        }
        return true;
    };
    std::error_code ec;
    fs::path cible = cad::CheminNatif(chemin);
    // A missing target is no error here: its status is "not found", which passes both tests below
    // and leads to the creation of a new file.
    const auto etat = fs::status(cible, ec);
    if (fs::is_directory(etat)) {
        throw erreur("c'est un dossier");
    }
    if (fs::exists(etat) && !fs::is_regular_file(etat)) {
        // A device or a pipe: there is nothing to replace, write in place.
        if (!ecrire(cible)) {
            throw erreur("ouverture refusée");
        }
        return;
    }
    if (fs::is_symlink(fs::symlink_status(cible, ec))) {
        // Replace the file the link names, not the link.
        cible = fs::canonical(cible, ec);
    }
    // Tells apart the temporary names of two calls made in the same clock tick, including calls
    // from different threads.
    static std::atomic<unsigned> compteur{0};
    const auto graine = std::chrono::steady_clock::now().time_since_epoch().count();
    // Placed in the target's own folder, since a rename generally cannot cross from one file
    // system to another.
    const fs::path temporaire =
        cible.parent_path() /
        ("." + cible.filename().string() + ".kestrel-" + std::to_string(graine % 1000000007) + "-" +
         std::to_string(compteur++));
    try {
        if (!ecrire(temporaire)) {
            throw erreur("dossier introuvable ou protégé en écriture");
        }
        // The target is replaced after the new content has been fully written and closed, so a
        // failed write leaves the old picture in place.
        fs::rename(temporaire, cible, ec);
        if (ec) {
            throw erreur(ec.message());
        }
    } catch (...) {
        // Passing an error code keeps this cleanup from throwing, so the original error is the one
        // that reaches the caller.
        fs::remove(temporaire, ec);
        throw;
    }
}

// Returns the line without a line end. It uses the same dash and the same deviation wording as the
// legend for panels without arcs or lines.
std::string ResumeApercu(const tPanneauApercu& p) {
    std::ostringstream o;
    o.imbue(std::locale::classic());
    o << "Aperçu de l'esquisse « " << p.esquisse << " » : " << (p.nbArcs + p.nbLignes)
      << " élément(s) (" << p.nbArcs << " arc(s), " << p.nbLignes << " ligne(s), dont "
      << p.nbElementsSplines << " pour " << p.nbSplines << " spline(s)), ";
    if (p.tolerance > 0) {
        o << "tolérance " << p.tolerance;
    } else {
        o << p.arcsParSegment << " arcs par segment";
    }
    o << ", écart maximal " << figureEcart(p) << ", plus court élément ";
    if (p.nbArcs + p.nbLignes) {
        o << p.plusCourt;
    } else {
        o << "-";
    }
    return o.str();
}

// The report must come from the conversion of this source sketch: its entities are matched to
// source segments by name, and the elements to measure against are taken from its lists of created
// objects, not from the converted sketch.
tPanneauApercu PanneauApercu(const au::Esquisse& source, const au::Esquisse& convertie,
                             const tBilanPassage& bilan) {
    tPanneauApercu p;
    p.esquisse = source.Nom();
    p.convertie = convertie.Nom();
    p.tolerance = bilan.reglages.mode.tolerance;
    // Three bi-arcs per segment give 6 arcs. With a tolerance the number is not fixed in advance,
    // and 0 is stored.
    p.arcsParSegment = p.tolerance > 0 ? 0 : 2 * bilan.reglages.nbBiArcs; // two arcs per bi-arc

    // The size of the drawing, roughly, sets how finely splines are sampled.
    Boite b;
    for (const auto& s : source.Segments()) {
        if (const auto* sp = dynamic_cast<const au::Spline*>(s.get())) {
            // No step is known yet, so a step of 0 asks for the minimum of 24 intervals per piece.
            for (const auto& q : tracerSpline(*sp, 0)) {
                b.ajouter(q);
            }
        } else {
            for (const auto& q : s->Points()) {
                b.ajouter({q[0], q[1], q[2]});
            }
        }
    }
    const double pas =
        b.vide() ? 0 : std::hypot(b.xmax - b.xmin, b.ymax - b.ymin) / kPointsParDiagonale;

    // Keeps the samples by segment address, so the deviations are measured at the very points that
    // are drawn. The addresses hold as long as the source sketch does.
    std::map<const au::SegmentBase*, std::vector<tVct>> traces;
    for (const auto& s : source.Segments()) {
        // Construction geometry is not drawn, and having no entry in traces it is not measured
        // later either.
        if (s->Construction()) {
            continue;
        }
        std::vector<tVct> t;
        if (const auto* sp = dynamic_cast<const au::Spline*>(s.get())) {
            t = tracerSpline(*sp, pas);
        } else {
            tElemApercu e;
            if (!elementDe(*s, e)) {
                continue;
            }
            t = e.genre == tElemApercu::Arc     ? tracerArc(e)
                : e.genre == tElemApercu::Ligne ? std::vector<tVct>{e.debut, e.fin}
                                                : e.trace;
        }
        if (!t.empty()) {
            // The copy has to come first, because the next line moves the points out of t.
            traces[s.get()] = t;
            p.sources.push_back(std::move(t));
        }
    }

    p.plusCourt = std::numeric_limits<double>::infinity();
    for (const auto& s : convertie.Segments()) {
        tElemApercu e;
        if (!elementDe(*s, e)) {
            continue;
        }
        if (e.genre != tElemApercu::Autre) {
            (e.genre == tElemApercu::Arc ? p.nbArcs : p.nbLignes) += 1;
            p.plusCourt = std::min(p.plusCourt, s->Longueur());
        }
        p.elements.push_back(std::move(e));
    }
    // No arc or line was found, so the starting infinity is replaced by a value that can be
    // printed.
    if (p.nbArcs + p.nbLignes == 0) {
        p.plusCourt = 0;
    }

    // Per source entity: its junctions, and for a spline the distance from
    // each sample of the curve to the elements created for it.
    for (const tResultatEntite& entite : bilan.entites) {
        std::vector<tElemApercu> chaine;
        for (const auto& r : entite.crees) {
            const auto s = std::dynamic_pointer_cast<au::SegmentBase>(r);
            tElemApercu e;
            if (s && elementDe(*s, e)) {
                chaine.push_back(std::move(e));
            }
        }
        if (chaine.empty()) {
            continue;
        }
        // The start of the chain plus the end of each element: four elements give five marks. This
        // relies on the created elements being listed in order, each starting where the one before
        // ends.
        p.jonctions.push_back(chaine.front().debut);
        for (const auto& e : chaine) {
            p.jonctions.push_back(e.fin);
        }
        const auto src = source.SegmentNomme(entite.nom);
        // The junctions of other entities have been recorded by now; just splines that were
        // sampled above go on to be measured.
        if (entite.type != cad::code::kSpline || !src || !traces.count(src.get())) {
            continue;
        }
        // The panel keeps the largest certified bound among its fitted splines. One such spline is
        // enough to mark the panel's figure as certified.
        if (p.tolerance > 0 && entite.ajustee) {
            p.ecartMax = std::max(p.ecartMax, entite.ecartCertifie);
            p.ecartCertifie = true;
        }
        ++p.nbSplines;
        p.nbElementsSplines +=
            std::size_t(std::count_if(chaine.begin(), chaine.end(),
                                      [](const auto& e) { return e.genre != tElemApercu::Autre; }));
        const auto& t = traces[src.get()];
        // The nearest element, exactly: each sample starts from the element
        // nearest to the previous one (along the chain the answer rarely
        // moves) and skips every element whose box is farther than the best
        // distance found so far.
        std::vector<Boite> boites;
        for (const auto& e : chaine) {
            boites.push_back(boiteElement(e));
        }
        std::vector<double> d(t.size());
        std::size_t proche = 0;
        for (std::size_t k = 0; k < t.size(); ++k) {
            double m = distElement(t[k], chaine[proche]);
            for (std::size_t j = 0; j < chaine.size(); ++j) {
                // The box distance never exceeds the true one, so an element whose box is at least
                // m away cannot improve on m. Skipping it saves time without changing the result.
                if (j == proche || boites[j].distance(t[k]) >= m) {
                    continue;
                }
                const double dj = distElement(t[k], chaine[j]);
                if (dj < m) {
                    m = dj;
                    proche = j;
                }
            }
            d[k] = m;
            p.ecartMesure = std::max(p.ecartMesure, m);
        }
        // Each stretch takes the larger deviation of its two ends: samples at 0.1, 0.3 and 0.2
        // give two stretches, both at 0.3. The band therefore does not understate a measured
        // sample.
        for (std::size_t k = 0; k + 1 < t.size(); ++k) {
            p.ecarts.push_back({t[k], t[k + 1], std::max(d[k], d[k + 1])});
        }
    }
    // Without a certified bound the largest measured deviation serves as the maximum, and
    // figureEcart labels it as measured.
    if (!p.ecartCertifie) {
        p.ecartMax = p.ecartMesure;
    }
    return p;
}

} // namespace kestrel
