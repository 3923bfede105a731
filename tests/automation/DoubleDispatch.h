#pragma once
// A dispatch double of the CAD program for tests: the stand-in engine's
// objects seen through IDispatch, answering by the CAD program's own member
// names, argument types and failure conventions (booleans as 1 from methods,
// null objects, DISP_E_EXCEPTION with a description when the engine raises),
// recording every call it accepts. Any scenario of the engine can so run
// through the automation binding.
//
// Strict where the real program is: an argument of another automation type
// than the member's is refused (DISP_E_TYPEMISMATCH), a wrong count too
// (DISP_E_BADPARAMCOUNT), a member of an interface the object does not offer
// is unknown (DISP_E_UNKNOWNNAME), and two interfaces give one member name
// different identifiers. Each kind of object (the set of interfaces it
// offers) describes its type by a GUID of its own (GetTypeInfo), and may number
// its members in its own way.
//
// Where the documentation leaves a reading open, the double plays each on
// request: a busy server rejecting calls, spline data in model space, the
// corner treatment type holding only while the treatment is on.

#include "cad/automation/Variant.h"
#include "cad/interfaces.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrel::test {

struct AppelDispatch {
    std::string membre;
    std::vector<std::string> arguments;
    // "CreateArc(0, 0, 0, 1, 0, 0, 0, 1, 0, 1)"
    std::string Texte() const;
};

// What the double records, and how it misbehaves on request.
struct RegistreDispatch {
    std::vector<AppelDispatch> appels;
    std::vector<std::string> Textes() const;
    std::vector<std::string> Membres() const;

    // How the next calls of a member fail, instead of running.
    enum class Panne {
        Description,      // DISP_E_EXCEPTION with `texte` as description
        SansDescription,  // DISP_E_EXCEPTION, no text at all
        DiffereeValide,   // the text comes from a valid deferred fill-in routine
        DiffereeTronquee, // the fill-in routine's address is garbage
        Code,             // the HRESULT `code`, no exception information
    };
    struct PanneArmee {
        Panne genre;
        std::string texte;
        HRESULT code = E_FAIL;
    };
    std::map<std::string, PanneArmee> pannes;

    // Lists of objects come as VT_ARRAY | VT_VARIANT instead of VT_DISPATCH.
    bool listesEnVariants = false;
    // An empty list comes as VT_EMPTY instead of an empty array.
    bool listeVideCommeVide = false;
    // How spline data is laid out: coefficient vectors per piece (degree +
    // 1) and values per vector. Below 4 and 3, the engine's cubic pieces are
    // given without their (zero) highest terms and z.
    std::int32_t ordreSpline = 4, dimensionSpline = 3;
    // Calls of GetIDsOfNames, every object together.
    std::size_t resolutions = 0;
    // GetSegments answers False with no data.
    bool segmentsRefuses = false;
    // GetSegments answers these values, as they are, instead of the
    // engine's pieces (rational data, higher degrees).
    std::optional<std::vector<double>> segmentsBruts;

    // A busy server: the next `restants` calls of a member are rejected
    // with `code` (RPC_E_CALL_REJECTED, RPC_E_SERVERCALL_RETRYLATER) before
    // one runs. Every try is counted in `essais`.
    struct Refus {
        int restants = 0;
        HRESULT code = RPC_E_CALL_REJECTED;
    };
    std::map<std::string, Refus> refus;
    std::map<std::string, int> essais;

    // Each kind of object numbers its members apart from the others (the
    // same member of ISketchSegment has another identifier on a line than
    // on an arc).
    bool identifiantsParGenre = false;
    // Objects describe their type (GetTypeInfo, a GUID per kind of object);
    // without it they describe none.
    bool infoDeType = true;

    // The plane of every sketch in the model: the sketch's x, y and z axes
    // and its origin, in model coordinates. Empty: each sketch's own plane
    // in the engine.
    std::optional<std::array<double, 12>> planEsquisse;
    // Spline data (GetSegments) in the model's space instead of the
    // sketch's. Points speak sketch space.
    bool courbesEnEspaceModele = false;
    // The plane of the sketch each spline data object was read from.
    std::map<const void*, std::array<double, 12>> planDonnees;
    // Creation calls (CreateLine, CreateArc, CreateSpline2, CreateEllipse)
    // take model coordinates, brought into the sketch being edited, instead
    // of sketch coordinates: the other reading of a silent documentation.
    bool creationsEnEspaceModele = false;
    // A planted fault: ModelToSketchTransform answers the identity, as if
    // the model-to-sketch transform were dropped.
    bool transformationPerdue = false;

    // The corner treatment type holds only while the treatment is switched
    // on: set before, it is lost (the documentation's rule).
    bool coinSeulementSiApplique = true;
    // Groups whose profile is mirrored (MirrorProfile True), by engine group.
    std::map<const void*, bool> miroir;
    std::map<const void*, std::int32_t> axeMiroir;
};

// The IDispatch face of an object of the stand-in engine (null for an empty
// reference). `seule` restricts it to one interface (a curve, whose engine
// object is the segment itself).
cad::automation::Dispatch FaceDe(const cad::Objet& objet,
                                 const std::shared_ptr<RegistreDispatch>& registre,
                                 const char* seule = nullptr);

// The engine object behind a face; null for anything else.
cad::Objet ObjetDe(IDispatch* face);

} // namespace kestrel::test
