#include "entities/fctSpline.h"

#include "geometry/ErreurCalcul.h"
#include "geometry/fctBiArc.h"
#include "geometry/fctSegment.h"
#include "run/Fenetre.h"

#include <algorithm>
#include <deque>
#include <locale>
#include <numbers>
#include <sstream>

namespace kestrel {

using namespace cad;

namespace {

// One bi-arc element as an arc or a line. The arc's direction is the one
// that makes the created arc the arc the bi-arc follows.
tElementCree geometrieElement(const tElemArc& e, tVct tangente, bool premier) {
    if (e.elmType == 1) {
        return ElementArc(e.elmCtre, e.elmJonction, e.elmExt, SensElement(e, tangente, premier));
    }
    return ElementLigne(e.elmJonction, e.elmExt);
}

// Creates the element `g` in the sketch being edited.
Ref<ISketchSegment> creerElement(const Ref<IModelDoc2>& swModel, const tElementCree& g) {
    auto sm = swModel->SketchManager();
    if (g.genre == tElementCree::Arc) {
        return sm->CreateArc(g.centre[0], g.centre[1], g.centre[2], g.debut[0], g.debut[1],
                             g.debut[2], g.fin[0], g.fin[1], g.fin[2],
                             static_cast<std::int16_t>(g.sens));
    }
    return sm->CreateLine(g.debut[0], g.debut[1], g.debut[2], g.fin[0], g.fin[1], g.fin[2]);
}

// Creates a bi-arc element and records it with its geometry.
void creerEtEnregistrer(const Ref<IModelDoc2>& swModel, const tElementCree& g) {
    EnregistrerSegment(creerElement(swModel, g), g);
}

// A length as the user typed it: shortest decimal form.
std::string nombre(double x) {
    std::ostringstream o;
    o.imbue(std::locale::classic());
    o << x;
    return o.str();
}

} // namespace

std::string MessageSousRayonMin(const std::string& nom, std::size_t nbArcs, double rayonChaine,
                                const tVct& ou, double rayonCourbe, double rayonMin) {
    return "   La spline " + nom + " se courbe jusqu'au rayon " + nombre(rayonCourbe) + " en (" +
           nombre(ou[0]) + ", " + nombre(ou[1]) + ", " + nombre(ou[2]) +
           ") : sous le rayon minimal " + nombre(rayonMin) + ", elle garde " +
           std::to_string(nbArcs) + " arc(s) plus serré(s), le plus petit de rayon " +
           nombre(rayonChaine) + ".";
}

std::string MessageRayonMinHorsTolerance(const std::string& nom, const tVct& ou, double rayonCourbe,
                                         double rayonMin, double ecart, double tolerance) {
    return "   La spline " + nom + " se courbe jusqu'au rayon " + nombre(rayonCourbe) + " en (" +
           nombre(ou[0]) + ", " + nombre(ou[1]) + ", " + nombre(ou[2]) +
           "), sous le rayon minimal " + nombre(rayonMin) +
           " : pour le garder, elle s'écarte jusqu'à " + nombre(ecart) +
           " de la courbe, au-delà de la tolérance " + nombre(tolerance) + ".";
}

std::string MessageSurRayonMax(const std::string& nom, std::size_t nbArcs, double rayonChaine,
                               const tVct& debut, double rayonMax) {
    return "   La spline " + nom + " garde " + std::to_string(nbArcs) +
           " arc(s) plus plat(s) que le rayon maximal " + nombre(rayonMax) +
           ", le plus plat de rayon " + nombre(rayonChaine) + " à partir de (" + nombre(debut[0]) +
           ", " + nombre(debut[1]) + ", " + nombre(debut[2]) +
           ") : aucun chemin arc, ligne, arc de ce rayon n'y reste dans la tolérance en gardant "
           "les tangentes.";
}

tVct tSpline::ptOnSegment(int nSeg, double t) const {
    return kestrel::ptOnSegment(entSegment.at(static_cast<std::size_t>(nSeg)), t);
}
tVct tSpline::ptTangte(int nSeg, double t) const {
    return kestrel::ptTangte(entSegment.at(static_cast<std::size_t>(nSeg)), t);
}
double tSpline::ptRayon(int nSeg, double t) const {
    return kestrel::ptRayon(entSegment.at(static_cast<std::size_t>(nSeg)), t);
}

std::deque<std::array<double, 12>> tSpline::lirePieces(const Ref<ISketchSegment>& skSegment) {
    entType = skSegment->GetType();
    entName = skSegment->GetName();
    entLg = skSegment->GetLength();
    auto courbe = skSegment->GetCurve();
    auto donnees = courbe ? Caster<ISplineParamData>(courbe->GetSplineParams()) : nullptr;
    if (!donnees) {
        throw ErreurDecodage("La spline " + entName + " ne donne pas ses données polynomiales.");
    }
    std::vector<double> coefs;
    donnees->GetPolynomialData(coefs);
    const int n = donnees->GetPolynomialCount();
    if (n < 0 || coefs.size() < 12 * static_cast<std::size_t>(n)) {
        throw ErreurDecodage("Données polynomiales incomplètes pour la spline " + entName + ".");
    }
    std::deque<std::array<double, 12>> pieces(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::copy_n(coefs.begin() + static_cast<std::ptrdiff_t>(12 * i), 12, pieces[i].begin());
    }
    return pieces;
}

bool tSpline::DecodageEntite(const Ref<IModelDoc2>& swModel, const Ref<ISketch>&,
                             const Ref<ISketchSegment>& skSegment) {
    splChaine.reset();
    if (splReglages.mode.tolerance > 0) {
        return decodageTolerance(swModel, skSegment);
    }
    const int nb = splReglages.nbBiArcs;
    // One piece and its marks at a time, none kept: the entity stays in the
    // run's registry until its end, and pieces kept there were the largest
    // share of its memory after the created segments themselves. Each piece
    // is let go as soon as it is re-created, so that a spline of a million
    // pieces does not hold them all while its segments are made.
    auto coefs = lirePieces(skSegment);
    ReserverSegments(2 * static_cast<std::size_t>(nb) * coefs.size());
    std::vector<tBalise> marques(static_cast<std::size_t>(nb) + 1);
    tSegment piece;
    piece.maxBalise = nb;
    for (; !coefs.empty(); coefs.pop_front()) {
        piece.sgCoefSW = coefs.front();
        // A piece reduced to a point has no tangent and nothing to re-create.
        if (pieceDegeneree(piece)) {
            continue;
        }
        for (int j = 0; j <= nb; ++j) {
            const double t = double(j) / double(nb);
            tBalise& b = marques[j];
            b.blsAbscCurv[0] = t;
            b.blsCoord = kestrel::ptOnSegment(piece, t);
            b.blsTngte = ptTangteBalise(piece, t);
            if (j > 0) {
                const tBalise& a = marques[j - 1];
                tElemArc e0, e1;
                BiArc(e0, e1, a.blsCoord, a.blsTngte, b.blsCoord, b.blsTngte);
                creerEtEnregistrer(swModel, geometrieElement(e0, a.blsTngte, true));
                creerEtEnregistrer(swModel, geometrieElement(e1, b.blsTngte, false));
            }
        }
    }
    return true;
}

bool tSpline::decodageTolerance(const Ref<IModelDoc2>& swModel,
                                const Ref<ISketchSegment>& skSegment) {
    // The fit chooses its own breakpoints along the whole spline; the
    // pieces are not kept once it is done.
    const auto coefs = [&] {
        const auto lues = lirePieces(skSegment);
        return std::vector<std::array<double, 12>>(lues.begin(), lues.end());
    }();
    const tModeConversion& mode = splReglages.mode;
    splEchec.clear();
    try {
        const tLimitesArcs limites{mode.rayonMin, mode.angleMax * std::numbers::pi / 180,
                                   mode.rayonMax};
        splChaine = std::make_unique<tChaineArcs>(
            AjusterSpline(coefs, mode.tolerance, mode.longueurMin, limites));
    } catch (const ErreurCalcul& e) {
        // One spline the fit cannot certify costs the run nothing else: it
        // is named in the run's outcome with the reason.
        splChaine.reset();
        splEchec = e.what();
        return false;
    }
    const tChaineArcs& chaine = Chaine();
    // No chain is a failure unless the spline is a point: asked only then.
    const auto point = [&coefs] {
        return std::all_of(coefs.begin(), coefs.end(), [](const auto& c) {
            tSegment sg;
            sg.sgCoefSW = c;
            return pieceDegeneree(sg);
        });
    };
    if (chaine.elements.empty() && !point()) {
        splEchec = "aucune chaîne d'arcs et de lignes n'a pu être certifiée à la tolérance " +
                   nombre(mode.tolerance);
        return false;
    }
    for (const tElemChaine& e : chaine.elements) {
        if (e.elmType == 1) {
            // Counter-clockwise about z when the arc turns left from its start.
            const double z = vctVect(vctSub(e.elmDebut, e.elmCtre), e.elmTngDebut)[2];
            creerEtEnregistrer(swModel,
                               ElementArc(e.elmCtre, e.elmDebut, e.elmFin, z < 0 ? -1 : 1));
        } else {
            creerEtEnregistrer(swModel, ElementLigne(e.elmDebut, e.elmFin));
        }
    }
    if (chaine.nbCourts > 0) {
        Form2().Memo1Ajouter("   La spline " + entName + " ne peut être suivie à la tolérance " +
                             nombre(mode.tolerance) + " qu'avec " +
                             std::to_string(chaine.nbCourts) + " élément(s) plus court(s) que " +
                             nombre(mode.longueurMin) + " : convertie quand même.");
    }
    if (chaine.nbSurRayonMax > 0) {
        // The flattest of them, for the user to find.
        const tElemChaine* plat = nullptr;
        for (const tElemChaine& e : chaine.elements) {
            if (e.elmType == 1 && (!plat || e.elmRay > plat->elmRay)) {
                plat = &e;
            }
        }
        Form2().Memo1Ajouter(MessageSurRayonMax(entName, chaine.nbSurRayonMax, plat->elmRay,
                                                plat->elmDebut, mode.rayonMax));
    }
    if (chaine.nbTronconsRayonMin > 0) {
        Form2().Memo1Ajouter(MessageRayonMinHorsTolerance(entName, chaine.pointSerre,
                                                          chaine.rayonSerre, mode.rayonMin,
                                                          chaine.ecartRayonMin, mode.tolerance));
    }
    if (chaine.nbSousRayonMin > 0) {
        Form2().Memo1Ajouter(MessageSousRayonMin(entName, chaine.nbSousRayonMin,
                                                 chaine.rayonMinChaine, chaine.pointSerre,
                                                 chaine.rayonSerre, mode.rayonMin));
    }
    return true;
}

bool tSpline::DecodageEntite_kr(const Ref<IModelDoc2>& swModel, const Ref<ISketch>&,
                                const Ref<ISketchSegment>& skSegment) {
    const int nb = splReglages.nbBiArcs;
    const auto coefs = lirePieces(skSegment);
    const int n = static_cast<int>(coefs.size());
    entSegment.assign(coefs.size(), tSegment{});
    for (int i = 0; i < n; ++i) {
        entSegment[i].sgCoefSW = coefs[i];
        entSegment[i].maxBalise = nb;
        // This variant keeps its marks on the pieces, with both radii of
        // each interval, for whoever studies the weighting.
        auto& marques = entSegment[i].sgBalise;
        marques.assign(static_cast<std::size_t>(nb) + 1, tBalise{});
        marques[0].blsAbscCurv[0] = 0;
        marques[0].blsCoord = ptOnSegment(i, 0);
        marques[0].blsTngte = ptTangte(i, 0);
        for (int j = 1; j <= nb; ++j) {
            tBalise& b = marques[j];
            const tBalise& a = marques[j - 1];
            // The interval runs from the previous mark to this one; its two
            // weights are the radii of curvature at those two ends.
            b.blsAbscCurv[0] = double(j - 1) / double(nb);
            b.blsAbscCurv[1] = double(j) / double(nb);
            b.blsRay[0] = ptRayon(i, b.blsAbscCurv[0]);
            b.blsRay[1] = ptRayon(i, b.blsAbscCurv[1]);
            b.blsCoord = ptOnSegment(i, b.blsAbscCurv[1]);
            b.blsTngte = ptTangte(i, b.blsAbscCurv[1]);
            tElemArc e0, e1;
            BiArcRapport(e0, e1, a.blsCoord, a.blsTngte, b.blsCoord, b.blsTngte, b.blsRay[0],
                         b.blsRay[1]);
            creerElement(swModel, geometrieElement(e0, a.blsTngte, true));
            creerElement(swModel, geometrieElement(e1, b.blsTngte, false));
        }
    }
    return true;
}

} // namespace kestrel
