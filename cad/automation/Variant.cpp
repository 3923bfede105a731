/*
 * Moves values between C++ types and the VARIANTs of an IDispatch call, then turns a failed call
 * into a typed exception. Arguments are built as owning Variants: each resource is acquired in its
 * own holder and handed over once the VARIANT's type is set, so a throw on the way frees it.
 * Results take the opposite path: references to other VARIANTs are followed first, exact types are
 * read in place, and scalars of another type go through the system's coercion. Arrays are read
 * under a lock held by a scoped object. A value that fits none of these paths ends in an exception
 * that gives its raw type code.
 */
#include "cad/automation/Variant.h"

#include <algorithm>

#include "base/Utf.h"

#include <cstdio>
#include <string_view>

namespace kestrel::cad::automation {

// The width is fixed at eight digits, so 5 gives "0x00000005"; with the prefix and terminator that
// takes 11 of the 16 bytes.
std::string TexteCode(std::uint32_t code) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    return hex;
}

namespace {

std::string Hex(std::uint32_t code) {
    return TexteCode(code);
}

// Prints the raw type with its flags, so a by-reference boolean (0x4000 | 0x000B) shows as
// "vt=0x400B" and can be told from a plain one.
std::string NomType(VARTYPE vt) {
    char t[16];
    std::snprintf(t, sizeof t, "vt=0x%04X", static_cast<unsigned>(vt));
    return t;
}

// Being noreturn, it can close a switch in a function that returns a value, as LireObjet does,
// without a dummy return.
[[noreturn]] void Refuser(const char* attendu, VARTYPE vt) {
    throw ErreurCom(std::string("Valeur rendue par SolidWorks illisible : ") + attendu +
                    " attendu, reçu " + NomType(vt));
}

// A scalar value as `vt`, through the run time's own coercions (they also
// read by-reference values).
Variant Changer(const VARIANT& v, VARTYPE vt, const char* attendu) {
    Variant r;
    // The result goes into a separate VARIANT, so the caller's value is not converted in place
    // despite the const_cast.
    const HRESULT hr = VariantChangeType(r.get(), const_cast<VARIANT*>(&v), 0, vt);
    if (FAILED(hr)) {
        Refuser(attendu, v.vt);
    }
    return r;
}

// Looks through VARIANTs that only refer to another VARIANT.
const VARIANT& Direct(const VARIANT& v) {
    const VARIANT* p = &v;
    // A reference whose pointer is null stops the loop and is returned as it is; the caller's type
    // checks or the coercion then deal with it. The result refers to storage owned by the source
    // VARIANT, so it must not outlive it.
    while (p->vt == (VT_BYREF | VT_VARIANT) && p->pvarVal) {
        p = p->pvarVal;
    }
    return *p;
}

// QueryInterface returns a reference already counted, written straight into the holder, so no
// AddRef follows. The reference behind `u` stays with its VARIANT. A null `u` gives a null object,
// not an error.
Dispatch DepuisInconnu(IUnknown* u) {
    Dispatch d;
    if (u && FAILED(u->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(d.adresse())))) {
        throw ErreurInterface("Objet rendu par SolidWorks sans interface d'automation (IDispatch)");
    }
    return d;
}

// The elements of a one-dimensional array, locked while they are read.
class Elements {
  public:
    Elements(const VARIANT& v, std::size_t taille, const char* attendu) {
        // A by-reference array is a pointer to the array pointer, hence the extra step. A null at
        // either level leaves the object with zero elements, so the readers return an empty list.
        SAFEARRAY* sa = (v.vt & VT_BYREF) ? (v.pparray ? *v.pparray : nullptr) : v.parray;
        if (!sa) {
            return;
        }
        if (SafeArrayGetDim(sa) != 1) {
            throw ErreurCom(std::string("Liste rendue par SolidWorks illisible : ") + attendu +
                            " sur une dimension attendu");
        }
        // The element size is checked against the type the VARIANT names: a
        // mismatch would otherwise read past the elements.
        if (sa->cbElements != taille) {
            Refuser(attendu, v.vt);
        }
        LONG bas = 0, haut = -1;
        // Locking comes last in the chain: if any of the three calls fails, no lock is held, which
        // matters because the destructor does not run when a constructor throws.
        if (FAILED(SafeArrayGetLBound(sa, 1, &bas)) || FAILED(SafeArrayGetUBound(sa, 1, &haut)) ||
            FAILED(SafeArrayAccessData(sa, &donnees_))) {
            Refuser(attendu, v.vt);
        }
        // Set only once the lock is taken, since the destructor unlocks whenever this is non-null.
        sa_ = sa;
        // Both bounds are inclusive: 0 to 2 gives 3 elements, 1 to 3 also gives 3, and an empty
        // array, 0 to -1, gives 0.
        nombre_ = haut >= bas ? static_cast<std::size_t>(haut - bas + 1) : 0;
    }
    Elements(const Elements&) = delete;
    Elements& operator=(const Elements&) = delete;
    ~Elements() {
        if (sa_) {
            SafeArrayUnaccessData(sa_);
        }
    }
    // T must have the size given to the constructor. The pointer is valid only while this object
    // lives, and is null when there was no array.
    template <class T> const T* debut() const { return static_cast<const T*>(donnees_); }
    std::size_t nombre() const { return nombre_; }

  private:
    SAFEARRAY* sa_ = nullptr;
    void* donnees_ = nullptr;
    std::size_t nombre_ = 0;
};

// Whether `f` is the address of code in a module loaded in this process: a
// deferred fill-in routine that crossed a faulty marshaller may have lost the
// upper half of its address.
bool CodeCharge(std::uintptr_t f) {
    if (f == 0) {
        return false;
    }
    HMODULE module = nullptr;
    // With these flags the "name" argument is read as an address, and the module's reference count
    // is left alone, so there is nothing to free afterwards.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(f), &module)) {
        return false;
    }
    MEMORY_BASIC_INFORMATION m{};
    // Belonging to a module is not enough, as modules also map data pages: the page itself must be
    // committed and executable.
    if (VirtualQuery(reinterpret_cast<LPCVOID>(f), &m, sizeof m) != sizeof m) {
        return false;
    }
    const DWORD executable =
        PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    return m.State == MEM_COMMIT && (m.Protect & executable) != 0;
}

} // namespace

Bstr VersBstr(const std::string& texte) {
    // A text handed to the CAD program names files, features and sketches:
    // refused rather than changed.
    std::wstring large;
    try {
        large = base::Large(texte);
    } catch (const base::ErreurEncodage&) {
        throw ErreurCom("Texte non valide (UTF-8 attendu) : " + texte);
    }
    // The length is passed explicitly, so embedded null characters survive. An empty text still
    // allocates a zero-length BSTR, so a null result means that memory ran out.
    Bstr b(SysAllocStringLen(large.data(), static_cast<UINT>(large.size())));
    if (!b.get()) {
        throw ErreurCom("Mémoire insuffisante pour un texte de " + std::to_string(large.size()) +
                        " caractères");
    }
    return b;
}

std::string DepuisBstr(BSTR texte) {
    // By convention a null BSTR is an empty text. The length comes from the BSTR's own prefix, not
    // from a search for a terminator.
    const UINT n = texte ? SysStringLen(texte) : 0;
    try {
        return base::Utf8(std::wstring_view(texte ? texte : L"", n));
    } catch (const base::ErreurEncodage&) {
        throw ErreurCom("Texte rendu par SolidWorks non valide (UTF-16 mal formé)");
    }
}

Variant DeTexte(const std::string& texte) {
    Variant v;
    Bstr b = VersBstr(texte);
    v.get()->vt = VT_BSTR;
    // Ownership passes to the Variant, whose destructor frees the string; without ceder() it would
    // be freed twice.
    v.get()->bstrVal = b.ceder();
    return v;
}

Variant DeBooleen(bool b) {
    Variant v;
    v.get()->vt = VT_BOOL;
    v.get()->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

Variant DeEntier(std::int32_t e) {
    Variant v;
    v.get()->vt = VT_I4;
    v.get()->lVal = e;
    return v;
}

Variant DeEntier16(std::int16_t e) {
    Variant v;
    v.get()->vt = VT_I2;
    v.get()->iVal = e;
    return v;
}

Variant DeReel(double r) {
    Variant v;
    v.get()->vt = VT_R8;
    v.get()->dblVal = r;
    return v;
}

Variant DeObjet(IDispatch* objet) {
    Variant v;
    v.get()->vt = VT_DISPATCH;
    v.get()->pdispVal = objet;
    if (objet) {
        // The Variant's destructor releases one reference, so it needs its own; the caller's
        // reference is untouched.
        objet->AddRef();
    }
    return v;
}

Variant DeReels(const std::vector<double>& valeurs) {
    SafeArray sa(SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(valeurs.size())));
    if (!sa.get()) {
        throw ErreurCom("Mémoire insuffisante pour une liste de " + std::to_string(valeurs.size()) +
                        " nombres");
    }
    if (!valeurs.empty()) {
        // Written without a lock because the array was just created and nothing else refers to it
        // yet. An empty list skips this and still yields a real array of zero elements.
        std::copy(valeurs.begin(), valeurs.end(), static_cast<double*>(sa.get()->pvData));
    }
    Variant v;
    v.get()->vt = VT_ARRAY | VT_R8;
    v.get()->parray = sa.ceder();
    return v;
}

Variant DeObjets(const std::vector<IDispatch*>& objets) {
    SafeArray sa(SafeArrayCreateVector(VT_DISPATCH, 0, static_cast<ULONG>(objets.size())));
    if (!sa.get()) {
        throw ErreurCom("Mémoire insuffisante pour une liste de " + std::to_string(objets.size()) +
                        " objets");
    }
    for (std::size_t i = 0; i < objets.size(); ++i) {
        // A null element stays as created: null.
        if (objets[i]) {
            LONG indice = static_cast<LONG>(i);
            // SafeArrayPutElement adds a reference to the object it stores, so the caller keeps
            // its own. If a later element fails, destroying `sa` releases those already stored.
            const HRESULT hr = SafeArrayPutElement(sa.get(), &indice, objets[i]);
            if (FAILED(hr)) {
                throw ErreurCom("Liste d'objets impossible à constituer (erreur " + Hex(hr) + ")",
                                static_cast<std::uint32_t>(hr));
            }
        }
    }
    Variant v;
    v.get()->vt = VT_ARRAY | VT_DISPATCH;
    v.get()->parray = sa.ceder();
    return v;
}

// The VARIANT points at this object's own member, so the holder must stay in place until the call
// has returned. Clearing a by-reference VARIANT does not free what it points to.
Variant SortieEntier::Argument() {
    Variant v;
    v.get()->vt = VT_BYREF | VT_I4;
    v.get()->plVal = &v_;
    return v;
}

Variant SortieVariant::Argument() {
    Variant v;
    v.get()->vt = VT_BYREF | VT_VARIANT;
    // Emptying first releases the value left by an earlier call, so one holder can serve several
    // calls; it also invalidates what Valeur() referred to before.
    v.get()->pvarVal = v_.vider();
    return v;
}

bool LireBooleen(const VARIANT& brut) {
    const VARIANT& v = Direct(brut);
    if (v.vt == VT_BOOL) {
        return v.boolVal != 0;
    }
    if (v.vt == (VT_BYREF | VT_BOOL)) {
        return v.pboolVal && *v.pboolVal != 0;
    }
    // Other types count as true when their integer conversion is non-zero. The conversion rounds,
    // so a double of 0.4 becomes 0 and reads as false.
    return (*Changer(v, VT_I4, "booléen")).lVal != 0;
}

// The coercion rounds a fractional value, so 2.6 gives 3. A value beyond 32 bits makes it fail and
// is refused rather than truncated.
std::int32_t LireEntier(const VARIANT& v) {
    return (*Changer(Direct(v), VT_I4, "entier")).lVal;
}

double LireReel(const VARIANT& v) {
    return (*Changer(Direct(v), VT_R8, "nombre")).dblVal;
}

std::string LireTexte(const VARIANT& brut) {
    const VARIANT& v = Direct(brut);
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) {
        return {};
    }
    if (v.vt == VT_BSTR) {
        return DepuisBstr(v.bstrVal);
    }
    // The temporary Variant lives until the end of the full expression, long enough for DepuisBstr
    // to copy the text out of it.
    return DepuisBstr((*Changer(v, VT_BSTR, "texte")).bstrVal);
}

Dispatch LireObjet(const VARIANT& brut) {
    const VARIANT& v = Direct(brut);
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return {};
    case VT_DISPATCH:
        // The VARIANT keeps its own reference and will release it, so the returned object adds
        // one.
        return Dispatch::Partager(v.pdispVal);
    case VT_BYREF | VT_DISPATCH:
        return Dispatch::Partager(v.ppdispVal ? *v.ppdispVal : nullptr);
    case VT_UNKNOWN:
        return DepuisInconnu(v.punkVal);
    case VT_BYREF | VT_UNKNOWN:
        return DepuisInconnu(v.ppunkVal ? *v.ppunkVal : nullptr);
    default:
        Refuser("objet", v.vt);
    }
}

std::vector<Dispatch> LireObjets(const VARIANT& brut) {
    const VARIANT& v = Direct(brut);
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) {
        return {};
    }
    if (!(v.vt & VT_ARRAY)) {
        Refuser("liste d'objets", v.vt);
    }
    std::vector<Dispatch> r;
    // The mask drops the array and by-reference flags: 0x6009, a by-reference array of
    // VT_DISPATCH, becomes 0x0009. Elements looks at the by-reference flag again to find the
    // array.
    switch (v.vt & VT_TYPEMASK) {
    case VT_DISPATCH: {
        Elements e(v, sizeof(IDispatch*), "liste d'objets");
        for (std::size_t i = 0; i < e.nombre(); ++i) {
            r.push_back(Dispatch::Partager(e.debut<IDispatch*>()[i]));
        }
        break;
    }
    case VT_UNKNOWN: {
        Elements e(v, sizeof(IUnknown*), "liste d'objets");
        for (std::size_t i = 0; i < e.nombre(); ++i) {
            r.push_back(DepuisInconnu(e.debut<IUnknown*>()[i]));
        }
        break;
    }
    case VT_VARIANT: {
        Elements e(v, sizeof(VARIANT), "liste d'objets");
        for (std::size_t i = 0; i < e.nombre(); ++i) {
            // Each element follows the rules for a single object: an empty one becomes a null
            // object and keeps its position, while a number makes the whole list fail. The lock is
            // released even then, by the destructor of `e`.
            r.push_back(LireObjet(e.debut<VARIANT>()[i]));
        }
        break;
    }
    default:
        Refuser("liste d'objets", v.vt);
    }
    return r;
}

std::vector<double> LireReels(const VARIANT& brut) {
    const VARIANT& v = Direct(brut);
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) {
        return {};
    }
    if (!(v.vt & VT_ARRAY)) {
        Refuser("liste de nombres", v.vt);
    }
    std::vector<double> r;
    switch (v.vt & VT_TYPEMASK) {
    case VT_R8: {
        Elements e(v, sizeof(double), "liste de nombres");
        r.assign(e.debut<double>(), e.debut<double>() + e.nombre());
        break;
    }
    case VT_R4: {
        Elements e(v, sizeof(float), "liste de nombres");
        // Each float is widened to double, which is exact.
        r.assign(e.debut<float>(), e.debut<float>() + e.nombre());
        break;
    }
    case VT_VARIANT: {
        Elements e(v, sizeof(VARIANT), "liste de nombres");
        for (std::size_t i = 0; i < e.nombre(); ++i) {
            // Elements are coerced one by one, so integers may be mixed with doubles here, whereas
            // an array typed as integers falls to the default case and is refused.
            r.push_back(LireReel(e.debut<VARIANT>()[i]));
        }
        break;
    }
    default:
        Refuser("liste de nombres", v.vt);
    }
    return r;
}

std::string TexteEchecAppel(std::uint32_t code, const char* interfaceNom, const char* membre) {
    const char* raison;
    // The labels are unsigned literals because the symbolic constants are signed and negative for
    // failures, which a case label on an unsigned value would reject as narrowing.
    switch (code) {
    case 0x80020003: // DISP_E_MEMBERNOTFOUND
        raison = "membre introuvable, ou employé autrement que prévu, sur cet objet";
        break;
    case 0x80020006: // DISP_E_UNKNOWNNAME
        raison = "nom inconnu de cet objet";
        break;
    case 0x80020005: // DISP_E_TYPEMISMATCH
        raison = "un argument n'a pas le type attendu";
        break;
    case 0x8002000E: // DISP_E_BADPARAMCOUNT
        raison = "nombre d'arguments incorrect";
        break;
    case 0x80020004: // DISP_E_PARAMNOTFOUND
        raison = "argument manquant";
        break;
    case 0x8002000A: // DISP_E_OVERFLOW
        raison = "valeur hors limites";
        break;
    case 0x80010108: // RPC_E_DISCONNECTED
        raison = "l'objet n'est plus relié à SolidWorks (programme fermé ?)";
        break;
    case 0x800706BA: // RPC_S_SERVER_UNAVAILABLE
        raison = "SolidWorks ne répond plus";
        break;
    case 0x800706BE: // RPC_S_CALL_FAILED
        raison = "l'appel à SolidWorks a échoué en chemin";
        break;
    case 0x80010001: // RPC_E_CALL_REJECTED
    case 0x8001010A: // RPC_E_SERVERCALL_RETRYLATER
        raison = "SolidWorks est occupé et a refusé l'appel";
        break;
    case 0x80070057: // E_INVALIDARG
        raison = "argument non valide";
        break;
    case 0x80004001: // E_NOTIMPL
        raison = "opération non disponible";
        break;
    case 0x8007000E: // E_OUTOFMEMORY
        raison = "mémoire insuffisante";
        break;
    case 0x80004005: // E_FAIL
        raison = "échec sans précision";
        break;
    default:
        raison = "erreur inconnue";
    }
    return std::string("Appel de ") + interfaceNom + "." + membre + " impossible : " + raison +
           " (erreur " + Hex(code) + ")";
}

void VerifierAppel(HRESULT hr, ExcepInfo& info, const char* interfaceNom, const char* membre) {
    if (SUCCEEDED(hr)) {
        return;
    }
    const auto code = static_cast<std::uint32_t>(hr);
    if (hr == DISP_E_EXCEPTION) {
        // A server may leave the description out and supply a routine that fills it in on request.
        // It has to run before the description is read, and its address is checked first because
        // calling an invalid one would crash the process.
        if (!info.bstrDescription &&
            CodeCharge(reinterpret_cast<std::uintptr_t>(info.pfnDeferredFillIn))) {
            info.pfnDeferredFillIn(&info);
        }
        std::string texte = DepuisBstr(info.bstrDescription);
        if (texte.empty()) {
            // A server reports its error in either scode or wCode and leaves the other zero. With
            // scode 0 and wCode 1004, the text shows 0x000003EC.
            const auto detail =
                info.scode ? static_cast<std::uint32_t>(info.scode) : std::uint32_t{info.wCode};
            texte = std::string("SolidWorks a refusé ") + interfaceNom + "." + membre +
                    " sans en donner la raison (code " + Hex(detail) + ")";
        }
        throw ErreurAutomation(texte);
    }
    // Tested before the general case, so this code raises its own exception type; the matching
    // entry in TexteEchecAppel serves only those who call that function directly.
    if (hr == DISP_E_UNKNOWNNAME) {
        throw ErreurInterface(std::string("Interface non prise en charge : ") + interfaceNom +
                              " (l'objet ne connaît pas " + membre + ")");
    }
    throw ErreurCom(TexteEchecAppel(code, interfaceNom, membre), code);
}

} // namespace kestrel::cad::automation
