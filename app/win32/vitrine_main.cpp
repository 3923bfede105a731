// kestrel-vitrine: the window of kestrel.exe on the stand-in CAD engine with a
// part document built in memory (a sketch holding a line, an arc, a spline,
// an ellipse, a parabola, a construction line and a text, selected), for the
// documentation's screenshots where the build opens no drawing files. The
// path in Edit1 names that document; "Connexion" opens it.
#include "app/ConversionBiArc.h"
#include "app/win32/VueWin32.h"
#include "cad/autonome/Autonome.h"
#include "entities/fctEntite.h"

#include <exception>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    using namespace kestrel;
    namespace autonome = cad::autonome;
    SetProcessDPIAware();
    const char* chemin = "C:\\Pièces\\support.SLDPRT";
    try {
        auto app = std::make_shared<autonome::Application>();
        auto doc = app->PreparerDocument(chemin);
        auto esquisse = doc->NouvelleEsquisse("Esquisse1");
        esquisse->AjouterLigne({0, 0, 0}, {10, 0, 0});
        esquisse->AjouterArc({10, 5, 0}, {10, 0, 0}, {15, 5, 0}, 1);
        esquisse->AjouterSpline({15, 5, 0, 1, 0, 0, 9, 6, 0, -6, -4, 0});
        esquisse->AjouterEllipse({30, 0, 0}, {4, 0, 0}, 2, 0, 1.5);
        esquisse->AjouterParabole({0, 1, 0}, {0, 0, 0}, {-2, 1, 0}, {2, 1, 0});
        esquisse->AjouterLigne({0, 0, 0}, {0, 10, 0})->SetConstructionGeometry(true);
        esquisse->AjouterTexte("COTE A", {0, 0, 0});
        doc->Selectionner(esquisse);
        autonome::EnregistrerServeurs(app);

        win32::VueWin32 vue;
        TForm2 form(vue);
        vue.Creer(form);
        form.Edit1.texte = chemin;
        vue.Rafraichir(form.Edit1);
        vue.Montrer();
        vue.Boucle();
        autonome::RetirerServeurs();
    } catch (const std::exception& e) {
        MessageBoxW(nullptr, win32::Large(e.what()).c_str(), L"Erreur", MB_OK | MB_ICONERROR);
    }
    LibererEtatEntites();
    return 0;
}
