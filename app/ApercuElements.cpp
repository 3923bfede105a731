#include "app/ApercuElements.h"

namespace kestrel::apercu {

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
        const double marge = bal <= kPi ? r * (1 - std::cos(bal / 2)) : 0;
        if (bal <= kPi) {
            b.xmin -= marge;
            b.ymin -= marge;
            b.xmax += marge;
            b.ymax += marge;
        } else {
            b.ajouter({e.centre[0] - r, e.centre[1] - r, 0});
            b.ajouter({e.centre[0] + r, e.centre[1] + r, 0});
        }
    }
    return b;
}

} // namespace kestrel::apercu
