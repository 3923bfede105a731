// The conversions between the tool's values and automation values, each in
// both directions, with the values that break naive code.
#include "cad/automation/Variant.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

using namespace kestrel::cad;
using namespace kestrel::cad::automation;

namespace {

// An automation object that only counts its references, to see that lists
// and variants neither leak nor over-release what they hold.
class Compte final : public IDispatch {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** p) override {
        // One pointer serves both identifiers, and the AddRef before returning gives the caller a
        // reference of its own, which it must release. Reading an object out of a VT_UNKNOWN
        // variant depends on this answer.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
            *p = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *p = nullptr;
        // COM requires a null output pointer along with E_NOINTERFACE, so that a caller testing
        // only the pointer sees nothing to release.
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // The count is returned but nothing is deleted at zero: the tests keep these objects on the
    // stack, and one release too many shows as a wrong count instead of a destroyed object.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
    // Starts at 1 for the test's own variable, so a balanced test reads 1 again once its lists and
    // variants are gone.
    std::atomic<ULONG> refs{1};
};

// The length comes from the BSTR's own prefix, not from a terminator, so a zero unit inside the
// text would be compared too. The pointer must not be null.
std::wstring Large(BSTR b) {
    return std::wstring(b, SysStringLen(b));
}

} // namespace

// ------------------------------------------------------------------ texts

TEST(ConversionTexte, AllerEtRetour) {
    struct Cas {
        std::string utf8;
        std::wstring utf16;
    };
    const Cas cas[] = {
        {"", L""},
        {"Ligne1@Esquisse1", L"Ligne1@Esquisse1"},
        // Accents, an "@" between two names with blanks, and a character
        // outside the basic plane (two UTF-16 units).
        {"Arc3@Esquisse d'élévation à côté",
         L"Arc3@Esquisse d'\u00e9l\u00e9vation \u00e0 c\u00f4t\u00e9"},
        {"Construction soud\xC3\xA9"
         "ee \xF0\x9D\x84\x9E",
         L"Construction soud\u00e9ee \U0001D11E"},
    };
    for (const auto& c : cas) {
        Bstr b = VersBstr(c.utf8);
        // Checked with ASSERT because the next line builds a string from this pointer.
        ASSERT_NE(b.get(), nullptr) << "un texte vide est un BSTR vide, pas un pointeur nul";
        // The UTF-16 form is compared on its own before the return trip: two opposite mistakes in
        // the conversions would cancel out in the round trip alone.
        EXPECT_EQ(Large(b.get()), c.utf16) << c.utf8;
        EXPECT_EQ(DepuisBstr(b.get()), c.utf8);
    }
    EXPECT_EQ(DepuisBstr(nullptr), "") << "un BSTR nul est un texte vide";
}

TEST(ConversionTexte, TexteMalFormeRefuse) {
    EXPECT_THROW(VersBstr("caf\xC3"), ErreurCom) << "UTF-8 tronqué";
    // The bytes FF and FE occur nowhere in valid UTF-8, while the case above stops after the first
    // byte of a two-byte sequence.
    EXPECT_THROW(VersBstr("\xFF\xFE"), ErreurCom);
    Bstr seul(SysAllocStringLen(L"a\xD800z", 3)); // lone high surrogate
    EXPECT_THROW(DepuisBstr(seul.get()), ErreurCom);
}

TEST(ConversionTexte, DansUnVariant) {
    Variant v = DeTexte("Ligne1@Esquisse é");
    EXPECT_EQ((*v).vt, VT_BSTR);
    EXPECT_EQ(LireTexte(*v), "Ligne1@Esquisse é");
    Variant vide;
    EXPECT_EQ(LireTexte(*vide), "");
}

// --------------------------------------------------------------- booleans

TEST(ConversionBooleen, VersLeServeurVraiVautMoinsUn) {
    Variant vrai = DeBooleen(true), faux = DeBooleen(false);
    EXPECT_EQ((*vrai).vt, VT_BOOL);
    EXPECT_EQ((*vrai).boolVal, VARIANT_TRUE);
    // The number matters as well as the name: -1 has its sixteen bits set, so a bitwise Not gives
    // 0. With 1 it would give -2, which still counts as true.
    EXPECT_EQ((*vrai).boolVal, -1);
    EXPECT_EQ((*faux).boolVal, VARIANT_FALSE);
}

TEST(ConversionBooleen, DepuisLeServeurToutNonNulEstVrai) {
    struct Cas {
        VARTYPE vt;
        long valeur;
        bool attendu;
    };
    // VT_BOOL with 1 is the case that a comparison with VARIANT_TRUE gets wrong, since 1 is not
    // -1. Integers are accepted as booleans as well.
    const Cas cas[] = {
        {VT_BOOL, -1, true}, {VT_BOOL, 1, true}, {VT_BOOL, 0, false},
        {VT_I4, 1, true},    {VT_I4, 0, false},  {VT_I2, -1, true},
    };
    for (const auto& c : cas) {
        Variant v;
        // The tag decides which member of the union is read, so the branches below must fill the
        // member that matches it.
        v.get()->vt = c.vt;
        if (c.vt == VT_BOOL) {
            v.get()->boolVal = static_cast<VARIANT_BOOL>(c.valeur);
        } else if (c.vt == VT_I2) {
            v.get()->iVal = static_cast<SHORT>(c.valeur);
        } else {
            v.get()->lVal = c.valeur;
        }
        EXPECT_EQ(LireBooleen(*v), c.attendu) << "vt " << c.vt << " valeur " << c.valeur;
    }
    // Through a reference, as a by-reference output comes back.
    VARIANT_BOOL un = 1;
    // The variant only borrows the address of `un`: clearing a VT_BYREF variant frees nothing, and
    // `un`, declared first, outlives it.
    Variant ref;
    ref.get()->vt = VT_BYREF | VT_BOOL;
    ref.get()->pboolVal = &un;
    EXPECT_TRUE(LireBooleen(*ref));
    Variant vide;
    EXPECT_FALSE(LireBooleen(*vide)) << "le VARIANT vide d'un échec est faux";
    // A null object is not taken for false: it carries the type VT_DISPATCH, unlike the empty
    // VARIANT just above, and that type is refused.
    Variant objet = DeObjet(nullptr);
    EXPECT_THROW(LireBooleen(*objet), ErreurCom);
}

// ---------------------------------------------------------------- numbers

TEST(ConversionNombre, EntierCourtPourLeSensDUnArc) {
    for (std::int16_t sens : {std::int16_t{1}, std::int16_t{-1}}) {
        Variant v = DeEntier16(sens);
        EXPECT_EQ((*v).vt, VT_I2) << "un entier sur 16 bits, pas VT_I4";
        EXPECT_EQ((*v).iVal, sens);
        // Reading back through the wider integer must keep the sign: -1 stays -1 and does not
        // become 65535.
        EXPECT_EQ(LireEntier(*v), sens);
    }
    Variant e = DeEntier(-7);
    EXPECT_EQ((*e).vt, VT_I4);
    EXPECT_EQ(LireEntier(*e), -7);
}

TEST(ConversionNombre, ReelsTransmisSansArrondi) {
    for (double x : {0.1, -1e-300, 1234.5678901234567, 6.02214076e23}) {
        Variant v = DeReel(x);
        EXPECT_EQ((*v).vt, VT_R8);
        // Exact equality is intended. A detour through float would turn 0.1 into about
        // 0.1000000015 and -1e-300 into zero.
        EXPECT_EQ(LireReel(*v), x);
    }
    Variant texte = DeTexte("pas un nombre");
    EXPECT_THROW(LireReel(*texte), ErreurCom);
}

// ------------------------------------------------------ by-reference outputs

TEST(SortieParReference, EntierEcritParLeServeur) {
    // The holder keeps the integer and the argument only points to it, so the holder must live as
    // long as the argument is in use.
    SortieEntier erreurs;
    Variant arg = erreurs.Argument();
    ASSERT_EQ((*arg).vt, VT_BYREF | VT_I4);
    *arg.get()->plVal = 8192 | 2; // as the server writes it
    // The two flags occupy different bits, so 8192 | 2 reads back as 8194, with neither lost.
    EXPECT_EQ(erreurs.Valeur(), 8194);
}

TEST(SortieParReference, VariantRempliParLeServeur) {
    SortieVariant sortie;
    Variant arg = sortie.Argument();
    ASSERT_EQ((*arg).vt, VT_BYREF | VT_VARIANT);
    // A vector of three doubles with lower bound 0. Its elements are contiguous, so they can be
    // written directly through pvData.
    SAFEARRAY* sa = SafeArrayCreateVector(VT_R8, 0, 3);
    double* d = static_cast<double*>(sa->pvData);
    d[0] = 1.5;
    d[1] = -2;
    d[2] = 1e-9;
    arg.get()->pvarVal->vt = VT_ARRAY | VT_R8;
    arg.get()->pvarVal->parray = sa; // the holder owns it from now on
    EXPECT_EQ(LireReels(sortie.Valeur()), (std::vector<double>{1.5, -2, 1e-9}));
    EXPECT_EQ(LireReels(*arg), (std::vector<double>{1.5, -2, 1e-9})) << "lu à travers la référence";
}

// ---------------------------------------------------------------- objects

TEST(ConversionObjet, ObjetNulOuVariantVide) {
    Variant vide, nul, dispatchNul = DeObjet(nullptr);
    nul.get()->vt = VT_NULL;
    EXPECT_EQ((*dispatchNul).vt, VT_DISPATCH) << "Nothing est un VT_DISPATCH nul";
    EXPECT_FALSE(LireObjet(*vide));
    EXPECT_FALSE(LireObjet(*nul));
    EXPECT_FALSE(LireObjet(*dispatchNul));
    // An integer is a wrong type, not a missing object: it must raise an error where the three
    // forms above give a null reference.
    Variant entier = DeEntier(3);
    EXPECT_THROW(LireObjet(*entier), ErreurCom);
}

TEST(ConversionObjet, ReferencesComptees) {
    // Declared outside the block, so that the variants and the reference inside are destroyed
    // before the final count is read.
    Compte c;
    {
        Variant v = DeObjet(&c);
        EXPECT_EQ(c.refs, 2u);
        Dispatch d = LireObjet(*v);
        EXPECT_EQ(d.get(), &c);
        EXPECT_EQ(c.refs, 3u);
        Variant inconnu;
        inconnu.get()->vt = VT_UNKNOWN;
        inconnu.get()->punkVal = &c;
        // Writing punkVal directly takes no reference, yet the variant will release one when
        // cleared. This call supplies it: the count goes from 3 to 4, and the end of the block
        // brings it back to 1.
        c.AddRef();
        EXPECT_EQ(LireObjet(*inconnu).get(), &c) << "VT_UNKNOWN demandé en IDispatch";
    }
    EXPECT_EQ(c.refs, 1u) << "chaque référence prise est rendue";
}

// ------------------------------------------------------------ object lists

TEST(ListeObjets, VersLeServeur) {
    Compte a, b;
    // An empty list, a single object, and a null between two objects, which must keep its place so
    // that the positions after it do not shift.
    for (const std::vector<IDispatch*>& liste :
         {std::vector<IDispatch*>{}, std::vector<IDispatch*>{&a},
          std::vector<IDispatch*>{&a, nullptr, &b}}) {
        {
            Variant v = DeObjets(liste);
            // The empty list must also arrive as a one-dimensional array of objects, not as
            // VT_EMPTY.
            ASSERT_EQ((*v).vt, VT_ARRAY | VT_DISPATCH);
            ASSERT_EQ(SafeArrayGetDim((*v).parray), 1u);
            const auto relu = LireObjets(*v);
            ASSERT_EQ(relu.size(), liste.size());
            for (std::size_t i = 0; i < liste.size(); ++i) {
                EXPECT_EQ(relu[i].get(), liste[i]) << i;
            }
        }
        // Read after the inner block, once both the array and the list read back have given up
        // their references.
        EXPECT_EQ(a.refs, 1u);
        EXPECT_EQ(b.refs, 1u);
    }
}

TEST(ListeObjets, DepuisLeServeurSousToutesSesFormes) {
    Compte a, b;
    // VT_ARRAY | VT_VARIANT holding objects, an empty VARIANT among them.
    {
        // The new array's elements are zeroed, and zero is VT_EMPTY, so e[1], left unwritten, is
        // the empty VARIANT of the list.
        SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, 3);
        VARIANT* e = static_cast<VARIANT*>(sa->pvData);
        e[0].vt = VT_DISPATCH;
        e[0].pdispVal = &a;
        // The array releases its objects when destroyed, so an element written by hand needs a
        // reference taken by hand.
        a.AddRef();
        e[2].vt = VT_DISPATCH;
        e[2].pdispVal = &b;
        b.AddRef();
        Variant v;
        v.get()->vt = VT_ARRAY | VT_VARIANT;
        v.get()->parray = sa;
        const auto relu = LireObjets(*v);
        ASSERT_EQ(relu.size(), 3u);
        EXPECT_EQ(relu[0].get(), &a);
        EXPECT_FALSE(relu[1]);
        EXPECT_EQ(relu[2].get(), &b);
    }
    EXPECT_EQ(a.refs, 1u);
    EXPECT_EQ(b.refs, 1u);
    // An empty sketch: VT_EMPTY, or an array with no element.
    Variant vide;
    EXPECT_TRUE(LireObjets(*vide).empty());
    Variant aucun;
    aucun.get()->vt = VT_ARRAY | VT_DISPATCH;
    aucun.get()->parray = SafeArrayCreateVector(VT_DISPATCH, 0, 0);
    EXPECT_TRUE(LireObjets(*aucun).empty());
    // A lower bound other than 0, as a script server may build.
    SAFEARRAYBOUND borne{1, 1};
    Variant unSeul;
    unSeul.get()->vt = VT_ARRAY | VT_DISPATCH;
    unSeul.get()->parray = SafeArrayCreate(VT_DISPATCH, 1, &borne);
    LONG i = 1;
    // Unlike the direct writes above, SafeArrayPutElement takes its own reference on the object,
    // so no AddRef is needed here.
    SafeArrayPutElement((*unSeul).parray, &i, &a);
    const auto un = LireObjets(*unSeul);
    ASSERT_EQ(un.size(), 1u);
    EXPECT_EQ(un[0].get(), &a);
}

// A marshaller that loses the array's features: the element type must come
// from the VARIANT.
TEST(ListeObjets, TableauSansSesCaracteristiques) {
    Compte a;
    {
        Variant v = DeObjets({&a});
        SAFEARRAY* sa = (*v).parray;
        const USHORT garde = sa->fFeatures;
        sa->fFeatures = 0;
        // Given a value beforehand because SafeArrayGetVartype may fail without writing its
        // output, and the comparison below must still mean something.
        VARTYPE vt = VT_EMPTY;
        SafeArrayGetVartype(sa, &vt);
        EXPECT_NE(vt, VT_DISPATCH) << "le tableau ne dit plus le type de ses éléments";
        const auto relu = LireObjets(*v);
        ASSERT_EQ(relu.size(), 1u);
        EXPECT_EQ(relu[0].get(), &a);
        sa->fFeatures = garde; // so that the owner releases the element
    }
    EXPECT_EQ(a.refs, 1u);
}

TEST(ListeObjets, FormesRefusees) {
    // Two rows of two: the element type is right, so only the number of dimensions can cause the
    // refusal.
    SAFEARRAYBOUND bornes[2] = {{2, 0}, {2, 0}};
    Variant deuxDimensions;
    deuxDimensions.get()->vt = VT_ARRAY | VT_DISPATCH;
    deuxDimensions.get()->parray = SafeArrayCreate(VT_DISPATCH, 2, bornes);
    EXPECT_THROW(LireObjets(*deuxDimensions), ErreurCom);
    Variant nombres;
    nombres.get()->vt = VT_ARRAY | VT_R8;
    // The elements are doubles, whose bits must not be read as object pointers.
    nombres.get()->parray = SafeArrayCreateVector(VT_R8, 0, 2);
    EXPECT_THROW(LireObjets(*nombres), ErreurCom);
    Variant entier = DeEntier(1);
    EXPECT_THROW(LireObjets(*entier), ErreurCom);
}

TEST(ListeReels, DoublesOuVariants) {
    Variant variants;
    variants.get()->vt = VT_ARRAY | VT_VARIANT;
    variants.get()->parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    VARIANT* e = static_cast<VARIANT*>((*variants).parray->pvData);
    e[0].vt = VT_R8;
    e[0].dblVal = 0.25;
    e[1].vt = VT_I4;
    e[1].lVal = 3;
    // Conversion is done element by element, so the integer 3 comes out as 3.0 beside a true
    // double.
    EXPECT_EQ(LireReels(*variants), (std::vector<double>{0.25, 3}));
    Variant vide;
    EXPECT_TRUE(LireReels(*vide).empty());
}

// ------------------------------------------------------------- failures

namespace {

// Has the signature COM expects of a deferred fill-in routine. The string it allocates then
// belongs to the EXCEPINFO, whose holder must free it.
HRESULT STDAPICALLTYPE Remplir(EXCEPINFO* e) {
    e->bstrDescription = SysAllocString(L"Texte donn\u00e9 plus tard");
    return S_OK;
}

// Returns the message of the expected error type E. Another exception comes back with a prefix,
// and no exception as a fixed text, so one comparison checks both the type and the wording.
template <class E> std::string Message(HRESULT hr, ExcepInfo& info) {
    try {
        VerifierAppel(hr, info, "ISketchManager", "CreateArc");
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("mauvaise sorte d'erreur : ") + e.what();
    }
    return "aucune erreur";
}

} // namespace

TEST(EchecAppel, ExceptionDuServeurAvecSaDescription) {
    ExcepInfo info;
    info.bstrDescription = SysAllocString(L"Le rayon de l'arc est nul @ Esquisse2 (\u00e9chec)");
    EXPECT_EQ(Message<ErreurAutomation>(DISP_E_EXCEPTION, info),
              "Le rayon de l'arc est nul @ Esquisse2 (échec)");
}

TEST(EchecAppel, ExceptionSansDescription) {
    ExcepInfo info;
    // With no description, the message falls back on this code: E_FAIL is printed as 0x80004005.
    info.scode = E_FAIL;
    EXPECT_EQ(Message<ErreurAutomation>(DISP_E_EXCEPTION, info),
              "SolidWorks a refusé ISketchManager.CreateArc sans en donner la raison (code "
              "0x80004005)");
}

TEST(EchecAppel, DescriptionDiffereeAppeleeSeulementSiValide) {
    ExcepInfo valide;
    // The description is left null, so the text can only come from calling this routine.
    valide.pfnDeferredFillIn = &Remplir;
    EXPECT_EQ(Message<ErreurAutomation>(DISP_E_EXCEPTION, valide), "Texte donné plus tard");

    // The address as a faulty marshaller leaves it: calling it would crash.
    ExcepInfo tronquee;
    // With scode left at zero, the message gives wCode instead: 1001 is 0x3E9, padded to eight
    // digits.
    tronquee.wCode = 1001;
    // Keeps the low 32 bits of the address: 0x00007FF612345678, for instance, would become
    // 0x12345678.
    tronquee.pfnDeferredFillIn = reinterpret_cast<decltype(tronquee.pfnDeferredFillIn)>(
        reinterpret_cast<std::uintptr_t>(&Remplir) & 0xFFFFFFFFu);
    // In a 32-bit process, or with the code loaded below 4 GB, the mask changes nothing and the
    // address would still be valid. An address in the first page, which Windows leaves unmapped,
    // then takes its place.
    if (reinterpret_cast<std::uintptr_t>(tronquee.pfnDeferredFillIn) ==
        reinterpret_cast<std::uintptr_t>(&Remplir)) {
        tronquee.pfnDeferredFillIn =
            reinterpret_cast<decltype(tronquee.pfnDeferredFillIn)>(std::uintptr_t{0x10});
    }
    EXPECT_EQ(Message<ErreurAutomation>(DISP_E_EXCEPTION, tronquee),
              "SolidWorks a refusé ISketchManager.CreateArc sans en donner la raison (code "
              "0x000003E9)");
}

TEST(EchecAppel, AutresCodesEnErreurCom) {
    struct Cas {
        HRESULT hr;
        const char* texte;
    };
    const Cas cas[] = {
        {DISP_E_TYPEMISMATCH, "Appel de ISketchManager.CreateArc impossible : un argument n'a pas "
                              "le type attendu (erreur 0x80020005)"},
        {static_cast<HRESULT>(0x800706BA),
         "Appel de ISketchManager.CreateArc impossible : SolidWorks ne répond plus (erreur "
         "0x800706BA)"},
        {static_cast<HRESULT>(0x80010108), "Appel de ISketchManager.CreateArc impossible : l'objet "
                                           "n'est plus relié à SolidWorks (programme fermé ?) "
                                           "(erreur 0x80010108)"},
        {static_cast<HRESULT>(0x8004D00A), "Appel de ISketchManager.CreateArc impossible : erreur "
                                           "inconnue (erreur 0x8004D00A)"},
    };
    for (const auto& c : cas) {
        // A fresh, empty record for each case, so the wording can come only from the HRESULT.
        ExcepInfo info;
        try {
            VerifierAppel(c.hr, info, "ISketchManager", "CreateArc");
            ADD_FAILURE() << "aucune erreur pour " << c.texte;
        } catch (const ErreurAutomation&) {
            // ErreurAutomation is kept for DISP_E_EXCEPTION, where the server ran the call and
            // refused it. These codes mean that the call itself failed.
            ADD_FAILURE() << "un échec de l'appel n'est pas un refus du programme de CAO";
        } catch (const ErreurCom& e) {
            EXPECT_EQ(std::string(e.what()), c.texte);
            // The same 32 bits seen as unsigned, since a failing HRESULT is a negative number.
            EXPECT_EQ(e.code(), static_cast<std::uint32_t>(c.hr));
        }
    }
    ExcepInfo info;
    // An unknown name has an error type of its own, so a caller can tell an unsupported interface
    // from a failed call.
    EXPECT_EQ(Message<ErreurInterface>(DISP_E_UNKNOWNNAME, info),
              "Interface non prise en charge : ISketchManager (l'objet ne connaît pas CreateArc)");
    // S_FALSE is 1, and success means any HRESULT that is not negative: a test for equality with
    // S_OK would wrongly throw here.
    EXPECT_NO_THROW(VerifierAppel(S_FALSE, info, "ISketchSegment", "GetCurve"))
        << "S_FALSE est une réussite";
}
