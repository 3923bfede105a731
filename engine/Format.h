#pragma once
// The seam through which the engine opens and saves document files: a format
// registered for a file extension on an engine. The engine itself knows no
// file format; DXF drawings plug in from drawing/.

#include <memory>
#include <string>
#include <vector>

namespace kestrel::engine {

class Document;
class Moteur;

// What a format keeps on a document it opened, to write the file back with
// what was added to it.
class OrigineFichier {
  public:
    virtual ~OrigineFichier() = default;
};

struct LectureDocument {
    std::shared_ptr<Document> document;
    // One message per entity of the file that could not be read.
    std::vector<std::string> refus;
};

class IFormatDocument {
  public:
    virtual ~IFormatDocument() = default;
    // Reads the file into a new part document of `moteur`. Raises
    // ErreurAutomation, with the text the user sees, when it cannot.
    virtual LectureDocument Ouvrir(const std::shared_ptr<Moteur>& moteur,
                                   const std::string& chemin) = 0;
    // Writes the document to `chemin`. Raises ErreurAutomation when it
    // cannot; the target is then left as it was.
    virtual void Enregistrer(const Document& document, const std::string& chemin) = 0;
};

struct OptionsFormat {
    // The engine has no screen to select on: a document opened in this format
    // gets its first sketch selected, ready for "Spline to Arcs".
    bool selectionnerPremiereEsquisse = false;
};

struct FormatEnregistre {
    std::shared_ptr<IFormatDocument> format;
    OptionsFormat options;
};

} // namespace kestrel::engine
