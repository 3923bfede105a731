// Sketches and structural member features of the stand-in engine.
#include "engine/Application.h"
#include "geometry/BSpline.h"

#include <cmath>
#include <stdexcept>

namespace kestrel::engine {

// Fills the 16 values used for a placement: 0 to 8 hold the three axes as rows, 9 to 11 the
// translation, 12 the scale, and the rest stay zero. A Plan already has its axes and origin in
// that order, so its twelve values are copied as they are.
std::array<double, 16> PlanVersModele(const Plan& plan) {
    std::array<double, 16> v{};
    std::copy(plan.begin(), plan.end(), v.begin());
    v[12] = 1;
    return v;
}

// p_plan[i] = (p - origin) . axis_i: as row vectors, row j holds the j-th
// value of each axis.
std::array<double, 16> ModeleVersPlan(const Plan& plan) {
    std::array<double, 16> v{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Transposing the axes inverts the rotation only while they are perpendicular and of
            // unit length, a rule nothing here checks.
            v[3 * j + i] = plan[3 * i + j];
        }
        // The translation is minus the origin projected on axis i. With the origin at (0, 0, 5)
        // and unscaled model axes, v[11] is -5, so a model point at z = 5 gets z = 0 in the plane.
        v[9 + i] =
            -(plan[9] * plan[3 * i] + plan[10] * plan[3 * i + 1] + plan[11] * plan[3 * i + 2]);
    }
    v[12] = 1;
    return v;
}

namespace {
tVct Appliquer(const std::array<double, 16>& m, const tVct& p) {
    tVct r{};
    for (int j = 0; j < 3; ++j) {
        // The point is a row vector to the left of the matrix. The scale m[12] multiplies the
        // rotated part but not the translation.
        r[j] = m[12] * (p[0] * m[j] + p[1] * m[3 + j] + p[2] * m[6 + j]) + m[9 + j];
    }
    return r;
}
} // namespace

tVct DansLePlan(const Plan& plan, const tVct& p) {
    return Appliquer(ModeleVersPlan(plan), p);
}

tVct DansLeModele(const Plan& plan, const tVct& p) {
    return Appliquer(PlanVersModele(plan), p);
}

std::string FonctionBase::Name() {
    m_->Entrer("Name", nom_);
    return nom_;
}

Ref<IFeature> FonctionBase::GetNextFeature() {
    m_->Entrer("GetNextFeature", nom_);
    // The feature refers to its document weakly, so this yields null once the document is gone or
    // before the feature was added to one.
    auto doc = modele_.lock();
    return doc ? doc->FonctionApres(this) : nullptr;
}

bool FonctionBase::Select2(bool ajouter, std::int32_t marque) {
    m_->Entrer("Select2", nom_, ajouter, marque);
    auto doc = modele_.lock();
    auto moi = doc ? doc->Partagee(this) : nullptr;
    // Failure is decided before the selection is touched: a feature without a live document leaves
    // the current selection as it was.
    if (!moi) {
        return false;
    }
    if (!ajouter) {
        // Must come before Selectionner, or it would also drop the feature just selected.
        doc->selection_.clear();
    }
    doc->Selectionner(moi, marque);
    return true;
}

Objet PlanReference::GetSpecificFeature2() {
    m_->Entrer("GetSpecificFeature2", nom_);
    auto doc = modele_.lock();
    // This class cannot make a shared pointer to itself, so the document, asked through Partagee,
    // supplies it. Esquisse uses shared_from_this instead.
    return doc ? doc->Partagee(this) : nullptr;
}

Ref<IMathTransform> PlanReference::Transform() {
    m_->Entrer("Transform", nom_);
    return std::make_shared<Transformation>(PlanVersModele(plan));
}

Ref<IMathTransform> Esquisse::ModelToSketchTransform() {
    m_->Entrer("ModelToSketchTransform", nom_);
    return std::make_shared<Transformation>(ModeleVersPlan(plan));
}

Objet Esquisse::GetSpecificFeature2() {
    m_->Entrer("GetSpecificFeature2", nom_);
    // Requires the sketch to be owned by a shared_ptr; otherwise shared_from_this throws
    // std::bad_weak_ptr.
    return shared_from_this();
}

Tableau Esquisse::GetSketchSegments() {
    m_->Entrer("GetSketchSegments", nom_);
    // Sketch points are kept apart in points_ and so do not appear in this list.
    return Tableau(segments_.begin(), segments_.end());
}

void Esquisse::Inserer(const std::shared_ptr<SegmentBase>& s) {
    // The sketch owns its segments, so the way back is weak; a shared pointer here would form a
    // cycle that keeps both alive.
    s->esquisse_ = weak_from_this();
    // Each type counts separately from 1, and the name is built from type and number: two lines
    // and an arc become Ligne1, Ligne2 and Arc1. Type() must be 0 to 5, the bounds of compteurs_.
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
    auto s = std::make_shared<Ligne>(p0, p1);
    Inserer(s);
    return s;
}

std::shared_ptr<Arc> Esquisse::AjouterArc(tVct centre, tVct debut, tVct fin, std::int32_t sens) {
    // The direction is reduced to a sign: negative values give -1, and zero counts as 1.
    auto s = std::make_shared<Arc>(centre, debut, fin, sens < 0 ? -1 : 1);
    Inserer(s);
    return s;
}

std::shared_ptr<Ellipse> Esquisse::AjouterEllipse(tVct centre, tVct grandAxe, double petitRayon,
                                                  double t0, double t1) {
    // The default t0 = t1 = 0 gives a whole ellipse, because Ellipse::Fin adds a turn when the end
    // is not beyond the start.
    auto s = std::make_shared<Ellipse>(centre, grandAxe, petitRayon, t0, t1);
    Inserer(s);
    return s;
}

std::shared_ptr<Spline> Esquisse::AjouterSpline(std::vector<double> coefficients) {
    // A piece stores its constant, linear, quadratic and cubic terms in turn, each as x, y, z. An
    // empty vector passes the test and gives a spline without pieces.
    if (coefficients.size() % 12 != 0) {
        throw std::invalid_argument("une spline prend douze coefficients par pièce");
    }
    auto s = std::make_shared<Spline>(std::move(coefficients));
    Inserer(s);
    return s;
}

std::shared_ptr<Spline> Esquisse::AjouterSplinePassant(const std::vector<tVct>& points) {
    const std::size_t n = points.size();
    if (n < 2) {
        throw std::invalid_argument("une spline passe par deux points au moins");
    }
    std::vector<double> u(n, 0.0);
    for (std::size_t i = 1; i < n; ++i) {
        const tVct& a = points[i - 1];
        const tVct& b = points[i];
        // u is the chord length accumulated up to each point: (0,0,0), (3,4,0), (3,4,5) give 0, 5,
        // 10.
        u[i] = u[i - 1] + std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
        // A zero step would be a divisor below. Only neighbours are compared, so a curve may still
        // return to an earlier point, as a closed one does.
        if (u[i] == u[i - 1]) {
            throw std::invalid_argument("deux points de passage confondus");
        }
    }
    std::vector<double> coefficients(12 * (n - 1));
    for (std::size_t x = 0; x < 3; ++x) {
        // Second derivatives at the points: a tridiagonal system, zero at both
        // ends (natural ends), solved by elimination.
        std::vector<double> m(n, 0.0), diag(n, 1.0), droite(n, 0.0), sous(n, 0.0);
        // Row i makes the slopes of the two pieces meeting at point i agree. With two points the
        // loops over inner rows do nothing, m stays zero and the single piece is a straight
        // segment.
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const double h0 = u[i] - u[i - 1], h1 = u[i + 1] - u[i];
            sous[i] = h0 / 6;
            diag[i] = (h0 + h1) / 3;
            droite[i] =
                (points[i + 1][x] - points[i][x]) / h1 - (points[i][x] - points[i - 1][x]) / h0;
        }
        std::vector<double> sur(n, 0.0);
        for (std::size_t i = 1; i + 1 < n; ++i) {
            sur[i] = (u[i + 1] - u[i]) / 6;
        }
        // Starts at row 2 because m[0] is zero, so row 1 has no lower term to eliminate.
        for (std::size_t i = 2; i + 1 < n; ++i) {
            const double f = sous[i] / diag[i - 1];
            diag[i] -= f * sur[i - 1];
            droite[i] -= f * droite[i - 1];
        }
        // The test compares before decrementing, so the body runs from n - 2 down to 1 and m[n -
        // 1] keeps its zero.
        for (std::size_t i = n - 1; i-- > 1;) {
            m[i] = (droite[i] - sur[i] * m[i + 1]) / diag[i];
        }
        // Piece i over t in [0, 1], s = t h.
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const double h = u[i + 1] - u[i];
            const double y0 = points[i][x], y1 = points[i + 1][x];
            // Slope at the start of the piece per unit of chord length; the powers of h below
            // convert the terms to t. For x values 0, 1, 0 one unit apart, m[1] is -3, the first
            // slope is 1.5, and the x terms are 0, 1.5, 0, -0.5, which sum to 1 at t = 1.
            const double pente = (y1 - y0) / h - h * (2 * m[i] + m[i + 1]) / 6;
            double* c = &coefficients[12 * i];
            c[x] = y0;
            c[3 + x] = pente * h;
            c[6 + x] = m[i] * h * h / 2;
            c[9 + x] = (m[i + 1] - m[i]) * h * h / 6;
        }
    }
    return AjouterSpline(std::move(coefficients));
}

std::shared_ptr<Spline> Esquisse::AjouterSplineBSpline(int degre, const std::vector<tVct>& poles,
                                                       const std::vector<double>& noeuds) {
    return AjouterSpline(geometrie::PiecesDepuisBSpline(degre, poles, noeuds));
}

std::shared_ptr<Parabole> Esquisse::AjouterParabole(tVct foyer, tVct sommet, tVct debut, tVct fin) {
    auto s = std::make_shared<Parabole>(foyer, sommet, debut, fin);
    Inserer(s);
    return s;
}

std::shared_ptr<Texte> Esquisse::AjouterTexte(std::string texte, tVct position) {
    auto s = std::make_shared<Texte>(std::move(texte), position);
    Inserer(s);
    return s;
}

std::shared_ptr<PointEsquisse> Esquisse::AjouterPoint(tVct p) {
    auto s = std::make_shared<PointEsquisse>(m_, weak_from_this(), p);
    // Points get no number and do not pass through Inserer, so SegmentNomme cannot find them.
    points_.push_back(s);
    return s;
}

// ---- structural members

void GroupeMembres::SetSegments(const Tableau& s) {
    // Journaled as "Segments", the name to use when filtering the journal or arming a fault. As in
    // the other setters, Entrer comes first, so an injected fault leaves the old value in place.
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
            // Null entries and objects that are not segments add nothing, while a segment listed
            // in two groups counts twice. Longueur is called rather than GetLength so that the sum
            // leaves no journal entries.
            if (auto* s = dynamic_cast<SegmentBase*>(o.get())) {
                total += s->Longueur();
            }
        }
    }
    return total;
}

} // namespace kestrel::engine
