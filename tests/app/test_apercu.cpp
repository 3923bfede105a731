// The picture of a conversion, from plain panels: arcs drawn the way they
// turn, names kept valid in XML, deviations above the scale shown as such,
// and the file written whole or not at all.
#include "app/Apercu.h"

#include "tests/DossierTemporaire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <regex>
#include <string>

namespace fs = std::filesystem;
using namespace kestrel;

namespace {

constexpr double kPi = std::numbers::pi;

std::string attribut(const std::string& svg, const std::string& nom) {
    std::smatch m;
    const std::regex re(nom + "=\"([^\"]*)\"");
    return std::regex_search(svg, m, re) ? m[1].str() : std::string();
}

struct Point {
    double x, y;
};

// The point halfway along an SVG path made of circular arc commands
// ("M x y A r r 0 grand sens x y ..."), from the SVG standard's
// conversion of an arc's end points to its centre and angles.
Point milieuChemin(const std::string& d, Point& debut, Point& fin, double& rayon) {
    std::vector<double> n;
    const std::regex nombre("-?[0-9]+(\\.[0-9]+)?");
    for (auto it = std::sregex_iterator(d.begin(), d.end(), nombre); it != std::sregex_iterator();
         ++it) {
        n.push_back(std::stod(it->str()));
    }
    struct Arc {
        double cx, cy, r, t1, dt;
    };
    std::vector<Arc> arcs;
    debut = {n[0], n[1]};
    double x1 = n[0], y1 = n[1];
    for (std::size_t i = 2; i + 7 <= n.size(); i += 7) {
        double r = n[i];
        const int grand = int(n[i + 3]), sens = int(n[i + 4]);
        const double x2 = n[i + 5], y2 = n[i + 6];
        const double xp = (x1 - x2) / 2, yp = (y1 - y2) / 2;
        const double d2 = xp * xp + yp * yp;
        r = std::max(r, std::sqrt(d2));
        double k = std::sqrt(std::max(0.0, (r * r - d2) / d2));
        if (grand == sens) {
            k = -k;
        }
        const double cxp = k * yp, cyp = -k * xp;
        const double t1 = std::atan2((yp - cyp) / r, (xp - cxp) / r);
        const double t2 = std::atan2((-yp - cyp) / r, (-xp - cxp) / r);
        double dt = t2 - t1;
        if (sens == 0 && dt > 0) {
            dt -= 2 * kPi;
        }
        if (sens == 1 && dt < 0) {
            dt += 2 * kPi;
        }
        arcs.push_back({cxp + (x1 + x2) / 2, cyp + (y1 + y2) / 2, r, t1, dt});
        rayon = n[i];
        x1 = x2;
        y1 = y2;
    }
    fin = {x1, y1};
    double total = 0;
    for (const auto& a : arcs) {
        total += a.dt;
    }
    double reste = total / 2;
    for (const auto& a : arcs) {
        if (std::abs(a.dt) >= std::abs(reste)) {
            return {a.cx + a.r * std::cos(a.t1 + reste), a.cy + a.r * std::sin(a.t1 + reste)};
        }
        reste -= a.dt;
    }
    return {NAN, NAN};
}

} // namespace

TEST(Apercu, ArcsDessinesDansLeurSens) {
    // Arcs of the drawing (y up) in both directions, below, near and above
    // half a turn, and whole circles; each must come out of the picture with
    // the same ends, radius and middle, mapped through the panel's view.
    struct Cas {
        const char* nom;
        double depart, balayage; // degrees, counter-clockwise from +x
        int sens;
    };
    const Cas cas[] = {
        {"quart direct", 10, 90, 1},          {"quart indirect", 10, 90, -1},
        {"trois quarts direct", 200, 270, 1}, {"trois quarts indirect", 200, 270, -1},
        {"demi direct", 45, 180, 1},          {"demi indirect", 45, 180, -1},
        {"presque entier", 0, 350, -1},       {"cercle direct", 30, 360, 1},
        {"cercle indirect", 30, 360, -1},     {"petit", 300, 5, 1},
    };
    for (const auto& c : cas) {
        tPanneauApercu p;
        p.esquisse = "E";
        p.convertie = "E-ARCS";
        const tVct centre{3.5, -2.0, 0.0};
        const double r = 7.25;
        const double a0 = c.depart * kPi / 180;
        const double a1 = a0 + c.sens * c.balayage * kPi / 180;
        const auto sur = [&](double a) {
            return tVct{centre[0] + r * std::cos(a), centre[1] + r * std::sin(a), 0.0};
        };
        tElemApercu e;
        e.genre = tElemApercu::Arc;
        e.centre = centre;
        e.debut = sur(a0);
        e.fin = c.balayage == 360 ? e.debut : sur(a1);
        e.sens = c.sens;
        p.elements.push_back(e);
        // A frame around it so that the view does not hug the arc.
        p.sources.push_back({{-20, -20, 0}, {20, 20, 0}});
        const std::string svg = SvgApercu({p});

        const double s = std::stod(attribut(svg, "data-echelle"));
        const double xmin = std::stod(attribut(svg, "data-xmin"));
        const double ymax = std::stod(attribut(svg, "data-ymax"));
        const double ox = std::stod(attribut(svg, "data-ox"));
        const double oy = std::stod(attribut(svg, "data-oy"));
        const auto vue = [&](const tVct& q) {
            return Point{ox + (q[0] - xmin) * s, oy + (ymax - q[1]) * s};
        };
        std::smatch m;
        ASSERT_TRUE(std::regex_search(svg, m, std::regex("<path class=\"arc\" d=\"([^\"]*)\"")))
            << c.nom;
        Point debut{}, fin{};
        double rayon = 0;
        const Point milieu = milieuChemin(m[1].str(), debut, fin, rayon);
        const auto proche = [](Point a, Point b, double tol) {
            return std::hypot(a.x - b.x, a.y - b.y) <= tol;
        };
        EXPECT_NEAR(rayon, r * s, 1e-3) << c.nom;
        EXPECT_TRUE(proche(debut, vue(e.debut), 1e-3)) << c.nom;
        EXPECT_TRUE(proche(fin, vue(e.fin), 1e-3)) << c.nom;
        const Point attendu = vue(sur((a0 + a1) / 2));
        EXPECT_TRUE(proche(milieu, attendu, 0.01))
            << c.nom << " : milieu dessiné " << milieu.x << " " << milieu.y << ", attendu "
            << attendu.x << " " << attendu.y << "\n"
            << m[1].str();
    }
}

TEST(Apercu, NomsEchappes) {
    tPanneauApercu p;
    p.esquisse = "A&B<C\"D>'E";
    p.convertie = p.esquisse + "-ARCS";
    p.sources.push_back({{0, 0, 0}, {1, 1, 0}});
    const std::string svg = SvgApercu({p});
    EXPECT_EQ(svg.find(p.esquisse), std::string::npos) << "nom brut dans le SVG";
    EXPECT_NE(svg.find("data-esquisse=\"A&amp;B&lt;C&quot;D&gt;&apos;E\""), std::string::npos);
    // Every "&" starts one of XML's entities.
    const std::regex esperluette("&(?!(amp|lt|gt|quot|apos);)");
    EXPECT_FALSE(std::regex_search(svg, esperluette));
}

TEST(Apercu, EcartAuDelaDeLEchelleSignale) {
    // Within a tolerance nothing should lie above it; if something does, it
    // is drawn in a colour of its own, named in the legend, never in the
    // scale's top colour.
    tPanneauApercu p;
    p.tolerance = 0.1;
    p.ecarts = {{{0, 0, 0}, {1, 0, 0}, 0.05}, {{1, 0, 0}, {2, 0, 0}, 0.25}};
    p.ecartMesure = 0.25;
    const std::string svg = SvgApercu({p});
    EXPECT_NE(svg.find("class=\"ecart hors-echelle\""), std::string::npos);
    EXPECT_NE(svg.find("au-delà de τ"), std::string::npos);
    EXPECT_EQ(std::stod(attribut(svg, "data-haut")), 0.1);

    p.ecarts.pop_back();
    p.ecartMesure = 0.05;
    const std::string dedans = SvgApercu({p});
    EXPECT_EQ(dedans.find("hors-echelle"), std::string::npos);
    EXPECT_EQ(dedans.find("au-delà de τ"), std::string::npos);
}

TEST(Apercu, FichierEcritEntierOuPasDuTout) {
    test::DossierTemporaire temporaire;
    const fs::path dossier = temporaire.chemin();
    tPanneauApercu p;
    p.sources.push_back({{0, 0, 0}, {1, 1, 0}});

    const fs::path cible = dossier / "a.svg";
    std::ofstream(cible) << "ancien";
    EcrireApercu(cible.string(), {p});
    std::ifstream f(cible);
    const std::string texte((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(texte, SvgApercu({p}));

    for (const fs::path& mauvais : {dossier / "absent" / "a.svg", dossier}) {
        try {
            EcrireApercu(mauvais.string(), {p});
            ADD_FAILURE() << mauvais;
        } catch (const ErreurApercu& e) {
            EXPECT_EQ(std::string(e.what()).rfind(
                          "Impossible d'écrire l'aperçu : " + mauvais.string(), 0),
                      0u)
                << e.what();
        }
    }
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dossier)) {
        ++n;
    }
    EXPECT_EQ(n, 1u) << "aucun fichier temporaire laissé";
}
