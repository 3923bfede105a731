// Writes the sample drawings of samples/ with the stand-in engine:
//   support.dxf   a bracket outline of lines, arcs and splines
//   logo.dxf      a logo-like closed curve of splines
//   melange.dxf   every segment kind, a construction line and a text
// Usage: kestrel-exemples DOSSIER
#include "drawing/Dxf.h"

#include <cmath>
#include <iostream>
#include <numbers>

using namespace kestrel::engine;
using kestrel::tVct;
namespace drawing = kestrel::drawing;

namespace {

// Cubic Bezier control points to one polynomial piece.
std::vector<double> bezier(std::initializer_list<tVct> b4) {
    const tVct* b = b4.begin();
    std::vector<double> c;
    for (int k = 0; k < 4; ++k) {
        for (int d = 0; d < 3; ++d) {
            const double v[4] = {b[0][d], 3 * (b[1][d] - b[0][d]),
                                 3 * (b[0][d] - 2 * b[1][d] + b[2][d]),
                                 b[3][d] - 3 * b[2][d] + 3 * b[1][d] - b[0][d]};
            c.push_back(v[k]);
        }
    }
    return c;
}

void support(Application& app, const std::string& dossier) {
    auto doc = app.NouveauDocument();
    auto e = doc->NouvelleEsquisse("SUPPORT");
    e->AjouterLigne({0, 0, 0}, {120, 0, 0});
    e->AjouterArc({120, 10, 0}, {120, 0, 0}, {130, 10, 0}, 1);
    e->AjouterLigne({130, 10, 0}, {130, 40, 0});
    // A swept flank: a clamped cubic B-spline from (130, 40) to (60, 90).
    e->AjouterSplineBSpline(
        3, {{130, 40, 0}, {130, 60, 0}, {110, 70, 0}, {90, 70, 0}, {70, 75, 0}, {60, 90, 0}},
        {0, 0, 0, 0, 1, 2, 3, 3, 3, 3});
    e->AjouterLigne({60, 90, 0}, {20, 90, 0});
    e->AjouterSplineBSpline(3, {{20, 90, 0}, {5, 90, 0}, {0, 75, 0}, {0, 60, 0}},
                            {0, 0, 0, 0, 1, 1, 1, 1});
    e->AjouterLigne({0, 60, 0}, {0, 0, 0});
    e->AjouterArc({30, 30, 0}, {42, 30, 0}, {42, 30, 0}, 1); // fixing hole
    e->AjouterArc({95, 30, 0}, {103, 30, 0}, {103, 30, 0}, 1);
    doc->EnregistrerSous(dossier + "/support.dxf");
}

void logo(Application& app, const std::string& dossier) {
    auto doc = app.NouveauDocument();
    auto e = doc->NouvelleEsquisse("LOGO");
    // A closed wing-like curve of four Bezier pieces, tangent-continuous.
    std::vector<double> c;
    for (const auto& p : {bezier({{0, 0, 0}, {20, 30, 0}, {50, 40, 0}, {80, 30, 0}}),
                          bezier({{80, 30, 0}, {95, 25, 0}, {100, 10, 0}, {90, 0, 0}}),
                          bezier({{90, 0, 0}, {80, -10, 0}, {60, 0, 0}, {40, -5, 0}}),
                          bezier({{40, -5, 0}, {20, -10, 0}, {-6.6667, -10, 0}, {0, 0, 0}})}) {
        c.insert(c.end(), p.begin(), p.end());
    }
    e->AjouterSpline(c);
    // An eye: a small S-shaped stroke.
    e->AjouterSpline(bezier({{55, 15, 0}, {60, 25, 0}, {65, 5, 0}, {70, 15, 0}}));
    doc->EnregistrerSous(dossier + "/logo.dxf");
}

void melange(Application& app, const std::string& dossier) {
    auto doc = app.NouveauDocument();
    auto e = doc->NouvelleEsquisse("MELANGE");
    e->AjouterLigne({0, 0, 0}, {50, 0, 0});
    e->AjouterArc({50, 20, 0}, {50, 0, 0}, {70, 20, 0}, 1);
    e->AjouterEllipse({100, 20, 0}, {20, 0, 0}, 10);
    e->AjouterSpline(bezier({{70, 20, 0}, {70, 50, 0}, {30, 40, 0}, {20, 60, 0}}));
    e->AjouterParabole({0, 70, 0}, {0, 60, 0}, {-20, 70, 0}, {20, 70, 0});
    e->AjouterLigne({-30, 30, 0}, {130, 30, 0})->SetConstructionGeometry(true);
    e->AjouterTexte("KESTREL", {0, -10, 0});
    e->AjouterPoint({60, 20, 0});
    doc->EnregistrerSous(dossier + "/melange.dxf");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage : kestrel-exemples DOSSIER\n";
        return 2;
    }
    Application app;
    drawing::EnregistrerFormatDxf(app.moteur());
    support(app, argv[1]);
    logo(app, argv[1]);
    melange(app, argv[1]);
    return 0;
}
