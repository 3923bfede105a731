#include "entities/fctSpline.h"

#include "geometry/ErreurCalcul.h"
#include "geometry/fctBiArc.h"
#include "geometry/fctSegment.h"
#include "run/Fenetre.h"

#include <algorithm>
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
    return kestrel::ptOnSegment(*entSegment[nSeg], t);
}
tVct tSpline::ptTangte(int nSeg, double t) const {
    return kestrel::ptTangte(*entSegment[nSeg], t);
}
double tSpline::ptRayon(int nSeg, double t) const {
    return kestrel::ptRayon(*entSegment[nSeg], t);
}

int tSpline::lirePieces(const Ref<ISketchSegment>& skSegment, int nb) {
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
    entSegment.clear();
    entSegment.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto sg = std::make_shared<tSegment>();
        sg->maxBalise = nb;
        for (int j = 0; j < 12; ++j) {
            sg->sgCoefSW[j] = coefs[12 * i + j];
        }
        entSegment.push_back(std::move(sg));
    }
    return n;
}

bool tSpline::DecodageEntite(const Ref<IModelDoc2>& swModel, const Ref<ISketch>&,
                             const Ref<ISketchSegment>& skSegment) {
    splChaine = tChaineArcs{};
    if (splReglages.mode.tolerance > 0) {
        return decodageTolerance(swModel, skSegment);
    }
    const int nb = splReglages.nbBiArcs;
    const int n = lirePieces(skSegment, nb);
    ReserverSegments(2 * static_cast<std::size_t>(nb) * static_cast<std::size_t>(n));
    // The marks of one piece at a time: the entity stays in the run's
    // registry until its end, and marks kept on every piece were the largest
    // share of its memory after the created segments themselves.
    std::vector<tBalise> marques(static_cast<std::size_t>(nb) + 1);
    for (int i = 0; i < n; ++i) {
        // A piece reduced to a point has no tangent and nothing to re-create.
        if (pieceDegeneree(*entSegment[i])) {
            continue;
        }
        for (int j = 0; j <= nb; ++j) {
            const double t = double(j) / double(nb);
            tBalise& b = marques[j];
            b.blsAbscCurv[0] = t;
            b.blsCoord = ptOnSegment(i, t);
            b.blsTngte = ptTangteBalise(*entSegment[i], t);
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
    // The pieces are kept without sampling marks: the fit chooses its own
    // breakpoints along the whole spline.
    const int n = lirePieces(skSegment, 0);
    std::vector<std::array<double, 12>> coefs;
    for (int i = 0; i < n; ++i) {
        coefs.push_back(entSegment[i]->sgCoefSW);
    }
    const tModeConversion& mode = splReglages.mode;
    splEchec.clear();
    try {
        const tLimitesArcs limites{mode.rayonMin, mode.angleMax * std::numbers::pi / 180,
                                   mode.rayonMax};
        splChaine = AjusterSpline(coefs, mode.tolerance, mode.longueurMin, limites);
    } catch (const ErreurCalcul& e) {
        // One spline the fit cannot certify costs the run nothing else: it
        // is named in the run's outcome with the reason.
        splChaine = tChaineArcs{};
        splEchec = e.what();
        return false;
    }
    const bool point = std::all_of(entSegment.begin(), entSegment.end(),
                                   [](const auto& sg) { return pieceDegeneree(*sg); });
    if (splChaine.elements.empty() && !point) {
        splEchec = "aucune chaîne d'arcs et de lignes n'a pu être certifiée à la tolérance " +
                   nombre(mode.tolerance);
        return false;
    }
    for (const tElemChaine& e : splChaine.elements) {
        if (e.elmType == 1) {
            // Counter-clockwise about z when the arc turns left from its start.
            const double z = vctVect(vctSub(e.elmDebut, e.elmCtre), e.elmTngDebut)[2];
            creerEtEnregistrer(swModel,
                               ElementArc(e.elmCtre, e.elmDebut, e.elmFin, z < 0 ? -1 : 1));
        } else {
            creerEtEnregistrer(swModel, ElementLigne(e.elmDebut, e.elmFin));
        }
    }
    if (splChaine.nbCourts > 0) {
        Form2().Memo1Ajouter("   La spline " + entName + " ne peut être suivie à la tolérance " +
                             nombre(mode.tolerance) + " qu'avec " +
                             std::to_string(splChaine.nbCourts) + " élément(s) plus court(s) que " +
                             nombre(mode.longueurMin) + " : convertie quand même.");
    }
    if (splChaine.nbSurRayonMax > 0) {
        // The flattest of them, for the user to find.
        const tElemChaine* plat = nullptr;
        for (const tElemChaine& e : splChaine.elements) {
            if (e.elmType == 1 && (!plat || e.elmRay > plat->elmRay)) {
                plat = &e;
            }
        }
        Form2().Memo1Ajouter(MessageSurRayonMax(entName, splChaine.nbSurRayonMax, plat->elmRay,
                                                plat->elmDebut, mode.rayonMax));
    }
    if (splChaine.nbTronconsRayonMin > 0) {
        Form2().Memo1Ajouter(MessageRayonMinHorsTolerance(entName, splChaine.pointSerre,
                                                          splChaine.rayonSerre, mode.rayonMin,
                                                          splChaine.ecartRayonMin, mode.tolerance));
    }
    if (splChaine.nbSousRayonMin > 0) {
        Form2().Memo1Ajouter(MessageSousRayonMin(entName, splChaine.nbSousRayonMin,
                                                 splChaine.rayonMinChaine, splChaine.pointSerre,
                                                 splChaine.rayonSerre, mode.rayonMin));
    }
    return true;
}

bool tSpline::DecodageEntite_kr(const Ref<IModelDoc2>& swModel, const Ref<ISketch>&,
                                const Ref<ISketchSegment>& skSegment) {
    const int nb = splReglages.nbBiArcs;
    const int n = lirePieces(skSegment, nb);
    for (int i = 0; i < n; ++i) {
        // This variant keeps its marks on the pieces, with both radii of
        // each interval, for whoever studies the weighting.
        auto& marques = entSegment[i]->sgBalise;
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
