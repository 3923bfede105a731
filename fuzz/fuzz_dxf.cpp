// libFuzzer target: bytes given to the DXF reader, then to a whole
// conversion (open, convert every sketch at 8 arcs a piece, save). Any
// error the program reports to the user is an exception it catches; a crash,
// a sanitizer report, a hang or unbounded memory is a fault.
#include "base/FichierAtomique.h"
#include "bench/FenetreMuette.h"
#include "drawing/Dxf.h"
#include "dxf/Ecriture.h"
#include "engine/Application.h"
#include "entities/fctEntite.h"
#include "pipeline/fctChaine.h"
#include "run/Fenetre.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace kestrel;
using namespace kestrel::cad;

namespace {

class Nulle : public base::Destination {
  public:
    void Ecrire(const char*, std::size_t) override {}
    void Terminer() override {}
};

void convertir(const std::string& texte) {
    auto app = drawing::NouvelleApplication();
    auto lecture =
        drawing::LireDxfTexte(app->NouveauDocument()->moteurPartage(), texte, "fuzz.dxf");
    auto doc = lecture.document;
    for (const auto& esquisse : doc->Esquisses()) {
        swSketchSel = esquisse;
        std::vector<Ref<ISketchSegment>> segments(esquisse->Segments().begin(),
                                                  esquisse->Segments().end());
        TraiteEntites(doc, segments, static_cast<int>(segments.size()) - 1, {NbBiArcs(), {}});
    }
    drawing::EcrireDxf(*doc, "fuzz-sortie.dxf");
    drawing::EcrireDxf(*doc, "fuzz-sortie.dxf", {true, false});
    drawing::EcrireDxf(*doc, "fuzz-sortie.dxf", {false, true});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* octets, std::size_t n) {
    static bench::FenetreMuette fenetre(8);
    static const bool pret = [] {
        InstallerFenetre(&fenetre);
        base::RemplacerDestinations([](const std::string&) { return std::make_unique<Nulle>(); });
        return true;
    }();
    (void)pret;
    const std::string texte(reinterpret_cast<const char*>(octets), n);
    try {
        dxf::Lire(texte, "fuzz.dxf");
    } catch (const dxf::ErreurDxf&) {
    }
    try {
        convertir(texte);
    } catch (const std::exception&) {
        // Reported to the user, exit status 1: not a fault.
    }
    LibererEtatEntites();
    return 0;
}
