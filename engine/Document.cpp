// Documents of the stand-in engine and the managers that act on them.
#include "base/Chemin.h"
#include "engine/Application.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace kestrel::engine {

namespace {

// A view of the document's selection that keeps no state of its own: SelectionManager makes a new
// one at each call, so anything that must last belongs in the document. The shared pointer keeps
// the document alive while a caller holds the manager.
class GestionnaireSelection final : public ISelectionMgr {
  public:
    explicit GestionnaireSelection(std::shared_ptr<Document> d) : d_(std::move(d)) {}

    std::int32_t GetSelectedObjectType3(std::int32_t index, std::int32_t marque) override {
        d_->moteur().Entrer("GetSelectedObjectType3", index, marque);
        const ElementSelection* e = trouver(index, marque);
        // The code is worked out at the time of the call, so the same selected segment changes
        // code when its sketch is opened or closed. 0 means no such entry.
        return e ? d_->CodeSelection(e->objet) : 0;
    }
    Objet GetSelectedObject6(std::int32_t index, std::int32_t marque) override {
        d_->moteur().Entrer("GetSelectedObject6", index, marque);
        const ElementSelection* e = trouver(index, marque);
        return e ? e->objet : nullptr;
    }
    std::int32_t GetSelectedObjectCount2(std::int32_t marque) override {
        d_->moteur().Entrer("GetSelectedObjectCount2", marque);
        // Counts with the same test as `trouver`, so the valid indexes for a mark run from 1 to
        // this count.
        return static_cast<std::int32_t>(
            std::count_if(d_->selection_.begin(), d_->selection_.end(),
                          [&](const ElementSelection& e) { return correspond(e, marque); }));
    }

  private:
    // -1 accepts all marks; another value must be equal to the entry's mark.
    static bool correspond(const ElementSelection& e, std::int32_t marque) {
        return marque == -1 || e.marque == marque;
    }
    // The index starts at 1 and counts only the matching entries. With marks 0, 1, 0, index 2
    // gives the third entry for mark 0 and the second for mark -1. Index 0 or one past the count
    // gives null. The pointer is valid only until the selection changes.
    const ElementSelection* trouver(std::int32_t index, std::int32_t marque) const {
        std::int32_t n = 0;
        for (const auto& e : d_->selection_) {
            if (correspond(e, marque) && ++n == index) {
                return &e;
            }
        }
        return nullptr;
    }
    std::shared_ptr<Document> d_;
};

// Draws in the document's active sketch. Without one, the creation methods return null and
// SketchUseEdge3 returns false, so InsertSketch has to come first.
class GestionnaireEsquisse final : public ISketchManager {
  public:
    explicit GestionnaireEsquisse(std::shared_ptr<Document> d) : d_(std::move(d)) {}

    Ref<ISketch> ActiveSketch() override {
        d_->moteur().Entrer("ActiveSketch");
        return d_->active;
    }

    // Works as a switch: with a sketch active the call only closes it, otherwise it opens one.
    // `reconstruire` has no effect beyond Entrer.
    void InsertSketch(bool reconstruire) override {
        d_->moteur().Entrer("InsertSketch", reconstruire);
        if (d_->active) {
            d_->active.reset();
            return;
        }
        // A selected sketch, or the sketch owning a selected segment or point, is reopened; a new
        // one is made only when there is none.
        d_->active = esquisseSelectionnee();
        if (!d_->active) {
            d_->active = d_->NouvelleEsquisse();
            // A plane selected: the new sketch lies on it.
            if (!d_->selection_.empty()) {
                // Only the first selected object counts. If it is not a plane, the cast gives null
                // and the sketch keeps the plane it was built with.
                if (auto* p = dynamic_cast<PlanReference*>(d_->selection_.front().objet.get())) {
                    d_->active->plan = p->plan;
                }
            }
        }
    }

    void SetAffichageImmediat(bool actif) override {
        d_->moteur().Entrer("SetAffichageImmediat", actif);
        d_->affichageImmediat = actif;
    }
    bool AffichageImmediat() override { return d_->affichageImmediat; }
    void SetCreationDirecte(bool actif) override {
        d_->moteur().Entrer("SetCreationDirecte", actif);
        d_->creationDirecte = actif;
    }
    bool CreationDirecte() override { return d_->creationDirecte; }

    Ref<ISketchSegment> CreateLine(double x1, double y1, double z1, double x2, double y2,
                                   double z2) override {
        d_->moteur().Entrer("CreateLine", x1, y1, z1, x2, y2, z2);
        // The ends are compared exactly, without tolerance, and z counts: two points that differ
        // only in z still make a line.
        if (!d_->active || (x1 == x2 && y1 == y2 && z1 == z2)) {
            return nullptr;
        }
        auto s = std::make_shared<Ligne>(tVct{x1, y1, z1}, tVct{x2, y2, z2});
        d_->active->Inserer(s);
        return s;
    }

    Ref<ISketchSegment> CreateArc(double xc, double yc, double zc, double x1, double y1, double z1,
                                  double x2, double y2, double z2,
                                  std::int16_t direction) override {
        d_->moteur().Entrer("CreateArc", xc, yc, zc, x1, y1, z1, x2, y2, z2, direction);
        // Refused without a direction of travel, or when the start lies on the centre and the
        // radius would be zero.
        if (!d_->active || direction == 0 || (xc == x1 && yc == y1 && zc == z1)) {
            return nullptr;
        }
        // Only the sign of the direction is kept: 5 becomes 1 and -3 becomes -1.
        auto s = std::make_shared<Arc>(tVct{xc, yc, zc}, tVct{x1, y1, z1}, tVct{x2, y2, z2},
                                       direction > 0 ? 1 : -1);
        d_->active->Inserer(s);
        return s;
    }

    // A sketch is planar: the z of the points is ignored, as the CAD system
    // does in a two-dimensional sketch.
    Ref<ISketchSegment> CreateSpline2(const std::vector<double>& points,
                                      bool extremitesNaturelles) override {
        // Entrer gets the number of points, not their coordinates: nine values are given as 3.
        d_->moteur().Entrer("CreateSpline2", static_cast<std::int32_t>(points.size() / 3),
                            extremitesNaturelles);
        // At least two whole triples are needed: 6 or 9 values pass, 3 or 7 do not. The loop below
        // relies on this when it reads i + 1 and i + 2.
        if (!d_->active || points.size() < 6 || points.size() % 3 != 0) {
            return nullptr;
        }
        std::vector<tVct> passage;
        for (std::size_t i = 0; i < points.size(); i += 3) {
            passage.push_back({points[i], points[i + 1], 0.0});
        }
        try {
            return d_->active->AjouterSplinePassant(passage);
        } catch (const std::invalid_argument&) {
            return nullptr; // points that make no curve: nothing created
        }
    }

    Ref<ISketchSegment> CreateEllipse(double xc, double yc, double, double xa, double ya, double,
                                      double xb, double yb, double) override {
        d_->moteur().Entrer("CreateEllipse", xc, yc, xa, ya, xb, yb);
        // The major axis is kept as a vector from the centre, while the second point gives only a
        // length. With centre (1, 1) and second point (1, 3), the small radius is 2.
        const tVct grandAxe{xa - xc, ya - yc, 0.0};
        const double petitRayon = std::hypot(xb - xc, yb - yc);
        if (!d_->active || std::hypot(grandAxe[0], grandAxe[1]) == 0 || petitRayon == 0) {
            return nullptr;
        }
        return d_->active->AjouterEllipse({xc, yc, 0.0}, grandAxe, petitRayon);
    }

    Ref<ISketchSegment> CreateParabola(double xf, double yf, double zf, double xa, double ya,
                                       double za, double x1, double y1, double z1, double x2,
                                       double y2, double z2) override {
        d_->moteur().Entrer("CreateParabola", xf, yf, zf, xa, ya, za, x1, y1, z1, x2, y2, z2);
        // The first two points must differ, as together they give the parabola its axis.
        if (!d_->active || (xf == xa && yf == ya && zf == za)) {
            return nullptr;
        }
        auto s = std::make_shared<Parabole>(tVct{xf, yf, zf}, tVct{xa, ya, za}, tVct{x1, y1, z1},
                                            tVct{x2, y2, z2});
        d_->active->Inserer(s);
        return s;
    }

    // Copies the selected segments of other sketches into the active one. The result is true when
    // at least one was copied; both arguments only reach Entrer.
    bool SketchUseEdge3(bool chaine, bool bouclesInternes) override {
        d_->moteur().Entrer("SketchUseEdge3", chaine, bouclesInternes);
        if (!d_->active) {
            return false;
        }
        bool copie = false;
        for (const auto& e : d_->selection_) {
            auto* s = dynamic_cast<SegmentBase*>(e.objet.get());
            // Objects that are not segments are skipped, and so are segments already in the active
            // sketch, which would be doubled in place.
            if (s && s->EsquisseParente() != d_->active) {
                d_->active->Inserer(s->Copier());
                copie = true;
            }
        }
        return copie;
    }

  private:
    // Looks only at the first selected object. Null tells InsertSketch to create a sketch; a
    // segment or point without a parent sketch gives null too.
    std::shared_ptr<Esquisse> esquisseSelectionnee() const {
        if (d_->selection_.empty()) {
            return nullptr;
        }
        const Objet& o = d_->selection_.front().objet;
        if (auto e = std::dynamic_pointer_cast<Esquisse>(o)) {
            return e;
        }
        if (auto* s = dynamic_cast<SegmentBase*>(o.get())) {
            return s->EsquisseParente();
        }
        if (auto* p = dynamic_cast<PointEsquisse*>(o.get())) {
            return p->EsquisseParente();
        }
        return nullptr;
    }
    std::shared_ptr<Document> d_;
};

class ExtensionDocument final : public IModelDocExtension {
  public:
    explicit ExtensionDocument(std::shared_ptr<Document> d) : d_(std::move(d)) {}

    // Finds the object by its name and type alone: the coordinates, `legende` and `option` are
    // passed to Entrer and not used in the search.
    bool SelectByID2(const std::string& nom, const std::string& type, double x, double y, double z,
                     bool ajouter, std::int32_t marque, Objet legende,
                     std::int32_t option) override {
        d_->moteur().Entrer("SelectByID2", nom, type, x, y, z, ajouter, marque, legende, option);
        // Cleared before the search, so a name that is not found leaves the selection empty unless
        // `ajouter` is set.
        if (!ajouter) {
            d_->selection_.clear();
        }
        Objet trouve;
        if (type == "EXTSKETCHSEGMENT" || type == "SKETCHSEGMENT") {
            // The last '@' separates the segment from its sketch: "Ligne1@Esquisse2" looks for
            // "Ligne1" in "Esquisse2", and "a@b@c" for "a@b" in "c". A segment name without '@' is
            // not found.
            const auto arobase = nom.rfind('@');
            if (arobase != std::string::npos) {
                if (auto e = d_->EsquisseNommee(nom.substr(arobase + 1))) {
                    trouve = e->SegmentNomme(nom.substr(0, arobase));
                }
            }
        } else if (type == "SKETCH") {
            trouve = d_->EsquisseNommee(nom);
        }
        if (!trouve) {
            return false;
        }
        // An object already selected keeps its first mark, and the call still returns true.
        d_->Selectionner(trouve, marque);
        return true;
    }

  private:
    std::shared_ptr<Document> d_;
};

class GestionnaireFonctions final : public IFeatureManager {
  public:
    explicit GestionnaireFonctions(std::shared_ptr<Document> d) : d_(std::move(d)) {}

    void EnableFeatureTree(bool actif) override {
        d_->moteur().Entrer("EnableFeatureTree", actif);
        d_->arbreActif = actif;
    }
    void SetFenetreArbreActive(bool actif) override {
        d_->moteur().Entrer("SetFenetreArbreActive", actif);
        d_->fenetreArbreActive = actif;
    }
    Ref<IStructuralMemberGroup> CreateStructuralMemberGroup() override {
        d_->moteur().Entrer("CreateStructuralMemberGroup");
        // The group is not attached to the document; it takes effect only when passed to
        // InsertStructuralWeldment4.
        return std::make_shared<GroupeMembres>(d_->moteurPartage());
    }
    Ref<IFeature> InsertStructuralWeldment4(const std::string& profil, std::int32_t typeSoudure,
                                            bool fusion, const Tableau& groupes) override {
        d_->moteur().Entrer("InsertStructuralWeldment4", profil, typeSoudure, fusion, groupes);
        std::error_code ec;
        // With the error code, a path that cannot be examined counts as no file and ends in the
        // same ErreurAutomation, not in a filesystem exception.
        if (!std::filesystem::is_regular_file(base::CheminNatif(profil), ec)) {
            throw ErreurAutomation("Le fichier de profil n'existe pas : " + profil);
        }
        // The groups are copied, so the feature keeps the contents they had at this call even if
        // the caller changes them later.
        std::vector<GroupeMembres> copies;
        for (const auto& o : groupes) {
            auto* g = dynamic_cast<GroupeMembres*>(o.get());
            if (!g) {
                throw ErreurAutomation("Groupe de membres structurels non valide");
            }
            // none_of is true for an empty list as well as for one holding only null segments. One
            // such group cancels the whole call, even when others are filled.
            const bool vide = std::none_of(g->segments.begin(), g->segments.end(),
                                           [](const Objet& s) { return s != nullptr; });
            if (vide) {
                // Nothing to sweep the profile along: no feature, as the CAD system does.
                return nullptr;
            }
            copies.push_back(*g);
        }
        // Reached when `groupes` itself is empty, since the loop then had nothing to refuse.
        if (copies.empty()) {
            return nullptr;
        }
        // The name is taken after the checks, so a refused call does not use up a number.
        auto f = std::make_shared<MembreStructurel>(
            d_->moteurPartage(), d_->NomUnique("Membre structurel"), profil, std::move(copies));
        d_->AjouterFonction(f);
        return f;
    }

    // The engine knows two planes from references: at a distance from a
    // plane, and at an angle to a plane through a line of a sketch.
    Objet InsertRefPlane(std::int32_t c1, double v1, std::int32_t c2, double, std::int32_t c3,
                         double) override {
        d_->moteur().Entrer("InsertRefPlane", c1, v1, c2, c3);
        const PlanReference* base = nullptr;
        const Ligne* ligne = nullptr;
        // Mark 0 designates the base plane and mark 1 the line. The first object of the right kind
        // wins: another kind under the same mark leaves the pointer null and the search goes on.
        for (const auto& e : d_->selection_) {
            if (e.marque == 0 && !base) {
                base = dynamic_cast<PlanReference*>(e.objet.get());
            } else if (e.marque == 1 && !ligne) {
                ligne = dynamic_cast<Ligne*>(e.objet.get());
            }
        }
        if (!base || c3 != 0) {
            return nullptr;
        }
        // A plane is twelve numbers: 0 to 2 its x axis, 3 to 5 its y axis, 6 to 8 its normal, 9 to
        // 11 its origin.
        const Plan& p = base->plan;
        Plan nouveau = p;
        if (c1 == code::kPlanDistance && c2 == 0) {
            // Only the origin moves, along the normal: with normal (0, 1, 0) and v1 = 0.05, its y
            // grows by 0.05. A negative distance goes to the other side.
            for (int j = 0; j < 3; ++j) {
                nouveau[9 + j] += v1 * p[6 + j];
            }
        } else if (c1 == code::kPlanAngle && c2 == code::kPlanCoincident && ligne) {
            // The line's ends are in sketch coordinates and must be brought into the model through
            // the sketch's plane before being compared with the base plane. A line without a
            // parent sketch is read on the front plane.
            const auto esquisse = ligne->EsquisseParente();
            const Plan& pe = esquisse ? esquisse->plan : kPlanFace;
            const tVct a = DansLeModele(pe, ligne->Debut());
            const tVct b = DansLeModele(pe, ligne->Fin());
            tVct u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const double l = std::hypot(u[0], u[1], u[2]);
            // Without a length the line has no direction, and the division below would give values
            // that are not numbers.
            if (l == 0) {
                return nullptr;
            }
            for (double& x : u) {
                x /= l;
            }
            // The plane's normal turned by the angle about the line.
            const tVct n{p[6], p[7], p[8]};
            // `uxn` and `un` are the cross and dot products of Rodrigues' rotation formula, which
            // needs `u` to be of length 1. The angle v1 is in radians.
            const tVct uxn{u[1] * n[2] - u[2] * n[1], u[2] * n[0] - u[0] * n[2],
                           u[0] * n[1] - u[1] * n[0]};
            const double un = u[0] * n[0] + u[1] * n[1] + u[2] * n[2];
            const double c = std::cos(v1), s = std::sin(v1);
            tVct z{};
            for (int j = 0; j < 3; ++j) {
                // With u = (1, 0, 0), n = (0, 0, 1) and a quarter turn, uxn is (0, -1, 0) and un
                // is 0, so the new normal is (0, -1, 0).
                z[j] = n[j] * c + uxn[j] * s + u[j] * un * (1 - c);
            }
            // The y axis is z × u in this order, which keeps the axes right-handed. In the quarter
            // turn above it is (0, 0, 1); swapping the factors would reverse it.
            const tVct y{z[1] * u[2] - z[2] * u[1], z[2] * u[0] - z[0] * u[2],
                         z[0] * u[1] - z[1] * u[0]};
            // Origin: the model's origin brought onto the plane.
            const double d = a[0] * z[0] + a[1] * z[1] + a[2] * z[2];
            // The line becomes the x axis. `d` is the signed distance from the model's origin to
            // the plane, so d times the normal is the nearest point: with a = (0, 0, 2) and z =
            // (0, 0, 1), the origin is (0, 0, 2).
            nouveau = {u[0], u[1], u[2], y[0],     y[1],     y[2],
                       z[0], z[1], z[2], d * z[0], d * z[1], d * z[2]};
        } else {
            return nullptr;
        }
        return d_->NouveauPlan(nouveau);
    }

  private:
    std::shared_ptr<Document> d_;
};

} // namespace

std::string Document::GetTitle() {
    m_->Entrer("GetTitle");
    return Titre();
}

// An explicit title wins over the file. With neither a title nor a path the result is empty.
std::string Document::Titre() const {
    if (!titre.empty() || chemin_.empty()) {
        return titre;
    }
    // The name keeps its extension: "dossier/piece.dxf" gives "piece.dxf". It is copied character
    // by character because u8string may return a string of another character type, depending on
    // the language standard.
    const auto nom = base::CheminNatif(chemin_).filename().u8string();
    return std::string(nom.begin(), nom.end());
}

Ref<IFeature> Document::FirstFeature() {
    m_->Entrer("FirstFeature");
    return fonctions_.empty() ? nullptr : fonctions_.front();
}

// Found through `positions_` without walking the list. Null for a feature of another document and
// for the last one: with three features, position 2 gives 3, which is past the end.
std::shared_ptr<FonctionBase> Document::FonctionApres(const FonctionBase* f) const {
    const auto it = positions_.find(f);
    if (it == positions_.end() || it->second + 1 >= fonctions_.size()) {
        return nullptr;
    }
    return fonctions_[it->second + 1];
}

// Turns a plain pointer back into the shared one the document holds, or null when the feature is
// not in this document.
std::shared_ptr<FonctionBase> Document::Partagee(const FonctionBase* f) const {
    const auto it = positions_.find(f);
    return it == positions_.end() ? nullptr : fonctions_[it->second];
}

std::shared_ptr<PlanReference> Document::NouveauPlan(const Plan& plan) {
    auto p = std::make_shared<PlanReference>(m_, NomUnique("Plan"), plan);
    AjouterFonction(p);
    return p;
}

// The names are fixed and do not go through NomUnique, so the first plane made by NouveauPlan is
// still "Plan1". In each plane the normal is the x axis crossed with the y axis; a changed row
// must keep that.
void Document::AjouterPlansPrincipaux() {
    const std::pair<const char*, Plan> plans[] = {
        {"Plan de face", kPlanFace},
        {"Plan de dessus", {1, 0, 0, 0, 0, -1, 0, 1, 0, 0, 0, 0}},
        {"Plan de droite", {0, 0, -1, 0, 1, 0, 1, 0, 0, 0, 0, 0}},
    };
    for (const auto& [nom, plan] : plans) {
        AjouterFonction(std::make_shared<PlanReference>(m_, nom, plan));
    }
}

// shared_from_this requires the document to be owned by a shared_ptr, as make_shared does in
// Application; the same holds for the three accessors below.
Ref<ISelectionMgr> Document::SelectionManager() {
    m_->Entrer("SelectionManager");
    return std::make_shared<GestionnaireSelection>(shared_from_this());
}

Ref<ISketchManager> Document::SketchManager() {
    m_->Entrer("SketchManager");
    return std::make_shared<GestionnaireEsquisse>(shared_from_this());
}

Ref<IFeatureManager> Document::FeatureManager() {
    m_->Entrer("FeatureManager");
    return std::make_shared<GestionnaireFonctions>(shared_from_this());
}

Ref<IModelDocExtension> Document::Extension() {
    m_->Entrer("Extension");
    return std::make_shared<ExtensionDocument>(shared_from_this());
}

void Document::ClearSelection2(bool tout) {
    m_->Entrer("ClearSelection2", tout);
    // Empties the whole selection whatever `tout` says.
    selection_.clear();
}

// Each base has its own counter, which only goes up, so a number is not given twice. The loop
// skips names taken by other means: if a feature was renamed "Esquisse1", the first generated name
// is "Esquisse2".
std::string Document::NomUnique(const std::string& base) {
    for (;;) {
        std::string nom = base + std::to_string(++compteurs_[base]);
        if (!NomPris(nom)) {
            return nom;
        }
    }
}

bool Document::NomPris(const std::string& nom, const FonctionBase* sauf) const {
    const auto it = parNom_.find(nom);
    if (it == parNom_.end()) {
        return false;
    }
    // With two or more bearers, at least one is not `sauf`. With a single one, the name is taken
    // unless that one is `sauf`; a null `sauf` excludes nobody.
    return it->second.nombre > 1 || fonctions_[it->second.premiere].get() != sauf;
}

// Indexes the feature under the name it bears now, so it must already be in `fonctions_` and,
// after a renaming, have its new name.
void Document::noterNom(std::size_t position) {
    const FonctionBase* f = fonctions_[position].get();
    positions_[f] = position;
    // A new entry starts at zero bearers so that the increment below serves both cases. If
    // position 5 bears the name and position 2 takes it, the first becomes 2 and the count 2.
    auto [it, nouveau] = parNom_.try_emplace(f->Nom(), Porteurs{position, 0});
    it->second.premiere = std::min(it->second.premiere, position);
    ++it->second.nombre;
}

// Must run while the feature still has its old name, which is the key of the entry to correct.
// `positions_` is left alone, because renaming does not move the feature.
void Document::oublierNom(std::size_t position) {
    const FonctionBase* f = fonctions_[position].get();
    auto it = parNom_.find(f->Nom());
    // The entry goes with its last bearer; NomPris and EsquisseNommee take its presence to mean
    // that a feature has the name.
    if (--it->second.nombre == 0) {
        parNom_.erase(it);
    } else if (it->second.premiere == position) {
        // Another feature bears the name too (only the builder API allows
        // that): the first of them after this one.
        for (std::size_t i = position + 1; i < fonctions_.size(); ++i) {
            if (fonctions_[i]->Nom() == f->Nom()) {
                it->second.premiere = i;
                break;
            }
        }
    }
}

// Adds at the end without checking the name, which is left to the callers. The link back to the
// document is weak, so the document and its features do not keep each other alive.
void Document::AjouterFonction(std::shared_ptr<FonctionBase> f) {
    // Set before the push, since moving `f` into the list empties it.
    f->modele_ = weak_from_this();
    fonctions_.push_back(std::move(f));
    noterNom(fonctions_.size() - 1);
}

std::shared_ptr<Esquisse> Document::NouvelleEsquisse(const std::string& nom) {
    std::string n = nom.empty() ? NomUnique("Esquisse") : nom;
    // Only a name given by the caller can clash, and it is refused before anything is created.
    if (!nom.empty() && NomPris(nom)) {
        throw std::invalid_argument("nom de fonction déjà pris : " + nom);
    }
    auto e = std::make_shared<Esquisse>(m_, weak_from_this(), n);
    AjouterFonction(e);
    return e;
}

void Document::RenommerFonction(FonctionBase& f, const std::string& nom) {
    // Passing the feature itself lets it be given the name it already has.
    if (NomPris(nom, &f)) {
        throw std::invalid_argument("nom de fonction déjà pris : " + nom);
    }
    const auto position = positions_.find(&f);
    if (position == positions_.end()) {
        f.Renommer(nom); // not one of this document's features
        return;
    }
    // The order matters: the old name is removed from the index, the feature renamed, then the new
    // name recorded. `position` stays valid because noterNom writes to a key that already exists.
    oublierNom(position->second);
    f.Renommer(nom);
    noterNom(position->second);
}

// The path alone chooses the format. The document keeps its own path and title, as the method is
// const.
void Document::EnregistrerSous(const std::string& chemin) const {
    const FormatEnregistre* format = m_->FormatDe(chemin);
    if (!format) {
        throw ErreurAutomation("Aucun format de fichier enregistré pour : " + chemin);
    }
    format->format->Enregistrer(*this, chemin);
}

std::shared_ptr<Esquisse> Document::EsquisseNommee(const std::string& nom) const {
    const auto it = parNom_.find(nom);
    if (it == parNom_.end()) {
        return nullptr;
    }
    // Only the first feature with this name is looked at, and the result is null when it is not a
    // sketch.
    return std::dynamic_pointer_cast<Esquisse>(fonctions_[it->second.premiere]);
}

// The sketches come in the order of the feature list, so the first is the one OpenDoc6 may select.
// The vector is a copy, but the sketches are shared with the document.
std::vector<std::shared_ptr<Esquisse>> Document::Esquisses() const {
    std::vector<std::shared_ptr<Esquisse>> r;
    for (const auto& f : fonctions_) {
        if (auto e = std::dynamic_pointer_cast<Esquisse>(f)) {
            r.push_back(e);
        }
    }
    return r;
}

std::vector<std::shared_ptr<MembreStructurel>> Document::Membres() const {
    std::vector<std::shared_ptr<MembreStructurel>> r;
    for (const auto& f : fonctions_) {
        if (auto e = std::dynamic_pointer_cast<MembreStructurel>(f)) {
            r.push_back(e);
        }
    }
    return r;
}

// Ignores null and an object already present, compared by identity. Selecting A with mark 0, B
// with mark 1, then A with mark 1 leaves A with 0 and B with 1, which keeps the indexes of
// GestionnaireSelection steady.
void Document::Selectionner(const Objet& objet, std::int32_t marque) {
    if (!objet) {
        return;
    }
    for (const auto& e : selection_) {
        if (e.objet == objet) {
            return;
        }
    }
    selection_.push_back({objet, marque});
}

std::int32_t Document::CodeSelection(const Objet& objet) const {
    // Tested before FonctionBase, because a sketch is a feature too and would otherwise get the
    // general feature code.
    if (dynamic_cast<Esquisse*>(objet.get())) {
        return code::kSelEsquisse;
    }
    if (auto* s = dynamic_cast<SegmentBase*>(objet.get())) {
        // A segment is internal only to the sketch being edited. With no active sketch, all
        // segments and points get the external codes.
        const bool dedans = active && s->EsquisseParente() == active;
        if (s->Type() == code::kTexte) {
            return dedans ? code::kSelTexte : code::kSelTexteExterne;
        }
        return dedans ? code::kSelSegment : code::kSelSegmentExterne;
    }
    if (auto* p = dynamic_cast<PointEsquisse*>(objet.get())) {
        const bool dedans = active && p->EsquisseParente() == active;
        return dedans ? code::kSelPoint : code::kSelPointExterne;
    }
    // Reached by the features that are not sketches, such as planes and structural members.
    if (dynamic_cast<FonctionBase*>(objet.get())) {
        return code::kSelFonction;
    }
    return 0;
}

} // namespace kestrel::engine
