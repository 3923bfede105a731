#pragma once
// Features of the stand-in engine: sketches and structural members.

#include "engine/Segments.h"
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace kestrel::engine {

class Document;

class FonctionBase : public IFeature {
  public:
    explicit FonctionBase(std::shared_ptr<Moteur> m, std::string nom)
        : m_(std::move(m)), nom_(std::move(nom)) {}
    std::string Name() override;
    const std::string& Nom() const { return nom_; }
    // Engine side; the document keeps feature names unique.
    void Renommer(std::string nom) { nom_ = std::move(nom); }

  protected:
    std::shared_ptr<Moteur> m_;
    std::string nom_;
};

class Esquisse final : public FonctionBase,
                       public ISketch,
                       public std::enable_shared_from_this<Esquisse> {
  public:
    Esquisse(std::shared_ptr<Moteur> m, std::weak_ptr<Document> doc, std::string nom)
        : FonctionBase(std::move(m), std::move(nom)), doc_(std::move(doc)) {}
    Objet GetSpecificFeature2() override;
    Tableau GetSketchSegments() override;

    // Builder API (not journaled). Each returns the new segment.
    std::shared_ptr<Ligne> AjouterLigne(tVct p0, tVct p1);
    std::shared_ptr<Arc> AjouterArc(tVct centre, tVct debut, tVct fin, std::int32_t sens);
    std::shared_ptr<Ellipse> AjouterEllipse(tVct centre, tVct grandAxe, double petitRayon,
                                            double t0 = 0, double t1 = 0);
    std::shared_ptr<Spline> AjouterSpline(std::vector<double> coefficients);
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
    // Total length of the segments of all groups.
    double LongueurTotale() const;

    std::string profil;
    std::vector<GroupeMembres> groupes;
};

} // namespace kestrel::engine
