#pragma once
// A fresh directory for one test, removed with everything in it at the end.
// Tests run in parallel processes, so no two may share a file name: the name
// is random and the directory is created only if it does not exist yet.

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace kestrel::test {

class DossierTemporaire {
  public:
    DossierTemporaire() {
        std::random_device alea;
        std::uniform_int_distribution<unsigned long long> tirage;
        const auto base = std::filesystem::temp_directory_path();
        for (int essai = 0; essai < 100; ++essai) {
            auto candidat = base / ("kestrel_" + std::to_string(tirage(alea)));
            if (std::filesystem::create_directory(candidat)) {
                chemin_ = std::move(candidat);
                return;
            }
        }
        throw std::runtime_error("Aucun dossier temporaire libre dans " + base.string());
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
