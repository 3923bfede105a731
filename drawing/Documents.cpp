// The engine-side steps a drawing converter needs that the CAD interface does
// not offer: listing and naming sketches, and writing the drawing with its
// writing options.
#include "drawing/Dxf.h"

namespace kestrel::drawing {

namespace {

Document& documentMoteur(const Ref<IModelDoc2>& document) {
    auto* d = dynamic_cast<Document*>(document.get());
    if (!d) {
        throw ErreurAutomation("Ce document n'est pas un dessin ouvert par le moteur autonome.");
    }
    return *d;
}

} // namespace

std::vector<std::string> NomsEsquisses(const Ref<IModelDoc2>& document) {
    std::vector<std::string> noms;
    for (const auto& e : documentMoteur(document).Esquisses()) {
        noms.push_back(e->Nom());
    }
    return noms;
}

std::string NommerEsquisse(const Ref<IModelDoc2>& document, const Ref<ISketch>& esquisse,
                           const std::string& base) {
    Document& doc = documentMoteur(document);
    auto* e = dynamic_cast<Esquisse*>(esquisse.get());
    if (!e) {
        throw ErreurAutomation("Cette esquisse n'est pas une esquisse du moteur autonome.");
    }
    std::string nom = base;
    for (int i = 2; doc.EsquisseNommee(nom); ++i) {
        nom = base + "-" + std::to_string(i);
    }
    doc.RenommerFonction(*e, nom);
    return nom;
}

void EnregistrerDessin(const Ref<IModelDoc2>& document, const std::string& chemin,
                       const OptionsEcriture& options) {
    EcrireDxf(documentMoteur(document), chemin, options);
}

} // namespace kestrel::drawing
