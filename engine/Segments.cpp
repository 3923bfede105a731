// Sketch segments and points of the stand-in engine.
#include "engine/Application.h"
#include "engine/Longueur.h"
#include "geometry/fctDistance.h"

#include <cmath>
#include <numbers>

namespace kestrel::engine {

namespace {

constexpr double kDeuxPi = 2 * std::numbers::pi;

double distance(const tVct& a, const tVct& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// The duplicate is an ordinary segment even when the source is construction geometry. Nothing here
// puts it in a sketch; Inserer does that and gives it its own number.
template <class T> std::shared_ptr<T> copie(const T& s) {
    auto c = std::make_shared<T>(s);
    c->SetConstructionGeometry(false);
    return c;
}

} // namespace

// ---- base

std::string SegmentBase::Nom() const {
    // Indexed by segment type, so the order must follow the type codes and match the six counters
    // in Esquisse. Type 1 with number 2 reads "Arc2".
    static const char* const kPrefixes[6] = {"Ligne",  "Arc",   "Ellipse",
                                             "Spline", "Texte", "Parabole"};
    return kPrefixes[type_] + std::to_string(numero_);
}

std::int32_t SegmentBase::GetType() {
    moteur().Entrer("GetType", Nom());
    return type_;
}

std::string SegmentBase::GetName() {
    moteur().Entrer("GetName", Nom());
    return Nom();
}

double SegmentBase::GetLength() {
    moteur().Entrer("GetLength", Nom());
    return Longueur();
}

bool SegmentBase::ConstructionGeometry() {
    moteur().Entrer("ConstructionGeometry", Nom());
    return construction_;
}

void SegmentBase::SetConstructionGeometry(bool construction) {
    // Not journaled, unlike the getter; copie also calls this on each duplicate it makes.
    construction_ = construction;
}

Objet Courbe::GetSplineParams() {
    // The segment decides the answer: the base version gives null and Spline returns its data.
    // Both journal the call under the segment's name, so nothing is reported here.
    return s_->ParametresSpline();
}

Ref<ICurve> SegmentBase::GetCurve() {
    moteur().Entrer("GetCurve", Nom());
    return std::make_shared<Courbe>(partage());
}

Ref<ISketch> SegmentBase::GetSketch() {
    moteur().Entrer("GetSketch", Nom());
    return EsquisseParente();
}

bool SegmentBase::Select4(bool ajouter, Objet donnees) {
    moteur().Entrer("Select4", Nom(), ajouter, donnees);
    auto esq = EsquisseParente();
    auto doc = esq ? esq->DocumentParent() : nullptr;
    // Checked before clearing, so a failed call does not disturb the current selection.
    if (!doc) {
        return false;
    }
    if (!ajouter) {
        doc->selection_.clear();
    }
    // The mark is fixed at 0, and donnees serves only for the journal entry.
    doc->Selectionner(partage(), 0);
    return true;
}

Objet SegmentBase::ParametresSpline() {
    moteur().Entrer("GetSplineParams", Nom());
    return nullptr;
}

Ref<ISketchPoint> SegmentBase::point(const tVct& p) const {
    // Builds a new point on each call, so two requests for the same end give distinct objects. It
    // throws, through moteurPartage, once the sketch is gone.
    return std::make_shared<PointEsquisse>(moteurPartage(), esquisse_, p);
}

// Turns the weak link to the sketch into an owning pointer, or raises an error naming the segment.
// The sketch lives at least as long as the caller holds the result.
std::shared_ptr<Esquisse> SegmentBase::esquisseVivante() const {
    auto esquisse = esquisse_.lock();
    if (!esquisse) {
        throw ErreurAutomation("Le segment " + Nom() +
                               " n'existe plus : son esquisse a été fermée.");
    }
    return esquisse;
}

std::shared_ptr<Moteur> SegmentBase::moteurPartage() const {
    return esquisseVivante()->MoteurPartage();
}

std::shared_ptr<SegmentBase> SegmentBase::partage() {
    // This pointer targets the segment but shares ownership of the sketch. Holding a segment
    // handle therefore keeps the whole sketch alive, and its link to the parent still works. It
    // relies on the sketch keeping the segment in its list.
    return std::shared_ptr<SegmentBase>(esquisseVivante(), this);
}

// ---- points

double PointEsquisse::X() {
    m_->Entrer("X");
    return p_[0];
}
double PointEsquisse::Y() {
    m_->Entrer("Y");
    return p_[1];
}
double PointEsquisse::Z() {
    m_->Entrer("Z");
    return p_[2];
}
Ref<ISketch> PointEsquisse::GetSketch() {
    m_->Entrer("GetSketch");
    return e_.lock();
}

// ---- line

Ref<ISketchPoint> Ligne::GetStartPoint2() {
    moteur().Entrer("GetStartPoint2", Nom());
    return point(p0_);
}
Ref<ISketchPoint> Ligne::GetEndPoint2() {
    moteur().Entrer("GetEndPoint2", Nom());
    return point(p1_);
}
double Ligne::Longueur() const {
    return distance(p0_, p1_);
}
std::shared_ptr<SegmentBase> Ligne::Copier() const {
    return copie(*this);
}

// ---- arc

Ref<ISketchPoint> Arc::GetStartPoint2() {
    moteur().Entrer("GetStartPoint2", Nom());
    return point(d_);
}
Ref<ISketchPoint> Arc::GetEndPoint2() {
    moteur().Entrer("GetEndPoint2", Nom());
    return point(f_);
}
Ref<ISketchPoint> Arc::GetCenterPoint2() {
    moteur().Entrer("GetCenterPoint2", Nom());
    return point(c_);
}
std::int32_t Arc::GetRotationDir() {
    moteur().Entrer("GetRotationDir", Nom());
    return sens_;
}
double Arc::Rayon() const {
    return distance(c_, d_);
}
double Arc::Balayage() const {
    const double a = AngleDirect(d_[0] - c_[0], d_[1] - c_[1], f_[0] - c_[0], f_[1] - c_[1]);
    // Start and end in the same direction from the centre mean a full circle, not an empty arc.
    if (a == 0) {
        return kDeuxPi;
    }
    // The other direction covers the rest of the turn: for a quarter-turn angle, sens_ 1 sweeps
    // pi/2 and -1 sweeps 3 pi/2.
    return sens_ > 0 ? a : kDeuxPi - a;
}
double Arc::Longueur() const {
    // The radius comes from the start point alone; the end point contributes only its direction.
    return Rayon() * Balayage();
}
std::shared_ptr<SegmentBase> Arc::Copier() const {
    return copie(*this);
}

// ---- ellipse

double Ellipse::Fin() const {
    // An end not beyond the start is moved on by one turn: 3 to 1 ends at about 7.28, and equal
    // values give the whole ellipse. Only one turn is added, so t1 must be greater than t0 - 2 pi
    // for the range to run forward.
    return t1_ > t0_ ? t1_ : t1_ + kDeuxPi;
}

tVct Ellipse::petitAxe() const {
    const double la = std::hypot(a_[0], a_[1]);
    // The major axis turned a quarter counterclockwise and given length b_: (0, 2) with b_ = 1
    // gives (-1, 0). The major axis must not be zero in x and y, since its length is a divisor.
    return {-a_[1] / la * b_, a_[0] / la * b_, 0};
}

tVct Ellipse::PointA(double t) const {
    const tVct b = petitAxe();
    // t is the ellipse's parameter, not the polar angle. With half axes 4 and 2 along x and y, t =
    // pi/4 gives about (2.83, 1.41) from the centre, which lies at 26.6 degrees.
    return {c_[0] + std::cos(t) * a_[0] + std::sin(t) * b[0],
            c_[1] + std::cos(t) * a_[1] + std::sin(t) * b[1], c_[2]};
}

Ref<ISketchPoint> Ellipse::GetStartPoint2() {
    moteur().Entrer("GetStartPoint2", Nom());
    return point(PointA(t0_));
}
Ref<ISketchPoint> Ellipse::GetEndPoint2() {
    moteur().Entrer("GetEndPoint2", Nom());
    return point(PointA(Fin()));
}
Ref<ISketchPoint> Ellipse::GetCenterPoint2() {
    moteur().Entrer("GetCenterPoint2", Nom());
    return point(c_);
}
Ref<ISketchPoint> Ellipse::GetMajorPoint2() {
    moteur().Entrer("GetMajorPoint2", Nom());
    return point({c_[0] + a_[0], c_[1] + a_[1], c_[2]});
}
Ref<ISketchPoint> Ellipse::GetMinorPoint2() {
    moteur().Entrer("GetMinorPoint2", Nom());
    const tVct b = petitAxe();
    return point({c_[0] + b[0], c_[1] + b[1], c_[2]});
}

std::vector<double> Texte::GetCoordinates() {
    moteur().Entrer("GetCoordinates", Nom());
    return {p_[0], p_[1], p_[2]};
}

std::vector<tVct> Ellipse::Points() const {
    // Centre first, then start and end; for a whole ellipse the last two coincide up to rounding.
    return {c_, PointA(t0_), PointA(Fin())};
}

double Ellipse::Longueur() const {
    const tVct b = petitAxe();
    return IntegrerLongueur(
        [&](double t) {
            // Norm of the derivative of PointA. An ellipse's arc length has no elementary formula,
            // hence the numerical integration.
            return std::hypot(-std::sin(t) * a_[0] + std::cos(t) * b[0],
                              -std::sin(t) * a_[1] + std::cos(t) * b[1]);
        },
        t0_, Fin());
}
std::shared_ptr<SegmentBase> Ellipse::Copier() const {
    return copie(*this);
}

// ---- spline

namespace {

// A spline's data, read from the spline itself (which it holds) rather than
// from a copy: a spline may have a million pieces.
class DonneesSpline final : public ISplineParamData {
  public:
    DonneesSpline(std::shared_ptr<Moteur> m, std::shared_ptr<const Spline> s)
        : m_(std::move(m)), s_(std::move(s)) {}
    bool GetPolynomialData(std::vector<double>& donnees) override {
        m_->Entrer("GetPolynomialData");
        donnees = s_->Coefficients();
        return true;
    }
    std::int32_t GetPolynomialCount() override {
        m_->Entrer("GetPolynomialCount");
        return static_cast<std::int32_t>(s_->NombrePieces());
    }

  private:
    std::shared_ptr<Moteur> m_;
    std::shared_ptr<const Spline> s_;
};

} // namespace

Objet Spline::ParametresSpline() {
    moteur().Entrer("GetSplineParams", Nom());
    // The cast holds because this object is a Spline. The pointer from partage also owns the
    // sketch, so the data stays readable while the caller keeps this object.
    return std::make_shared<DonneesSpline>(moteurPartage(),
                                           std::static_pointer_cast<const Spline>(partage()));
}

tVct Spline::PointA(std::size_t piece, double t) const {
    const double* c = &coefs_[12 * piece];
    tVct p;
    for (int k = 0; k < 3; ++k) {
        // Evaluates the cubic by Horner's scheme, with t running from 0 to 1 over the piece.
        p[k] = c[k] + t * (c[3 + k] + t * (c[6 + k] + t * c[9 + k]));
    }
    return p;
}

std::vector<tVct> Spline::Points() const {
    // Without pieces there is no first or last one to evaluate, and PointA would index an empty
    // vector.
    if (coefs_.empty()) {
        return {};
    }
    return {PointA(0, 0), PointA(NombrePieces() - 1, 1)};
}

double Spline::Longueur() const {
    // A negative value means not yet computed. Code that changes the coefficients must make it
    // negative again, or the old length is returned.
    if (longueur_ >= 0) {
        return longueur_;
    }
    double total = 0;
    // Integrating each piece separately keeps the joints, where the speed may change abruptly, at
    // the ends of the intervals. A spline without pieces has length 0.
    for (std::size_t i = 0; i < NombrePieces(); ++i) {
        const double* c = &coefs_[12 * i];
        total += IntegrerLongueur(
            [c](double t) {
                double d2 = 0;
                for (int k = 0; k < 3; ++k) {
                    // Derivative of the cubic: with terms c1, c2, c3 it is c1 + 2 c2 t + 3 c3 t^2.
                    const double d = c[3 + k] + t * (2 * c[6 + k] + 3 * t * c[9 + k]);
                    d2 += d * d;
                }
                return std::sqrt(d2);
            },
            0, 1);
    }
    // Stored only after the last piece, so an integration that throws leaves no partial length
    // behind.
    longueur_ = total;
    return total;
}
std::shared_ptr<SegmentBase> Spline::Copier() const {
    return copie(*this);
}

// ---- text

std::shared_ptr<SegmentBase> Texte::Copier() const {
    return copie(*this);
}

// ---- parabola

Ref<ISketchPoint> Parabole::GetStartPoint2() {
    moteur().Entrer("GetStartPoint2", Nom());
    return point(d_);
}
Ref<ISketchPoint> Parabole::GetEndPoint2() {
    moteur().Entrer("GetEndPoint2", Nom());
    return point(e_);
}
Ref<ISketchPoint> Parabole::GetFocalPoint2() {
    moteur().Entrer("GetFocalPoint2", Nom());
    return point(f_);
}
Ref<ISketchPoint> Parabole::GetApexPoint2() {
    moteur().Entrer("GetApexPoint2", Nom());
    return point(a_);
}

double Parabole::Longueur() const {
    // In the parabola's frame (apex at the origin, axis toward the focus)
    // y = x^2 / (4 p), so the speed along x is sqrt(1 + (x / 2p)^2).
    const double p = distance(a_, f_);
    // Unit vector from apex to focus. The two points must differ, since p divides here and in the
    // speed.
    const double ux = (f_[0] - a_[0]) / p, uy = (f_[1] - a_[1]) / p;
    // Signed distance from the axis, measured along (-uy, ux). With the apex at (0, 0) and the
    // focus at (0, 1), the point (2, 1) gives -2.
    const auto abscisse = [&](const tVct& q) { return -(q[0] - a_[0]) * uy + (q[1] - a_[1]) * ux; };
    const double x0 = abscisse(d_), x1 = abscisse(e_);
    // Sorting the bounds keeps the length positive whichever end comes first, and the sign of x
    // does not matter because the speed is even. In that example, from the apex to (2, 1), the
    // length is about 2.296.
    return IntegrerLongueur([p](double x) { return std::sqrt(1 + (x / (2 * p)) * (x / (2 * p))); },
                            std::min(x0, x1), std::max(x0, x1));
}
std::shared_ptr<SegmentBase> Parabole::Copier() const {
    return copie(*this);
}

} // namespace kestrel::engine
