#include "cad/automation/Liaison.h"

#include "cad/automation/Variant.h"
#include "geometry/BSpline.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace kestrel::cad::automation {

namespace {

// What one connection learns about the server: the identifier of each member
// it called, per type of object (the GUID of its type description), and how
// each object-valued property accepts its object.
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

// ------------------------------------------------------------ busy server

thread_local Patience tPatience;

std::chrono::milliseconds Maintenant() {
    if (tPatience.horloge) {
        return tPatience.horloge();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

// Waits `duree` while the thread's window messages are dispatched, so that
// the window repaints and its keys still arrive.
void Attendre(std::chrono::milliseconds duree) {
    if (tPatience.attendre) {
        tPatience.attendre(duree);
        return;
    }
    AttendreEnTraitant(duree, [] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    });
}

bool Refuse(HRESULT hr) {
    return hr == RPC_E_CALL_REJECTED || hr == RPC_E_SERVERCALL_RETRYLATER;
}

// Runs `appel` (one try, giving an HRESULT) until the server accepts it or
// the bound is reached; a last refusal raises ErreurCom.
template <class F> HRESULT Patienter(F&& appel, const char* interfaceNom, const char* membre) {
    const auto debut = Maintenant();
    for (;;) {
        const HRESULT hr = appel();
        if (!Refuse(hr)) {
            return hr;
        }
        const auto ecoule = Maintenant() - debut;
        if (ecoule >= tPatience.limite) {
            const auto code = static_cast<std::uint32_t>(hr);
            throw ErreurCom(std::string("Appel de ") + interfaceNom + "." + membre +
                                " impossible : SolidWorks est resté occupé pendant " +
                                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                   tPatience.limite)
                                                   .count()) +
                                " s et a refusé l'appel (erreur " + TexteCode(code) + ")",
                            code);
        }
        Attendre(std::min(tPatience.pas, tPatience.limite - ecoule));
    }
}

// The filter COM asks when the server rejects an out-of-process call.
class FiltreMessages final : public IMessageFilter {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** p) override {
        if (!p) {
            return E_POINTER;
        }
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMessageFilter)) {
            *p = static_cast<IMessageFilter*>(this);
            AddRef();
            return S_OK;
        }
        *p = nullptr;
        return E_NOINTERFACE;
    }
    // Lives as long as the thread: the counts are for COM's sake only.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override {
        return SERVERCALL_ISHANDLED;
    }
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD ecoule, DWORD genre) override {
        return DelaiNouvelEssai(ecoule, genre);
    }
    // Repaints and window activation go on while a call waits.
    DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override {
        return PENDINGMSG_WAITDEFPROCESS;
    }
};

// ------------------------------------------------------------ the objects

// The key of an object's type: the GUID of its type description; empty when
// it gives none (its identifiers are then its own).
std::string CleDeType(IDispatch* d) {
    UINT n = 0;
    if (FAILED(d->GetTypeInfoCount(&n)) || n == 0) {
        return {};
    }
    Com<ITypeInfo> info;
    if (FAILED(d->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.adresse())) || !info) {
        return {};
    }
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr)) || !attr) {
        return {};
    }
    const GUID g = attr->guid;
    info->ReleaseTypeAttr(attr);
    if (IsEqualGUID(g, GUID_NULL)) {
        return {};
    }
    wchar_t texte[40] = {};
    StringFromGUID2(g, texte, 40);
    std::string r;
    for (const wchar_t* c = texte; *c; ++c) {
        r.push_back(static_cast<char>(*c));
    }
    return r;
}

// Shared by every face of a wrapped object: the object and its connection.
class Noeud : public virtual IObjet {
  public:
    // Faces name no base constructor: the wrapped object, the most derived
    // class, gives this base its values.
    Noeud() = default;
    Noeud(std::shared_ptr<Session> s, Dispatch d) : s_(std::move(s)), d_(std::move(d)) {}
    IDispatch* dispatch() const { return d_.get(); }
    // The segment whose curve this object is, or whose curve's data: where
    // the sketch of spline data is found.
    void SetSegmentSource(Dispatch segment) { source_ = std::move(segment); }
    const Dispatch& SegmentSource() const { return source_; }
    // A member without arguments, for the binding's own reads.
    Variant lire(const char* interfaceNom, const char* membre) {
        return invoquer(interfaceNom, membre, kLire, {});
    }

  protected:
    DISPID id(const char* interfaceNom, const char* membre) {
        // A type description that cannot be had (even from a busy server)
        // leaves the object its own identifiers: slower, never wrong.
        if (!typeConnu_) {
            type_ = CleDeType(d_.get());
            typeConnu_ = true;
        }
        const auto cle = std::make_pair(type_, std::string(membre));
        if (type_.empty()) {
            auto it = propres_.find(cle.second);
            if (it != propres_.end()) {
                return it->second;
            }
        } else {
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
        VerifierAppel(
            Patienter(
                [&] { return d_->GetIDsOfNames(IID_NULL, noms, 1, LOCALE_USER_DEFAULT, &id); },
                interfaceNom, membre),
            rien, interfaceNom, membre);
        if (type_.empty()) {
            propres_.emplace(cle.second, id);
        } else {
            std::lock_guard<std::mutex> l(s_->verrou);
            s_->ids.emplace(cle, id);
        }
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
        const HRESULT hr = Patienter(
            [&] {
                return d_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, genre, &p,
                                  (genre & DISPATCH_PROPERTYPUT) ? nullptr : resultat.vider(),
                                  &info, &argErr);
            },
            interfaceNom, membre);
        VerifierAppel(hr, info, interfaceNom, membre);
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
        NoterLecture(std::string("Affectation de l'objet ") + i + "." + m,
                     connu == DISPATCH_PROPERTYPUTREF ? "par référence (PROPERTYPUTREF)"
                                                      : "par valeur (PROPERTYPUT)");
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
    Dispatch source_;
    bool typeConnu_ = false;
    std::string type_;
    std::map<std::string, DISPID> propres_;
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
    // The curve remembers its segment: its spline data may need the
    // segment's sketch (FaceDonneesSpline).
    Ref<ICurve> GetCurve() override {
        auto courbe = objetDe<ICurve>(appeler(I, "GetCurve"));
        if (auto* n = dynamic_cast<Noeud*>(courbe.get())) {
            n->SetSegmentSource(d_);
        }
        return courbe;
    }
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
    Objet GetSplineParams() override {
        Objet donnees = objet(appeler(I, "GetPCurveParams2"));
        if (auto* n = dynamic_cast<Noeud*>(donnees.get())) {
            n->SetSegmentSource(source_);
        }
        return donnees;
    }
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
        VersEspaceEsquisse(donnees);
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

  private:
    // Spline data in the sketch's own space. The creation calls and the
    // points of a sketch speak sketch space; whether a curve's polynomial
    // data does too is not documented. Data of a planar sketch has no z in
    // sketch space: data that has one is taken as model space and brought
    // into the sketch by the sketch's ModelToSketchTransform, which must then
    // leave no z either.
    void VersEspaceEsquisse(std::vector<double>& pieces) {
        if (DansLePlan(pieces)) {
            return;
        }
        if (!source_) {
            throw ErreurAutomation("Données de spline hors du plan de l'esquisse, et esquisse de "
                                   "la courbe inconnue");
        }
        const Objet segment = envelopper(source_);
        const Objet esquisse =
            objet(dynamic_cast<Noeud&>(*segment).lire("ISketchSegment", "GetSketch"));
        const Objet transformation =
            esquisse
                ? objet(dynamic_cast<Noeud&>(*esquisse).lire("ISketch", "ModelToSketchTransform"))
                : nullptr;
        if (!transformation) {
            throw ErreurAutomation("Données de spline hors du plan de l'esquisse, et passage du "
                                   "modèle à l'esquisse inconnu");
        }
        const std::vector<double> m =
            LireReels(*dynamic_cast<Noeud&>(*transformation).lire("IMathTransform", "ArrayData"));
        if (m.size() < 13) {
            throw ErreurAutomation("Passage du modèle à l'esquisse illisible (" +
                                   std::to_string(m.size()) + " valeurs au lieu de 16)");
        }
        // Row vectors: p' = s (x row1 + y row2 + z row3) + t, the translation
        // for the constant term only (the others are directions).
        std::vector<double> r(pieces.size());
        for (std::size_t p = 0; p + 12 <= pieces.size(); p += 12) {
            for (std::size_t k = 0; k < 4; ++k) {
                const double* v = &pieces[p + 3 * k];
                for (std::size_t j = 0; j < 3; ++j) {
                    double x = m[12] * (v[0] * m[j] + v[1] * m[3 + j] + v[2] * m[6 + j]);
                    if (k == 0) {
                        x += m[9 + j];
                    }
                    r[p + 3 * k + j] = x;
                }
            }
        }
        if (!DansLePlan(r)) {
            throw ErreurAutomation("Données de spline hors du plan de l'esquisse, dans l'espace "
                                   "du modèle comme dans celui de l'esquisse");
        }
        // What is left of z is rounding: the sketch is planar.
        for (std::size_t i = 2; i < r.size(); i += 3) {
            r[i] = 0;
        }
        pieces = std::move(r);
        NoterLecture(kLectureEspaceSpline,
                     "espace du modèle, ramenées dans l'esquisse par ModelToSketchTransform");
    }
    // Whether the pieces lie in the plane z = 0, to the rounding of their size.
    static bool DansLePlan(const std::vector<double>& pieces) {
        double taille = 1, z = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            taille = std::max(taille, std::abs(pieces[i]));
            if (i % 3 == 2) {
                z = std::max(z, std::abs(pieces[i]));
            }
        }
        return z <= 1e-9 * taille;
    }
};

class FaceEsquisse : public ISketch, public virtual Noeud {
    static constexpr const char* I = "ISketch";

  public:
    Tableau GetSketchSegments() override { return objets(appeler(I, "GetSketchSegments")); }
    Ref<IMathTransform> ModelToSketchTransform() override {
        return objetDe<IMathTransform>(appeler(I, "ModelToSketchTransform"));
    }
};

class FaceTransformation : public IMathTransform, public virtual Noeud {
    static constexpr const char* I = "IMathTransform";

  public:
    std::vector<double> ArrayData() override { return LireReels(*appeler(I, "ArrayData")); }
};

class FacePlan : public IRefPlane, public virtual Noeud {
    static constexpr const char* I = "IRefPlane";

  public:
    Ref<IMathTransform> Transform() override {
        return objetDe<IMathTransform>(appeler(I, "Transform"));
    }
};

class FaceFonction : public IFeature, public virtual Noeud {
    static constexpr const char* I = "IFeature";

  public:
    std::string Name() override { return LireTexte(*appeler(I, "Name")); }
    Objet GetSpecificFeature2() override { return objet(appeler(I, "GetSpecificFeature2")); }
    Ref<IFeature> GetNextFeature() override {
        return objetDe<IFeature>(appeler(I, "GetNextFeature"));
    }
    std::string GetTypeName2() override { return LireTexte(*appeler(I, "GetTypeName2")); }
    bool Select2(bool ajouter, std::int32_t marque) override {
        return LireBooleen(*appeler(I, "Select2", DeBooleen(ajouter), DeEntier(marque)));
    }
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
    // The second form: present in every supported release (the third is not
    // in the oldest).
    Ref<ISketchSegment> CreateSpline2(const std::vector<double>& points,
                                      bool extremitesNaturelles) override {
        return objetDe<ISketchSegment>(
            appeler(I, "CreateSpline2", DeReels(points), DeBooleen(extremitesNaturelles)));
    }
    Ref<ISketchSegment> CreateEllipse(double xc, double yc, double zc, double xa, double ya,
                                      double za, double xb, double yb, double zb) override {
        return objetDe<ISketchSegment>(appeler(I, "CreateEllipse", DeReel(xc), DeReel(yc),
                                               DeReel(zc), DeReel(xa), DeReel(ya), DeReel(za),
                                               DeReel(xb), DeReel(yb), DeReel(zb)));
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
    // the code is translated here (CodeCoinCao). The type only holds while
    // the treatment is switched on, and the logic gives the type first: it
    // is given again when the treatment is switched on, so that the
    // requested type is the one in force whatever the order.
    void SetTypeTraitementCoin(std::int32_t type) override {
        typeCoin_ = CodeCoinCao(type);
        poser(I, "CornerTreatmentType", DeEntier(typeCoin_));
    }
    void SetTraitementCoin(bool applique) override {
        poser(I, "ApplyCornerTreatment", DeBooleen(applique));
        if (applique && typeCoin_ >= 0) {
            poser(I, "CornerTreatmentType", DeEntier(typeCoin_));
        }
    }
    // The axis of the profile laid along the alignment object (1 horizontal,
    // 2 vertical: the CAD program's codes too). Mirroring is a switch of its
    // own that the tool never turns on: it is set off, so that no member is
    // mirrored whatever the program's default.
    void SetAxeAlignement(std::int32_t axe) override {
        if (axe != 0 && axe != 1 && axe != 2) {
            throw ErreurCom("Axe d'alignement du profil inconnu : " + std::to_string(axe));
        }
        poser(I, "MirrorProfile", DeBooleen(false));
        if (axe != 0) {
            poser(I, "AlignAxis", DeEntier(axe));
        }
    }
    void SetEcartDansGroupe(double ecart) override { poser(I, "GapWithinGroup", DeReel(ecart)); }
    void SetEcartAutresGroupes(double ecart) override {
        poser(I, "GapForOtherGroups", DeReel(ecart));
    }
    void SetAngle(double angle) override { poser(I, "Angle", DeReel(angle)); }

  private:
    std::int32_t typeCoin_ = -1;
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
    Objet InsertRefPlane(std::int32_t c1, double v1, std::int32_t c2, double v2, std::int32_t c3,
                         double v3) override {
        return objet(appeler(I, "InsertRefPlane", DeEntier(c1), DeReel(v1), DeEntier(c2),
                             DeReel(v2), DeEntier(c3), DeReel(v3)));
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
    std::string GetTitle() override { return LireTexte(*appeler(I, "GetTitle")); }
    Ref<IFeature> FirstFeature() override { return objetDe<IFeature>(appeler(I, "FirstFeature")); }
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
    // A method, not a property.
    std::string RevisionNumber() override { return LireTexte(*appeler(I, "RevisionNumber")); }
    std::string GetUserPreferenceStringValue(std::int32_t preference) override {
        return LireTexte(*appeler(I, "GetUserPreferenceStringValue", DeEntier(preference)));
    }
    Ref<IModelDoc2> NewDocument(const std::string& modele, std::int32_t format, double largeur,
                                double hauteur) override {
        return objetDe<IModelDoc2>(appeler(I, "NewDocument", DeTexte(modele), DeEntier(format),
                                           DeReel(largeur), DeReel(hauteur)));
    }
    // Closes without saving, where CloseDoc may ask.
    void QuitDoc(const std::string& titre) override { appeler(I, "QuitDoc", DeTexte(titre)); }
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
                              public FacePlan,
                              public FaceTransformation,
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
    // the run time then marshals them to the server's apartment (and keeps
    // no message filter there: the binding's own loop retries).
    if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) {
        throw ErreurCom(TexteEchecAppel(static_cast<std::uint32_t>(hr), "COM", "CoInitializeEx"),
                        static_cast<std::uint32_t>(hr));
    }
    if (hr != RPC_E_CHANGED_MODE) {
        thread_local FiltreMessages filtre;
        IMessageFilter* ancien = nullptr;
        const HRESULT f = CoRegisterMessageFilter(&filtre, &ancien);
        if (FAILED(f)) {
            throw ErreurCom(
                TexteEchecAppel(static_cast<std::uint32_t>(f), "COM", "CoRegisterMessageFilter"),
                static_cast<std::uint32_t>(f));
        }
        if (ancien) {
            ancien->Release();
        }
    }
    initialise = true;
}

void AttendreEnTraitant(std::chrono::milliseconds duree, const std::function<void()>& traiter) {
    const auto fin = std::chrono::steady_clock::now() + duree;
    for (;;) {
        traiter();
        const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(
            fin - std::chrono::steady_clock::now());
        if (reste.count() <= 0) {
            return;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(reste.count()),
                                  QS_ALLINPUT);
    }
}

Patience DefinirPatience(Patience patience) {
    return std::exchange(tPatience, std::move(patience));
}

DWORD DelaiNouvelEssai(DWORD ecouleMs, DWORD genreRefus) {
    if (genreRefus != SERVERCALL_RETRYLATER && genreRefus != SERVERCALL_REJECTED) {
        return 0xFFFFFFFF;
    }
    const auto limite = static_cast<DWORD>(tPatience.limite.count());
    if (ecouleMs >= limite) {
        return 0xFFFFFFFF;
    }
    // 100 and above: a delay in milliseconds before COM tries again.
    const auto pas = static_cast<DWORD>(std::max<std::int64_t>(100, tPatience.pas.count()));
    return std::min(pas, std::max<DWORD>(100, limite - ecouleMs));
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
