// Sketches and structural member features of the stand-in engine.
#include "engine/Application.h"
#include "geometry/BSpline.h"

#include <stdexcept>

namespace kestrel::engine {

std::string FonctionBase::Name() {
    m_->Entrer("Name", nom_);
    return nom_;
}

Objet Esquisse::GetSpecificFeature2() {
    m_->Entrer("GetSpecificFeature2", nom_);
    return shared_from_this();
}

Tableau Esquisse::GetSketchSegments() {
    m_->Entrer("GetSketchSegments", nom_);
    return Tableau(segments_.begin(), segments_.end());
}

void Esquisse::Inserer(const std::shared_ptr<SegmentBase>& s) {
    s->m_ = m_;
    s->esquisse_ = weak_from_this();
    s->numero_ = ++compteurs_[s->Type()];
    segments_.push_back(s);
}

std::shared_ptr<SegmentBase> Esquisse::SegmentNomme(const std::string& nom) const {
    for (const auto& s : segments_) {
        if (s->Nom() == nom) {
            return s;
        }
    }
    return nullptr;
}

std::shared_ptr<Ligne> Esquisse::AjouterLigne(tVct p0, tVct p1) {
    auto s = std::make_shared<Ligne>(m_, p0, p1);
    Inserer(s);
    return s;
}

std::shared_ptr<Arc> Esquisse::AjouterArc(tVct centre, tVct debut, tVct fin, std::int32_t sens) {
    auto s = std::make_shared<Arc>(m_, centre, debut, fin, sens < 0 ? -1 : 1);
    Inserer(s);
    return s;
}

std::shared_ptr<Ellipse> Esquisse::AjouterEllipse(tVct centre, tVct grandAxe, double petitRayon,
                                                  double t0, double t1) {
    auto s = std::make_shared<Ellipse>(m_, centre, grandAxe, petitRayon, t0, t1);
    Inserer(s);
    return s;
}

std::shared_ptr<Spline> Esquisse::AjouterSpline(std::vector<double> coefficients) {
    if (coefficients.size() % 12 != 0) {
        throw std::invalid_argument("une spline prend douze coefficients par pièce");
    }
    auto s = std::make_shared<Spline>(m_, std::move(coefficients));
    Inserer(s);
    return s;
}

std::shared_ptr<Spline> Esquisse::AjouterSplineBSpline(int degre, const std::vector<tVct>& poles,
                                                       const std::vector<double>& noeuds) {
    return AjouterSpline(geometrie::PiecesDepuisBSpline(degre, poles, noeuds));
}

std::shared_ptr<Parabole> Esquisse::AjouterParabole(tVct foyer, tVct sommet, tVct debut, tVct fin) {
    auto s = std::make_shared<Parabole>(m_, foyer, sommet, debut, fin);
    Inserer(s);
    return s;
}

std::shared_ptr<Texte> Esquisse::AjouterTexte(std::string texte, tVct position) {
    auto s = std::make_shared<Texte>(m_, std::move(texte), position);
    Inserer(s);
    return s;
}

std::shared_ptr<PointEsquisse> Esquisse::AjouterPoint(tVct p) {
    auto s = std::make_shared<PointEsquisse>(m_, weak_from_this(), p);
    points_.push_back(s);
    return s;
}

// ---- structural members

void GroupeMembres::SetSegments(const Tableau& s) {
    m_->Entrer("Segments", s);
    segments = s;
}
Tableau GroupeMembres::Segments() {
    return segments;
}
void GroupeMembres::SetSegmentDirection(Objet s) {
    m_->Entrer("SetSegmentDirection", s);
    direction = std::move(s);
}
void GroupeMembres::SetTypeTraitementCoin(std::int32_t v) {
    m_->Entrer("SetTypeTraitementCoin", v);
    typeTraitementCoin = v;
}
void GroupeMembres::SetTraitementCoin(bool v) {
    m_->Entrer("SetTraitementCoin", v);
    traitementCoin = v;
}
void GroupeMembres::SetAxeAlignement(std::int32_t v) {
    m_->Entrer("SetAxeAlignement", v);
    axeAlignement = v;
}
void GroupeMembres::SetEcartDansGroupe(double v) {
    m_->Entrer("SetEcartDansGroupe", v);
    ecartDansGroupe = v;
}
void GroupeMembres::SetEcartAutresGroupes(double v) {
    m_->Entrer("SetEcartAutresGroupes", v);
    ecartAutresGroupes = v;
}
void GroupeMembres::SetAngle(double v) {
    m_->Entrer("SetAngle", v);
    angle = v;
}

double MembreStructurel::LongueurTotale() const {
    double total = 0;
    for (const auto& g : groupes) {
        for (const auto& o : g.segments) {
            if (auto* s = dynamic_cast<SegmentBase*>(o.get())) {
                total += s->Longueur();
            }
        }
    }
    return total;
}

} // namespace kestrel::engine
