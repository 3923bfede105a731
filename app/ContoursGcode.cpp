#include "app/ContoursGcode.h"

#include <cmath>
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

// A line or an arc as an element; false for any other kind.
bool element(const Ref<ISketchSegment>& s, gcode::tElement& e) {
    switch (s->GetType()) {
    case code::kLigne: {
        const auto l = Caster<ISketchLine>(s);
        e = {false, plan(l->GetStartPoint2()), plan(l->GetEndPoint2()), {}, true};
        return true;
    }
    case code::kArc: {
        const auto a = Caster<ISketchArc>(s);
        e = {true, plan(a->GetStartPoint2()), plan(a->GetEndPoint2()), plan(a->GetCenterPoint2()),
             a->GetRotationDir() >= 0};
        return true;
    }
    default:
        return false;
    }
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
        for (const auto& s : entite.crees) {
            gcode::tElement e;
            if (!s) {
                continue;
            }
            if (element(s, e)) {
                ajouter(e, cible.contours, ouvert);
            } else {
                // The cut goes on past it when the next element meets the
                // last one.
                cible.laisses.push_back("« " + entite.nom + " » (" + genre(s->GetType()) + ")");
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
        if (element(s, e)) {
            ajouter(e, cible.contours, ouvert);
        } else {
            cible.laisses.push_back("« " + s->GetName() + " » (" + genre(s->GetType()) + ")");
        }
    }
}

} // namespace kestrel
