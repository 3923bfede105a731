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
    // criterion). First pass: fewest arcs below the minimum radius, fewest
    // elements shorter than the minimum, then
    // fewest elements, then the smaller largest deviation. Second pass, over
    // the bi-arcs no worse than that largest deviation: the same counts, and
    // among the chains that remain the breakpoints with the smaller weighted
    // sum, a choice that does not depend on the direction of travel.
    struct Etat {
        bool atteint = false;
        int serres = 0, courts = 0, elems = 0;
        double valeur = 0.0;
        std::size_t prec = 0;
    };
    // The largest smallest radius, then the longest shortest element, the
    // chains can keep: widest-path passes over the bi-arcs' smallest arcs
    // below the minimum radius, then over their shortest short elements.
    // Only the bi-arcs that keep both take part in what follows.
    auto plusLarge = [&](auto largeur, auto admis) {
        std::vector<double> l(n, -1.0);
        l[0] = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i + 1 < n; ++i) {
            if (l[i] < 0) {
                continue;
            }
            for (const Successeur& ar : g.successeurs[i]) {
                if (admis(ar)) {
                    l[ar.vers] = std::max(l[ar.vers], std::min(l[i], largeur(ar)));
                }
            }
        }
        return l[n - 1];
    };
    // Bi-arcs with arcs flatter than the largest radius take part only when
    // no chain goes without them.
    const bool sansPlats = plusLarge([](const Successeur&) { return 1.0; },
                                     [](const Successeur& ar) { return ar.nbPlats == 0; }) > 0;
    auto admisPlats = [&](const Successeur& ar) { return !sansPlats || ar.nbPlats == 0; };
    const double seuilRayon =
        (1 - kBandeRayon) *
        plusLarge([](const Successeur& ar) { return ar.plusSerre; }, admisPlats);
    const double seuil = plusLarge(
        [](const Successeur& ar) { return ar.plusCourt; },
        [&](const Successeur& ar) { return admisPlats(ar) && ar.plusSerre >= seuilRayon; });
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
                if (ar.ecart > plafond || !admisPlats(ar) || ar.plusSerre < seuilRayon ||
                    ar.plusCourt < seuil) {
                    continue;
                }
                Etat e;
                e.atteint = true;
                e.serres = etats[i].serres + ar.nbSerres;
                e.courts = etats[i].courts + ar.nbCourts;
                e.elems = etats[i].elems + ar.nbElem;
                e.valeur = goulot ? std::max(etats[i].valeur, ar.ecart)
                                  : etats[i].valeur + (j + 1 < n ? g.poids[j] : 0.0);
                e.prec = i;
                const Etat& x = etats[j];
                const bool mieux =
                    !x.atteint || e.serres < x.serres ||
                    (e.serres == x.serres &&
                     (e.courts < x.courts ||
                      (e.courts == x.courts &&
                       (e.elems < x.elems || (e.elems == x.elems && e.valeur < x.valeur)))));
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
