#include "tests/automation/DoubleDispatch.h"

#include "engine/Application.h"
#include "engine/Esquisse.h"

#include <atomic>
#include <functional>
#include <stdexcept>

namespace kestrel::test {

using namespace kestrel::cad;
using automation::Dispatch;

// The arguments are already text, formatted by Invoke when the call came in, so a later change to
// an object does not alter its trace. A call without arguments still gets its parentheses, as in
// "GetTitle()".
std::string AppelDispatch::Texte() const {
    std::string t = membre + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        t += (i ? ", " : "") + arguments[i];
    }
    return t + ")";
}

// Gives the calls in the order Invoke recorded them. A call answered by a planned failure (pannes)
// is among them; one turned away earlier, for a refusal, a wrong count or a wrong type, is not.
std::vector<std::string> RegistreDispatch::Textes() const {
    std::vector<std::string> r;
    for (const auto& a : appels) {
        r.push_back(a.Texte());
    }
    return r;
}

// Same order and length as Textes(), so the two can be read side by side; a member called twice
// appears twice.
std::vector<std::string> RegistreDispatch::Membres() const {
    std::vector<std::string> r;
    for (const auto& a : appels) {
        r.push_back(a.membre);
    }
    return r;
}

namespace {

// Asked by ObjetDe to find the engine object behind a face.
const GUID kIidFace = {
    0x6b1f3c2a, 0x5d4e, 0x4f71, {0x9a, 0x2b, 0x11, 0x3c, 0x7e, 0x44, 0x20, 0x91}};

// Plain conversions of the double's own, so that it does not check the
// binding's conversions against themselves.
std::string Utf8(BSTR b) {
    // A null BSTR counts as an empty string in COM. The length comes from the BSTR's own prefix,
    // so a null character inside the text does not cut it short.
    const int n = b ? static_cast<int>(SysStringLen(b)) : 0;
    if (n == 0) {
        return {};
    }
    // The first call has no buffer and only measures. As the length is passed explicitly, no
    // terminator is counted and r ends up with exactly t bytes.
    const int t = WideCharToMultiByte(CP_UTF8, 0, b, n, nullptr, 0, nullptr, nullptr);
    std::string r(static_cast<std::size_t>(t), '\0');
    WideCharToMultiByte(CP_UTF8, 0, b, n, r.data(), t, nullptr, nullptr);
    return r;
}

// The BSTR returned belongs to whoever receives the VARIANT or EXCEPINFO it is put in; nothing
// here frees it.
BSTR Bstr(const std::string& s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    // SysAllocStringLen adds the terminator itself, so n counts the UTF-16 units alone. An empty
    // text gives n = 0 and an allocated, empty BSTR rather than a null one.
    BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(n));
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), b, n);
    return b;
}

// The plane of the sketch an engine object belongs to (a sketch, a segment,
// a segment's curve): its axes and origin in the model, unless the registry
// imposes one.
engine::Plan PlanDe(const RegistreDispatch& r, const IObjet* o) {
    // An imposed plane wins over everything, even for an object that belongs to no sketch.
    if (r.planEsquisse) {
        return *r.planEsquisse;
    }
    if (auto* e = dynamic_cast<const engine::Esquisse*>(o)) {
        return e->plan;
    }
    // A curve is first traded for its segment, so that the next test can climb to the sketch. The
    // two tests must stay in this order.
    if (auto* c = dynamic_cast<const engine::Courbe*>(o)) {
        o = &c->Segment();
    }
    if (auto* s = dynamic_cast<const engine::SegmentBase*>(o)) {
        // A segment may have no parent sketch to give; it then falls through to the front plane.
        if (auto e = s->EsquisseParente()) {
            return e->plan;
        }
    }
    // Also the answer for a null object, for instance when a creation call comes while no sketch
    // is active.
    return engine::kPlanFace;
}

// One call as a table action sees it. The accessors read a VARIANT's field without looking at its
// vt: Invoke has already matched each argument with the member's declared types. An action must
// therefore use the accessor that fits the type list declared beside it.
struct Contexte {
    Objet objet;
    std::shared_ptr<RegistreDispatch> registre;
    std::vector<VARIANT*> args; // in the natural order
    // Invoke supplies a local VARIANT when the caller wants no result, so actions write here
    // without testing. It is null only in Formater, which reads arguments and nothing else.
    VARIANT* resultat;

    // A cross-cast from the object to one of its interfaces. If the object does not offer it,
    // std::bad_cast is thrown and Invoke turns it into a failed call.
    template <class I> I& cible() const { return dynamic_cast<I&>(*objet); }
    double r(std::size_t i) const { return args[i]->dblVal; }
    // Copies an array of doubles out of the argument; a null array gives an empty vector. With
    // bounds 0 and 5 the count is 5 - 0 + 1 = 6.
    std::vector<double> reels(std::size_t i) const {
        SAFEARRAY* sa = args[i]->parray;
        std::vector<double> v;
        if (sa) {
            // These starting bounds make a count of zero, which is also what an empty array
            // reports.
            LONG bas = 0, haut = -1;
            SafeArrayGetLBound(sa, 1, &bas);
            SafeArrayGetUBound(sa, 1, &haut);
            const double* d = static_cast<const double*>(sa->pvData);
            v.assign(d, d + (haut - bas + 1));
        }
        return v;
    }
    // A point given to a creation call, in the sketch being edited: as it
    // is, or taken as model coordinates when the double plays that reading.
    tVct creation(std::size_t i) const {
        // A point takes three arguments in a row: creation(3) reads arguments 3, 4 and 5.
        const tVct p{r(i), r(i + 1), r(i + 2)};
        if (!registre->creationsEnEspaceModele) {
            return p;
        }
        // The plane is that of the sketch active at the time of the call, so the same coordinates
        // give another point once another sketch is opened.
        auto active = cible<ISketchManager>().ActiveSketch();
        return engine::DansLePlan(PlanDe(*registre, active.get()), p);
    }
    std::int32_t i4(std::size_t i) const { return args[i]->lVal; }
    std::int16_t i2(std::size_t i) const { return args[i]->iVal; }
    // Any non-zero value is true, so both the usual -1 and a plain 1 are accepted.
    bool b(std::size_t i) const { return args[i]->boolVal != 0; }
    std::string s(std::size_t i) const { return Utf8(args[i]->bstrVal); }
    Objet o(std::size_t i) const {
        IDispatch* d = args[i]->pdispVal;
        Objet r = ObjetDe(d);
        // A null pointer is a valid way to pass no object and comes back as null. A pointer that
        // is not one of the double's faces is refused instead, since the engine could do nothing
        // with it; the throw becomes a failed call.
        if (d && !r) {
            throw std::invalid_argument("objet inconnu du double");
        }
        return r;
    }
    Tableau t(std::size_t i) const {
        SAFEARRAY* sa = args[i]->parray;
        Tableau r;
        if (!sa) {
            return r;
        }
        LONG bas = 0, haut = -1;
        SafeArrayGetLBound(sa, 1, &bas);
        SafeArrayGetUBound(sa, 1, &haut);
        for (LONG k = bas; k <= haut; ++k) {
            // The data starts at the lower bound, hence k - bas: an array running from 1 to 3 is
            // read at 0, 1 and 2. A null or foreign pointer stays in the list as a null object, so
            // positions are kept.
            IDispatch* d = static_cast<IDispatch**>(sa->pvData)[k - bas];
            r.push_back(ObjetDe(d));
        }
        return r;
    }

    // The rendre... methods set the type and the value without clearing what was there before, so
    // the result must not already own anything.
    void rendreReel(double v) const {
        resultat->vt = VT_R8;
        resultat->dblVal = v;
    }
    void rendreEntier(std::int32_t v) const {
        resultat->vt = VT_I4;
        resultat->lVal = v;
    }
    // Methods of the CAD program give 1 for true, properties -1.
    void rendreBooleen(bool v, VARIANT_BOOL vrai = 1) const {
        // A client has to test for non-zero: compared with VARIANT_TRUE, which is -1, a method's
        // true would read as false.
        resultat->vt = VT_BOOL;
        resultat->boolVal = v ? vrai : VARIANT_FALSE;
    }
    void rendreTexte(const std::string& v) const {
        resultat->vt = VT_BSTR;
        resultat->bstrVal = Bstr(v);
    }
    // A null object is answered as VT_DISPATCH with a null pointer, not as VT_EMPTY. When seule is
    // given, the face shows that one interface and no other.
    void rendreObjet(const Objet& o, const char* seule = nullptr) const {
        Dispatch d = FaceDe(o, registre, seule);
        resultat->vt = VT_DISPATCH;
        resultat->pdispVal = d.get();
        if (d) {
            // The local Dispatch gives up its reference on return; without one for the client, the
            // new face would be destroyed before the client could read it.
            d->AddRef();
        }
    }
    void rendreObjets(const Tableau& t) const {
        // An empty list has two possible answers: no value at all under this setting, otherwise an
        // array of length zero. A client has to cope with both.
        if (t.empty() && registre->listeVideCommeVide) {
            resultat->vt = VT_EMPTY;
            return;
        }
        const bool variants = registre->listesEnVariants;
        SAFEARRAY* sa = SafeArrayCreateVector(variants ? VT_VARIANT : VT_DISPATCH, 0,
                                              static_cast<ULONG>(t.size()));
        for (std::size_t k = 0; k < t.size(); ++k) {
            // Each element gets a face of its own, released at the end of the turn; it lives on
            // through the reference the array takes.
            Dispatch d = FaceDe(t[k], registre);
            LONG i = static_cast<LONG>(k);
            if (variants) {
                VARIANT v;
                VariantInit(&v);
                // This VARIANT only borrows the pointer held by d, so it is never cleared:
                // VariantClear would release a reference that d still counts on.
                v.vt = VT_DISPATCH;
                v.pdispVal = d.get();
                SafeArrayPutElement(sa, &i, &v); // copies, adding its own reference
            } else {
                SafeArrayPutElement(sa, &i, d.get());
            }
        }
        // The type must name the same element type as the array was created with, or the client
        // would read VARIANTs as pointers, or the reverse. The array now belongs to the result.
        resultat->vt = VT_ARRAY | (variants ? VT_VARIANT : VT_DISPATCH);
        resultat->parray = sa;
    }
};

using Action = std::function<void(Contexte&)>;

// Decides which flag Invoke asks for when reading: DISPATCH_METHOD for one, DISPATCH_PROPERTYGET
// for the other.
enum class Genre { Methode, Propriete };

// One row of the table. An empty action means that direction does not exist: no poser for a method
// or a read-only property, no lire for a property that can only be assigned. Invoke answers
// DISP_E_MEMBERNOTFOUND for it.
struct Membre {
    std::string interfaceNom;
    std::string nom;
    DISPID id = 0;
    Genre genre = Genre::Methode;
    std::vector<VARTYPE> types; // a method's arguments
    Action lire;                // the method, or the property's get
    // Read only when poser is set, so it stays VT_EMPTY for members that cannot be assigned.
    VARTYPE typePose = VT_EMPTY;
    Action poser; // the property's put (by value)
};

// The trailing underscores keep these names apart from the Windows types BOOL and BSTR.
constexpr VARTYPE R8 = VT_R8, I4 = VT_I4, I2 = VT_I2, BOOL_ = VT_BOOL, BSTR_ = VT_BSTR,
                  DISP = VT_DISPATCH;

// The CAD program's members behind each interface of cad/interfaces.h, with
// the stand-in engine's member that serves each.
class Table {
  public:
    // The order of calls matters: each member goes to the interface named last and takes the next
    // id after its base, so ActiveDoc is 100, Visible 101 and FrameLeft 102. Inserting a member
    // shifts the ids of those after it in the same interface. Interfaces offered by one object
    // need id ranges that do not meet, since Invoke searches by id alone.
    Table() {
        interface_("ISldWorks", 100);
        get("ActiveDoc", [](Contexte& c) { c.rendreObjet(c.cible<ISldWorks>().ActiveDoc()); });
        // Read through rendreBooleen with -1, as it is a property; the methods below leave the
        // default of 1.
        propriete(
            "Visible", [](Contexte& c) { c.rendreBooleen(c.cible<ISldWorks>().Visible(), -1); },
            BOOL_, [](Contexte& c) { c.cible<ISldWorks>().SetVisible(c.b(0)); });
        cadre("FrameLeft", &ISldWorks::FrameLeft, &ISldWorks::SetFrameLeft);
        cadre("FrameTop", &ISldWorks::FrameTop, &ISldWorks::SetFrameTop);
        cadre("FrameWidth", &ISldWorks::FrameWidth, &ISldWorks::SetFrameWidth);
        cadre("FrameHeight", &ISldWorks::FrameHeight, &ISldWorks::SetFrameHeight);
        cadre("FrameState", &ISldWorks::FrameState, &ISldWorks::SetFrameState);
        methode("SetUserPreferenceToggle", {I4, BOOL_},
                [](Contexte& c) { c.cible<ISldWorks>().SetUserPreferenceToggle(c.i4(0), c.b(1)); });
        methode("GetUserPreferenceToggle", {I4}, [](Contexte& c) {
            c.rendreBooleen(c.cible<ISldWorks>().GetUserPreferenceToggle(c.i4(0)));
        });
        methode("OpenDoc6", {BSTR_, I4, I4, BSTR_, VT_BYREF | I4, VT_BYREF | I4}, [](Contexte& c) {
            std::int32_t e = 0, a = 0;
            // The engine fills two local integers, which are then copied into the caller's
            // variables through the by-reference arguments. This happens even when no document
            // comes back, so the client can read the codes beside a null result.
            auto doc = c.cible<ISldWorks>().OpenDoc6(c.s(0), c.i4(1), c.i4(2), c.s(3), e, a);
            *c.args[4]->plVal = e;
            *c.args[5]->plVal = a;
            c.rendreObjet(doc);
        });
        methode("RevisionNumber",
                [](Contexte& c) { c.rendreTexte(c.cible<ISldWorks>().RevisionNumber()); });
        methode("GetUserPreferenceStringValue", {I4}, [](Contexte& c) {
            c.rendreTexte(c.cible<ISldWorks>().GetUserPreferenceStringValue(c.i4(0)));
        });
        methode("NewDocument", {BSTR_, I4, R8, R8}, [](Contexte& c) {
            c.rendreObjet(c.cible<ISldWorks>().NewDocument(c.s(0), c.i4(1), c.r(2), c.r(3)));
        });
        methode("QuitDoc", {BSTR_}, [](Contexte& c) { c.cible<ISldWorks>().QuitDoc(c.s(0)); });

        interface_("IModelDoc2", 200);
        get("SelectionManager",
            [](Contexte& c) { c.rendreObjet(c.cible<IModelDoc2>().SelectionManager()); });
        get("SketchManager",
            [](Contexte& c) { c.rendreObjet(c.cible<IModelDoc2>().SketchManager()); });
        get("FeatureManager",
            [](Contexte& c) { c.rendreObjet(c.cible<IModelDoc2>().FeatureManager()); });
        get("Extension", [](Contexte& c) { c.rendreObjet(c.cible<IModelDoc2>().Extension()); });
        methode("ClearSelection2", {BOOL_},
                [](Contexte& c) { c.cible<IModelDoc2>().ClearSelection2(c.b(0)); });
        methode("GetTitle", [](Contexte& c) { c.rendreTexte(c.cible<IModelDoc2>().GetTitle()); });
        methode("FirstFeature",
                [](Contexte& c) { c.rendreObjet(c.cible<IModelDoc2>().FirstFeature()); });

        interface_("IModelDocExtension", 300);
        // Argument 7 is an object that may be null; c.o(7) passes that on as no object, but
        // refuses one that is not a face of the double.
        methode("SelectByID2", {BSTR_, BSTR_, R8, R8, R8, BOOL_, I4, DISP, I4}, [](Contexte& c) {
            c.rendreBooleen(c.cible<IModelDocExtension>().SelectByID2(
                c.s(0), c.s(1), c.r(2), c.r(3), c.r(4), c.b(5), c.i4(6), c.o(7), c.i4(8)));
        });

        interface_("ISelectionMgr", 400);
        methode("GetSelectedObjectType3", {I4, I4}, [](Contexte& c) {
            c.rendreEntier(c.cible<ISelectionMgr>().GetSelectedObjectType3(c.i4(0), c.i4(1)));
        });
        methode("GetSelectedObject6", {I4, I4}, [](Contexte& c) {
            c.rendreObjet(c.cible<ISelectionMgr>().GetSelectedObject6(c.i4(0), c.i4(1)));
        });
        methode("GetSelectedObjectCount2", {I4}, [](Contexte& c) {
            c.rendreEntier(c.cible<ISelectionMgr>().GetSelectedObjectCount2(c.i4(0)));
        });

        interface_("ISketchManager", 500);
        get("ActiveSketch",
            [](Contexte& c) { c.rendreObjet(c.cible<ISketchManager>().ActiveSketch()); });
        methode("InsertSketch", {BOOL_},
                [](Contexte& c) { c.cible<ISketchManager>().InsertSketch(c.b(0)); });
        // The automation name and the engine's name differ here: AddToDB is served by
        // CreationDirecte, and DisplayWhenAdded just below by AffichageImmediat. Traces and
        // planned failures go by the automation name.
        propriete(
            "AddToDB",
            [](Contexte& c) { c.rendreBooleen(c.cible<ISketchManager>().CreationDirecte(), -1); },
            BOOL_, [](Contexte& c) { c.cible<ISketchManager>().SetCreationDirecte(c.b(0)); });
        propriete(
            "DisplayWhenAdded",
            [](Contexte& c) { c.rendreBooleen(c.cible<ISketchManager>().AffichageImmediat(), -1); },
            BOOL_, [](Contexte& c) { c.cible<ISketchManager>().SetAffichageImmediat(c.b(0)); });
        methode("CreateLine", std::vector<VARTYPE>(6, R8), [](Contexte& c) {
            // Both points pass through creation(), so under creationsEnEspaceModele they are
            // brought into the active sketch's plane before the engine sees them.
            const tVct a = c.creation(0), b = c.creation(3);
            c.rendreObjet(c.cible<ISketchManager>().CreateLine(a[0], a[1], a[2], b[0], b[1], b[2]));
        });
        std::vector<VARTYPE> arc(9, R8);
        // Three points of three reals, then the direction as a 16-bit integer at index 9. Types
        // are compared exactly, so a direction sent as VT_I4 is refused.
        arc.push_back(I2);
        methode("CreateArc", arc, [](Contexte& c) {
            const tVct o = c.creation(0), a = c.creation(3), b = c.creation(6);
            c.rendreObjet(c.cible<ISketchManager>().CreateArc(o[0], o[1], o[2], a[0], a[1], a[2],
                                                              b[0], b[1], b[2], c.i2(9)));
        });
        methode("CreateSpline2", {VT_ARRAY | R8, BOOL_}, [](Contexte& c) {
            std::vector<double> points = c.reels(0);
            // Points come as a flat list, x, y, z after x, y, z. A count that is no multiple of
            // three reaches the engine unchanged, which also keeps the loop below from reading
            // past the end.
            if (c.registre->creationsEnEspaceModele && points.size() % 3 == 0) {
                const auto plan =
                    PlanDe(*c.registre, c.cible<ISketchManager>().ActiveSketch().get());
                for (std::size_t i = 0; i < points.size(); i += 3) {
                    const tVct p =
                        engine::DansLePlan(plan, {points[i], points[i + 1], points[i + 2]});
                    // Each converted point is written back over its own three values, so the
                    // number and order of the points do not change.
                    std::copy(p.begin(), p.end(), points.begin() + static_cast<long>(i));
                }
            }
            c.rendreObjet(c.cible<ISketchManager>().CreateSpline2(points, c.b(1)));
        });
        methode("CreateEllipse", std::vector<VARTYPE>(9, R8), [](Contexte& c) {
            const tVct o = c.creation(0), a = c.creation(3), b = c.creation(6);
            c.rendreObjet(c.cible<ISketchManager>().CreateEllipse(o[0], o[1], o[2], a[0], a[1],
                                                                  a[2], b[0], b[1], b[2]));
        });
        methode("CreateParabola", std::vector<VARTYPE>(12, R8), [](Contexte& c) {
            c.rendreObjet(c.cible<ISketchManager>().CreateParabola(
                c.r(0), c.r(1), c.r(2), c.r(3), c.r(4), c.r(5), c.r(6), c.r(7), c.r(8), c.r(9),
                c.r(10), c.r(11)));
        });
        methode("SketchUseEdge3", {BOOL_, BOOL_}, [](Contexte& c) {
            c.rendreBooleen(c.cible<ISketchManager>().SketchUseEdge3(c.b(0), c.b(1)));
        });

        interface_("ISketch", 600);
        methode("GetSketchSegments",
                [](Contexte& c) { c.rendreObjets(c.cible<ISketch>().GetSketchSegments()); });
        // Model to sketch: p_s[i] = (p_m - o) . axis_i, as row vectors.
        get("ModelToSketchTransform", [](Contexte& c) {
            // Under transformationPerdue the answer is the front plane's transform, whatever plane
            // the sketch lies on; a client relying on it alone would then misplace a sketch drawn
            // elsewhere.
            const auto plan = c.registre->transformationPerdue ? engine::kPlanFace
                                                               : PlanDe(*c.registre, c.objet.get());
            c.rendreObjet(std::make_shared<engine::Transformation>(engine::ModeleVersPlan(plan)));
        });

        interface_("IMathTransform", 1800);
        get("ArrayData", [](Contexte& c) {
            const auto v = c.cible<IMathTransform>().ArrayData();
            SAFEARRAY* sa = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(v.size()));
            std::copy(v.begin(), v.end(), static_cast<double*>(sa->pvData));
            // The array passes to the result VARIANT, whose owner frees it.
            c.resultat->vt = VT_ARRAY | VT_R8;
            c.resultat->parray = sa;
        });

        interface_("IFeature", 700);
        get("Name", [](Contexte& c) { c.rendreTexte(c.cible<IFeature>().Name()); });
        methode("GetSpecificFeature2",
                [](Contexte& c) { c.rendreObjet(c.cible<IFeature>().GetSpecificFeature2()); });
        methode("GetNextFeature",
                [](Contexte& c) { c.rendreObjet(c.cible<IFeature>().GetNextFeature()); });
        methode("GetTypeName2",
                [](Contexte& c) { c.rendreTexte(c.cible<IFeature>().GetTypeName2()); });
        methode("Select2", {BOOL_, I4},
                [](Contexte& c) { c.rendreBooleen(c.cible<IFeature>().Select2(c.b(0), c.i4(1))); });

        interface_("IRefPlane", 1900);
        get("Transform", [](Contexte& c) { c.rendreObjet(c.cible<IRefPlane>().Transform()); });

        interface_("ISketchSegment", 800);
        methode("GetType",
                [](Contexte& c) { c.rendreEntier(c.cible<ISketchSegment>().GetType()); });
        methode("GetName", [](Contexte& c) { c.rendreTexte(c.cible<ISketchSegment>().GetName()); });
        methode("GetLength",
                [](Contexte& c) { c.rendreReel(c.cible<ISketchSegment>().GetLength()); });
        propriete(
            "ConstructionGeometry",
            [](Contexte& c) {
                c.rendreBooleen(c.cible<ISketchSegment>().ConstructionGeometry(), -1);
            },
            BOOL_, [](Contexte& c) { c.cible<ISketchSegment>().SetConstructionGeometry(c.b(0)); });
        methode("GetCurve", [](Contexte& c) {
            auto courbe = c.cible<ISketchSegment>().GetCurve();
            if (!courbe) {
                c.resultat->vt = VT_EMPTY; // text: nothing, as the CAD program says
                return;
            }
            // The interface is named because Interfaces() never lists ICurve: this is the only way
            // a face comes to offer the curve's members.
            c.rendreObjet(courbe, "ICurve");
        });
        methode("GetSketch",
                [](Contexte& c) { c.rendreObjet(c.cible<ISketchSegment>().GetSketch()); });
        methode("Select4", {BOOL_, DISP}, [](Contexte& c) {
            c.rendreBooleen(c.cible<ISketchSegment>().Select4(c.b(0), c.o(1)));
        });

        interface_("ISketchLine", 900);
        methode("GetStartPoint2",
                [](Contexte& c) { c.rendreObjet(c.cible<ISketchLine>().GetStartPoint2()); });
        methode("GetEndPoint2",
                [](Contexte& c) { c.rendreObjet(c.cible<ISketchLine>().GetEndPoint2()); });

        interface_("ISketchArc", 1000);
        methode("GetStartPoint2",
                [](Contexte& c) { c.rendreObjet(c.cible<ISketchArc>().GetStartPoint2()); });
        methode("GetEndPoint2",
                [](Contexte& c) { c.rendreObjet(c.cible<ISketchArc>().GetEndPoint2()); });
        methode("GetCenterPoint2",
                [](Contexte& c) { c.rendreObjet(c.cible<ISketchArc>().GetCenterPoint2()); });
        methode("GetRotationDir",
                [](Contexte& c) { c.rendreEntier(c.cible<ISketchArc>().GetRotationDir()); });

        interface_("ISketchParabola", 1100);
        methode("GetStartPoint2",
                [](Contexte& c) { c.rendreObjet(c.cible<ISketchParabola>().GetStartPoint2()); });
        methode("GetEndPoint2",
                [](Contexte& c) { c.rendreObjet(c.cible<ISketchParabola>().GetEndPoint2()); });
        methode("GetFocalPoint2",
                [](Contexte& c) { c.rendreObjet(c.cible<ISketchParabola>().GetFocalPoint2()); });
        methode("GetApexPoint2",
                [](Contexte& c) { c.rendreObjet(c.cible<ISketchParabola>().GetApexPoint2()); });

        interface_("ISketchEllipse", 1600);
        methode("GetStartPoint2",
                [](Contexte& c) { c.rendreObjet(c.cible<ISketchEllipse>().GetStartPoint2()); });
        methode("GetEndPoint2",
                [](Contexte& c) { c.rendreObjet(c.cible<ISketchEllipse>().GetEndPoint2()); });
        methode("GetCenterPoint2",
                [](Contexte& c) { c.rendreObjet(c.cible<ISketchEllipse>().GetCenterPoint2()); });
        methode("GetMajorPoint2",
                [](Contexte& c) { c.rendreObjet(c.cible<ISketchEllipse>().GetMajorPoint2()); });
        methode("GetMinorPoint2",
                [](Contexte& c) { c.rendreObjet(c.cible<ISketchEllipse>().GetMinorPoint2()); });

        // The insertion point as the CAD program gives it: an array of three
        // doubles.
        interface_("ISketchText", 1700);
        methode("GetCoordinates", [](Contexte& c) {
            const std::vector<double> d = c.cible<ISketchText>().GetCoordinates();
            SAFEARRAY* sa = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(d.size()));
            // A text without coordinates gives an array of length zero rather than an empty
            // VARIANT, so the client still receives the type it expects.
            if (!d.empty()) {
                std::copy(d.begin(), d.end(), static_cast<double*>(sa->pvData));
            }
            c.resultat->vt = VT_ARRAY | VT_R8;
            c.resultat->parray = sa;
        });

        interface_("ISketchPoint", 1200);
        get("X", [](Contexte& c) { c.rendreReel(c.cible<ISketchPoint>().X()); });
        get("Y", [](Contexte& c) { c.rendreReel(c.cible<ISketchPoint>().Y()); });
        get("Z", [](Contexte& c) { c.rendreReel(c.cible<ISketchPoint>().Z()); });
        methode("GetSketch",
                [](Contexte& c) { c.rendreObjet(c.cible<ISketchPoint>().GetSketch()); });

        interface_("ICurve", 1300);
        methode("GetPCurveParams2", [](Contexte& c) {
            const Objet donnees = c.cible<ICurve>().GetSplineParams();
            // PlanDe cannot climb from the spline data to a sketch, so the plane is noted here,
            // while the curve is at hand, for GetSegments to find. The key is the bare address and
            // does not keep the data alive; asking again for data at the same address overwrites
            // the entry.
            c.registre->planDonnees[donnees.get()] = PlanDe(*c.registre, c.objet.get());
            c.rendreObjet(donnees, "ISplineParamData");
        });

        // The stand-in engine holds cubic pieces in three dimensions; the
        // double may lay them out with fewer terms or values.
        interface_("ISplineParamData", 1400);
        get("Order", [](Contexte& c) { c.rendreEntier(c.registre->ordreSpline); });
        get("Dimension", [](Contexte& c) { c.rendreEntier(c.registre->dimensionSpline); });
        get("SegmentCount",
            [](Contexte& c) { c.rendreEntier(c.cible<ISplineParamData>().GetPolynomialCount()); });
        // The engine gives 12 values per piece: four terms, constant first, of three coordinates
        // each. They are moved to the model if asked, laid out again in the announced order and
        // dimension, possibly replaced or refused by the registry, then handed over in the
        // caller's VARIANT, with success told apart in the returned boolean.
        methode("GetSegments", {VT_BYREF | VT_VARIANT}, [](Contexte& c) {
            std::vector<double> cubiques;
            bool ok = c.cible<ISplineParamData>().GetPolynomialData(cubiques);
            if (c.registre->courbesEnEspaceModele) {
                // Sketch to model: the axes carry every coefficient, the
                // origin the constant term only.
                const auto plan = c.registre->planDonnees.find(c.objet.get());
                // Data whose plane was not noted by GetPCurveParams2 falls back on PlanDe, which
                // gives the imposed plane or the front one.
                const auto a = plan != c.registre->planDonnees.end()
                                   ? plan->second
                                   : PlanDe(*c.registre, c.objet.get());
                // Stops at the last whole piece, so leftover values at the end are not touched.
                for (std::size_t p = 0; p + 12 <= cubiques.size(); p += 12) {
                    for (std::size_t k = 0; k < 4; ++k) {
                        double* v = &cubiques[p + 3 * k];
                        // The three coordinates are copied first because v is overwritten while
                        // they are still needed.
                        const double x = v[0], y = v[1], z = v[2];
                        for (std::size_t j = 0; j < 3; ++j) {
                            // The plane holds its three axes in a[0] to a[8] and its origin in
                            // a[9] to a[11]. With axes (1,0,0), (0,0,-1), (0,1,0) and origin
                            // (0,0,5), the constant term (2,3,0) becomes (2,0,2), its last value
                            // being 3 × -1 + 5. A linear term (1,1,0) becomes (1,0,-1), without
                            // the origin.
                            v[j] = x * a[j] + y * a[3 + j] + z * a[6 + j] + (k == 0 ? a[9 + j] : 0);
                        }
                    }
                }
            }
            std::vector<double> d;
            const std::int32_t ordre = c.registre->ordreSpline;
            const std::int32_t dim = c.registre->dimensionSpline;
            // Each piece goes from 4 × 3 values to ordre × dim. Order 3 and dimension 2 leave 6
            // values, the cubic term and z being dropped; order 5 and dimension 3 give 15, the
            // fifth term filled with zeros. Term 2, y of the second piece is read at 12 + 3 × 2 +
            // 1 = 19.
            for (std::size_t p = 0; p + 12 <= cubiques.size(); p += 12) {
                for (std::int32_t k = 0; k < ordre; ++k) {
                    for (std::int32_t x = 0; x < dim; ++x) {
                        d.push_back(k < 4 && x < 3 ? cubiques[p + 3 * k + x] : 0.0);
                    }
                }
            }
            // Replaces the values whatever the order and dimension announced, and leaves the
            // success answer as the engine gave it.
            if (c.registre->segmentsBruts) {
                d = *c.registre->segmentsBruts;
            }
            // Comes last so that a refusal wins over segmentsBruts: the client gets false and an
            // array of length zero.
            if (c.registre->segmentsRefuses) {
                ok = false;
                d.clear();
            }
            SAFEARRAY* sa = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(d.size()));
            if (!d.empty()) {
                std::copy(d.begin(), d.end(), static_cast<double*>(sa->pvData));
            }
            VARIANT* sortie = c.args[0]->pvarVal;
            // The caller's VARIANT may still own a value from an earlier call; it is released
            // before being written over, or it would leak. The new array then belongs to the
            // caller.
            VariantClear(sortie);
            sortie->vt = VT_ARRAY | VT_R8;
            sortie->parray = sa;
            c.rendreBooleen(ok);
        });

        interface_("IStructuralMemberGroup", 1500);
        // Reading goes through rendreObjets, so a client may see an array of VARIANTs or no value
        // at all; assigning takes an array of VT_DISPATCH and nothing else.
        propriete(
            "Segments",
            [](Contexte& c) { c.rendreObjets(c.cible<IStructuralMemberGroup>().Segments()); },
            VT_ARRAY | VT_DISPATCH,
            [](Contexte& c) { c.cible<IStructuralMemberGroup>().SetSegments(c.t(0)); });
        // Assigned by value only: a client must find that out.
        pose("AlignmentVector", DISP,
             [](Contexte& c) { c.cible<IStructuralMemberGroup>().SetSegmentDirection(c.o(0)); });
        pose("CornerTreatmentType", I4, [](Contexte& c) {
            // Under this setting a corner type given while the group's traitementCoin is off is
            // dropped without an error: the call succeeds and is traced but changes nothing. A
            // client has to assign ApplyCornerTreatment before this property.
            if (c.registre->coinSeulementSiApplique &&
                !dynamic_cast<engine::GroupeMembres&>(*c.objet).traitementCoin) {
                return;
            }
            // The CAD program's end conditions, back to the tool's codes.
            std::int32_t t = 0;
            // Condition 4 becomes 1, condition 1 becomes 2, and 2 and 3 both become 3, so those
            // two can no longer be told apart in the engine. Any other value fails the call
            // instead of passing for one of these.
            switch (c.i4(0)) {
            case 4:
                t = 1;
                break;
            case 1:
                t = 2;
                break;
            case 2:
            case 3:
                t = 3;
                break;
            default:
                throw std::invalid_argument("condition d'extrémité inconnue");
            }
            c.cible<IStructuralMemberGroup>().SetTypeTraitementCoin(t);
        });
        pose("ApplyCornerTreatment", BOOL_,
             [](Contexte& c) { c.cible<IStructuralMemberGroup>().SetTraitementCoin(c.b(0)); });
        // Mirroring is the double's own record: the engine knows only the
        // axis laid along the alignment object.
        pose("MirrorProfile", BOOL_,
             [](Contexte& c) { c.registre->miroir[c.objet.get()] = c.b(0); });
        pose("MirrorProfileAxis", I4,
             [](Contexte& c) { c.registre->axeMiroir[c.objet.get()] = c.i4(0); });
        pose("AlignAxis", I4,
             [](Contexte& c) { c.cible<IStructuralMemberGroup>().SetAxeAlignement(c.i4(0)); });
        pose("GapWithinGroup", R8,
             [](Contexte& c) { c.cible<IStructuralMemberGroup>().SetEcartDansGroupe(c.r(0)); });
        pose("GapForOtherGroups", R8,
             [](Contexte& c) { c.cible<IStructuralMemberGroup>().SetEcartAutresGroupes(c.r(0)); });
        pose("Angle", R8, [](Contexte& c) { c.cible<IStructuralMemberGroup>().SetAngle(c.r(0)); });

        interface_("IFeatureManager", 1600);
        pose("EnableFeatureTree", BOOL_,
             [](Contexte& c) { c.cible<IFeatureManager>().EnableFeatureTree(c.b(0)); });
        pose("EnableFeatureTreeWindow", BOOL_,
             [](Contexte& c) { c.cible<IFeatureManager>().SetFenetreArbreActive(c.b(0)); });
        methode("CreateStructuralMemberGroup", [](Contexte& c) {
            c.rendreObjet(c.cible<IFeatureManager>().CreateStructuralMemberGroup());
        });
        methode("InsertStructuralWeldment5", {BSTR_, I4, BOOL_, VT_ARRAY | VT_DISPATCH, BSTR_},
                [](Contexte& c) {
                    // The engine's member takes no configuration, so a named one is refused rather
                    // than silently ignored. The call is served by InsertStructuralWeldment4, but
                    // is traced and made to fail under the name ending in 5.
                    if (!c.s(4).empty()) {
                        throw std::invalid_argument("configuration de profil inconnue");
                    }
                    c.rendreObjet(c.cible<IFeatureManager>().InsertStructuralWeldment4(
                        c.s(0), c.i4(1), c.b(2), c.t(3)));
                });
        methode("InsertRefPlane", {I4, R8, I4, R8, I4, R8}, [](Contexte& c) {
            c.rendreObjet(c.cible<IFeatureManager>().InsertRefPlane(c.i4(0), c.r(1), c.i4(2),
                                                                    c.r(3), c.i4(4), c.r(5)));
        });
    }

    // Throws std::out_of_range for a name the table does not hold, so a misspelt interface given
    // to FaceDe fails as the face is built.
    const std::vector<Membre>& membres(const std::string& i) const { return table_.at(i); }

  private:
    void interface_(const char* nom, DISPID base) {
        courante_ = nom;
        prochain_ = base;
        // Creates the list at once, so an interface that has no member yet is still known to
        // membres().
        table_[nom];
    }
    // The reference returned holds only until the next member is added to the same interface,
    // since the vector may move its elements. The helpers below fill the row at once and keep
    // nothing.
    Membre& ajouter(const char* nom, Genre g) {
        Membre m;
        m.interfaceNom = courante_;
        m.nom = nom;
        m.id = prochain_++;
        m.genre = g;
        table_[courante_].push_back(std::move(m));
        return table_[courante_].back();
    }
    void methode(const char* nom, std::vector<VARTYPE> types, Action a) {
        Membre& m = ajouter(nom, Genre::Methode);
        m.types = std::move(types);
        m.lire = std::move(a);
    }
    void methode(const char* nom, Action a) { methode(nom, {}, std::move(a)); }
    void get(const char* nom, Action a) { ajouter(nom, Genre::Propriete).lire = std::move(a); }
    // A property that can be assigned but not read: lire stays empty, so a client asking for its
    // value is told the member does not exist.
    void pose(const char* nom, VARTYPE t, Action a) {
        Membre& m = ajouter(nom, Genre::Propriete);
        m.typePose = t;
        m.poser = std::move(a);
    }
    void propriete(const char* nom, Action lire, VARTYPE t, Action poser) {
        Membre& m = ajouter(nom, Genre::Propriete);
        m.lire = std::move(lire);
        m.typePose = t;
        m.poser = std::move(poser);
    }
    // Takes the getter and setter as member pointers, so that the frame properties share one pair
    // of actions, each reading and writing a VT_I4.
    void cadre(const char* nom, std::int32_t (ISldWorks::*lire)(),
               void (ISldWorks::*poser)(std::int32_t)) {
        propriete(
            nom, [lire](Contexte& c) { c.rendreEntier((c.cible<ISldWorks>().*lire)()); }, I4,
            [poser](Contexte& c) { (c.cible<ISldWorks>().*poser)(c.i4(0)); });
    }

    std::map<std::string, std::vector<Membre>> table_;
    std::string courante_;
    DISPID prochain_ = 0;
};

// Built on first use and never changed afterwards. Each FaceDispatch keeps pointers to its rows,
// which therefore have to stay in place for the whole run.
const Table& LaTable() {
    static const Table t;
    return t;
}

// The interfaces an engine object offers, as the CAD program's objects do:
// a segment is no curve there (its curve is an object of its own).
std::vector<std::string> Interfaces(const Objet& o, const char* seule) {
    // The object is not examined here: if it does not really offer the named interface, the
    // mistake only shows when a member is called and cible() throws.
    if (seule) {
        return {seule};
    }
    std::vector<std::string> r;
    // The argument is a null pointer that serves only to carry the interface type to the lambda;
    // it is never dereferenced.
    auto offre = [&](auto* type, const char* nom) {
        using I = std::remove_pointer_t<decltype(type)>;
        if (std::dynamic_pointer_cast<I>(o)) {
            r.push_back(nom);
        }
    };
    // The order of these lines is the order of members on a face and part of the key made by
    // GenreDObjet. If two interfaces of one object share a member name, GetIDsOfNames keeps the
    // later one.
    offre(static_cast<ISldWorks*>(nullptr), "ISldWorks");
    offre(static_cast<IModelDoc2*>(nullptr), "IModelDoc2");
    offre(static_cast<IModelDocExtension*>(nullptr), "IModelDocExtension");
    offre(static_cast<ISelectionMgr*>(nullptr), "ISelectionMgr");
    offre(static_cast<ISketchManager*>(nullptr), "ISketchManager");
    offre(static_cast<ISketch*>(nullptr), "ISketch");
    offre(static_cast<IFeature*>(nullptr), "IFeature");
    offre(static_cast<IRefPlane*>(nullptr), "IRefPlane");
    offre(static_cast<IMathTransform*>(nullptr), "IMathTransform");
    offre(static_cast<ISketchSegment*>(nullptr), "ISketchSegment");
    offre(static_cast<ISketchLine*>(nullptr), "ISketchLine");
    offre(static_cast<ISketchArc*>(nullptr), "ISketchArc");
    offre(static_cast<ISketchParabola*>(nullptr), "ISketchParabola");
    offre(static_cast<ISketchEllipse*>(nullptr), "ISketchEllipse");
    offre(static_cast<ISketchText*>(nullptr), "ISketchText");
    offre(static_cast<ISketchPoint*>(nullptr), "ISketchPoint");
    offre(static_cast<ISplineParamData*>(nullptr), "ISplineParamData");
    offre(static_cast<IStructuralMemberGroup*>(nullptr), "IStructuralMemberGroup");
    offre(static_cast<IFeatureManager*>(nullptr), "IFeatureManager");
    return r;
}

// The kind of an object: its interfaces, numbered in order of appearance.
int GenreDObjet(const std::vector<std::string>& interfaces) {
    static std::map<std::string, int> genres;
    std::string cle;
    for (const auto& i : interfaces) {
        // The separator ends each name, so that two different lists cannot run together into the
        // same key.
        cle += i + ";";
    }
    // An existing key keeps its number, as emplace then inserts nothing. A new one gets the size
    // before insertion plus one, so the first kind is 1. The numbers depend on the order in which
    // a run meets the kinds, so a test cannot count on a given value.
    return genres.emplace(cle, static_cast<int>(genres.size()) + 1).first->second;
}

// The type description of a kind of object: only its GUID is read.
class InfoDeType final : public ITypeInfo {
  public:
    // The kind goes into the last two bytes of a fixed GUID: kind 1 ends in 00 01, kind 258 in 01
    // 02. Two descriptions of the same kind thus carry the same GUID, though each request creates
    // a new one, and a client can recognise the kind by it.
    explicit InfoDeType(int genre) {
        attr_.guid = {0x2d4c9e10, 0x7a3b, 0x4c55, {0x8e, 0x61, 0, 0, 0, 0, 0, 0}};
        attr_.guid.Data4[7] = static_cast<unsigned char>(genre);
        attr_.guid.Data4[6] = static_cast<unsigned char>(genre >> 8);
        attr_.typekind = TKIND_DISPATCH;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** p) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ITypeInfo)) {
            *p = static_cast<ITypeInfo*>(this);
            AddRef();
            return S_OK;
        }
        *p = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG n = --refs_;
        if (n == 0) {
            delete this;
        }
        return n;
    }
    // Lends the structure held inside this object instead of allocating one, which is why
    // ReleaseTypeAttr has nothing to free. The pointer is good only while the client holds the
    // type description.
    HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** a) override {
        *a = &attr_;
        return S_OK;
    }
    void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR*) override {}
    // From here on, what a client could ask beyond the attributes is answered with E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT, FUNCDESC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVarDesc(UINT, VARDESC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNames(MEMBERID, BSTR*, UINT, UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT, HREFTYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT, INT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR*, UINT, MEMBERID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(PVOID, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID, BSTR*, BSTR*, DWORD*, BSTR*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID, INVOKEKIND, PVOID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, PVOID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetMops(MEMBERID, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib**, UINT*) override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC*) override {}
    void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC*) override {}

  private:
    // Starts at one for the creator: GetTypeInfo hands that reference straight to the client.
    std::atomic<ULONG> refs_{1};
    TYPEATTR attr_{};
};

// Turns an argument into the text kept in the trace, through the engine's own formatter, so that
// both write a value in the same way.
std::string Formater(const VARIANT& v) {
    switch (v.vt) {
    case VT_R8:
        return engine::Formater(v.dblVal);
    case VT_I4:
        // The cast chooses the overload: the VARIANT's field is a Windows LONG, a distinct type
        // from std::int32_t.
        return engine::Formater(static_cast<std::int32_t>(v.lVal));
    case VT_I2:
        return engine::Formater(static_cast<std::int16_t>(v.iVal));
    case VT_BOOL:
        return engine::Formater(v.boolVal != 0);
    case VT_BSTR:
        return engine::Formater(Utf8(v.bstrVal));
    case VT_DISPATCH:
        return engine::Formater(ObjetDe(v.pdispVal));
    case VT_ARRAY | VT_DISPATCH: {
        // A context with no target, registry or result, made only to borrow t() for reading the
        // array. The const_cast is harmless because t() does not write to the argument.
        Contexte c{nullptr, nullptr, {const_cast<VARIANT*>(&v)}, nullptr};
        return engine::Formater(c.t(0));
    }
    default:
        // Covers arguments passed by reference, which the action has not filled yet when the trace
        // is taken, and also arrays of doubles, whose values therefore do not appear in a trace.
        return "<sortie>";
    }
}

// Called by the client, not by Invoke: until then the EXCEPINFO has no description. It adds the
// text alone, the scode having been set by echouer.
HRESULT STDAPICALLTYPE RemplirDescription(EXCEPINFO* e) {
    e->bstrDescription = Bstr("Description différée du double");
    return S_OK;
}

// The automation object a client holds. It keeps its engine object and the registry alive. Each
// FaceDe call makes a new one, so two answers for the same engine object are different pointers;
// to compare them, go through ObjetDe.
class FaceDispatch final : public IDispatch {
  public:
    FaceDispatch(Objet o, std::shared_ptr<RegistreDispatch> r, const char* seule)
        : objet_(std::move(o)), registre_(std::move(r)) {
        // The member list is settled once, here, while the registry's settings are looked up again
        // at every call and can be changed between two calls.
        const auto interfaces = Interfaces(objet_, seule);
        genre_ = GenreDObjet(interfaces);
        for (const auto& i : interfaces) {
            for (const auto& m : LaTable().membres(i)) {
                membres_.push_back(&m);
            }
        }
    }
    const Objet& objet() const { return objet_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** p) override {
        if (!p) {
            return E_POINTER;
        }
        // The double's own identifier is answered with the IDispatch pointer, the very type
        // ObjetDe casts back from; the two must stay in step.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
            IsEqualIID(iid, kIidFace)) {
            *p = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *p = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG n = --refs_;
        if (n == 0) {
            delete this;
        }
        return n;
    }
    // Without infoDeType the face says it has no type description and GetTypeInfo refuses, so a
    // client has to manage with names alone.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        *n = registre_->infoDeType ? 1 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT i, LCID, ITypeInfo** t) override {
        if (!registre_->infoDeType || i != 0) {
            return DISP_E_BADINDEX;
        }
        *t = new InfoDeType(genre_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* noms, UINT n, LCID,
                                            DISPID* ids) override {
        HRESULT hr = S_OK;
        // Counts every request, found or not, so a test can tell whether a client looks a name up
        // again or remembers its id.
        ++registre_->resolutions;
        for (UINT i = 0; i < n; ++i) {
            ids[i] = DISPID_UNKNOWN;
        }
        if (n == 0) {
            return S_OK;
        }
        // Only the first name is a member; any others would name its arguments, which the double
        // does not support. The comparison is exact, capitals included.
        const std::string nom = Utf8(noms[0]);
        for (const Membre* m : membres_) {
            if (m->nom == nom) {
                ids[0] = id(*m);
            }
        }
        // With more than one name the answer is an error, even though ids[0] may hold the member's
        // id.
        if (ids[0] == DISPID_UNKNOWN || n > 1) {
            hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }

    // The order of the steps decides what a test can see: an attempt is counted as soon as the
    // member is found, a refusal comes before any check, and the trace is written only once kind,
    // count and types are right, before a planned failure or the action.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD genre, DISPPARAMS* p,
                                     VARIANT* resultat, EXCEPINFO* info, UINT* argErr) override {
        const Membre* m = nullptr;
        for (const Membre* x : membres_) {
            // The parameter hides the method of the same name, hence this->.
            if (this->id(*x) == id) {
                m = x;
            }
        }
        if (!m) {
            return DISP_E_MEMBERNOTFOUND;
        }
        // Counts refused calls too, so retries show here while appels holds only the calls that
        // got through the checks.
        ++registre_->essais[m->nom];
        if (auto r = registre_->refus.find(m->nom);
            r != registre_->refus.end() && r->second.restants > 0) {
            // A refusal wears out: with restants at 2, the first two calls return the code and the
            // third goes on as usual.
            --r->second.restants;
            return r->second.code;
        }
        const bool pose = genre & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
        std::vector<VARTYPE> types;
        const Action* action = nullptr;
        if (pose) {
            // Only assignment by value is implemented, as for every property
            // of the CAD program whose kind the documentation gives.
            if (!m->poser || !(genre & DISPATCH_PROPERTYPUT)) {
                return DISP_E_MEMBERNOTFOUND;
            }
            // Automation requires the new value to be passed as the single named argument
            // DISPID_PROPERTYPUT; without that mark the assignment is refused.
            if (p->cNamedArgs != 1 || p->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
                return DISP_E_PARAMNOTFOUND;
            }
            types = {m->typePose};
            action = &m->poser;
        } else {
            const WORD voulu = m->genre == Genre::Methode ? DISPATCH_METHOD : DISPATCH_PROPERTYGET;
            // A client that sends both the method and the property-get flags is accepted for
            // either kind, as one matching flag is enough.
            if (!m->lire || !(genre & voulu)) {
                return DISP_E_MEMBERNOTFOUND;
            }
            if (p->cNamedArgs != 0) {
                return DISP_E_NONAMEDARGS;
            }
            types = m->types;
            action = &m->lire;
        }
        // The count must be exact: no argument is optional in the table.
        if (p->cArgs != types.size()) {
            return DISP_E_BADPARAMCOUNT;
        }
        Contexte c{objet_, registre_, {}, resultat};
        for (std::size_t i = 0; i < types.size(); ++i) {
            // COM passes arguments last first. With three of them, the first is in rgvarg[2] and
            // the last in rgvarg[0]; from here on c.args has them in natural order.
            VARIANT* a = &p->rgvarg[types.size() - 1 - i];
            // No conversion is attempted: an integer given for a real is refused, where a more
            // lenient server might convert it. The position reported in argErr is the one in
            // rgvarg, counted from the last argument.
            if (a->vt != types[i]) {
                if (argErr) {
                    *argErr = static_cast<UINT>(types.size() - 1 - i);
                }
                return DISP_E_TYPEMISMATCH;
            }
            c.args.push_back(a);
        }
        AppelDispatch trace{m->nom, {}};
        for (VARIANT* a : c.args) {
            trace.arguments.push_back(Formater(*a));
        }
        // Recorded before the action runs, so the text shows the arguments as they came in, and a
        // call that then fails is still in the list.
        registre_->appels.push_back(std::move(trace));

        // Unlike a refusal, a planned failure does not wear out: it answers every call to the
        // member while it stays in the registry, and the engine is not touched.
        auto panne = registre_->pannes.find(m->nom);
        if (panne != registre_->pannes.end()) {
            const auto armee = panne->second;
            return echouer(armee, info);
        }
        automation::Variant local;
        // The actions write their result without testing, so a caller that wants none still needs
        // a place for it.
        if (!c.resultat) {
            c.resultat = local.get();
        }
        try {
            (*action)(c);
        } catch (const std::exception& e) {
            // An exception must not cross a COM boundary. Its text reaches the client as the
            // description of the error, which is how an engine failure or a refusal thrown by an
            // action shows up there.
            return echouer({RegistreDispatch::Panne::Description, e.what()}, info);
        }
        return S_OK;
    }

  private:
    // Plays one way for a call to fail. Panne::Code returns a bare HRESULT and leaves info alone;
    // the other kinds return DISP_E_EXCEPTION and fill info if the caller gave one.
    static HRESULT echouer(const RegistreDispatch::PanneArmee& p, EXCEPINFO* info) {
        using P = RegistreDispatch::Panne;
        if (p.genre == P::Code) {
            return p.code;
        }
        if (!info) {
            return DISP_E_EXCEPTION;
        }
        *info = EXCEPINFO{};
        info->scode = E_FAIL;
        switch (p.genre) {
        case P::Description:
            info->bstrSource = Bstr("Double");
            info->bstrDescription = Bstr(p.texte);
            break;
        case P::DiffereeValide:
            // Only the function is given, with no text: a client that reads the description
            // without calling it first finds nothing.
            info->pfnDeferredFillIn = &RemplirDescription;
            break;
        case P::DiffereeTronquee: {
            // As a faulty marshaller leaves it: the lower half of the address.
            auto a = reinterpret_cast<std::uintptr_t>(&RemplirDescription) & 0xFFFFFFFFu;
            // An address such as 0x00007FF612345678 is cut to 0x12345678. One that already fits in
            // 32 bits would come through whole and still work, so a low address that cannot be
            // called is put in its place.
            if (a == reinterpret_cast<std::uintptr_t>(&RemplirDescription)) {
                a = 0x10;
            }
            info->pfnDeferredFillIn = reinterpret_cast<decltype(info->pfnDeferredFillIn)>(a);
            break;
        }
        default:
            break;
        }
        return DISP_E_EXCEPTION;
    }

    DISPID id(const Membre& m) const {
        // Under this setting the same member has another id on each kind of object: id 100 is
        // 300100 on kind 3. The step is far larger than the ids in the table, so kinds do not
        // overlap. A client that reuses an id from another kind gets DISP_E_MEMBERNOTFOUND.
        return registre_->identifiantsParGenre ? m.id + 100000 * genre_ : m.id;
    }

    std::atomic<ULONG> refs_{1};
    Objet objet_;
    std::shared_ptr<RegistreDispatch> registre_;
    std::vector<const Membre*> membres_;
    int genre_ = 0;
};

} // namespace

Dispatch FaceDe(const Objet& objet, const std::shared_ptr<RegistreDispatch>& registre,
                const char* seule) {
    // No object gives an empty Dispatch, which rendreObjet passes on as a null pointer.
    if (!objet) {
        return {};
    }
    // The face is born with one reference, which goes to the Dispatch; adding another here would
    // keep the face alive for good.
    return Dispatch::Prendre(new FaceDispatch(objet, registre, seule));
}

Objet ObjetDe(IDispatch* face) {
    if (!face) {
        return nullptr;
    }
    void* p = nullptr;
    // Asking for the double's own identifier is what tells its faces from other objects: a foreign
    // one declines and gives null, so the cast below is never tried on it.
    if (FAILED(face->QueryInterface(kIidFace, &p))) {
        return nullptr;
    }
    // Goes back through IDispatch because QueryInterface stored that pointer type; casting
    // straight from void* to FaceDispatch would skip any adjustment between the two.
    auto* f = static_cast<FaceDispatch*>(static_cast<IDispatch*>(p));
    Objet o = f->objet();
    // Gives back the reference QueryInterface added, once the engine object has been copied and no
    // longer depends on the face.
    f->Release();
    return o;
}

} // namespace kestrel::test
