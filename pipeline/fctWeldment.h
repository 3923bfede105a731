#pragma once
// The weldment construction: one structural member feature per entity of the
// last conversion run, along the segments created for it.

#include "cad/interfaces.h"
#include "run/Passage.h"

#include <string>

namespace kestrel {

inline constexpr const char* kTexteProfilIntrouvable = "Fichier de profil introuvable... ( ";
inline constexpr const char* kTexteAucuneFonction = "(aucune fonction créée)";

// Returns the member features built, in order (`construite` false when the
// profile file was refused with a box).
tBilanSoudure ConstructionSoudee(const cad::Ref<cad::IModelDoc2>& swModel,
                                 const std::string& profil);

} // namespace kestrel
