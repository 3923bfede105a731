#pragma once
// The project's own small component-object layer: objects held by counted
// references, casts between interfaces that fail loudly, arrays of objects,
// the two error kinds the CAD system raises, and creation of an automation
// server's application object from its program identifier.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kestrel::cad {

// Root of every interface. Interfaces derive from it virtually so that one
// object may offer several interfaces and be cast from any to any other.
class IObjet {
  public:
    virtual ~IObjet() = default;
};

template <class I> using Ref = std::shared_ptr<I>;
using Objet = Ref<IObjet>;
// A list as the CAD system returns it (a one-dimensional variant array).
using Tableau = std::vector<Objet>;

// Any failure of the component-object run time. `what()` is the user's text;
// `code()` the run time's failure code (0 when there is none).
class ErreurCom : public std::runtime_error {
  public:
    explicit ErreurCom(const std::string& texte, std::uint32_t code = 0)
        : std::runtime_error(texte), code_(code) {}
    std::uint32_t code() const { return code_; }

  private:
    std::uint32_t code_;
};

// Failure codes of object creation that the tool explains itself: the
// system's own texts for them are missing or not in French on some hosts.
namespace codeCom {
inline constexpr std::uint32_t kIdentifiantInconnu = 0x800401F3; // no such program identifier
inline constexpr std::uint32_t kClasseNonEnregistree = 0x80040154;
inline constexpr std::uint32_t kEchecLancementServeur = 0x80080005;
} // namespace codeCom

// The user's text for a failed creation of the object registered under
// progId, naming it: the tool's own French text for the common codes, the
// code in hexadecimal for the others.
std::string TexteEchecCreation(std::uint32_t code, const std::string& progId);

// A CAD operation that reported failure; carries the CAD system's own text.
class ErreurAutomation : public ErreurCom {
  public:
    explicit ErreurAutomation(const std::string& texte) : ErreurCom(texte) {}
};

// An object asked for an interface it does not offer.
class ErreurInterface : public ErreurCom {
  public:
    explicit ErreurInterface(const std::string& texte) : ErreurCom(texte) {}
};

// Cast to interface I. An empty reference stays empty; an object that does not
// offer I raises ErreurInterface.
template <class I, class De> Ref<I> Caster(const Ref<De>& objet) {
    if (!objet) {
        return nullptr;
    }
    if (auto r = std::dynamic_pointer_cast<I>(objet)) {
        return r;
    }
    throw ErreurInterface(std::string("Interface non prise en charge : ") + I::kNomInterface);
}

// Registry of automation servers served inside this process (the stand-in
// engine), by program identifier.
using FabriqueServeur = std::function<Objet()>;
void EnregistrerServeur(const std::string& progId, FabriqueServeur fabrique);
void RetirerServeur(const std::string& progId);
// The application object of the server registered under progId (possibly
// empty, when the server gives none). On Windows an identifier not served
// inside the process is looked up in the system's registry and its server
// started (cad/automation/Liaison.h), the CAD program's objects being then
// reached through their automation interface. Otherwise, or when the system
// knows no such server, raises ErreurCom naming progId (its code is the
// system's, codeCom::kIdentifiantInconnu for an unknown identifier).
Objet CreerObjet(const std::string& progId);

// Where the CAD program's documentation leaves a reading open, an engine notes
// the one it met (a subject and the reading, the last one kept per subject),
// for the self-check's report. The stand-in engine notes none.
void NoterLecture(const std::string& sujet, const std::string& lecture);
// The space of a spline's polynomial data: noted only when the data is off
// the sketch's plane (model space), which data in the plane cannot tell.
inline constexpr const char* kLectureEspaceSpline =
    "Espace des données de spline (GetPCurveParams2, GetSegments)";
std::vector<std::pair<std::string, std::string>> LecturesNotees();
void OublierLectures();

} // namespace kestrel::cad
