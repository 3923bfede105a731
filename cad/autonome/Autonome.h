#pragma once
// The stand-in CAD engine: an in-memory CAD system behind the CAD interface.
// It is what the tests drive and what the tool runs on where no CAD program is
// installed.
//
// Geometry is held in model units; sketches lie in their own x-y plane (z is
// carried along), and arc directions are taken about the sketch's z axis.
//
// Ownership: the application owns its documents, a document its features
// (sketches, structural members), a sketch its segments and points. Managers
// (selection, sketch, feature, extension) are small views created on request
// that keep their document alive. Back references (segment to sketch, sketch
// to document) are weak.

#include "cad/autonome/Moteur.h"
#include "cad/interfaces.h"

#include <array>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kestrel::cad::autonome {

using Pt = std::array<double, 3>;

class Document;
class Esquisse;
// The drawing a document was opened from (see Dxf.h).
struct OrigineDxf;

// ---------------------------------------------------------------- segments

class SegmentBase : public ISketchSegment,
                    public ICurve,
                    public std::enable_shared_from_this<SegmentBase> {
  public:
    SegmentBase(std::shared_ptr<Moteur> m, std::int32_t type) : m_(std::move(m)), type_(type) {}

    std::int32_t GetType() override;
    std::string GetName() override;
    double GetLength() override;
    bool ConstructionGeometry() override;
    void SetConstructionGeometry(bool construction) override;
    Ref<ICurve> GetCurve() override;
    Ref<ISketch> GetSketch() override;
    bool Select4(bool ajouter, Objet donnees) override;
    Objet GetSplineParams() override;

    // Engine side, not journaled.
    // The name is the kind's prefix and a number unique in the sketch; it is
    // formed on request so that a segment need not store it.
    std::string Nom() const;
    std::int32_t Type() const { return type_; }
    bool Construction() const { return construction_; }
    std::shared_ptr<Esquisse> EsquisseParente() const { return esquisse_.lock(); }
    virtual double Longueur() const = 0;
    virtual std::shared_ptr<SegmentBase> Copier() const = 0;
    // Points the segment is defined by, for inspection by tests and writers.
    virtual std::vector<Pt> Points() const = 0;

  protected:
    Ref<ISketchPoint> point(const Pt& p) const;
    Moteur& moteur() const { return *m_; }
    const std::shared_ptr<Moteur>& moteurPartage() const { return m_; }

  private:
    friend class Esquisse;
    std::shared_ptr<Moteur> m_;
    std::weak_ptr<Esquisse> esquisse_;
    std::uint32_t numero_ = 0;
    std::int32_t type_;
    bool construction_ = false;
};

class Ligne final : public SegmentBase, public ISketchLine {
  public:
    Ligne(std::shared_ptr<Moteur> m, Pt p0, Pt p1)
        : SegmentBase(std::move(m), code::kLigne), p0_(p0), p1_(p1) {}
    Ref<ISketchPoint> GetStartPoint2() override;
    Ref<ISketchPoint> GetEndPoint2() override;
    double Longueur() const override;
    std::shared_ptr<SegmentBase> Copier() const override;
    std::vector<Pt> Points() const override { return {p0_, p1_}; }

  private:
    Pt p0_, p1_;
};

class Arc final : public SegmentBase, public ISketchArc {
  public:
    Arc(std::shared_ptr<Moteur> m, Pt centre, Pt debut, Pt fin, std::int32_t sens)
        : SegmentBase(std::move(m), code::kArc), c_(centre), d_(debut), f_(fin), sens_(sens) {}
    Ref<ISketchPoint> GetStartPoint2() override;
    Ref<ISketchPoint> GetEndPoint2() override;
    Ref<ISketchPoint> GetCenterPoint2() override;
    std::int32_t GetRotationDir() override;
    double Longueur() const override;
    std::shared_ptr<SegmentBase> Copier() const override;
    std::vector<Pt> Points() const override { return {c_, d_, f_}; }
    std::int32_t Sens() const { return sens_; }
    double Rayon() const;
    // Swept angle in (0, 2 pi]; a closed arc (start = end) is a full circle.
    double Balayage() const;

  private:
    Pt c_, d_, f_;
    std::int32_t sens_;
};

// Elliptical arc: centre, major semi-axis vector, minor semi-axis length, and
// the parameter range [t0, t1] counter-clockwise (t0 = t1: the whole ellipse).
class Ellipse final : public SegmentBase {
  public:
    Ellipse(std::shared_ptr<Moteur> m, Pt centre, Pt grandAxe, double petitRayon, double t0,
            double t1)
        : SegmentBase(std::move(m), code::kEllipse), c_(centre), a_(grandAxe), b_(petitRayon),
          t0_(t0), t1_(t1) {}
    double Longueur() const override;
    std::shared_ptr<SegmentBase> Copier() const override;
    std::vector<Pt> Points() const override;
    Pt PointA(double t) const;
    double Debut() const { return t0_; }
    double Fin() const;
    double PetitRayon() const { return b_; }
    const Pt& GrandAxe() const { return a_; }
    const Pt& Centre() const { return c_; }

  private:
    // The minor semi-axis vector: the major one turned a quarter counter-
    // clockwise, scaled to the minor radius.
    Pt petitAxe() const;

    Pt c_, a_;
    double b_, t0_, t1_;
};

// A spline held as its polynomial pieces, twelve doubles per piece over
// t in [0, 1].
class Spline final : public SegmentBase {
  public:
    Spline(std::shared_ptr<Moteur> m, std::vector<double> coefs)
        : SegmentBase(std::move(m), code::kSpline), coefs_(std::move(coefs)) {}
    Objet GetSplineParams() override;
    double Longueur() const override;
    std::shared_ptr<SegmentBase> Copier() const override;
    std::vector<Pt> Points() const override;
    const std::vector<double>& Coefficients() const { return coefs_; }
    std::size_t NombrePieces() const { return coefs_.size() / 12; }
    Pt PointA(std::size_t piece, double t) const;

  private:
    std::vector<double> coefs_;
};

class Texte final : public SegmentBase {
  public:
    Texte(std::shared_ptr<Moteur> m, std::string texte, Pt position)
        : SegmentBase(std::move(m), code::kTexte), texte_(std::move(texte)), p_(position) {}
    double Longueur() const override { return 0.0; }
    std::shared_ptr<SegmentBase> Copier() const override;
    std::vector<Pt> Points() const override { return {p_}; }
    const std::string& Contenu() const { return texte_; }

  private:
    std::string texte_;
    Pt p_;
};

class Parabole final : public SegmentBase, public ISketchParabola {
  public:
    Parabole(std::shared_ptr<Moteur> m, Pt foyer, Pt sommet, Pt debut, Pt fin)
        : SegmentBase(std::move(m), code::kParabole), f_(foyer), a_(sommet), d_(debut), e_(fin) {}
    Ref<ISketchPoint> GetStartPoint2() override;
    Ref<ISketchPoint> GetEndPoint2() override;
    Ref<ISketchPoint> GetFocalPoint2() override;
    Ref<ISketchPoint> GetApexPoint2() override;
    double Longueur() const override;
    std::shared_ptr<SegmentBase> Copier() const override;
    // Focus, apex, start, end.
    std::vector<Pt> Points() const override { return {f_, a_, d_, e_}; }

  private:
    Pt f_, a_, d_, e_;
};

class PointEsquisse final : public ISketchPoint {
  public:
    PointEsquisse(std::shared_ptr<Moteur> m, std::weak_ptr<Esquisse> e, Pt p)
        : m_(std::move(m)), e_(std::move(e)), p_(p) {}
    double X() override;
    double Y() override;
    double Z() override;
    Ref<ISketch> GetSketch() override;
    const Pt& Position() const { return p_; }
    std::shared_ptr<Esquisse> EsquisseParente() const { return e_.lock(); }

  private:
    std::shared_ptr<Moteur> m_;
    std::weak_ptr<Esquisse> e_;
    Pt p_;
};

// ---------------------------------------------------------------- features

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
    std::shared_ptr<Ligne> AjouterLigne(Pt p0, Pt p1);
    std::shared_ptr<Arc> AjouterArc(Pt centre, Pt debut, Pt fin, std::int32_t sens);
    std::shared_ptr<Ellipse> AjouterEllipse(Pt centre, Pt grandAxe, double petitRayon,
                                            double t0 = 0, double t1 = 0);
    std::shared_ptr<Spline> AjouterSpline(std::vector<double> coefficients);
    // Clamped B-spline of degree 1 to 3, converted exactly to polynomial pieces.
    std::shared_ptr<Spline> AjouterSplineBSpline(int degre, const std::vector<Pt>& poles,
                                                 const std::vector<double>& noeuds);
    std::shared_ptr<Parabole> AjouterParabole(Pt foyer, Pt sommet, Pt debut, Pt fin);
    std::shared_ptr<Texte> AjouterTexte(std::string texte, Pt position);
    std::shared_ptr<PointEsquisse> AjouterPoint(Pt p);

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
    void SetAxeSymetrie(std::int32_t axe) override;
    void SetEcartDansGroupe(double ecart) override;
    void SetEcartAutresGroupes(double ecart) override;
    void SetAngle(double angle) override;

    // Engine side.
    Tableau segments;
    Objet direction;
    std::int32_t typeTraitementCoin = 0;
    bool traitementCoin = false;
    std::int32_t axeSymetrie = 0;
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

// ---------------------------------------------------------------- document

struct ElementSelection {
    Objet objet;
    std::int32_t marque;
};

class Document final : public IModelDoc2, public std::enable_shared_from_this<Document> {
  public:
    Document(std::shared_ptr<Moteur> m, std::int32_t type, std::string chemin)
        : m_(std::move(m)), type_(type), chemin_(std::move(chemin)) {}

    Ref<ISelectionMgr> SelectionManager() override;
    Ref<ISketchManager> SketchManager() override;
    Ref<IFeatureManager> FeatureManager() override;
    Ref<IModelDocExtension> Extension() override;
    void ClearSelection2(bool tout) override;

    // Builder and inspection API (not journaled).
    std::shared_ptr<Esquisse> NouvelleEsquisse(const std::string& nom = "");
    std::shared_ptr<Esquisse> EsquisseNommee(const std::string& nom) const;
    // Renames a feature; raises std::invalid_argument when the name is taken.
    void RenommerFonction(FonctionBase& f, const std::string& nom);
    // Saves the document as a DXF drawing (see Dxf.h).
    void EnregistrerSous(const std::string& chemin) const;
    // Entities of the drawing that could not be opened, one message each.
    std::vector<std::string> refus;
    // The drawing the document was opened from, written back with what was
    // added to it; null for a new document.
    std::shared_ptr<const OrigineDxf> origineDxf;
    std::vector<std::shared_ptr<Esquisse>> Esquisses() const;
    std::vector<std::shared_ptr<MembreStructurel>> Membres() const;
    const std::vector<std::shared_ptr<FonctionBase>>& Fonctions() const { return fonctions_; }
    void Selectionner(const Objet& objet, std::int32_t marque = 0);
    const std::vector<ElementSelection>& Selection() const { return selection_; }
    // The selection type code the engine reports for an object now.
    std::int32_t CodeSelection(const Objet& objet) const;
    std::int32_t Type() const { return type_; }
    const std::string& Chemin() const { return chemin_; }
    Moteur& moteur() const { return *m_; }
    std::shared_ptr<Moteur> moteurPartage() const { return m_; }

    // State that the managers act on.
    std::shared_ptr<Esquisse> active;
    bool affichageImmediat = true;
    bool creationDirecte = false;
    bool arbreActif = true;
    bool fenetreArbreActive = true;
    std::string NomUnique(const std::string& base);
    void AjouterFonction(std::shared_ptr<FonctionBase> f) { fonctions_.push_back(std::move(f)); }
    std::vector<ElementSelection> selection_;

  private:
    // Whether a feature other than `sauf` already bears this name.
    bool NomPris(const std::string& nom, const FonctionBase* sauf = nullptr) const;

    std::shared_ptr<Moteur> m_;
    std::int32_t type_;
    std::string chemin_;
    std::vector<std::shared_ptr<FonctionBase>> fonctions_;
    std::map<std::string, int> compteurs_;
};

// ---------------------------------------------------------------- application

class Application final : public ISldWorks, public std::enable_shared_from_this<Application> {
  public:
    Application();

    Objet ActiveDoc() override;
    void SetVisible(bool visible) override;
    bool Visible() override;
    void SetFrameLeft(std::int32_t v) override;
    void SetFrameTop(std::int32_t v) override;
    void SetFrameWidth(std::int32_t v) override;
    void SetFrameHeight(std::int32_t v) override;
    void SetFrameState(std::int32_t v) override;
    std::int32_t FrameLeft() override;
    std::int32_t FrameTop() override;
    std::int32_t FrameWidth() override;
    std::int32_t FrameHeight() override;
    std::int32_t FrameState() override;
    void SetUserPreferenceToggle(std::int32_t preference, bool actif) override;
    bool GetUserPreferenceToggle(std::int32_t preference) override;
    Ref<IModelDoc2> OpenDoc6(const std::string& chemin, std::int32_t type, std::int32_t options,
                             const std::string& configuration, std::int32_t& erreurs,
                             std::int32_t& avertissements) override;

    // Builder and inspection API.
    Moteur& moteur() { return *m_; }
    // A new open document, made the active one.
    std::shared_ptr<Document> NouveauDocument(std::int32_t type = code::kDocPiece,
                                              const std::string& chemin = "");
    // A document that OpenDoc6 will open from `chemin`.
    std::shared_ptr<Document> PreparerDocument(const std::string& chemin,
                                               std::int32_t type = code::kDocPiece);
    void Activer(const std::shared_ptr<Document>& doc) { actif_ = doc; }
    // Where OpenDoc6 reports why it could not open a document (standard error
    // unless redirected).
    void SetSortieErreurs(std::ostream* sortie) { sortieErreurs_ = sortie; }
    const std::string& DerniereErreur() const { return derniereErreur_; }

  private:
    std::shared_ptr<Moteur> m_;
    std::vector<std::shared_ptr<Document>> ouverts_;
    std::map<std::string, std::shared_ptr<Document>> fichiers_;
    std::shared_ptr<Document> actif_;
    bool visible_ = false;
    std::array<std::int32_t, 5> cadre_{};
    std::map<std::int32_t, bool> preferences_;
    std::ostream* sortieErreurs_;
    std::string derniereErreur_;
};

// Registers `app` as the automation server of every supported CAD release
// ("SldWorks.application.25" to ".31").
void EnregistrerServeurs(const std::shared_ptr<Application>& app);
void RetirerServeurs();

} // namespace kestrel::cad::autonome
