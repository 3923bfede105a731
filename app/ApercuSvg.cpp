// The preview written as SVG: one panel per converted sketch, the drawing
// fitted into its box, y up, with the deviation band and the legend.
#include "app/Apercu.h"
#include "app/ApercuElements.h"
#include "base/Chemin.h"
#include "base/FichierAtomique.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <locale>
#include <sstream>

namespace kestrel {

namespace fs = std::filesystem;
using namespace apercu;

namespace {

// ---------------------------------------------------------------- layout
// Every size below is in pixels of the picture, whatever the drawing's size:
// the drawing is scaled into its box, the strokes are not.
constexpr double kMarge = 20;
// These two sizes are limits that the drawing is fitted into, not sizes it fills. A wide, flat
// drawing is held by the width and takes less height, and the panel's body then shrinks with it,
// down to the legend's height.
constexpr double kLargeurDessin = 900; // box the drawing is fitted into
constexpr double kHauteurDessin = 700;
constexpr double kLargeurLegende = 360;
constexpr double kHauteurTitre = 34;
constexpr double kHauteurLegende = 330; // a panel is at least this tall
// Left margin, drawing, a double margin, legend, right margin: 20 + 900 + 40 + 360 + 20 = 1340.
// The legends start at 960, a sum written again in both panel writers, so a change to this order
// must be made there too.
constexpr double kLargeurTotale = kMarge + kLargeurDessin + 2 * kMarge + kLargeurLegende + kMarge;

// The widths decrease in drawing order: the 6-pixel band lies below, the chain runs over it and
// the thin dashed source curve goes on top, so that all three stay visible where they coincide.
constexpr double kTraitEcart = 6.0;
constexpr double kTraitChaine = 1.6;
constexpr double kTraitSource = 0.7;
// Radius of a junction mark where elements are long enough on the picture. Below that,
// ecrirePanneau shrinks it, down to the minimum that follows.
constexpr double kRayonJonction = 2.4;
constexpr double kRayonJonctionMin = 0.5;
// How close to half a turn or a whole one an arc is drawn in parts (radians).
constexpr double kPartageArc = 0.3;

constexpr const char* kCouleurArc = "#2166ac";
constexpr const char* kCouleurLigne = "#762a83";
constexpr const char* kCouleurAutre = "#8c510a";
constexpr const char* kCouleurSource = "#000000";
constexpr const char* kCouleurHorsEchelle = "#ff00ff";

// The deviation scale: green at zero to red at the top, in this many steps.
constexpr int kNiveaux = 32;
// Red, green and blue of five evenly spaced anchors, which couleurNiveau interpolates between.
// Level 0 falls exactly on the first and level 31 on the last.
constexpr std::array<std::array<double, 3>, 5> kRampe{{
    {0x1a, 0x98, 0x50},
    {0x91, 0xcf, 0x60},
    {0xfe, 0xe0, 0x8b},
    {0xfc, 0x8d, 0x59},
    {0xd7, 0x30, 0x27},
}};

// The level must be within 0 and kNiveaux - 1, so callers deal with the -1 of niveau first. For n
// = 10, x = 10 / 31 * 4 = 1.29: the colour lies 29 % of the way from anchor 1 to anchor 2, which
// gives #b1d46c.
std::string couleurNiveau(int n) {
    const double x = double(n) / double(kNiveaux - 1) * double(kRampe.size() - 1);
    // The top level gives x = 4, the last anchor itself. Capping i at 3 makes f = 1 there, so the
    // colour is still the last anchor's and kRampe[i + 1] stays inside the array.
    const std::size_t i = std::min<std::size_t>(std::size_t(x), kRampe.size() - 2);
    const double f = x - double(i);
    // Exactly "#rrggbb" and its terminator. The components are interpolated between byte values,
    // so two hexadecimal digits are enough for each.
    char t[8];
    int c[3];
    for (int k = 0; k < 3; ++k) {
        c[k] = int(std::lround(kRampe[i][k] + f * (kRampe[i + 1][k] - kRampe[i][k])));
    }
    std::snprintf(t, sizeof t, "#%02x%02x%02x", c[0], c[1], c[2]);
    return t;
}

// The level of a deviation on a scale of top `haut`; -1 above the top.
int niveau(double ecart, double haut) {
    // Tested before the zero top: on a scale of height 0, a positive deviation is off the scale
    // and a zero one is level 0, and neither reaches the division below.
    if (ecart > haut) {
        return -1;
    }
    if (haut <= 0) {
        return 0;
    }
    // Half the top gives level 16. A deviation equal to the top would give 32, one past the last
    // level, hence the cap at 31.
    return std::min(kNiveaux - 1, int(ecart / haut * kNiveaux));
}

// Serves for both element text and attribute values, which is why quotes are replaced too. The
// single pass never reads its own output, so an inserted "&" is not escaped again. Bytes of
// accented UTF-8 letters are compared as unsigned: as negative chars they would count as control
// characters and turn into "?".
std::string echapper(const std::string& s) {
    std::string r;
    r.reserve(s.size());
    for (const char c : s) {
        switch (c) {
        case '&':
            r += "&amp;";
            break;
        case '<':
            r += "&lt;";
            break;
        case '>':
            r += "&gt;";
            break;
        case '"':
            r += "&quot;";
            break;
        case '\'':
            r += "&apos;";
            break;
        default:
            // Control characters other than tab and line ends are not allowed
            // in XML 1.0 at all.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                r += "?";
            } else {
                r += c;
            }
        }
    }
    return r;
}

// Numbers for people: six significant digits, a point as separator.
std::string nombre(double v) {
    // The classic locale keeps the decimal point even if the program's global locale writes a
    // comma. The stream's default precision gives the six digits: 0.0123456789 becomes 0.0123457.
    std::ostringstream o;
    o.imbue(std::locale::classic());
    o << v;
    return o.str();
}

// Numbers for programs reading the picture back: every digit.
std::string exact(double v) {
    // Seventeen significant digits are enough to get the same double back when the text is parsed.
    char t[32];
    std::snprintf(t, sizeof t, "%.17g", v);
    return t;
}

// Picture coordinates.
std::string px(double v) {
    char t[32];
    std::snprintf(t, sizeof t, "%.3f", v);
    // "-0.000" reads as zero anyway but looks like a fault.
    return std::string(t) == "-0.000" ? "0.000" : t;
}

// Maps drawing coordinates into the panel's box, y up.
struct Vue {
    // The drawing's left edge xmin lands on ox and its top edge ymax on oy. With echelle 2, xmin
    // 10, ymax 50, ox 20 and oy 54, the point (15, 40) goes to (30, 74).
    double echelle = 1, xmin = 0, ymax = 0, ox = 0, oy = 0;
    double X(const tVct& p) const { return ox + (p[0] - xmin) * echelle; }
    double Y(const tVct& p) const { return oy + (ymax - p[1]) * echelle; }
    std::string pt(const tVct& p) const { return px(X(p)) + " " + px(Y(p)); }
};

// Holds what the panel draws. Arcs are added through their traced points because they can bulge
// well past their ends; their centres stay out, since a distant one would shrink the drawing for
// nothing. The deviation stretches run between source points and add nothing. The box stays empty
// for a panel without geometry, which cadrer accepts.
Boite boitePanneau(const tPanneauApercu& p) {
    Boite b;
    for (const auto& s : p.sources) {
        for (const auto& q : s) {
            b.ajouter(q);
        }
    }
    for (const auto& e : p.elements) {
        if (e.genre == tElemApercu::Arc) {
            for (const auto& q : tracerArc(e)) {
                b.ajouter(q);
            }
        } else if (e.genre == tElemApercu::Autre) {
            for (const auto& q : e.trace) {
                b.ajouter(q);
            }
        } else {
            b.ajouter(e.debut);
            b.ajouter(e.fin);
        }
    }
    return b;
}

// Writes one arc as a path of one, two or three SVG arcs. The radius is scaled here because the
// path is in picture pixels, while the sweep is an angle and does not depend on the scale.
void ecrireArc(std::ostream& o, const Vue& v, const tElemApercu& e) {
    const double r = dist(e.debut, e.centre) * v.echelle;
    const double b = balayage(e);
    // The picture shows the drawing the right way up, so an arc turning
    // counter-clockwise in the drawing turns counter-clockwise on screen too:
    // in SVG's y-down coordinates that is the negative sweep (flag 0).
    const int sweep = e.sens > 0 ? 0 : 1;
    // A viewer finds an SVG arc's centre from its ends and radius. Near half
    // a turn (or a whole one) that is ill-conditioned: the rounded ends would
    // move the centre visibly. Such arcs are drawn in parts well away from
    // it; a whole circle (which one SVG arc cannot draw) in three.
    int parts = 1;
    // With 0.3 radian of margin, a sweep above about 343 degrees is cut in three, giving parts of
    // at most 120 degrees, and one between about 163 and 197 degrees is cut in two. An arc of 270
    // degrees stays whole and relies on the large-arc flag.
    if (b > kDeuxPi - kPartageArc) {
        parts = 3;
    } else if (std::abs(b - kPi) < kPartageArc) {
        parts = 2;
    }
    o << "<path class=\"arc\" d=\"M " << v.pt(e.debut);
    for (int k = 1; k <= parts; ++k) {
        // The last part ends on the stored end point rather than a computed one, so rounding in
        // pointArc cannot open a gap before the next element.
        const tVct q = k == parts ? e.fin : pointArc(e, b * k / parts);
        // The large-arc flag concerns the part being written, not the whole sweep: a full circle
        // in three parts has 120 degrees in each, so the flag is 0 although the arc as a whole
        // exceeds half a turn.
        o << " A " << px(r) << " " << px(r) << " 0 " << (b / parts > kPi ? 1 : 0) << " " << sweep
          << " " << v.pt(q);
    }
    o << "\"/>\n";
}

// The attributes go into the tag as they are, without escaping, so the caller must pass
// well-formed text.
void ecrirePolyligne(std::ostream& o, const Vue& v, const std::vector<tVct>& pts,
                     const std::string& attributs) {
    o << "<polyline " << attributs << " points=\"";
    for (std::size_t i = 0; i < pts.size(); ++i) {
        o << (i ? " " : "") << px(v.X(pts[i])) << "," << px(v.Y(pts[i]));
    }
    o << "\"/>\n";
}

// The deviation band: neighbouring stretches of the same colour go into one
// polyline, which carries the largest deviation it shows.
void ecrireEcarts(std::ostream& o, const Vue& v, const tPanneauApercu& p, double haut) {
    std::size_t i = 0;
    const auto& e = p.ecarts;
    while (i < e.size()) {
        // The level rather than the exact deviation decides what is merged, so a run can mix
        // values within one thirty-second of the scale. Stretches off the scale share the level -1
        // and merge in the same way.
        const int n = niveau(e[i].ecart, haut);
        std::vector<tVct> pts{e[i].a, e[i].b};
        double max = e[i].ecart;
        std::size_t j = i + 1;
        // Exact equality works here because neighbouring stretches of a spline store copies of the
        // same sample. It fails between two splines that do not touch, so no coloured stroke is
        // drawn across the gap between them.
        while (j < e.size() && niveau(e[j].ecart, haut) == n && e[j].a == pts.back()) {
            pts.push_back(e[j].b);
            max = std::max(max, e[j].ecart);
            ++j;
        }
        // The off-scale case is settled first, as couleurNiveau has no colour for -1.
        const std::string couleur = n < 0 ? kCouleurHorsEchelle : couleurNiveau(n);
        ecrirePolyligne(o, v, pts,
                        std::string("class=\"ecart") + (n < 0 ? " hors-echelle" : "") +
                            "\" stroke=\"" + couleur + "\" data-ecart=\"" + exact(max) + "\"");
        // j is at least i + 1, so the loop advances even when nothing could be merged.
        i = j;
    }
}

// y is the baseline of the text, not its top. The text is escaped here, so callers pass it raw;
// the class name is not.
void texte(std::ostream& o, double x, double y, const std::string& t, const char* classe = "") {
    o << "<text x=\"" << px(x) << "\" y=\"" << px(y) << "\"";
    if (*classe) {
        o << " class=\"" << classe << "\"";
    }
    o << ">" << echapper(t) << "</text>\n";
}

// A legend's line: a short stroke drawn in `style`, and what it means.
void echantillonTrait(std::ostream& o, double x, double ligne, const std::string& style,
                      const std::string& libelle) {
    // The stroke sits 4 pixels above the baseline, near mid-height of the letters. It is 34 pixels
    // long and the label starts at 44, which leaves a gap of 10.
    o << "<line x1=\"" << px(x) << "\" y1=\"" << px(ligne - 4) << "\" x2=\"" << px(x + 34)
      << "\" y2=\"" << px(ligne - 4) << "\" " << style << "/>\n";
    texte(o, x + 44, ligne, libelle);
}

// Without any stretch to measure, ecartMax would be 0 and read as a perfect fit, so a dash is
// shown instead. The short form is for the legend, where the full wording would take too much
// width and follows on a line of its own.
std::string figureEcart(const tPanneauApercu& p, bool court = false) {
    if (p.nbArcs + p.nbLignes == 0 || p.ecarts.empty()) {
        return "- (aucune spline convertie)";
    }
    return nombre(p.ecartMax) + (p.ecartCertifie ? " (certifié)"
                                 : court         ? " (mesuré)"
                                                 : " (mesuré de la courbe à la chaîne)");
}

// Writes the legend downwards from y and returns the height it used, which depends on the panel:
// several lines appear conditionally. The caller needs that height to place the next panel.
double ecrireLegende(std::ostream& o, const tPanneauApercu& p, double x, double y) {
    const double haut = HautEchelle(p);
    double ligne = y;
    // Moves the baseline down and returns it, so a call inside an argument list both advances and
    // gives the position. Calling it twice for one entry would leave a blank line.
    const auto suivante = [&](double h = 20) { return ligne += h; };
    if (p.tolerance > 0) {
        texte(o, x, suivante(), "Tolérance τ : " + nombre(p.tolerance));
    } else {
        texte(o, x, suivante(),
              "Nombre fixe : " + std::to_string(p.arcsParSegment) + " arcs par segment (pas de τ)");
    }
    texte(o, x, suivante(),
          "Éléments : " + std::to_string(p.nbArcs + p.nbLignes) + " (" + std::to_string(p.nbArcs) +
              " arc(s), " + std::to_string(p.nbLignes) + " ligne(s))");
    texte(o, x, suivante(),
          "dont " + std::to_string(p.nbElementsSplines) + " pour " + std::to_string(p.nbSplines) +
              " spline(s)",
          "petit");
    texte(o, x, suivante(), "Écart maximal : " + figureEcart(p, true));
    // A certified bound and the largest measured deviation are different figures, so the second
    // gets its own line. Without a certificate the maximum is already the measured one, and the
    // line states how it was measured instead.
    if (p.ecartCertifie && !p.ecarts.empty()) {
        texte(o, x, suivante(), "Écart mesuré le long des splines : " + nombre(p.ecartMesure),
              "petit");
    } else if (!p.ecarts.empty()) {
        texte(o, x, suivante(), "mesuré de la courbe à la chaîne, aux points de la courbe",
              "petit");
    }
    texte(o, x, suivante(),
          "Plus court élément : " + (p.nbArcs + p.nbLignes ? nombre(p.plusCourt) : "-"));

    // What the strokes mean.
    suivante(12);
    const auto echantillon = [&](const std::string& style, const std::string& libelle) {
        echantillonTrait(o, x, suivante(), style, libelle);
    };
    echantillon("class=\"arc\"", "arc créé");
    echantillon("class=\"ligne\"", "ligne créée");
    // Copied ellipses and parabolas are explained only when the panel has some.
    if (std::any_of(p.elements.begin(), p.elements.end(),
                    [](const tElemApercu& e) { return e.genre == tElemApercu::Autre; })) {
        echantillon("class=\"autre\"", "ellipse ou parabole recopiée");
    }
    echantillon("class=\"source\"", "courbe source");
    suivante();
    // x + 17 is the middle of the 34-pixel strokes above, so the mark lines up with them.
    o << "<circle class=\"jonction\" cx=\"" << px(x + 17) << "\" cy=\"" << px(ligne - 4)
      << "\" r=\"" << px(kRayonJonction) << "\"/>\n";
    texte(o, x + 44, ligne, "jonction entre éléments");

    // The colour scale, one block per level, each with its range.
    suivante(14);
    texte(o, x, suivante(), "Écart de la courbe à la chaîne :");
    suivante(8);
    // 340 pixels for 32 blocks, or 10.625 each. The blocks are drawn half a pixel wider than that,
    // so neighbours overlap and no light seam shows between them.
    const double largeur = kLargeurLegende - 20;
    o << "<g class=\"echelle\" data-haut=\"" << exact(haut) << "\">\n";
    for (int n = 0; n < kNiveaux; ++n) {
        // Block n covers the deviations that niveau puts in level n. With a top of 0.32, block 5
        // runs from 0.05 to 0.06, and a deviation of 0.055 gives 0.055 / 0.32 * 32 = 5.5, hence
        // level 5. The two must keep the same division or the legend would misname the band's
        // colours.
        o << "<rect x=\"" << px(x + largeur * n / kNiveaux) << "\" y=\"" << px(ligne)
          << "\" width=\"" << px(largeur / kNiveaux + 0.5) << "\" height=\"14\" fill=\""
          << couleurNiveau(n) << "\" data-de=\"" << exact(haut * n / kNiveaux) << "\" data-a=\""
          << exact(haut * (n + 1) / kNiveaux) << "\"/>\n";
    }
    o << "</g>\n";
    // The blocks hang below the current position, unlike text, so this step covers their 14 pixels
    // as well as the height of the figures under them.
    suivante(32);
    texte(o, x, ligne, "0");
    o << "<text x=\"" << px(x + largeur) << "\" y=\"" << px(ligne) << "\" text-anchor=\"end\">"
      << echapper(p.tolerance > 0 ? "τ = " + nombre(haut) : "max mesuré = " + nombre(haut))
      << "</text>\n";
    // This can occur only with a tolerance: with the fixed count the top is the largest measured
    // deviation, which no stretch exceeds. The label can therefore name τ.
    if (std::any_of(p.ecarts.begin(), p.ecarts.end(),
                    [&](const tEcartApercu& e) { return e.ecart > haut; })) {
        suivante();
        o << "<rect x=\"" << px(x) << "\" y=\"" << px(ligne - 11)
          << "\" width=\"34\" height=\"12\" "
          << "fill=\"" << kCouleurHorsEchelle << "\"/>\n";
        texte(o, x + 44, ligne, "au-delà de τ");
    }
    return ligne - y;
}

// A panel's drawing box: the view that fits `b` into it, the same scale on
// both axes, and the height of the panel's body.
struct Cadre {
    Vue v;
    double hCorps = 0;
};

// The box is taken by value because an empty one receives the origin. It then has no extent, and
// the scale stays 1.
Cadre cadrer(Boite b, double y0) {
    if (b.vide()) {
        b.ajouter({0, 0, 0});
    }
    const double dx = b.xmax - b.xmin, dy = b.ymax - b.ymin;
    double echelle = 1;
    if (dx > 0 || dy > 0) {
        // The smaller ratio makes both dimensions fit. A flat direction counts as infinite, so a
        // horizontal line is scaled by its width alone. A drawing of 1800 by 200 gets min(0.5,
        // 3.5) = 0.5 and is 100 pixels high.
        echelle = std::min(dx > 0 ? kLargeurDessin / dx : std::numeric_limits<double>::infinity(),
                           dy > 0 ? kHauteurDessin / dy : std::numeric_limits<double>::infinity());
    }
    const double hDessin = dy * echelle;
    Cadre c;
    c.hCorps = std::max(hDessin, kHauteurLegende);
    c.v.echelle = echelle;
    c.v.xmin = b.xmin;
    c.v.ymax = b.ymax;
    // Centres the drawing in its box in both directions. In the example of 100 pixels the body is
    // raised to 330, so the drawing starts 115 pixels below the top of the body.
    c.v.ox = kMarge + (kLargeurDessin - dx * echelle) / 2;
    c.v.oy = y0 + kHauteurTitre + (c.hCorps - hDessin) / 2;
    return c;
}

// The attributes that let a program map drawing coordinates to the picture.
std::string attributsVue(const Vue& v) {
    // With these values a reader can go back from the picture: x = (X - ox) / echelle + xmin and y
    // = ymax - (Y - oy) / echelle.
    return "data-echelle=\"" + exact(v.echelle) + "\" data-xmin=\"" + exact(v.xmin) +
           "\" data-ymax=\"" + exact(v.ymax) + "\" data-ox=\"" + exact(v.ox) + "\" data-oy=\"" +
           exact(v.oy) + "\"";
}

void ecrireCadre(std::ostream& o, double y0, double hCorps) {
    // The frame stands 6 pixels outside the box, so the band, which spreads 3 pixels to each side
    // of its curve, does not touch it at the drawing's edges.
    o << "<rect class=\"cadre\" x=\"" << px(kMarge - 6) << "\" y=\"" << px(y0 + kHauteurTitre - 6)
      << "\" width=\"" << px(kLargeurDessin + 12) << "\" height=\"" << px(hCorps + 12) << "\"/>\n";
}

// Writes one panel with its top at y0 and returns the height to move down by. SVG paints in
// document order, so the groups go from the background up: band, chain, source curves, junctions.
double ecrirePanneau(std::ostream& o, const tPanneauApercu& p, double y0) {
    const auto [v, hCorps] = cadrer(boitePanneau(p), y0);

    o << "<g class=\"panneau\" data-esquisse=\"" << echapper(p.esquisse) << "\" data-convertie=\""
      << echapper(p.convertie) << "\" " << attributsVue(v) << " data-elements=\""
      << (p.nbArcs + p.nbLignes) << "\" data-arcs=\"" << p.nbArcs << "\" data-lignes=\""
      << p.nbLignes << "\" data-splines=\"" << p.nbSplines << "\" data-plus-court=\""
      << exact(p.plusCourt) << "\" data-ecart-max=\"" << exact(p.ecartMax)
      << "\" data-ecart-certifie=\"" << (p.ecartCertifie ? 1 : 0) << "\" data-tolerance=\""
      << exact(p.tolerance) << "\">\n";
    texte(o, kMarge, y0 + 22,
          "Esquisse « " + p.esquisse + " » convertie en « " + p.convertie + " »", "titre");
    ecrireCadre(o, y0, hCorps);

    const double haut = HautEchelle(p);
    o << "<g class=\"ecarts\">\n";
    ecrireEcarts(o, v, p, haut);
    o << "</g>\n<g class=\"chaine\">\n";
    for (const auto& e : p.elements) {
        if (e.genre == tElemApercu::Arc) {
            ecrireArc(o, v, e);
        } else if (e.genre == tElemApercu::Ligne) {
            o << "<line class=\"ligne\" x1=\"" << px(v.X(e.debut)) << "\" y1=\"" << px(v.Y(e.debut))
              << "\" x2=\"" << px(v.X(e.fin)) << "\" y2=\"" << px(v.Y(e.fin)) << "\"/>\n";
        } else {
            ecrirePolyligne(o, v, e.trace, "class=\"autre\"");
        }
    }
    o << "</g>\n<g class=\"sources\">\n";
    for (const auto& s : p.sources) {
        ecrirePolyligne(o, v, s, "class=\"source\"");
    }
    // Junction marks shrink where elements are short on the picture, so
    // that they never hide the chain they mark.
    double longueur = 0;
    std::size_t nb = 0;
    for (const auto& e : p.elements) {
        if (e.genre != tElemApercu::Autre) {
            // An arc counts by its length along the curve, radius times sweep, since its chord
            // would be nearly zero for an almost closed arc.
            longueur += e.genre == tElemApercu::Arc ? dist(e.debut, e.centre) * balayage(e)
                                                    : dist(e.debut, e.fin);
            ++nb;
        }
    }
    const double rayon =
        nb ? std::clamp(longueur * v.echelle / double(nb) / 5, kRayonJonctionMin, kRayonJonction)
           : kRayonJonction;
    // The outline follows the radius: 0.8 at the full 2.4, and about 0.17 at the minimum of 0.5,
    // where a fixed outline would fill the mark. It is set on the group and inherited, so the
    // style sheet's general junction rule must not set a stroke width.
    o << "</g>\n<g class=\"jonctions\" style=\"stroke-width: " << px(std::min(0.8, rayon / 3))
      << "\">\n";
    for (const auto& j : p.jonctions) {
        o << "<circle class=\"jonction\" cx=\"" << px(v.X(j)) << "\" cy=\"" << px(v.Y(j))
          << "\" r=\"" << px(rayon) << "\"/>\n";
    }
    o << "</g>\n<g class=\"legende\">\n";
    // The legend starts level with the drawing's body. Its height is known only once written and
    // can exceed the body's, hence the larger of the two in the returned height.
    const double hLegende =
        ecrireLegende(o, p, kMarge + kLargeurDessin + 2 * kMarge, y0 + kHauteurTitre);
    o << "</g>\n</g>\n";
    return kHauteurTitre + std::max(hCorps, hLegende) + 2 * kMarge;
}

// ------------------------------------------------------- G-code read back
constexpr const char* kCouleurRapide = "#d95f02";
constexpr const char* kCouleurSourceTrajet = "#999999";
// Contours are numbered in cutting order up to this many; past it the
// numbers would hide the path.
constexpr std::size_t kNumerosMax = 60;

// Lets the moves reuse the sketch geometry, flattened to z = 0. A rapid move becomes a plain line
// here, so code that must tell it from a cut has to look at the move's own kind.
tElemApercu elementDe(const gcode::tMouvement& m) {
    tElemApercu e;
    e.genre = m.genre == gcode::tMouvement::Arc ? tElemApercu::Arc : tElemApercu::Ligne;
    e.debut = {m.debut.x, m.debut.y, 0};
    e.fin = {m.fin.x, m.fin.y, 0};
    e.centre = {m.centre.x, m.centre.y, 0};
    e.sens = m.antihoraire ? 1 : -1;
    return e;
}

// Draws the moves over the source curves of all the panels, in one common view. The coordinates
// are used as they stand, whatever the program's unit, so they must already be in millimetres as
// the legend says.
double ecrirePanneauTrajet(std::ostream& o, const std::vector<tPanneauApercu>& panneaux,
                           const tTrajetApercu& t, double y0) {
    Boite b;
    for (const auto& p : panneaux) {
        for (const auto& s : p.sources) {
            for (const auto& q : s) {
                b.ajouter(q);
            }
        }
    }
    std::size_t contours = 0, arcs = 0, lignes = 0;
    double coupe = 0, rapide = 0;
    for (const auto& m : t.trajet.mouvements) {
        const tElemApercu e = elementDe(m);
        if (e.genre == tElemApercu::Arc) {
            for (const auto& q : tracerArc(e)) {
                b.ajouter(q);
            }
        } else {
            b.ajouter(e.debut);
            b.ajouter(e.fin);
        }
        (m.genre == gcode::tMouvement::Rapide ? rapide : coupe) += gcode::Longueur(m);
        // A rapid move counts as the start of one contour. The numbering of the starts further
        // down follows the same rule, so the last number equals this count.
        contours += m.genre == gcode::tMouvement::Rapide ? 1 : 0;
        arcs += m.genre == gcode::tMouvement::Arc ? 1 : 0;
        lignes += m.genre == gcode::tMouvement::Ligne ? 1 : 0;
    }
    const auto [v, hCorps] = cadrer(b, y0);

    o << "<g class=\"trajet\" data-fichier=\"" << echapper(t.fichier) << "\" " << attributsVue(v)
      << " data-contours=\"" << contours << "\" data-arcs=\"" << arcs << "\" data-lignes=\""
      << lignes << "\" data-pouces=\"" << (t.trajet.pouces ? 1 : 0) << "\">\n";
    texte(o, kMarge, y0 + 22, "Trajet du G-code relu : « " + t.fichier + " »", "titre");
    ecrireCadre(o, y0, hCorps);
    o << "<g class=\"sources\">\n";
    for (const auto& p : panneaux) {
        for (const auto& s : p.sources) {
            ecrirePolyligne(o, v, s, "class=\"source-trajet\"");
        }
    }
    o << "</g>\n<g class=\"mouvements\">\n";
    for (const auto& m : t.trajet.mouvements) {
        const tElemApercu e = elementDe(m);
        if (m.genre == gcode::tMouvement::Arc) {
            ecrireArc(o, v, e);
        } else {
            o << "<line class=\"" << (m.genre == gcode::tMouvement::Rapide ? "rapide" : "ligne")
              << "\" x1=\"" << px(v.X(e.debut)) << "\" y1=\"" << px(v.Y(e.debut)) << "\" x2=\""
              << px(v.X(e.fin)) << "\" y2=\"" << px(v.Y(e.fin)) << "\"/>\n";
        }
    }
    // Where each cut starts, in the order the machine cuts.
    o << "</g>\n<g class=\"departs\">\n";
    std::size_t n = 0;
    for (const auto& m : t.trajet.mouvements) {
        if (m.genre != gcode::tMouvement::Rapide) {
            continue;
        }
        // The end of a rapid move is where the tool arrives to cut.
        const tVct q{m.fin.x, m.fin.y, 0};
        o << "<circle class=\"depart\" cx=\"" << px(v.X(q)) << "\" cy=\"" << px(v.Y(q)) << "\" r=\""
          << px(kRayonJonction) << "\"/>\n";
        // The test on the total drops the numbers altogether beyond the limit: with 61 contours
        // none is numbered, rather than the first 60. The legend's wording depends on the same
        // condition.
        if (++n <= kNumerosMax && contours <= kNumerosMax) {
            texte(o, v.X(q) + 4, v.Y(q) - 4, std::to_string(n), "petit");
        }
    }

    // The legend: the program's figures, then what the strokes mean.
    o << "</g>\n<g class=\"legende\">\n";
    const double x = kMarge + kLargeurDessin + 2 * kMarge;
    double ligne = y0 + kHauteurTitre;
    const auto suivante = [&](double h = 20) { return ligne += h; };
    texte(o, x, suivante(),
          t.trajet.pouces ? "Unité du programme : pouce (G20), dessiné en mm"
                          : "Unité du programme : mm (G21)");
    texte(o, x, suivante(), "Contours : " + std::to_string(contours));
    texte(o, x, suivante(),
          "Blocs : " + std::to_string(arcs) + " arc(s) G2/G3, " + std::to_string(lignes) +
              " ligne(s) G1");
    texte(o, x, suivante(), "Longueur de coupe : " + nombre(coupe) + " mm");
    texte(o, x, suivante(), "Déplacements rapides : " + nombre(rapide) + " mm");
    suivante(12);
    const auto echantillon = [&](const std::string& style, const std::string& libelle) {
        echantillonTrait(o, x, suivante(), style, libelle);
    };
    echantillon("class=\"arc\"", "arc coupé (G2/G3)");
    echantillon("class=\"ligne\"", "ligne coupée (G1)");
    echantillon("class=\"rapide\"", "déplacement rapide (G0)");
    echantillon("class=\"source-trajet\"", "courbe source");
    suivante();
    o << "<circle class=\"depart\" cx=\"" << px(x + 17) << "\" cy=\"" << px(ligne - 4) << "\" r=\""
      << px(kRayonJonction) << "\"/>\n";
    texte(o, x + 44, ligne,
          contours <= kNumerosMax ? "départ d'un contour, dans l'ordre de coupe"
                                  : "départ d'un contour");
    o << "</g>\n</g>\n";
    // ligne is an absolute position here, so the panel's top and its title are subtracted to get
    // the legend's height.
    return kHauteurTitre + std::max(hCorps, ligne - y0 - kHauteurTitre) + 2 * kMarge;
}

} // namespace

// Both the band and the legend's scale take their top from here, which keeps their colours in
// agreement. The result is 0 when there is no tolerance and nothing measured, a case niveau
// handles.
double HautEchelle(const tPanneauApercu& p) {
    return p.tolerance > 0 ? p.tolerance : p.ecartMesure;
}

// The panels are written to a separate stream first, because the header needs the total height and
// that is known only after the last legend.
std::string SvgApercu(const std::vector<tPanneauApercu>& panneaux, const tTrajetApercu* trajet) {
    std::ostringstream corps;
    corps.imbue(std::locale::classic());
    double y = kMarge;
    for (const auto& p : panneaux) {
        y += ecrirePanneau(corps, p, y);
    }
    if (panneaux.empty()) {
        texte(corps, kMarge, y + 20, "Aucune esquisse convertie.");
        y += 40;
    }
    if (trajet) {
        y += ecrirePanneauTrajet(corps, panneaux, *trajet, y);
    }
    const double hauteur = y + kMarge;
    std::ostringstream o;
    // The stroke widths below go straight into the stream, so the locale matters here too: "1,6"
    // would not be a valid CSS number.
    o.imbue(std::locale::classic());
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << px(kLargeurTotale)
      << "\" height=\"" << px(hauteur) << "\" viewBox=\"0 0 " << px(kLargeurTotale) << " "
      << px(hauteur) << "\">\n"
      << "<title>Aperçu de la conversion</title>\n"
      << "<style>\n"
      << "text { font-family: sans-serif; font-size: 13px; fill: #222222; }\n"
      << "text.titre { font-size: 16px; font-weight: bold; }\n"
      << "text.petit { font-size: 11px; fill: #555555; }\n"
      << "rect.cadre { fill: none; stroke: #cccccc; stroke-width: 1; }\n"
      << "polyline, path, line { fill: none; stroke-linejoin: round; }\n"
      << ".ecart { stroke-width: " << kTraitEcart << "; stroke-linecap: round; }\n"
      << ".arc { stroke: " << kCouleurArc << "; stroke-width: " << kTraitChaine << "; }\n"
      << ".ligne { stroke: " << kCouleurLigne << "; stroke-width: " << kTraitChaine << "; }\n"
      << ".autre { stroke: " << kCouleurAutre << "; stroke-width: " << kTraitChaine << "; }\n"
      << ".source { stroke: " << kCouleurSource << "; stroke-width: " << kTraitSource
      << "; stroke-dasharray: 3 2; }\n"
      << ".jonction { fill: #ffffff; stroke: #000000; }\n"

      << "g.legende .jonction { stroke-width: 0.8; }\n";
    if (trajet) {
        o << ".rapide { stroke: " << kCouleurRapide
          << "; stroke-width: 0.8; stroke-dasharray: 6 3; }\n"
          << ".source-trajet { stroke: " << kCouleurSourceTrajet
          << "; stroke-width: " << kTraitSource << "; }\n"
          << ".depart { fill: " << kCouleurRapide << "; stroke: none; }\n";
    }
    // The white rectangle comes before the panels so that it lies behind them.
    o << "</style>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
      << corps.str() << "</svg>\n";
    return o.str();
}

void EcrireApercu(const std::string& chemin, const std::vector<tPanneauApercu>& panneaux,
                  const tTrajetApercu* trajet) {
    // The document is complete in memory before the file system is touched.
    const std::string svg = SvgApercu(panneaux, trajet);
    const std::string debut = "Impossible d'écrire l'aperçu : " + chemin;
    std::error_code ec;
    // With the error code, a path that does not exist or cannot be examined gives false instead of
    // an exception, and the writer below then reports what is wrong. The test is there to give a
    // folder a clear message.
    if (fs::is_directory(base::CheminNatif(chemin), ec)) {
        throw ErreurApercu(debut + " (c'est un dossier)");
    }
    // The same atomic writer as the drawings: a complete picture replaces an
    // earlier one, or nothing does.
    try {
        base::EcrireAtomiquement(chemin, svg);
    } catch (const base::ErreurFichier& e) {
        throw ErreurApercu(debut + ". " + e.what());
    }
}

// Gives the same figures as the legend, with the longer wording for the deviation. The stream's
// default precision rounds them as nombre does, so the two texts agree.
std::string ResumeApercu(const tPanneauApercu& p) {
    std::ostringstream o;
    o.imbue(std::locale::classic());
    o << "Aperçu de l'esquisse « " << p.esquisse << " » : " << (p.nbArcs + p.nbLignes)
      << " élément(s) (" << p.nbArcs << " arc(s), " << p.nbLignes << " ligne(s), dont "
      << p.nbElementsSplines << " pour " << p.nbSplines << " spline(s)), ";
    if (p.tolerance > 0) {
        o << "tolérance " << p.tolerance;
    } else {
        o << p.arcsParSegment << " arcs par segment";
    }
    o << ", écart maximal " << figureEcart(p) << ", plus court élément ";
    // Copied ellipses and parabolas have no part in the shortest length, so a sketch made only of
    // them shows a dash rather than the 0 stored in plusCourt.
    if (p.nbArcs + p.nbLignes) {
        o << p.plusCourt;
    } else {
        o << "-";
    }
    return o.str();
}

} // namespace kestrel
