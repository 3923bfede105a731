#include "geometry/fctToleranceChemin.h"

#include <algorithm>
#include <limits>

namespace kestrel::ajustement {

std::vector<std::size_t> cheminMinimal(const GrapheChemin& g) {
    const std::size_t n = g.poids.size();
    if (n < 2) {
        return {};
    }
    // Shortest path over the candidates (they are ordered, so one pass per
    // criterion). First pass: fewest elements shorter than the minimum, then
    // fewest elements, then the smaller largest deviation. Second pass, over
    // the bi-arcs no worse than that largest deviation: the same counts, and
    // among the chains that remain the breakpoints with the smaller weighted
    // sum, a choice that does not depend on the direction of travel.
    struct Etat {
        bool atteint = false;
        int courts = 0, elems = 0;
        double valeur = 0.0;
        std::size_t prec = 0;
    };
    // The longest shortest element the chains can keep: a widest-path pass
    // over the bi-arcs' shortest short elements. Only the bi-arcs that keep
    // it take part in what follows.
    std::vector<double> plusCourt(n, -1.0);
    plusCourt[0] = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (plusCourt[i] < 0) {
            continue;
        }
        for (const Successeur& ar : g.successeurs[i]) {
            plusCourt[ar.vers] = std::max(plusCourt[ar.vers], std::min(plusCourt[i], ar.plusCourt));
        }
    }
    const double seuil = plusCourt[n - 1];
    std::vector<Etat> etats(n);
    auto passe = [&](bool goulot, double plafond) {
        etats.assign(n, Etat{});
        etats[0].atteint = true;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            if (!etats[i].atteint) {
                continue;
            }
            for (const Successeur& ar : g.successeurs[i]) {
                const std::size_t j = ar.vers;
                if (ar.ecart > plafond || ar.plusCourt < seuil) {
                    continue;
                }
                Etat e;
                e.atteint = true;
                e.courts = etats[i].courts + ar.nbCourts;
                e.elems = etats[i].elems + ar.nbElem;
                e.valeur = goulot ? std::max(etats[i].valeur, ar.ecart)
                                  : etats[i].valeur + (j + 1 < n ? g.poids[j] : 0.0);
                e.prec = i;
                const Etat& x = etats[j];
                const bool mieux =
                    !x.atteint || e.courts < x.courts ||
                    (e.courts == x.courts &&
                     (e.elems < x.elems || (e.elems == x.elems && e.valeur < x.valeur)));
                if (mieux) {
                    etats[j] = e;
                }
            }
        }
    };
    passe(true, std::numeric_limits<double>::infinity());
    if (!etats[n - 1].atteint) {
        return {};
    }
    passe(false, etats[n - 1].valeur * (1 + kEgaliteEcart));
    std::vector<std::size_t> chemin{n - 1};
    while (chemin.back() != 0) {
        chemin.push_back(etats[chemin.back()].prec);
    }
    std::reverse(chemin.begin(), chemin.end());
    return chemin;
}

} // namespace kestrel::ajustement
