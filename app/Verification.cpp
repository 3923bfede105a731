#include "app/Verification.h"

#include "base/Chemin.h"
#include "entities/fctEntite.h"
#include "pipeline/Commandes.h"
#include "run/Fenetre.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <stdexcept>

namespace kestrel {

using namespace cad;

namespace {

using Point = std::array<double, 3>;

// Distances are compared with what the sampling of the curves can tell: the
// source is measured as a polyline of 512 chords per piece, a few hundredths
// of a micrometre from the curves used here.
constexpr double kJeuMesure = 1e-7;
constexpr double kJonction = 1e-8; // ends of two elements one point (m)
constexpr double kTangence = 1e-6; // angle between tangents at a junction (rad)
// With a fixed count, nearly flat arcs are drawn as lines, which turn at their
// ends: the stand-in's chains here turn by 0.2 rad at most.
constexpr double kTangenceFixe = 0.3;
constexpr double kTolerance = 2e-5;  // the tolerance mode's distance (m)
constexpr double kExactitude = 1e-9; // a point given back as it was given (m)

// What a fixed count of bi-arcs may stray from these curves (a few
// centimetres long, turning a few times): about twice the stand-in's own
// deviation (2 mm and 0.05 mm), since the real program's splines through the
// same points need not be the stand-in's.
double BorneFixe(int nbBiArcs) {
    return nbBiArcs == 1 ? 5e-3 : 1e-4;
}

std::string Mesure(double metres) {
    char t[64];
    std::snprintf(t, sizeof t, "%.3g mm", metres * 1000);
    return t;
}

std::string Angle(double radians) {
    char t[64];
    std::snprintf(t, sizeof t, "%.3g rad", radians);
    return t;
}

double Distance(const Point& a, const Point& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

double DistanceSegment(const Point& p, const Point& a, const Point& b) {
    const Point ab{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double l2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    double t = 0;
    if (l2 > 0) {
        t = ((p[0] - a[0]) * ab[0] + (p[1] - a[1]) * ab[1] + (p[2] - a[2]) * ab[2]) / l2;
        t = std::clamp(t, 0.0, 1.0);
    }
    return Distance(p, {a[0] + t * ab[0], a[1] + t * ab[1], a[2] + t * ab[2]});
}

double DistancePolyligne(const Point& p, const std::vector<Point>& l) {
    double d = l.empty() ? INFINITY : Distance(p, l.front());
    for (std::size_t i = 1; i < l.size(); ++i) {
        d = std::min(d, DistanceSegment(p, l[i - 1], l[i]));
    }
    return d;
}

Point Lire(const Ref<ISketchPoint>& p) {
    if (!p) {
        throw ErreurAutomation("Point d'esquisse illisible");
    }
    return {p->X(), p->Y(), p->Z()};
}

// Applies a placement (IMathTransform's 16 values) to a point.
Point Appliquer(const std::vector<double>& m, const Point& p) {
    if (m.size() < 13) {
        throw ErreurAutomation("Transformation illisible (" + std::to_string(m.size()) +
                               " valeurs au lieu de 16)");
    }
    Point r{};
    for (int j = 0; j < 3; ++j) {
        r[j] = m[12] * (p[0] * m[j] + p[1] * m[3 + j] + p[2] * m[6 + j]) + m[9 + j];
    }
    return r;
}

// A created element as read back: a line, an arc (sens +1 counter-clockwise
// about the sketch's z axis) or an ellipse (a: major point, b: minor point).
struct Element {
    std::int32_t type = -1;
    Point a{}, b{}, c{};
    std::int32_t sens = 1;

    double Balayage() const {
        const double a0 = std::atan2(a[1] - c[1], a[0] - c[0]);
        const double a1 = std::atan2(b[1] - c[1], b[0] - c[0]);
        double d = a1 - a0;
        const double tour = 2 * std::numbers::pi;
        if (sens > 0) {
            d = std::fmod(d + 2 * tour, tour);
            return d <= 0 ? tour : d;
        }
        d = std::fmod(-d + 2 * tour, tour);
        return -(d <= 0 ? tour : d);
    }
    // The same element run the other way.
    void Retourner() {
        std::swap(a, b);
        sens = -sens;
    }
    // The point at fraction f of the element, from its start.
    Point En(double f) const {
        if (type == code::kArc) {
            const double r = std::hypot(a[0] - c[0], a[1] - c[1]);
            const double t = std::atan2(a[1] - c[1], a[0] - c[0]) + f * Balayage();
            return {c[0] + r * std::cos(t), c[1] + r * std::sin(t), a[2]};
        }
        if (type == code::kEllipse) {
            const double t = f * 2 * std::numbers::pi;
            return {c[0] + std::cos(t) * (a[0] - c[0]) + std::sin(t) * (b[0] - c[0]),
                    c[1] + std::cos(t) * (a[1] - c[1]) + std::sin(t) * (b[1] - c[1]), c[2]};
        }
        return {a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), a[2] + f * (b[2] - a[2])};
    }
    // The unit tangent at an end (f 0 or 1), in the element's own direction.
    Point Tangente(double f) const {
        Point t{b[0] - a[0], b[1] - a[1], 0};
        if (type == code::kArc) {
            const Point p = f < 0.5 ? a : b;
            const double s = sens > 0 ? 1 : -1;
            t = {-(p[1] - c[1]) * s, (p[0] - c[0]) * s, 0};
        }
        const double n = std::hypot(t[0], t[1]);
        return {t[0] / n, t[1] / n, 0};
    }
};

Element LireElement(const Ref<ISketchSegment>& s) {
    Element e;
    e.type = s->GetType();
    if (e.type == code::kLigne) {
        auto l = Caster<ISketchLine>(s);
        e.a = Lire(l->GetStartPoint2());
        e.b = Lire(l->GetEndPoint2());
    } else if (e.type == code::kArc) {
        auto a = Caster<ISketchArc>(s);
        e.a = Lire(a->GetStartPoint2());
        e.b = Lire(a->GetEndPoint2());
        e.c = Lire(a->GetCenterPoint2());
        e.sens = a->GetRotationDir();
    } else if (e.type == code::kEllipse) {
        auto el = Caster<ISketchEllipse>(s);
        e.c = Lire(el->GetCenterPoint2());
        e.a = Lire(el->GetMajorPoint2());
        e.b = Lire(el->GetMinorPoint2());
    }
    return e;
}

// The source spline as the binding reads it (sketch space), as a polyline.
std::vector<Point> PolyligneSpline(const Ref<ISketchSegment>& spline) {
    auto donnees = Caster<ISplineParamData>(spline->GetCurve()->GetSplineParams());
    std::vector<double> c;
    if (!donnees || !donnees->GetPolynomialData(c)) {
        throw ErreurAutomation("Données de la spline source illisibles");
    }
    std::vector<Point> l;
    constexpr int kCordes = 512;
    for (std::size_t p = 0; p + 12 <= c.size(); p += 12) {
        for (int i = p == 0 ? 0 : 1; i <= kCordes; ++i) {
            const double t = double(i) / kCordes;
            Point q{};
            for (int x = 0; x < 3; ++x) {
                q[x] = c[p + x] + t * (c[p + 3 + x] + t * (c[p + 6 + x] + t * c[p + 9 + x]));
            }
            l.push_back(q);
        }
    }
    return l;
}

std::vector<Point> PolyligneElements(const std::vector<Element>& elements, int pas) {
    std::vector<Point> l;
    for (const auto& e : elements) {
        for (int i = 0; i <= pas; ++i) {
            l.push_back(e.En(double(i) / pas));
        }
    }
    return l;
}

// The window seam of the self-check: the lists go nowhere, a box is answered
// by its default button and remembered for the report.
class FenetreVerification final : public IFenetre {
  public:
    void Memo1Effacer() override {}
    void Memo1Ajouter(const std::string&) override {}
    void Memo2Effacer() override {}
    void Memo2Ajouter(const std::string&) override {}
    void Label4(const std::string&) override {}
    void ProgressBar1(int) override {}
    int TrackBar1Position() override { return 0; }
    std::string Edit4Texte() override { return direction; }
    void TraiterMessages() override {}
    Bouton BoiteMessage(const std::string& texte, TypeMessage, const std::vector<Bouton>&,
                        Bouton parDefaut) override {
        boites.push_back(texte);
        return parDefaut;
    }
    std::string direction;
    std::vector<std::string> boites;
};

// One sketch the check builds: where, what was given, what was created.
struct EsquisseConnue {
    std::string plan;
    Ref<IFeature> fonction;
    Ref<ISketch> esquisse;
    std::vector<Point> passage; // the spline's through-points, sketch space
    Point ligne0{}, ligne1{};   // the line's ends, sketch space
    Ref<ISketchSegment> spline, ligne, ellipse;
    Point centre{}, grand{}, petit{}; // the ellipse's, when there is one
};

class Verificateur {
  public:
    Verificateur(Ref<ISldWorks> app, tOptionsVerification options)
        : app_(std::move(app)), options_(std::move(options)) {}

    void executer(tRapportVerification& r) {
        rapport_ = &r;
        r.version = app_->RevisionNumber();
        const std::string modele = app_->GetUserPreferenceStringValue(code::kModelePieceParDefaut);
        doc_ = app_->NewDocument(modele, 0, 0, 0);
        controler("Nouvelle pièce (modèle par défaut)", "créée",
                  doc_ ? "créée" : "refusée : " + modele, doc_ != nullptr);
        if (!doc_) {
            return;
        }
        titre_ = doc_->GetTitle();
        try {
            etapes();
        } catch (...) {
            fermer();
            throw;
        }
        fermer();
    }

  private:
    void controler(std::string nom, std::string attendu, std::string trouve, bool reussi) {
        rapport_->controles.push_back(
            {std::move(nom), std::move(attendu), std::move(trouve), reussi});
    }
    // Each reading once: every conversion of a sketch sees the same.
    void lecture(std::string sujet, std::string valeur) {
        for (const auto& l : rapport_->lectures) {
            if (l.sujet == sujet && l.lecture == valeur) {
                return;
            }
        }
        rapport_->lectures.push_back({std::move(sujet), std::move(valeur)});
    }
    // A step that fails is one failed check, and the rest goes on.
    void etape(const std::string& nom, const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            controler(nom, "sans erreur", std::string("erreur : ") + e.what(), false);
        }
    }

    void fermer() {
        if (!titre_.empty()) {
            app_->QuitDoc(titre_);
            titre_.clear();
        }
    }

    void etapes() {
        trouverPlans();
        if (!face_ || !droite_) {
            return;
        }
        etape("Esquisse sur le plan de face", [&] { esquisseFace(); });
        etape("Esquisse sur le plan de droite", [&] { esquisseDroite(); });
        etape("Esquisse sur un plan incliné décalé", [&] { esquisseInclinee(); });
        for (auto& e : esquisses_) {
            espaceDesCreations(e);
        }
        for (auto& e : esquisses_) {
            for (const tReglagesPassage& reglages :
                 {tReglagesPassage{1, {}}, tReglagesPassage{8, {}},
                  tReglagesPassage{1, {kTolerance, 0}}}) {
                etape("Conversion " + NomMode(reglages) + ", " + e.plan,
                      [&] { convertir(e, reglages); });
            }
        }
        etape("Construction soudée", [&] { souder(); });
    }

    static std::string NomMode(const tReglagesPassage& r) {
        if (r.mode.tolerance > 0) {
            return "à la tolérance de " + Mesure(r.mode.tolerance);
        }
        return "à " + std::to_string(2 * r.nbBiArcs) + " arcs par morceau";
    }

    // The front and right planes, known by their normals, not by their names
    // (which follow the program's language) or their order.
    void trouverPlans() {
        int plans = 0;
        for (auto f = doc_->FirstFeature(); f; f = f->GetNextFeature()) {
            if (f->GetTypeName2() != code::kTypePlan) {
                continue;
            }
            ++plans;
            auto plan = Caster<IRefPlane>(f->GetSpecificFeature2());
            const auto m = plan ? plan->Transform()->ArrayData() : std::vector<double>{};
            if (m.size() < 9) {
                continue;
            }
            if (std::abs(std::abs(m[8]) - 1) < 1e-9) {
                face_ = f;
            } else if (std::abs(std::abs(m[6]) - 1) < 1e-9) {
                droite_ = f;
            }
        }
        controler("Plans de la nouvelle pièce (face, droite)", "trouvés",
                  std::to_string(plans) + " plans, face " + (face_ ? "trouvé" : "absent") +
                      ", droite " + (droite_ ? "trouvé" : "absent"),
                  face_ && droite_);
    }

    // Opens a sketch on the selected plane, fills it, closes it.
    EsquisseConnue& ouvrir(const std::string& plan, const Ref<IFeature>& support) {
        doc_->ClearSelection2(true);
        if (!support->Select2(false, 0)) {
            throw ErreurAutomation("Le plan ne se sélectionne pas");
        }
        auto sm = doc_->SketchManager();
        sm->InsertSketch(true);
        auto esquisse = sm->ActiveSketch();
        if (!esquisse) {
            throw ErreurAutomation("Aucune esquisse ouverte sur le plan");
        }
        esquisses_.push_back({plan, nullptr, esquisse, {}, {}, {}, {}, {}, {}, {}, {}, {}});
        // No snapping or automatic relations between the given points.
        sm->SetCreationDirecte(true);
        return esquisses_.back();
    }

    void remplir(EsquisseConnue& e, std::vector<Point> passage, Point l0, Point l1) {
        auto sm = doc_->SketchManager();
        std::vector<double> points;
        for (const auto& p : passage) {
            points.insert(points.end(), p.begin(), p.end());
        }
        e.passage = std::move(passage);
        e.spline = sm->CreateSpline2(points, true);
        e.ligne0 = l0;
        e.ligne1 = l1;
        e.ligne = sm->CreateLine(l0[0], l0[1], l0[2], l1[0], l1[1], l1[2]);
    }

    void fermerEsquisse(EsquisseConnue& e) {
        auto sm = doc_->SketchManager();
        sm->SetCreationDirecte(false);
        sm->InsertSketch(true);
        if (!e.spline || !e.ligne) {
            throw ErreurAutomation("Courbes non créées sur le " + e.plan);
        }
        // The sketch's feature: the last sketch of the model.
        for (auto f = doc_->FirstFeature(); f; f = f->GetNextFeature()) {
            if (f->GetTypeName2() == code::kTypeEsquisse) {
                e.fonction = f;
            }
        }
        if (!e.fonction) {
            throw ErreurAutomation("Fonction d'esquisse introuvable");
        }
    }

    void esquisseFace() {
        auto& e = ouvrir("plan de face", face_);
        remplir(e, {{0, 0, 0}, {0.02, 0.015, 0}, {0.045, 0.005, 0}, {0.07, 0.02, 0}, {0.09, 0, 0}},
                {-0.05, 0.05, 0}, {0.05, 0.05, 0});
        e.centre = {0.05, -0.04, 0};
        e.grand = {0.08, -0.04, 0};
        e.petit = {0.05, -0.025, 0};
        e.ellipse = doc_->SketchManager()->CreateEllipse(e.centre[0], e.centre[1], 0, e.grand[0],
                                                         e.grand[1], 0, e.petit[0], e.petit[1], 0);
        fermerEsquisse(e);
        if (!e.ellipse) {
            throw ErreurAutomation("Ellipse non créée");
        }
    }

    void esquisseDroite() {
        auto& e = ouvrir("plan de droite", droite_);
        remplir(e, {{0.01, 0.01, 0}, {0.03, 0.04, 0}, {0.06, 0.035, 0}, {0.08, 0.06, 0}},
                {0.0, -0.02, 0}, {0.06, -0.03, 0});
        fermerEsquisse(e);
    }

    // 30° to the front plane through the front sketch's line, which is off
    // the origin: neither through the origin nor parallel to a main plane.
    void esquisseInclinee() {
        if (esquisses_.empty()) {
            throw ErreurAutomation("Pas de ligne sur le plan de face pour incliner le plan");
        }
        const auto& face = esquisses_.front();
        doc_->ClearSelection2(true);
        face_->Select2(false, 0);
        const std::string nomLigne = face.ligne->GetName() + "@" + face.fonction->Name();
        if (!doc_->Extension()->SelectByID2(nomLigne, "EXTSKETCHSEGMENT", 0, 0, 0, true, 1, nullptr,
                                            0)) {
            throw ErreurAutomation("Ligne introuvable : " + nomLigne);
        }
        if (!doc_->FeatureManager()->InsertRefPlane(code::kPlanAngle, std::numbers::pi / 6,
                                                    code::kPlanCoincident, 0, 0, 0)) {
            throw ErreurAutomation("Plan incliné non créé");
        }
        // The new plane as a feature: the model's last plane (the object
        // InsertRefPlane gives need not answer as a feature).
        Ref<IFeature> plan;
        for (auto f = doc_->FirstFeature(); f; f = f->GetNextFeature()) {
            if (f->GetTypeName2() == code::kTypePlan) {
                plan = f;
            }
        }
        auto& e = ouvrir("plan incliné", plan);
        // Read from the sketch's own model-to-sketch transform: the sketch's
        // normal in the model (third column) and the model origin's height
        // above the sketch (third translation).
        const auto m = e.esquisse->ModelToSketchTransform()->ArrayData();
        const bool incline =
            m.size() >= 12 && std::abs(std::abs(m[8]) - 1) > 1e-3 && std::abs(m[11]) > 1e-3;
        controler("Plan incliné décalé", "ni parallèle au plan de face ni par l'origine",
                  incline ? "incliné et décalé" : "parallèle ou par l'origine", incline);
        remplir(e, {{-0.04, 0.0, 0}, {-0.01, 0.03, 0}, {0.02, 0.01, 0}, {0.05, 0.035, 0}},
                {-0.03, -0.03, 0}, {0.04, -0.02, 0});
        fermerEsquisse(e);
    }

    // Whether the creation calls took the given coordinates in the sketch's
    // space, as the binding does: the line's ends read back (points speak
    // sketch space).
    void espaceDesCreations(EsquisseConnue& e) {
        etape("Espace des créations, " + e.plan, [&] {
            const Element l = LireElement(e.ligne);
            const double ecart = std::max(Distance(l.a, e.ligne0), Distance(l.b, e.ligne1));
            std::string lu = "esquisse";
            if (ecart > kExactitude) {
                const auto m = e.esquisse->ModelToSketchTransform()->ArrayData();
                const double modele = std::max(Distance(l.a, Appliquer(m, e.ligne0)),
                                               Distance(l.b, Appliquer(m, e.ligne1)));
                lu = modele <= kExactitude ? "modèle" : "autre (écart " + Mesure(ecart) + ")";
            }
            lecture("Espace des coordonnées de création (CreateLine, CreateSpline2), " + e.plan,
                    lu);
            controler("Coordonnées de création dans l'espace de l'esquisse, " + e.plan, "esquisse",
                      lu, lu == "esquisse");
        });
    }

    void convertir(EsquisseConnue& e, const tReglagesPassage& reglages) {
        const std::string suffixe = ", " + NomMode(reglages) + ", " + e.plan;
        doc_->ClearSelection2(true);
        e.fonction->Select2(false, 0);
        const tBilanPassage bilan = ConversionEsquisse(app_, doc_, reglages);
        const std::size_t attendues = e.ellipse ? 3 : 2;
        controler("Entités converties" + suffixe, std::to_string(attendues),
                  bilan.issue == IssueConversion::Convertie ? std::to_string(bilan.entites.size())
                                                            : "conversion non faite",
                  bilan.issue == IssueConversion::Convertie && bilan.entites.size() == attendues);
        if (bilan.issue != IssueConversion::Convertie || !bilan.esquisseCreee) {
            return;
        }
        planCree(e, bilan);
        for (const auto& r : bilan.entites) {
            std::vector<Element> elements;
            for (const auto& s : r.Crees()) {
                if (s) {
                    elements.push_back(LireElement(s));
                }
            }
            if (r.type == code::kSpline) {
                spline(e, reglages, r, elements, suffixe);
            } else if (r.type == code::kLigne) {
                ligne(e, elements, suffixe);
            } else if (r.type == code::kEllipse) {
                ellipse(e, elements, suffixe);
            }
        }
    }

    // The created sketch's plane, against the source's: where the arcs lie
    // in the model.
    void planCree(EsquisseConnue& e, const tBilanPassage& bilan) {
        const auto source = e.esquisse->ModelToSketchTransform()->ArrayData();
        const auto cree = bilan.esquisseCreee->ModelToSketchTransform()->ArrayData();
        double ecart = 0;
        for (std::size_t i = 0; i < 12 && i < source.size() && i < cree.size(); ++i) {
            ecart = std::max(ecart, std::abs(source[i] - cree[i]));
        }
        lecture("Plan de l'esquisse créée par la conversion (InsertSketch sans sélection), " +
                    e.plan,
                ecart <= 1e-9 ? "celui de l'esquisse source"
                              : "un autre plan (les éléments sont ailleurs dans le modèle)");
    }

    void spline(EsquisseConnue& e, const tReglagesPassage& reglages, const tResultatEntite& r,
                const std::vector<Element>& elements, const std::string& suffixe) {
        const auto source = PolyligneSpline(e.spline);
        const double borne =
            reglages.mode.tolerance > 0 ? reglages.mode.tolerance : BorneFixe(reglages.nbBiArcs);
        // Counts: 2 arcs per bi-arc and per piece, or the fitted chain's.
        std::size_t attendus = r.ajustement ? r.ajustement->nbElementsChaine : 0;
        if (reglages.mode.tolerance <= 0) {
            auto donnees = Caster<ISplineParamData>(e.spline->GetCurve()->GetSplineParams());
            attendus = static_cast<std::size_t>(2 * reglages.nbBiArcs) *
                       static_cast<std::size_t>(donnees->GetPolynomialCount());
        }
        controler("Éléments de la spline" + suffixe, std::to_string(attendus),
                  std::to_string(elements.size()), elements.size() == attendus && attendus > 0);
        if (elements.empty()) {
            return;
        }
        // Ends joined and tangents continuous, element after element, each
        // taken in the direction of travel (the tool may create a bi-arc's two
        // arcs from their joint outwards).
        std::vector<Element> chaine = elements;
        if (chaine.size() > 1) {
            const auto& suivant = chaine[1];
            if (std::min(Distance(chaine[0].a, suivant.a), Distance(chaine[0].a, suivant.b)) <
                std::min(Distance(chaine[0].b, suivant.a), Distance(chaine[0].b, suivant.b))) {
                chaine[0].Retourner();
            }
        }
        for (std::size_t i = 1; i < chaine.size(); ++i) {
            if (Distance(chaine[i - 1].b, chaine[i].b) < Distance(chaine[i - 1].b, chaine[i].a)) {
                chaine[i].Retourner();
            }
        }
        double trou = 0, angle = 0;
        for (std::size_t i = 1; i < chaine.size(); ++i) {
            trou = std::max(trou, Distance(chaine[i - 1].b, chaine[i].a));
            const Point t0 = chaine[i - 1].Tangente(1), t1 = chaine[i].Tangente(0);
            const double cosinus = t0[0] * t1[0] + t0[1] * t1[1];
            const double sinus = t0[0] * t1[1] - t0[1] * t1[0];
            angle = std::max(angle, std::abs(std::atan2(sinus, cosinus)));
        }
        controler("Extrémités jointes" + suffixe, "≤ " + Mesure(kJonction), Mesure(trou),
                  trou <= kJonction);
        const double pli = reglages.mode.tolerance > 0 ? kTangence : kTangenceFixe;
        controler("Tangentes continues" + suffixe, "≤ " + Angle(pli), Angle(angle), angle <= pli);
        // The largest distance to the source, and each arc's direction: its
        // middle, reached in its own direction, is nearer the curve than the
        // middle of the arc the other way round (the rest of its circle).
        double ecart = 0;
        std::size_t arcs = 0, arcsBons = 0;
        for (const auto& el : elements) {
            for (int i = 0; i <= 16; ++i) {
                ecart = std::max(ecart, DistancePolyligne(el.En(i / 16.0), source));
            }
            if (el.type == code::kArc) {
                ++arcs;
                Element autre = el;
                autre.sens = -el.sens;
                arcsBons += DistancePolyligne(el.En(0.5), source) <
                            DistancePolyligne(autre.En(0.5), source);
            }
        }
        controler("Plus grand écart à la spline" + suffixe, "≤ " + Mesure(borne), Mesure(ecart),
                  ecart <= borne + kJeuMesure);
        controler("Sens des arcs" + suffixe, std::to_string(arcs) + " sur la courbe",
                  std::to_string(arcsBons) + " sur la courbe", arcsBons == arcs);
        // Sketch space: the given through-points on the created chain, which
        // lies in the sketch's plane.
        const auto trace = PolyligneElements(elements, 64);
        double passage = 0, z = 0;
        for (const auto& p : e.passage) {
            passage = std::max(passage, DistancePolyligne(p, trace));
        }
        for (const auto& p : trace) {
            z = std::max(z, std::abs(p[2]));
        }
        controler("Points de passage sur les éléments créés (espace de l'esquisse)" + suffixe,
                  "≤ " + Mesure(borne), Mesure(passage) + ", z ≤ " + Mesure(z),
                  passage <= borne + kJeuMesure && z <= kExactitude);
    }

    void ligne(const EsquisseConnue& e, const std::vector<Element>& elements,
               const std::string& suffixe) {
        const bool une = elements.size() == 1 && elements.front().type == code::kLigne;
        const double ecart =
            une ? std::max(Distance(elements[0].a, e.ligne0), Distance(elements[0].b, e.ligne1))
                : INFINITY;
        controler("Ligne recréée" + suffixe, "1 ligne aux extrémités données",
                  une ? "1 ligne, écart " + Mesure(ecart)
                      : std::to_string(elements.size()) + " éléments",
                  une && ecart <= kExactitude);
    }

    void ellipse(const EsquisseConnue& e, const std::vector<Element>& elements,
                 const std::string& suffixe) {
        const bool une = elements.size() == 1 && elements.front().type == code::kEllipse;
        double ecart = INFINITY;
        if (une) {
            const Element& el = elements.front();
            // The minor point may be given on either side of the centre.
            const Point oppose{2 * el.c[0] - el.b[0], 2 * el.c[1] - el.b[1], el.b[2]};
            ecart = std::max({Distance(el.c, e.centre), Distance(el.a, e.grand),
                              std::min(Distance(el.b, e.petit), Distance(oppose, e.petit))});
        }
        controler("Ellipse reprise" + suffixe, "1 ellipse aux axes donnés",
                  une ? "1 ellipse, écart " + Mesure(ecart)
                      : std::to_string(elements.size()) + " éléments",
                  une && ecart <= kExactitude);
    }

    // The weldment along the front sketch's run at 2 arcs per piece (the
    // registries still hold the last run: it is done again), one member per
    // converted entity, the line as the profile's direction.
    void souder() {
        std::string profil = options_.profil;
        if (profil.empty()) {
            profil = ProfilDeBibliotheque(options_.bibliothequeProfils);
        }
        controler("Profil de la bibliothèque", "un fichier de profil",
                  profil.empty() ? "aucun sous « " + options_.bibliothequeProfils + " »" : profil,
                  !profil.empty());
        if (profil.empty() || esquisses_.empty()) {
            return;
        }
        auto& face = esquisses_.front();
        doc_->ClearSelection2(true);
        face.fonction->Select2(false, 0);
        const tBilanPassage bilan = ConversionEsquisse(app_, doc_, tReglagesPassage{1, {}});
        std::string direction;
        for (const auto& r : bilan.entites) {
            if (r.type == code::kLigne && !r.Crees().empty() && r.Crees().front()) {
                Ref<IFeature> cree;
                for (auto f = doc_->FirstFeature(); f; f = f->GetNextFeature()) {
                    if (f->GetTypeName2() == code::kTypeEsquisse) {
                        cree = f;
                    }
                }
                direction = r.Crees().front()->GetName() + "@" + (cree ? cree->Name() : "");
            }
        }
        fenetre_->direction = direction;
        std::size_t attendus = 0;
        for (const auto& r : bilan.entites) {
            attendus += std::any_of(r.Crees().begin(), r.Crees().end(),
                                    [](const auto& s) { return s != nullptr; });
        }
        const tBilanSoudure soudure = CommandeSoudure(doc_, profil);
        std::size_t fonctions = 0;
        for (const auto& m : soudure.membres) {
            fonctions += m.fonction != nullptr;
        }
        controler("Membres structurels construits", std::to_string(attendus),
                  soudure.construite ? std::to_string(fonctions) : "profil refusé",
                  soudure.construite && fonctions == attendus && attendus > 0);
    }

  public:
    FenetreVerification* fenetre_ = nullptr;

  private:
    Ref<ISldWorks> app_;
    tOptionsVerification options_;
    tRapportVerification* rapport_ = nullptr;
    Ref<IModelDoc2> doc_;
    std::string titre_;
    Ref<IFeature> face_, droite_;
    std::vector<EsquisseConnue> esquisses_;
};

} // namespace

bool tRapportVerification::Reussi() const {
    return !controles.empty() && std::all_of(controles.begin(), controles.end(),
                                             [](const tControle& c) { return c.reussi; });
}

std::string tRapportVerification::Texte() const {
    std::size_t echecs = 0;
    for (const auto& c : controles) {
        echecs += !c.reussi;
    }
    std::string t = "Kestrel : vérification sur le programme de CAO\n";
    t += "Version du programme de CAO (RevisionNumber) : " +
         (version.empty() ? std::string("inconnue") : version) + "\n";
    char duree[64];
    std::snprintf(duree, sizeof duree, "%.1f s", secondes);
    t += "Durée : " + std::string(duree) + "\n";
    t += "Résultat : " +
         (Reussi() ? std::string("RÉUSSI, ") + std::to_string(controles.size()) + " contrôles"
                   : "ÉCHEC, " + std::to_string(echecs) + " contrôle(s) sur " +
                         std::to_string(controles.size())) +
         "\n\nContrôles (résultat | contrôle | attendu | trouvé)\n";
    for (const auto& c : controles) {
        t += std::string(c.reussi ? "RÉUSSI" : "ÉCHEC ") + " | " + c.nom + " | " + c.attendu +
             " | " + c.trouve + "\n";
    }
    t += "\nLectures où la documentation se tait (sujet : lecture constatée)\n";
    if (lectures.empty()) {
        t += "(aucune)\n";
    }
    for (const auto& l : lectures) {
        t += "- " + l.sujet + " : " + l.lecture + "\n";
    }
    return t;
}

std::string ProfilDeBibliotheque(const std::string& dossier) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (dossier.empty() || !fs::is_directory(base::CheminNatif(dossier), ec)) {
        return {};
    }
    std::vector<fs::path> profils;
    for (fs::recursive_directory_iterator it(base::CheminNatif(dossier), ec), fin; !ec && it != fin;
         it.increment(ec)) {
        auto extension = it->path().extension().u8string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](char8_t c) { return c >= u8'A' && c <= u8'Z' ? c - u8'A' + u8'a' : c; });
        if (extension == u8".sldlfp" && it->is_regular_file(ec)) {
            profils.push_back(it->path());
        }
    }
    if (profils.empty()) {
        return {};
    }
    const auto premier = std::min_element(profils.begin(), profils.end())->u8string();
    return std::string(premier.begin(), premier.end());
}

tRapportVerification Verifier(const Ref<ISldWorks>& application,
                              const tOptionsVerification& options) {
    const auto debut = std::chrono::steady_clock::now();
    tRapportVerification rapport;
    FenetreVerification fenetre;
    InstallerFenetre(&fenetre);
    OublierLectures();
    Verificateur v(application, options);
    v.fenetre_ = &fenetre;
    try {
        v.executer(rapport);
    } catch (const std::exception& e) {
        rapport.controles.push_back({"Vérification menée à son terme", "sans erreur",
                                     std::string("erreur : ") + e.what(), false});
    }
    InstallerFenetre(nullptr);
    LibererEtatEntites();
    for (const auto& b : fenetre.boites) {
        rapport.controles.push_back({"Message affiché pendant la vérification", "aucun", b, false});
    }
    const auto notees = LecturesNotees();
    for (const auto& [sujet, lecture] : notees) {
        rapport.lectures.push_back({sujet, lecture});
    }
    // Splines converted on the right and tilted planes whose data was never
    // off their sketch's plane: the data was in sketch space.
    const bool modele = std::any_of(notees.begin(), notees.end(),
                                    [](const auto& l) { return l.first == kLectureEspaceSpline; });
    const bool ailleurs =
        std::any_of(rapport.controles.begin(), rapport.controles.end(), [](const tControle& c) {
            return c.reussi && c.nom.rfind("Plus grand écart à la spline", 0) == 0 &&
                   c.nom.find("plan de face") == std::string::npos;
        });
    if (!modele && ailleurs) {
        rapport.lectures.push_back({kLectureEspaceSpline,
                                    "espace de l'esquisse (dans le plan de l'esquisse hors du "
                                    "plan de face aussi)"});
    }
    rapport.secondes =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
    return rapport;
}

} // namespace kestrel
