#pragma once
// The kernel's own error: a floating-point fault (division by zero, invalid
// operation, overflow) is never allowed to leave the kernel as a silent
// infinity or NaN. The message is the text the user will see.

#include <cmath>
#include <stdexcept>
#include <string>

namespace kestrel {

class ErreurCalcul : public std::runtime_error {
  public:
    explicit ErreurCalcul(const std::string& texte) : std::runtime_error(texte) {}
};

// Division that refuses to produce a non-finite value. The quotient is the
// plain IEEE quotient, so guarded results agree to the last bit with the
// unguarded formula.
inline double diviser(double num, double den, const char* quoi) {
    const double q = num / den;
    if (den == 0.0 || !std::isfinite(q)) {
        throw ErreurCalcul(std::string("Erreur de calcul : division impossible dans ") + quoi);
    }
    return q;
}

[[noreturn]] inline void echecCalcul(const char* quoi) {
    throw ErreurCalcul(std::string("Erreur de calcul : valeur non finie dans ") + quoi);
}

inline void verifierFini(double v, const char* quoi) {
    if (!std::isfinite(v)) {
        echecCalcul(quoi);
    }
}

} // namespace kestrel
