#pragma once
// A fresh directory for one test, removed with everything in it at the end.
// Tests run in parallel processes, so no two may share a file name.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace kestrel::test {

class DossierTemporaire {
  public:
    DossierTemporaire() {
        std::string modele = (std::filesystem::temp_directory_path() / "kestrel_XXXXXX").string();
        if (!mkdtemp(modele.data())) {
            throw std::runtime_error("mkdtemp a échoué");
        }
        chemin_ = modele;
    }
    ~DossierTemporaire() {
        std::error_code ec;
        std::filesystem::remove_all(chemin_, ec);
    }
    DossierTemporaire(const DossierTemporaire&) = delete;
    DossierTemporaire& operator=(const DossierTemporaire&) = delete;

    std::filesystem::path operator/(const std::string& nom) const { return chemin_ / nom; }
    const std::filesystem::path& chemin() const { return chemin_; }

  private:
    std::filesystem::path chemin_;
};

} // namespace kestrel::test
