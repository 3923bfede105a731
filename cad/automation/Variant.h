#pragma once
// What crosses an automation call, each conversion in one place: owners for
// the run time's resources (BSTR, VARIANT, SAFEARRAY, interface pointers), so
// that no logic frees anything by hand; texts, booleans, numbers, objects and
// lists of objects in both directions; by-reference outputs; and the
// translation of a failed call into the tool's errors. Windows only.

#include "cad/com.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// windows.h first: the others rely on its definitions.
#include <windows.h>

#include <oleauto.h>

namespace kestrel::cad::automation {

// ------------------------------------------------------------------ owners

// A counted interface pointer: one reference held, released on destruction.
template <class I> class Com {
  public:
    Com() = default;
    // Takes a reference the caller already holds.
    static Com Prendre(I* p) {
        Com c;
        c.p_ = p;
        return c;
    }
    // Adds a reference of its own.
    static Com Partager(I* p) {
        if (p) {
            p->AddRef();
        }
        return Prendre(p);
    }
    Com(const Com& o) : p_(o.p_) {
        if (p_) {
            p_->AddRef();
        }
    }
    Com(Com&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Com& operator=(Com o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Com() {
        if (p_) {
            p_->Release();
        }
    }
    I* get() const { return p_; }
    I* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out-parameters: releases what it held and hands the slot over.
    I** adresse() {
        *this = Com();
        return &p_;
    }

  private:
    I* p_ = nullptr;
};
using Dispatch = Com<IDispatch>;

class Bstr {
  public:
    Bstr() = default;
    // Takes ownership of an allocated BSTR.
    explicit Bstr(BSTR b) : b_(b) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    Bstr(Bstr&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
    Bstr& operator=(Bstr&& o) noexcept {
        std::swap(b_, o.b_);
        return *this;
    }
    ~Bstr() { SysFreeString(b_); }
    BSTR get() const { return b_; }
    // Gives the BSTR away (into a VARIANT that will own it).
    BSTR ceder() { return std::exchange(b_, nullptr); }

  private:
    BSTR b_ = nullptr;
};

class Variant {
  public:
    Variant() { VariantInit(&v_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    Variant(Variant&& o) noexcept : v_(o.v_) { VariantInit(&o.v_); }
    Variant& operator=(Variant&& o) noexcept {
        std::swap(v_, o.v_);
        return *this;
    }
    ~Variant() { VariantClear(&v_); }
    const VARIANT& operator*() const { return v_; }
    VARIANT* get() { return &v_; }
    // Empties it, for use as an out-parameter.
    VARIANT* vider() {
        VariantClear(&v_);
        return &v_;
    }

  private:
    VARIANT v_;
};

class SafeArray {
  public:
    SafeArray() = default;
    explicit SafeArray(SAFEARRAY* p) : p_(p) {}
    SafeArray(const SafeArray&) = delete;
    SafeArray& operator=(const SafeArray&) = delete;
    SafeArray(SafeArray&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~SafeArray() {
        if (p_) {
            SafeArrayDestroy(p_);
        }
    }
    SAFEARRAY* get() const { return p_; }
    SAFEARRAY* ceder() { return std::exchange(p_, nullptr); }

  private:
    SAFEARRAY* p_ = nullptr;
};

// EXCEPINFO with its texts freed on destruction.
struct ExcepInfo : EXCEPINFO {
    ExcepInfo() : EXCEPINFO{} {}
    ExcepInfo(const ExcepInfo&) = delete;
    ExcepInfo& operator=(const ExcepInfo&) = delete;
    ~ExcepInfo() {
        SysFreeString(bstrSource);
        SysFreeString(bstrDescription);
        SysFreeString(bstrHelpFile);
    }
};

// ------------------------------------------------------------ conversions

// UTF-8 <-> BSTR (UTF-16). Invalid UTF-8 or UTF-16 raises ErreurCom: a text
// that cannot be converted exactly is never passed on altered.
Bstr VersBstr(const std::string& texte);
std::string DepuisBstr(BSTR texte);

// Arguments. VARIANT_BOOL true is -1; the direction of an arc is a VT_I2.
Variant DeTexte(const std::string& texte);
Variant DeBooleen(bool b);
Variant DeEntier(std::int32_t v);
Variant DeEntier16(std::int16_t v);
Variant DeReel(double v);
// A null pointer gives a VT_DISPATCH holding null (the "Nothing" of scripts).
Variant DeObjet(IDispatch* objet);
// VT_ARRAY | VT_DISPATCH, one dimension from 0; may be empty.
Variant DeObjets(const std::vector<IDispatch*>& objets);
// VT_ARRAY | VT_R8, one dimension from 0 (the points of a spline).
Variant DeReels(const std::vector<double>& valeurs);

// By-reference outputs: the VARIANT passed points into the holder, which
// reads the value back after the call.
class SortieEntier {
  public:
    Variant Argument();
    std::int32_t Valeur() const { return v_; }

  private:
    LONG v_ = 0;
};
class SortieVariant {
  public:
    Variant Argument();
    const VARIANT& Valeur() const { return *v_; }

  private:
    Variant v_;
};

// Results. By-reference VARIANTs are read through. Each raises ErreurCom
// naming what it expected when the value cannot be read as such.
// Any non-zero boolean is true: servers send 1 as well as -1.
bool LireBooleen(const VARIANT& v);
std::int32_t LireEntier(const VARIANT& v);
double LireReel(const VARIANT& v);
// VT_EMPTY and VT_NULL give "".
std::string LireTexte(const VARIANT& v);
// VT_EMPTY, VT_NULL and a null VT_DISPATCH give a null object; VT_UNKNOWN is
// asked for IDispatch.
Dispatch LireObjet(const VARIANT& v);
// A one-dimensional array of VT_DISPATCH, VT_UNKNOWN or VT_VARIANT holding
// objects; VT_EMPTY / VT_NULL give an empty list. The element type is taken
// from the VARIANT's vt, never from the array's own features (some
// marshallers lose them). Null elements stay null.
std::vector<Dispatch> LireObjets(const VARIANT& v);
// A one-dimensional array of VT_R8, VT_R4 or VT_VARIANT holding numbers.
std::vector<double> LireReels(const VARIANT& v);

// --------------------------------------------------------------- failures

// Turns the outcome of IDispatch::Invoke into the tool's errors:
// DISP_E_EXCEPTION -> ErreurAutomation with the server's description (or a
// text naming the member and code when it gave none); DISP_E_UNKNOWNNAME ->
// ErreurInterface naming the interface; any other failure -> ErreurCom with a
// French text naming the member and the code. Does nothing on success.
void VerifierAppel(HRESULT hr, ExcepInfo& info, const char* interfaceNom, const char* membre);

// A code as the texts show it: "0x80010001".
std::string TexteCode(std::uint32_t code);

// The tool's French text for a failed call of interface.membre with `code`.
std::string TexteEchecAppel(std::uint32_t code, const char* interfaceNom, const char* membre);

} // namespace kestrel::cad::automation
