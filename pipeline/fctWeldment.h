#pragma once
// The weldment construction: one structural member feature per entity of the
// last conversion run, along the segments created for it.

#include "cad/interfaces.h"

#include <string>

namespace kestrel {

inline constexpr const char* kTexteProfilIntrouvable = "Fichier de profil introuvable... ( ";
inline constexpr const char* kTexteAucuneFonction = "(aucune fonction créée)";

void ConstructionSoudee(const cad::Ref<cad::IModelDoc2>& swModel, const std::string& profil);

} // namespace kestrel
