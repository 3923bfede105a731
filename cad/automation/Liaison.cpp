#include "cad/automation/Liaison.h"

#include "cad/automation/Variant.h"
#include "geometry/BSpline.h"

#include <map>
#include <mutex>
#include <utility>

namespace kestrel::cad::automation {

namespace {

// What one connection learns about the server: the identifier of each member
// it called, per interface (two interfaces may give the same name different
// identifiers), and how each object-valued property accepts its object.
struct Session {
    std::mutex verrou;
    std::map<std::pair<std::string, std::string>, DISPID> ids;
    std::map<std::pair<std::string, std::string>, WORD> affectationObjet;
};

// Gets and method calls ask for both: a server decides by its own
// description of the member, as script clients rely on.
constexpr WORD kLire = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

template <class... A> std::vector<Variant> Arguments(A&&... a) {
    std::vector<Variant> v;
    v.reserve(sizeof...(a));
    (v.push_back(std::forward<A>(a)), ...);
    return v;
}

// Shared by every face of a wrapped object: the object and its connection.
class Noeud : public virtual IObjet {
  public:
    // Faces name no base constructor: the wrapped object, the most derived
    // class, gives this base its values.
    Noeud() = default;
    Noeud(std::shared_ptr<Session> s, Dispatch d) : s_(std::move(s)), d_(std::move(d)) {}
    IDispatch* dispatch() const { return d_.get(); }

  protected:
    DISPID id(const char* interfaceNom, const char* membre) {
        const auto cle = std::make_pair(std::string(interfaceNom), std::string(membre));
        {
            std::lock_guard<std::mutex> l(s_->verrou);
            auto it = s_->ids.find(cle);
            if (it != s_->ids.end()) {
                return it->second;
            }
        }
        Bstr nom = VersBstr(membre);
        LPOLESTR noms[] = {nom.get()};
        DISPID id = DISPID_UNKNOWN;
        ExcepInfo rien;
        VerifierAppel(d_->GetIDsOfNames(IID_NULL, noms, 1, LOCALE_USER_DEFAULT, &id), rien,
                      interfaceNom, membre);
        std::lock_guard<std::mutex> l(s_->verrou);
        s_->ids.emplace(cle, id);
        return id;
    }

    // Invokes with the arguments in their natural order (Invoke wants them
    // reversed); returns the result.
    Variant invoquer(const char* interfaceNom, const char* membre, WORD genre,
                     std::vector<Variant> args) {
        return invoquerId(id(interfaceNom, membre), interfaceNom, membre, genre, args);
    }

    Variant invoquerId(DISPID id, const char* interfaceNom, const char* membre, WORD genre,
                       std::vector<Variant>& args) {
        std::vector<VARIANT> bruts;
        bruts.reserve(args.size());
        for (auto it = args.rbegin(); it != args.rend(); ++it) {
            bruts.push_back(**it);
        }
        DISPID nomme = DISPID_PROPERTYPUT;
        DISPPARAMS p{};
        p.rgvarg = bruts.empty() ? nullptr : bruts.data();
        p.cArgs = static_cast<UINT>(bruts.size());
        if (genre & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            p.rgdispidNamedArgs = &nomme;
            p.cNamedArgs = 1;
        }
        Variant resultat;
        ExcepInfo info;
        UINT argErr = 0;
        VerifierAppel(d_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, genre, &p,
                                 (genre & DISPATCH_PROPERTYPUT) ? nullptr : resultat.get(), &info,
                                 &argErr),
                      info, interfaceNom, membre);
        return resultat;
    }

    template <class... A> Variant appeler(const char* i, const char* m, A&&... a) {
        return invoquer(i, m, kLire, Arguments(std::forward<A>(a)...));
    }
    void poser(const char* i, const char* m, Variant valeur) {
        invoquer(i, m, DISPATCH_PROPERTYPUT, Arguments(std::move(valeur)));
    }

    // An object-valued property: whether the server wants it assigned by
    // reference or by value is not documented; the first that the server
    // accepts is remembered for the connection.
    void poserObjet(const char* i, const char* m, IDispatch* objet) {
        const auto cle = std::make_pair(std::string(i), std::string(m));
        WORD connu = 0;
        {
            std::lock_guard<std::mutex> l(s_->verrou);
            auto it = s_->affectationObjet.find(cle);
            if (it != s_->affectationObjet.end()) {
                connu = it->second;
            }
        }
        if (connu) {
            invoquer(i, m, connu, Arguments(DeObjet(objet)));
            return;
        }
        try {
            invoquer(i, m, DISPATCH_PROPERTYPUTREF, Arguments(DeObjet(objet)));
            connu = DISPATCH_PROPERTYPUTREF;
        } catch (const ErreurCom& e) {
            if (e.code() != static_cast<std::uint32_t>(DISP_E_MEMBERNOTFOUND)) {
                throw;
            }
            invoquer(i, m, DISPATCH_PROPERTYPUT, Arguments(DeObjet(objet)));
            connu = DISPATCH_PROPERTYPUT;
        }
        std::lock_guard<std::mutex> l(s_->verrou);
        s_->affectationObjet.emplace(cle, connu);
    }

    Objet objet(const Variant& v) const;
    template <class I> Ref<I> objetDe(const Variant& v) const {
        return std::dynamic_pointer_cast<I>(objet(v));
    }
    Tableau objets(const Variant& v) const {
        Tableau r;
        for (auto& d : LireObjets(*v)) {
            r.push_back(envelopper(std::move(d)));
        }
        return r;
    }
    Objet envelopper(Dispatch d) const;

    std::shared_ptr<Session> s_;
    Dispatch d_;
};

Variant ArgumentObjet(const Objet& o) {
    return DeObjet(DispatchDe(o));
}

Variant ArgumentObjets(const Tableau& t) {
    std::vector<IDispatch*> d;
    d.reserve(t.size());
    for (const auto& o : t) {
        d.push_back(DispatchDe(o));
    }
    return DeObjets(d);
}

// ------------------------------------------------------------------ faces

class FacePoint : public ISketchPoint, public virtual Noeud {
    static constexpr const char* I = "ISketchPoint";

  public:
    double X() override { return LireReel(*appeler(I, "X")); }
    double Y() override { return LireReel(*appeler(I, "Y")); }
    double Z() override { return LireReel(*appeler(I, "Z")); }
    Ref<ISketch> GetSketch() override { return objetDe<ISketch>(appeler(I, "GetSketch")); }
};

class FaceSegment : public ISketchSegment, public virtual Noeud {
    static constexpr const char* I = "ISketchSegment";

  public:
    std::int32_t GetType() override { return LireEntier(*appeler(I, "GetType")); }
    std::string GetName() override { return LireTexte(*appeler(I, "GetName")); }
    double GetLength() override { return LireReel(*appeler(I, "GetLength")); }
    bool ConstructionGeometry() override {
        return LireBooleen(*appeler(I, "ConstructionGeometry"));
    }
    void SetConstructionGeometry(bool construction) override {
        poser(I, "ConstructionGeometry", DeBooleen(construction));
    }
    Ref<ICurve> GetCurve() override { return objetDe<ICurve>(appeler(I, "GetCurve")); }
    Ref<ISketch> GetSketch() override { return objetDe<ISketch>(appeler(I, "GetSketch")); }
    // The selection data travels as a null object when there is none.
    bool Select4(bool ajouter, Objet donnees) override {
        return LireBooleen(*appeler(I, "Select4", DeBooleen(ajouter), ArgumentObjet(donnees)));
    }
};

class FaceLigne : public ISketchLine, public virtual Noeud {
    static constexpr const char* I = "ISketchLine";

  public:
    Ref<ISketchPoint> GetStartPoint2() override {
        return objetDe<ISketchPoint>(appeler(I, "GetStartPoint2"));
    }
    Ref<ISketchPoint> GetEndPoint2() override {
        return objetDe<ISketchPoint>(appeler(I, "GetEndPoint2"));
    }
};

class FaceArc : public ISketchArc, public virtual Noeud {
    static constexpr const char* I = "ISketchArc";

  public:
    Ref<ISketchPoint> GetStartPoint2() override {
        return objetDe<ISketchPoint>(appeler(I, "GetStartPoint2"));
    }
    Ref<ISketchPoint> GetEndPoint2() override {
        return objetDe<ISketchPoint>(appeler(I, "GetEndPoint2"));
    }
    Ref<ISketchPoint> GetCenterPoint2() override {
        return objetDe<ISketchPoint>(appeler(I, "GetCenterPoint2"));
    }
    std::int32_t GetRotationDir() override { return LireEntier(*appeler(I, "GetRotationDir")); }
};

class FaceParabole : public ISketchParabola, public virtual Noeud {
    static constexpr const char* I = "ISketchParabola";

  public:
    Ref<ISketchPoint> GetStartPoint2() override {
        return objetDe<ISketchPoint>(appeler(I, "GetStartPoint2"));
    }
    Ref<ISketchPoint> GetEndPoint2() override {
        return objetDe<ISketchPoint>(appeler(I, "GetEndPoint2"));
    }
    Ref<ISketchPoint> GetFocalPoint2() override {
        return objetDe<ISketchPoint>(appeler(I, "GetFocalPoint2"));
    }
    Ref<ISketchPoint> GetApexPoint2() override {
        return objetDe<ISketchPoint>(appeler(I, "GetApexPoint2"));
    }
};

class FaceEllipse : public ISketchEllipse, public virtual Noeud {
    static constexpr const char* I = "ISketchEllipse";

  public:
    Ref<ISketchPoint> GetStartPoint2() override {
        return objetDe<ISketchPoint>(appeler(I, "GetStartPoint2"));
    }
    Ref<ISketchPoint> GetEndPoint2() override {
        return objetDe<ISketchPoint>(appeler(I, "GetEndPoint2"));
    }
    Ref<ISketchPoint> GetCenterPoint2() override {
        return objetDe<ISketchPoint>(appeler(I, "GetCenterPoint2"));
    }
    Ref<ISketchPoint> GetMajorPoint2() override {
        return objetDe<ISketchPoint>(appeler(I, "GetMajorPoint2"));
    }
    Ref<ISketchPoint> GetMinorPoint2() override {
        return objetDe<ISketchPoint>(appeler(I, "GetMinorPoint2"));
    }
};

class FaceTexte : public ISketchText, public virtual Noeud {
    static constexpr const char* I = "ISketchText";

  public:
    std::vector<double> GetCoordinates() override {
        return LireReels(*appeler(I, "GetCoordinates"));
    }
};

class FaceCourbe : public ICurve, public virtual Noeud {
    static constexpr const char* I = "ICurve";

  public:
    // The piecewise-polynomial form: the only one whose pieces can be read.
    Objet GetSplineParams() override { return objet(appeler(I, "GetPCurveParams2")); }
};

class FaceDonneesSpline : public ISplineParamData, public virtual Noeud {
    static constexpr const char* I = "ISplineParamData";

  public:
    // The CAD program gives `Order` (degree + 1) coefficient vectors of
    // `Dimension` values per piece, constant term first. The logic wants
    // cubic pieces in three dimensions: lower degrees and dimensions are
    // completed with zeros, which changes no point of the curve; rational
    // data (dimension 4, the fourth value being the weight's coefficient) and
    // higher degrees are approximated by cubic pieces far below any drawing's
    // precision. Units pass through unchanged.
    bool GetPolynomialData(std::vector<double>& donnees) override {
        donnees.clear();
        const std::int32_t ordre = LireEntier(*appeler(I, "Order"));
        const std::int32_t dimension = LireEntier(*appeler(I, "Dimension"));
        SortieVariant sortie;
        if (!LireBooleen(*appeler(I, "GetSegments", sortie.Argument()))) {
            return false;
        }
        const std::vector<double> brutes = LireReels(sortie.Valeur());
        try {
            donnees = geometrie::PiecesDepuisPolynomes(ordre, dimension, brutes,
                                                       geometrie::kToleranceApproximation);
        } catch (const std::invalid_argument& e) {
            throw ErreurAutomation("Données de spline illisibles (ordre " + std::to_string(ordre) +
                                   ", dimension " + std::to_string(dimension) + ", " +
                                   std::to_string(brutes.size()) + " valeurs) : " + e.what());
        }
        return true;
    }
    // -1 when the data is not in piecewise-polynomial form. Approximated
    // data has its own number of cubic pieces, counted from the data itself.
    std::int32_t GetPolynomialCount() override {
        const std::int32_t ordre = LireEntier(*appeler(I, "Order"));
        const std::int32_t dimension = LireEntier(*appeler(I, "Dimension"));
        if (ordre <= 4 && dimension <= 3) {
            return LireEntier(*appeler(I, "SegmentCount"));
        }
        std::vector<double> donnees;
        if (!GetPolynomialData(donnees)) {
            return LireEntier(*appeler(I, "SegmentCount"));
        }
        return static_cast<std::int32_t>(donnees.size() / 12);
    }
};

class FaceEsquisse : public ISketch, public virtual Noeud {
    static constexpr const char* I = "ISketch";

  public:
    Tableau GetSketchSegments() override { return objets(appeler(I, "GetSketchSegments")); }
};

class FaceFonction : public IFeature, public virtual Noeud {
    static constexpr const char* I = "IFeature";

  public:
    std::string Name() override { return LireTexte(*appeler(I, "Name")); }
    Objet GetSpecificFeature2() override { return objet(appeler(I, "GetSpecificFeature2")); }
};

class FaceSelection : public ISelectionMgr, public virtual Noeud {
    static constexpr const char* I = "ISelectionMgr";

  public:
    std::int32_t GetSelectedObjectType3(std::int32_t index, std::int32_t marque) override {
        return LireEntier(*appeler(I, "GetSelectedObjectType3", DeEntier(index), DeEntier(marque)));
    }
    Objet GetSelectedObject6(std::int32_t index, std::int32_t marque) override {
        return objet(appeler(I, "GetSelectedObject6", DeEntier(index), DeEntier(marque)));
    }
    std::int32_t GetSelectedObjectCount2(std::int32_t marque) override {
        return LireEntier(*appeler(I, "GetSelectedObjectCount2", DeEntier(marque)));
    }
};

class FaceGestionEsquisse : public ISketchManager, public virtual Noeud {
    static constexpr const char* I = "ISketchManager";

  public:
    Ref<ISketch> ActiveSketch() override { return objetDe<ISketch>(appeler(I, "ActiveSketch")); }
    void InsertSketch(bool reconstruire) override {
        appeler(I, "InsertSketch", DeBooleen(reconstruire));
    }
    void SetAffichageImmediat(bool actif) override {
        poser(I, "DisplayWhenAdded", DeBooleen(actif));
    }
    bool AffichageImmediat() override { return LireBooleen(*appeler(I, "DisplayWhenAdded")); }
    void SetCreationDirecte(bool actif) override { poser(I, "AddToDB", DeBooleen(actif)); }
    bool CreationDirecte() override { return LireBooleen(*appeler(I, "AddToDB")); }
    Ref<ISketchSegment> CreateLine(double x1, double y1, double z1, double x2, double y2,
                                   double z2) override {
        return objetDe<ISketchSegment>(appeler(I, "CreateLine", DeReel(x1), DeReel(y1), DeReel(z1),
                                               DeReel(x2), DeReel(y2), DeReel(z2)));
    }
    Ref<ISketchSegment> CreateArc(double xc, double yc, double zc, double x1, double y1, double z1,
                                  double x2, double y2, double z2,
                                  std::int16_t direction) override {
        return objetDe<ISketchSegment>(appeler(I, "CreateArc", DeReel(xc), DeReel(yc), DeReel(zc),
                                               DeReel(x1), DeReel(y1), DeReel(z1), DeReel(x2),
                                               DeReel(y2), DeReel(z2), DeEntier16(direction)));
    }
    Ref<ISketchSegment> CreateParabola(double xf, double yf, double zf, double xa, double ya,
                                       double za, double x1, double y1, double z1, double x2,
                                       double y2, double z2) override {
        return objetDe<ISketchSegment>(appeler(
            I, "CreateParabola", DeReel(xf), DeReel(yf), DeReel(zf), DeReel(xa), DeReel(ya),
            DeReel(za), DeReel(x1), DeReel(y1), DeReel(z1), DeReel(x2), DeReel(y2), DeReel(z2)));
    }
    bool SketchUseEdge3(bool chaine, bool bouclesInternes) override {
        return LireBooleen(
            *appeler(I, "SketchUseEdge3", DeBooleen(chaine), DeBooleen(bouclesInternes)));
    }
};

class FaceExtension : public IModelDocExtension, public virtual Noeud {
    static constexpr const char* I = "IModelDocExtension";

  public:
    // The callout travels as a null object when there is none: an empty
    // VARIANT is refused as a type mismatch by some servers.
    bool SelectByID2(const std::string& nom, const std::string& type, double x, double y, double z,
                     bool ajouter, std::int32_t marque, Objet legende,
                     std::int32_t option) override {
        return LireBooleen(*appeler(I, "SelectByID2", DeTexte(nom), DeTexte(type), DeReel(x),
                                    DeReel(y), DeReel(z), DeBooleen(ajouter), DeEntier(marque),
                                    ArgumentObjet(legende), DeEntier(option)));
    }
};

class FaceGroupe : public IStructuralMemberGroup, public virtual Noeud {
    static constexpr const char* I = "IStructuralMemberGroup";

  public:
    void SetSegments(const Tableau& segments) override {
        poser(I, "Segments", ArgumentObjets(segments));
    }
    Tableau Segments() override { return objets(appeler(I, "Segments")); }
    // The object that the profile is aligned with.
    void SetSegmentDirection(Objet segment) override {
        poserObjet(I, "AlignmentVector", DispatchDe(segment));
    }
    // The CAD program numbers its end conditions otherwise than the tool:
    // the code is translated here (CodeCoinCao).
    void SetTypeTraitementCoin(std::int32_t type) override {
        poser(I, "CornerTreatmentType", DeEntier(CodeCoinCao(type)));
    }
    void SetTraitementCoin(bool applique) override {
        poser(I, "ApplyCornerTreatment", DeBooleen(applique));
    }
    // The CAD program has no "no axis": mirroring is a switch of its own, and
    // the axis (1 horizontal, 2 vertical, the tool's codes too) is only set
    // when mirroring.
    void SetAxeSymetrie(std::int32_t axe) override {
        if (axe != 0 && axe != 1 && axe != 2) {
            throw ErreurCom("Axe de symétrie du profil inconnu : " + std::to_string(axe));
        }
        poser(I, "MirrorProfile", DeBooleen(axe != 0));
        if (axe != 0) {
            poser(I, "MirrorProfileAxis", DeEntier(axe));
        }
    }
    void SetEcartDansGroupe(double ecart) override { poser(I, "GapWithinGroup", DeReel(ecart)); }
    void SetEcartAutresGroupes(double ecart) override {
        poser(I, "GapForOtherGroups", DeReel(ecart));
    }
    void SetAngle(double angle) override { poser(I, "Angle", DeReel(angle)); }
};

class FaceGestionFonctions : public IFeatureManager, public virtual Noeud {
    static constexpr const char* I = "IFeatureManager";

  public:
    void EnableFeatureTree(bool actif) override { poser(I, "EnableFeatureTree", DeBooleen(actif)); }
    void SetFenetreArbreActive(bool actif) override {
        poser(I, "EnableFeatureTreeWindow", DeBooleen(actif));
    }
    Ref<IStructuralMemberGroup> CreateStructuralMemberGroup() override {
        return objetDe<IStructuralMemberGroup>(appeler(I, "CreateStructuralMemberGroup"));
    }
    // The fourth form is obsolete in every supported release; the fifth has
    // the same arguments and the profile's configuration, where "" gives the
    // configuration the profile file was saved in.
    Ref<IFeature> InsertStructuralWeldment4(const std::string& profil, std::int32_t typeSoudure,
                                            bool fusion, const Tableau& groupes) override {
        return objetDe<IFeature>(appeler(I, "InsertStructuralWeldment5", DeTexte(profil),
                                         DeEntier(typeSoudure), DeBooleen(fusion),
                                         ArgumentObjets(groupes), DeTexte("")));
    }
};

class FaceDocument : public IModelDoc2, public virtual Noeud {
    static constexpr const char* I = "IModelDoc2";

  public:
    // Fetched afresh each time: the CAD program's selection manager is no
    // longer valid after the next selection.
    Ref<ISelectionMgr> SelectionManager() override {
        return objetDe<ISelectionMgr>(appeler(I, "SelectionManager"));
    }
    Ref<ISketchManager> SketchManager() override {
        return objetDe<ISketchManager>(appeler(I, "SketchManager"));
    }
    Ref<IFeatureManager> FeatureManager() override {
        return objetDe<IFeatureManager>(appeler(I, "FeatureManager"));
    }
    Ref<IModelDocExtension> Extension() override {
        return objetDe<IModelDocExtension>(appeler(I, "Extension"));
    }
    void ClearSelection2(bool tout) override { appeler(I, "ClearSelection2", DeBooleen(tout)); }
};

class FaceApplication : public ISldWorks, public virtual Noeud {
    static constexpr const char* I = "ISldWorks";

  public:
    Objet ActiveDoc() override { return objet(appeler(I, "ActiveDoc")); }
    void SetVisible(bool visible) override { poser(I, "Visible", DeBooleen(visible)); }
    bool Visible() override { return LireBooleen(*appeler(I, "Visible")); }
    void SetFrameLeft(std::int32_t v) override { poser(I, "FrameLeft", DeEntier(v)); }
    void SetFrameTop(std::int32_t v) override { poser(I, "FrameTop", DeEntier(v)); }
    void SetFrameWidth(std::int32_t v) override { poser(I, "FrameWidth", DeEntier(v)); }
    void SetFrameHeight(std::int32_t v) override { poser(I, "FrameHeight", DeEntier(v)); }
    void SetFrameState(std::int32_t v) override { poser(I, "FrameState", DeEntier(v)); }
    std::int32_t FrameLeft() override { return LireEntier(*appeler(I, "FrameLeft")); }
    std::int32_t FrameTop() override { return LireEntier(*appeler(I, "FrameTop")); }
    std::int32_t FrameWidth() override { return LireEntier(*appeler(I, "FrameWidth")); }
    std::int32_t FrameHeight() override { return LireEntier(*appeler(I, "FrameHeight")); }
    std::int32_t FrameState() override { return LireEntier(*appeler(I, "FrameState")); }
    void SetUserPreferenceToggle(std::int32_t preference, bool actif) override {
        appeler(I, "SetUserPreferenceToggle", DeEntier(preference), DeBooleen(actif));
    }
    bool GetUserPreferenceToggle(std::int32_t preference) override {
        return LireBooleen(*appeler(I, "GetUserPreferenceToggle", DeEntier(preference)));
    }
    Ref<IModelDoc2> OpenDoc6(const std::string& chemin, std::int32_t type, std::int32_t options,
                             const std::string& configuration, std::int32_t& erreurs,
                             std::int32_t& avertissements) override {
        SortieEntier e, a;
        auto doc = objetDe<IModelDoc2>(appeler(I, "OpenDoc6", DeTexte(chemin), DeEntier(type),
                                               DeEntier(options), DeTexte(configuration),
                                               e.Argument(), a.Argument()));
        erreurs = e.Valeur();
        avertissements = a.Valeur();
        return doc;
    }
};

// One CAD object, whatever it is: the CAD program decides which members it
// answers.
class ObjetAutomation final : public FaceApplication,
                              public FaceDocument,
                              public FaceExtension,
                              public FaceSelection,
                              public FaceGestionEsquisse,
                              public FaceGestionFonctions,
                              public FaceGroupe,
                              public FaceFonction,
                              public FaceEsquisse,
                              public FaceSegment,
                              public FaceLigne,
                              public FaceArc,
                              public FaceParabole,
                              public FaceEllipse,
                              public FaceTexte,
                              public FacePoint,
                              public FaceCourbe,
                              public FaceDonneesSpline {
  public:
    ObjetAutomation(std::shared_ptr<Session> s, Dispatch d) : Noeud(std::move(s), std::move(d)) {}
};

Objet Noeud::envelopper(Dispatch d) const {
    if (!d) {
        return nullptr;
    }
    return std::make_shared<ObjetAutomation>(s_, std::move(d));
}

Objet Noeud::objet(const Variant& v) const {
    return envelopper(LireObjet(*v));
}

} // namespace

Ref<ISldWorks> LierApplication(IDispatch* application) {
    if (!application) {
        return nullptr;
    }
    return std::make_shared<ObjetAutomation>(std::make_shared<Session>(),
                                             Dispatch::Partager(application));
}

IDispatch* DispatchDe(const Objet& objet) {
    if (!objet) {
        return nullptr;
    }
    if (auto* n = dynamic_cast<Noeud*>(objet.get())) {
        return n->dispatch();
    }
    throw ErreurInterface("Objet étranger à la liaison d'automation : il ne peut pas être passé à "
                          "SolidWorks");
}

std::int32_t CodeCoinCao(std::int32_t type) {
    switch (type) {
    case 1:
        return 4; // trim
    case 2:
        return 1; // miter
    case 3:
        return 2; // butt
    default:
        throw ErreurCom("Traitement de coin inconnu : " + std::to_string(type));
    }
}

void InitialiserCom() {
    thread_local bool initialise = false;
    if (initialise) {
        return;
    }
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // A thread already in the multi-threaded apartment can still make calls:
    // the run time then marshals them to the server's apartment.
    if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) {
        throw ErreurCom(TexteEchecAppel(static_cast<std::uint32_t>(hr), "COM", "CoInitializeEx"),
                        static_cast<std::uint32_t>(hr));
    }
    initialise = true;
}

Objet CreerApplication(const std::string& progId) {
    InitialiserCom();
    Bstr nom = VersBstr(progId);
    CLSID classe{};
    HRESULT hr = CLSIDFromProgID(nom.get(), &classe);
    if (SUCCEEDED(hr)) {
        Dispatch d;
        hr = CoCreateInstance(classe, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER,
                              IID_IDispatch, reinterpret_cast<void**>(d.adresse()));
        if (SUCCEEDED(hr)) {
            return LierApplication(d.get());
        }
    }
    const auto code = static_cast<std::uint32_t>(hr);
    throw ErreurCom(TexteEchecCreation(code, progId), code);
}

} // namespace kestrel::cad::automation
