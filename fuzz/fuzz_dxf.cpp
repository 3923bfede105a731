// libFuzzer target: bytes given to the DXF reader, then to a whole
// conversion (open, convert every sketch at 8 arcs a piece, save in each
// writing mode). Any error the program reports to the user is an exception
// it catches; a crash, a sanitizer report, a hang or unbounded memory is a
// fault. So is an output that was written but does not read back, a value
// the writer refuses because the tool itself built it with a line break, and
// a text encoded for a drawing that still holds a control character.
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
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace kestrel;
using namespace kestrel::cad;

namespace {

[[noreturn]] void defaut(const char* quoi, const std::string& detail) {
    std::fprintf(stderr, "%s : %s\n", quoi, detail.c_str());
    std::abort();
}

// Keeps what is written; once the write is complete, reads it back with the
// tool's own reader: a file the tool reports written always reopens.
class Relue : public base::Destination {
  public:
    void Ecrire(const char* o, std::size_t n) override { octets_.append(o, n); }
    void Terminer() override {
        try {
            auto app = drawing::NouvelleApplication();
            drawing::LireDxfTexte(app->NouveauDocument()->moteurPartage(), octets_, "relu.dxf");
        } catch (const std::exception& e) {
            defaut("sortie écrite qui ne se relit pas", e.what());
        }
    }

  private:
    std::string octets_;
};

// Texts the writer encodes never hold a control character, whatever the
// bytes they come from.
void encodage(const std::string& texte) {
    const std::string morceau = texte.substr(0, 256);
    for (const bool utf8 : {false, true}) {
        for (const char* page : {"ANSI_1252", "ANSI_932"}) {
            const std::string e = dxf::EncoderTexte(morceau, utf8, page);
            for (const char c : e) {
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    defaut("texte encodé avec un caractère de contrôle", e);
                }
            }
        }
    }
}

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
        base::RemplacerDestinations([](const std::string&) { return std::make_unique<Relue>(); });
        return true;
    }();
    (void)pret;
    const std::string texte(reinterpret_cast<const char*>(octets), n);
    try {
        dxf::Lire(texte, "fuzz.dxf");
    } catch (const dxf::ErreurDxf&) {
    }
    encodage(texte);
    try {
        convertir(texte);
    } catch (const std::exception& e) {
        // Reported to the user, exit status 1: not a fault, unless the tool
        // built a value it cannot write.
        if (std::string(e.what()).rfind("Valeur impossible à écrire", 0) == 0) {
            defaut("valeur construite par l'outil impossible à écrire", e.what());
        }
    }
    LibererEtatEntites();
    return 0;
}
