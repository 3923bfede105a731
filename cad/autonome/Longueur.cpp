/*
 * Integrates a speed function over an interval by handing it to GSL as a C callback. The function
 * object travels as an untyped pointer that appeler casts back at each evaluation, and a GSL
 * failure becomes an ErreurAutomation.
 */
#include "cad/autonome/Longueur.h"

#include "cad/com.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>

#include <memory>

namespace kestrel::cad::autonome {

namespace {

double appeler(double x, void* f) {
    return (*static_cast<const std::function<double(double)>*>(f))(x);
}

struct LibererEspace {
    void operator()(gsl_integration_workspace* w) const { gsl_integration_workspace_free(w); }
};

} // namespace

double IntegrerLongueur(const std::function<double(double)>& vitesse, double a, double b) {
    // GSL aborts on error unless told otherwise; we report through the status.
    static const bool silencieux = (gsl_set_error_handler_off(), true);
    (void)silencieux;
    constexpr std::size_t kIntervalles = 512;
    std::unique_ptr<gsl_integration_workspace, LibererEspace> w(
        gsl_integration_workspace_alloc(kIntervalles));
    // GSL's parameter pointer is not const; appeler restores the const, so the function is not
    // modified.
    gsl_function f{&appeler, const_cast<std::function<double(double)>*>(&vitesse)};
    double resultat = 0, erreur = 0;
    // With an absolute tolerance of 0, only the relative one counts.
    const int statut = gsl_integration_qag(&f, a, b, 0.0, 1e-10, kIntervalles, GSL_INTEG_GAUSS31,
                                           w.get(), &resultat, &erreur);
    if (statut != GSL_SUCCESS) {
        throw ErreurAutomation(std::string("Longueur non calculable : ") + gsl_strerror(statut));
    }
    return resultat;
}

} // namespace kestrel::cad::autonome
