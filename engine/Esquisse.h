#pragma once
// Features of the stand-in engine: sketches and structural members.

#include "engine/Segments.h"
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace kestrel::engine {

class Document;

// A plane of the model: its x, y and z axes and its origin, in the model.
using Plan = std::array<double, 12>;
inline constexpr Plan kPlanFace{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// A placement as the CAD system hands it out (IMathTransform).
class Transformation final : public IMathTransform {
  public:
    explicit Transformation(std::array<double, 16> v) : valeurs(v) {}
    std::vector<double> ArrayData() override { return {valeurs.begin(), valeurs.end()}; }
    std::array<double, 16> valeurs;
};
// From the plane's space to the model's (rows: the plane's axes,
// translation: its origin), and from the model's to the plane's.
std::array<double, 16> PlanVersModele(const Plan& plan);
std::array<double, 16> ModeleVersPlan(const Plan& plan);
// A point of the model in the plane's space, and back.
tVct DansLePlan(const Plan& plan, const tVct& p);
tVct DansLeModele(const Plan& plan, const tVct& p);

class FonctionBase : public IFeature {
  public:
    explicit FonctionBase(std::shared_ptr<Moteur> m, std::string nom)
        : m_(std::move(m)), nom_(std::move(nom)) {}
    std::string Name() override;
    Ref<IFeature> GetNextFeature() override;
    bool Select2(bool ajouter, std::int32_t marque) override;
    const std::string& Nom() const { return nom_; }
    const std::shared_ptr<Moteur>& MoteurPartage() const { return m_; }
    // Engine side; the document keeps feature names unique.
    void Renommer(std::string nom) { nom_ = std::move(nom); }

  protected:
    std::shared_ptr<Moteur> m_;
    std::string nom_;
    // The document whose feature this is (set when it is added).
    friend class Document;
    std::weak_ptr<Document> modele_;
};

// A reference plane: the three of a new part, or one built from references.
class PlanReference final : public FonctionBase, public IRefPlane {
  public:
    PlanReference(std::shared_ptr<Moteur> m, std::string nom, const Plan& plan)
        : FonctionBase(std::move(m), std::move(nom)), plan(plan) {}
    Objet GetSpecificFeature2() override;
    std::string GetTypeName2() override { return code::kTypePlan; }
    Ref<IMathTransform> Transform() override;
    Plan plan;
};

class Esquisse final : public FonctionBase,
                       public ISketch,
                       public std::enable_shared_from_this<Esquisse> {
  public:
    Esquisse(std::shared_ptr<Moteur> m, std::weak_ptr<Document> doc, std::string nom)
        : FonctionBase(std::move(m), std::move(nom)), doc_(std::move(doc)) {}
    Objet GetSpecificFeature2() override;
    std::string GetTypeName2() override { return code::kTypeEsquisse; }
    Tableau GetSketchSegments() override;
    Ref<IMathTransform> ModelToSketchTransform() override;

    // The sketch's plane in the model (the front plane unless it was opened
    // on another).
    Plan plan = kPlanFace;

    // Builder API (not journaled). Each returns the new segment.
    std::shared_ptr<Ligne> AjouterLigne(tVct p0, tVct p1);
    std::shared_ptr<Arc> AjouterArc(tVct centre, tVct debut, tVct fin, std::int32_t sens);
    std::shared_ptr<Ellipse> AjouterEllipse(tVct centre, tVct grandAxe, double petitRayon,
                                            double t0 = 0, double t1 = 0);
    std::shared_ptr<Spline> AjouterSpline(std::vector<double> coefficients);
    // Cubic spline through the points, one piece between two of them,
    // parametrised by chord length, with natural ends (no curvature).
    std::shared_ptr<Spline> AjouterSplinePassant(const std::vector<tVct>& points);
    // Clamped B-spline of degree 1 to 3, converted exactly to polynomial pieces.
    std::shared_ptr<Spline> AjouterSplineBSpline(int degre, const std::vector<tVct>& poles,
                                                 const std::vector<double>& noeuds);
    std::shared_ptr<Parabole> AjouterParabole(tVct foyer, tVct sommet, tVct debut, tVct fin);
    std::shared_ptr<Texte> AjouterTexte(std::string texte, tVct position);
    std::shared_ptr<PointEsquisse> AjouterPoint(tVct p);

    // Gives the segment a name unique in this sketch and appends it.
    void Inserer(const std::shared_ptr<SegmentBase>& s);
    const std::vector<std::shared_ptr<SegmentBase>>& Segments() const { return segments_; }
    const std::vector<std::shared_ptr<PointEsquisse>>& Points() const { return points_; }
    std::shared_ptr<SegmentBase> SegmentNomme(const std::string& nom) const;
    std::shared_ptr<Document> DocumentParent() const { return doc_.lock(); }

  private:
    std::weak_ptr<Document> doc_;
    std::vector<std::shared_ptr<SegmentBase>> segments_;
    std::vector<std::shared_ptr<PointEsquisse>> points_;
    std::array<int, 6> compteurs_{};
};

class GroupeMembres final : public IStructuralMemberGroup {
  public:
    explicit GroupeMembres(std::shared_ptr<Moteur> m) : m_(std::move(m)) {}
    void SetSegments(const Tableau& segments) override;
    Tableau Segments() override;
    void SetSegmentDirection(Objet segment) override;
    void SetTypeTraitementCoin(std::int32_t type) override;
    void SetTraitementCoin(bool applique) override;
    void SetAxeAlignement(std::int32_t axe) override;
    void SetEcartDansGroupe(double ecart) override;
    void SetEcartAutresGroupes(double ecart) override;
    void SetAngle(double angle) override;

    // Engine side.
    Tableau segments;
    Objet direction;
    std::int32_t typeTraitementCoin = 0;
    bool traitementCoin = false;
    std::int32_t axeAlignement = 0;
    double ecartDansGroupe = 0, ecartAutresGroupes = 0, angle = 0;

  private:
    std::shared_ptr<Moteur> m_;
};

// A structural member feature: the profile and a snapshot of its groups.
class MembreStructurel final : public FonctionBase {
  public:
    MembreStructurel(std::shared_ptr<Moteur> m, std::string nom, std::string profil,
                     std::vector<GroupeMembres> groupes)
        : FonctionBase(std::move(m), std::move(nom)), profil(std::move(profil)),
          groupes(std::move(groupes)) {}
    Objet GetSpecificFeature2() override { return nullptr; }
    std::string GetTypeName2() override { return "WeldMemberFeat"; }
    // Total length of the segments of all groups.
    double LongueurTotale() const;

    std::string profil;
    std::vector<GroupeMembres> groupes;
};

} // namespace kestrel::engine
