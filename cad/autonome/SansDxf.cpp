// The stand-in engine of a build without DXF support: opening or saving a
// drawing is a failed CAD call with its reason, like any unreadable file.
#include "cad/autonome/Dxf.h"

namespace kestrel::cad::autonome {

namespace {

[[noreturn]] void refuser(const std::string& chemin) {
    throw ErreurAutomation("Les dessins DXF ne sont pas pris en charge par cette version : " +
                           chemin);
}

} // namespace

LectureDxf LireDxf(const std::shared_ptr<Moteur>&, const std::string& chemin) {
    refuser(chemin);
}

void EcrireDxf(const Document&, const std::string& chemin) {
    refuser(chemin);
}

} // namespace kestrel::cad::autonome
