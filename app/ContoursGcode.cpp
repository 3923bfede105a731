#include "app/ContoursGcode.h"

#include <cmath>
#include <initializer_list>
#include <set>
#include <utility>

namespace kestrel {

using namespace cad;

namespace {

// Two ends closer than this are the same point of a chain: the CAD system
// stores the shared end of two segments once per segment.
constexpr double kJonction = 1e-7;

gcode::tPoint2 plan(const Ref<ISketchPoint>& p) {
    return {p->X(), p->Y()};
}

bool proches(const gcode::tPoint2& a, const gcode::tPoint2& b) {
    return std::hypot(a.x - b.x, a.y - b.y) <= kJonction;
}

void retourner(gcode::tElement& e) {
    std::swap(e.debut, e.fin);
    e.antihoraire = !e.antihoraire;
}

const char* genre(std::int32_t type) {
    switch (type) {
    case code::kEllipse:
        return "ellipse";
    case code::kSpline:
        return "spline";
    case code::kTexte:
        return "texte";
    case code::kParabole:
        return "parabole";
    default:
        return "autre";
    }
}

// The machine cuts in its XY plane: a line or an arc whose points are not at
// one height is not in it (its projection is no circle).
bool aplat(std::initializer_list<Ref<ISketchPoint>> points) {
    const double z = (*points.begin())->Z();
    for (const auto& p : points) {
        if (std::fabs(p->Z() - z) > kJonction) {
            return false;
        }
    }
    return true;
}

enum class Lu { Element, HorsPlan, Autre };

// A line or an arc as an element.
Lu element(const Ref<ISketchSegment>& s, gcode::tElement& e) {
    switch (s->GetType()) {
    case code::kLigne: {
        const auto l = Caster<ISketchLine>(s);
        const auto a = l->GetStartPoint2(), b = l->GetEndPoint2();
        if (!aplat({a, b})) {
            return Lu::HorsPlan;
        }
        e = {false, plan(a), plan(b), {}, true};
        return Lu::Element;
    }
    case code::kArc: {
        const auto arc = Caster<ISketchArc>(s);
        const auto a = arc->GetStartPoint2(), b = arc->GetEndPoint2(), c = arc->GetCenterPoint2();
        if (!aplat({a, b, c})) {
            return Lu::HorsPlan;
        }
        e = {true, plan(a), plan(b), plan(c), arc->GetRotationDir() >= 0};
        return Lu::Element;
    }
    default:
        return Lu::Autre;
    }
}

// What the error stream says of a segment left out.
std::string laisse(const std::string& nom, const Ref<ISketchSegment>& s, Lu lu) {
    return "« " + nom + " » (" +
           (lu == Lu::HorsPlan
                ? std::string(s->GetType() == code::kLigne ? "ligne" : "arc") + " hors du plan XY"
                : std::string(genre(s->GetType()))) +
           ")";
}

void ajouter(gcode::tElement e, std::vector<gcode::tContour>& contours, bool& ouvert) {
    if (ouvert && !contours.empty()) {
        gcode::tContour& c = contours.back();
        if (c.size() == 1 && !proches(c.back().fin, e.debut) && !proches(c.back().fin, e.fin) &&
            (proches(c.back().debut, e.debut) || proches(c.back().debut, e.fin))) {
            retourner(c.back());
        }
        if (!proches(c.back().fin, e.debut) && proches(c.back().fin, e.fin)) {
            retourner(e);
        }
        if (proches(c.back().fin, e.debut)) {
            c.push_back(e);
            return;
        }
    }
    contours.push_back({e});
    ouvert = true;
}

} // namespace

void AjouterContours(const tBilanPassage& bilan, tContoursGcode& cible) {
    bool ouvert = false;
    std::set<std::string> traites;
    for (const tResultatEntite& entite : bilan.entites) {
        traites.insert(entite.nom);
        for (const auto& s : entite.Crees()) {
            gcode::tElement e;
            if (!s) {
                continue;
            }
            const Lu lu = element(s, e);
            if (lu == Lu::Element) {
                ajouter(e, cible.contours, ouvert);
            } else {
                // The cut goes on past it when the next element meets the
                // last one.
                const std::string t = laisse(entite.nom, s, lu);
                if (cible.laisses.empty() || cible.laisses.back() != t) {
                    cible.laisses.push_back(t); // once per entity, not per segment
                }
            }
        }
    }
    // What the run left alone: construction geometry is no cut; a line or
    // arc is cut as it is; anything else is named.
    if (!bilan.esquisseSource) {
        return;
    }
    ouvert = false;
    for (const auto& o : bilan.esquisseSource->GetSketchSegments()) {
        const auto s = Caster<ISketchSegment>(o);
        if (!s || s->ConstructionGeometry() || traites.count(s->GetName()) > 0) {
            continue;
        }
        gcode::tElement e;
        const Lu lu = element(s, e);
        if (lu == Lu::Element) {
            ajouter(e, cible.contours, ouvert);
        } else {
            cible.laisses.push_back(laisse(s->GetName(), s, lu));
        }
    }
}

} // namespace kestrel
