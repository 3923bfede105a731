// Gathering the preview of one converted sketch: the source curves, what the
// run created and the deviation along the splines. Everything is read
// through the CAD interface, as it would be on the real CAD program.
#include "app/Apercu.h"
#include "app/ApercuElements.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace kestrel {

using namespace apercu;
using namespace cad;

namespace {

// Fineness of the source curves: for splines about one point per pixel of
// the widest picture (a chord of a pixel's length shows no facet).
constexpr double kPointsParDiagonale = 1500;
constexpr int kMinPointsPiece = 24;
constexpr int kMaxPointsPiece = 600;

tVct position(const Ref<ISketchPoint>& p) {
    return {p->X(), p->Y(), p->Z()};
}

// An ellipse from its centre, the ends of its semi-axes and its ends, one
// point per degree of turn, counter-clockwise from start to end.
std::vector<tVct> tracerEllipse(const tVct& c, const tVct& grand, const tVct& petit,
                                const tVct& debut, const tVct& fin) {
    const double ux = grand[0] - c[0], uy = grand[1] - c[1];
    const double vx = petit[0] - c[0], vy = petit[1] - c[1];
    const double a2 = ux * ux + uy * uy, b2 = vx * vx + vy * vy;
    const auto parametre = [&](const tVct& q) {
        const double dx = q[0] - c[0], dy = q[1] - c[1];
        return std::atan2((dx * vx + dy * vy) / b2, (dx * ux + dy * uy) / a2);
    };
    const double t0 = parametre(debut);
    double t1 = parametre(fin);
    if (t1 <= t0) {
        t1 += kDeuxPi;
    }
    const int n = std::max(8, int(std::ceil((t1 - t0) / kPasAngle)));
    std::vector<tVct> r;
    for (int i = 0; i <= n; ++i) {
        const double t = t0 + (t1 - t0) * i / n;
        r.push_back({c[0] + std::cos(t) * ux + std::sin(t) * vx,
                     c[1] + std::cos(t) * uy + std::sin(t) * vy, c[2]});
    }
    return r;
}

std::vector<tVct> tracerParabole(const tVct& f, const tVct& a, const tVct& d, const tVct& e) {
    // In the parabola's frame (apex at the origin, axis toward the focus)
    // y = x^2 / (4 p).
    const double p = std::hypot(f[0] - a[0], f[1] - a[1]);
    if (p == 0) {
        return {d, e};
    }
    const double ux = (f[0] - a[0]) / p, uy = (f[1] - a[1]) / p;
    const auto abscisse = [&](const tVct& q) { return -(q[0] - a[0]) * uy + (q[1] - a[1]) * ux; };
    const double x0 = abscisse(d), x1 = abscisse(e);
    const int n = 200;
    std::vector<tVct> r;
    for (int i = 0; i <= n; ++i) {
        const double x = x0 + (x1 - x0) * i / n;
        const double y = x * x / (4 * p);
        r.push_back({a[0] - x * uy + y * ux, a[1] + x * ux + y * uy, a[2]});
    }
    return r;
}

tVct pointPiece(const double* c, double t) {
    tVct p;
    for (int k = 0; k < 3; ++k) {
        p[k] = c[k] + t * (c[3 + k] + t * (c[6 + k] + t * c[9 + k]));
    }
    return p;
}

// The points of a spline given as its cubic pieces: each piece sampled about
// once per `pas` of length.
std::vector<tVct> tracerSpline(const std::vector<double>& coefs, double pas) {
    std::vector<tVct> r;
    for (std::size_t i = 0; i < coefs.size() / 12; ++i) {
        const double* c = &coefs[12 * i];
        double longueur = 0;
        tVct q = pointPiece(c, 0);
        for (int k = 1; k <= 16; ++k) {
            const tVct p = pointPiece(c, k / 16.0);
            longueur += dist(p, q);
            q = p;
        }
        const double voulus = pas > 0 ? std::ceil(longueur / pas) : kMinPointsPiece;
        const int n = int(std::clamp(voulus, double(kMinPointsPiece), double(kMaxPointsPiece)));
        for (int k = (i == 0 ? 0 : 1); k <= n; ++k) {
            r.push_back(pointPiece(c, double(k) / n));
        }
    }
    return r;
}

// One segment of a sketch as read through the CAD interface.
struct SegmentLu {
    std::int32_t type = -1;
    std::string nom;
    bool construction = false;
    std::vector<tVct> points;  // the points that define it (for the drawing's size)
    std::vector<double> coefs; // a spline's cubic pieces
    bool dessine = false;      // a line, arc, ellipse or parabola
    tElemApercu element;
};

SegmentLu lire(const Ref<ISketchSegment>& s) {
    SegmentLu r;
    r.type = s->GetType();
    r.nom = s->GetName();
    r.construction = s->ConstructionGeometry();
    tElemApercu& e = r.element;
    switch (r.type) {
    case code::kLigne: {
        const auto l = Caster<ISketchLine>(s);
        r.points = {position(l->GetStartPoint2()), position(l->GetEndPoint2())};
        e.genre = tElemApercu::Ligne;
        e.debut = r.points[0];
        e.fin = r.points[1];
        r.dessine = true;
        break;
    }
    case code::kArc: {
        const auto a = Caster<ISketchArc>(s);
        r.points = {position(a->GetCenterPoint2()), position(a->GetStartPoint2()),
                    position(a->GetEndPoint2())};
        e.genre = tElemApercu::Arc;
        e.centre = r.points[0];
        e.debut = r.points[1];
        e.fin = r.points[2];
        e.sens = a->GetRotationDir() < 0 ? -1 : 1;
        r.dessine = true;
        break;
    }
    case code::kEllipse: {
        const auto el = Caster<ISketchEllipse>(s);
        r.points = {position(el->GetCenterPoint2()), position(el->GetStartPoint2()),
                    position(el->GetEndPoint2())};
        e.genre = tElemApercu::Autre;
        e.trace = tracerEllipse(r.points[0], position(el->GetMajorPoint2()),
                                position(el->GetMinorPoint2()), r.points[1], r.points[2]);
        r.dessine = true;
        break;
    }
    case code::kParabole: {
        const auto p = Caster<ISketchParabola>(s);
        r.points = {position(p->GetFocalPoint2()), position(p->GetApexPoint2()),
                    position(p->GetStartPoint2()), position(p->GetEndPoint2())};
        e.genre = tElemApercu::Autre;
        e.trace = tracerParabole(r.points[0], r.points[1], r.points[2], r.points[3]);
        r.dessine = true;
        break;
    }
    case code::kSpline: {
        const auto courbe = s->GetCurve();
        const auto donnees = courbe ? Caster<ISplineParamData>(courbe->GetSplineParams()) : nullptr;
        if (donnees) {
            donnees->GetPolynomialData(r.coefs);
            r.coefs.resize(12 * std::size_t(std::max(0, donnees->GetPolynomialCount())));
        }
        break;
    }
    case code::kTexte: {
        const auto c = Caster<ISketchText>(s)->GetCoordinates();
        if (c.size() >= 3) {
            r.points = {{c[0], c[1], c[2]}};
        }
        break;
    }
    default:
        break;
    }
    if (e.genre == tElemApercu::Autre && !e.trace.empty()) {
        e.debut = e.trace.front();
        e.fin = e.trace.back();
    }
    return r;
}

std::vector<SegmentLu> lireEsquisse(const Ref<ISketch>& esquisse) {
    std::vector<SegmentLu> r;
    for (const auto& o : esquisse->GetSketchSegments()) {
        r.push_back(lire(Caster<ISketchSegment>(o)));
    }
    return r;
}

std::string nomEsquisse(const Ref<ISketch>& esquisse) {
    const auto f = Caster<IFeature>(esquisse);
    return f ? f->Name() : std::string();
}

// A box around the drawing, for its size.
struct Etendue {
    double xmin = std::numeric_limits<double>::infinity(), ymin = xmin;
    double xmax = -xmin, ymax = -xmin;
    void ajouter(const tVct& p) {
        xmin = std::min(xmin, p[0]);
        xmax = std::max(xmax, p[0]);
        ymin = std::min(ymin, p[1]);
        ymax = std::max(ymax, p[1]);
    }
    bool vide() const { return !(xmin <= xmax); }
};

} // namespace

tPanneauApercu PanneauApercu(const Ref<ISketch>& source, const Ref<ISketch>& convertie,
                             const tBilanPassage& bilan) {
    tPanneauApercu p;
    p.esquisse = nomEsquisse(source);
    p.convertie = nomEsquisse(convertie);
    p.tolerance = bilan.reglages.mode.tolerance;
    p.arcsParSegment = p.tolerance > 0 ? 0 : 2 * bilan.reglages.nbBiArcs; // two arcs per bi-arc

    const std::vector<SegmentLu> sources = lireEsquisse(source);
    // The size of the drawing, roughly, sets how finely splines are sampled.
    Etendue b;
    for (const auto& s : sources) {
        if (s.type == code::kSpline) {
            for (const auto& q : tracerSpline(s.coefs, 0)) {
                b.ajouter(q);
            }
        } else {
            for (const auto& q : s.points) {
                b.ajouter(q);
            }
        }
    }
    const double pas =
        b.vide() ? 0 : std::hypot(b.xmax - b.xmin, b.ymax - b.ymin) / kPointsParDiagonale;

    std::map<std::string, std::vector<tVct>> traces;
    for (const auto& s : sources) {
        if (s.construction) {
            continue;
        }
        std::vector<tVct> t;
        if (s.type == code::kSpline) {
            t = tracerSpline(s.coefs, pas);
        } else if (s.dessine) {
            const tElemApercu& e = s.element;
            t = e.genre == tElemApercu::Arc     ? tracerArc(e)
                : e.genre == tElemApercu::Ligne ? std::vector<tVct>{e.debut, e.fin}
                                                : e.trace;
        }
        if (!t.empty()) {
            traces[s.nom] = t;
            p.sources.push_back(std::move(t));
        }
    }

    p.plusCourt = std::numeric_limits<double>::infinity();
    for (const auto& o : convertie->GetSketchSegments()) {
        const auto s = Caster<ISketchSegment>(o);
        SegmentLu lu = lire(s);
        if (!lu.dessine) {
            continue;
        }
        if (lu.element.genre != tElemApercu::Autre) {
            (lu.element.genre == tElemApercu::Arc ? p.nbArcs : p.nbLignes) += 1;
            p.plusCourt = std::min(p.plusCourt, s->GetLength());
        }
        p.elements.push_back(std::move(lu.element));
    }
    if (p.nbArcs + p.nbLignes == 0) {
        p.plusCourt = 0;
    }

    // Per source entity: its junctions, and for a spline the distance from
    // each sample of the curve to the elements created for it.
    for (const tResultatEntite& entite : bilan.entites) {
        std::vector<tElemApercu> chaine;
        for (const auto& r : entite.Crees()) {
            if (!r) {
                continue;
            }
            SegmentLu lu = lire(r);
            if (lu.dessine) {
                chaine.push_back(std::move(lu.element));
            }
        }
        if (chaine.empty()) {
            continue;
        }
        p.jonctions.push_back(chaine.front().debut);
        for (const auto& e : chaine) {
            p.jonctions.push_back(e.fin);
        }
        const auto trace = traces.find(entite.nom);
        if (entite.type != code::kSpline || trace == traces.end()) {
            continue;
        }
        if (p.tolerance > 0 && entite.ajustement) {
            p.ecartMax = std::max(p.ecartMax, entite.ajustement->ecartCertifie);
            p.ecartCertifie = true;
        }
        ++p.nbSplines;
        p.nbElementsSplines +=
            std::size_t(std::count_if(chaine.begin(), chaine.end(),
                                      [](const auto& e) { return e.genre != tElemApercu::Autre; }));
        const auto& t = trace->second;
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
        for (std::size_t k = 0; k + 1 < t.size(); ++k) {
            p.ecarts.push_back({t[k], t[k + 1], std::max(d[k], d[k + 1])});
        }
    }
    if (!p.ecartCertifie) {
        p.ecartMax = p.ecartMesure;
    }
    return p;
}

} // namespace kestrel
