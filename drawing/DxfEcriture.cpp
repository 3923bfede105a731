// Saving a document of the stand-in engine as a DXF drawing: the drawing it
// was opened from, plus what was added to it.
#include "base/FichierAtomique.h"
#include "drawing/Dxf.h"
#include "dxf/Ecriture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <numbers>
#include <set>

namespace kestrel::drawing {

namespace {

constexpr double kPi = std::numbers::pi;

// Layer names may not hold these characters, nor control characters (a
// name is one line of the file).
std::string nomDeCalque(std::string n) {
    for (char& c : n) {
        if (std::string("<>/\\\":;?*|=`").find(c) != std::string::npos ||
            static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '_';
        }
    }
    return n.empty() ? "0" : n;
}

std::string cle(std::string s) {
    // Layer names are compared without case, as CAD programs do (ASCII).
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

double degres(double radians) {
    double d = radians * 180 / kPi;
    if (d < 0) {
        d += 360;
    }
    return d;
}

tVct moins(const tVct& a, const tVct& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

tVct vectoriel(const tVct& a, const tVct& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double norme(const tVct& a) {
    return std::hypot(a[0], a[1], a[2]);
}

bool proches(const tVct& a, const tVct& b) {
    const double echelle = 1 + std::max({std::fabs(a[0]), std::fabs(a[1]), std::fabs(a[2])});
    return norme(moins(a, b)) <= 1e-9 * echelle;
}

// The object coordinate system of DXF for an extrusion direction.
struct Ocs {
    tVct ax, ay, az;
    explicit Ocs(const tVct& n) {
        const double l = norme(n);
        az = {n[0] / l, n[1] / l, n[2] / l};
        ax = std::fabs(az[0]) < 1.0 / 64 && std::fabs(az[1]) < 1.0 / 64 ? vectoriel({0, 1, 0}, az)
                                                                        : vectoriel({0, 0, 1}, az);
        const double lx = norme(ax);
        ax = {ax[0] / lx, ax[1] / lx, ax[2] / lx};
        ay = vectoriel(az, ax);
    }
    tVct versObjet(const tVct& p) const {
        auto scal = [&](const tVct& a) { return a[0] * p[0] + a[1] * p[1] + a[2] * p[2]; };
        return {scal(ax), scal(ay), scal(az)};
    }
};

class Ecriture {
  public:
    using Encodeur = std::function<std::string(std::string_view)>;
    Ecriture(dxf::Ecrivain& w, bool polylignes, Encodeur encoder)
        : w_(w), polylignes_(polylignes), encoder_(std::move(encoder)) {}

    void segments(const std::vector<std::shared_ptr<SegmentBase>>& segs, std::size_t debut,
                  const std::string& calque) {
        std::size_t i = debut;
        while (i < segs.size()) {
            if (polylignes_) {
                const std::size_t fin = finDeChaine(segs, i);
                if (fin > i + 1) {
                    chaine(segs, i, fin, calque);
                    i = fin;
                    continue;
                }
            }
            segment(*segs[i], calque);
            ++i;
        }
    }

    void segment(const SegmentBase& s, const std::string& calque) {
        const std::string_view lt = s.Construction() ? "CENTER" : "";
        switch (s.Type()) {
        case code::kLigne: {
            const auto& l = static_cast<const Ligne&>(s);
            w_.Ligne(calque, lt, l.Debut(), l.Fin());
            break;
        }
        case code::kArc:
            arc(static_cast<const Arc&>(s), calque, lt);
            break;
        case code::kEllipse:
            ellipse(static_cast<const Ellipse&>(s), calque, lt);
            break;
        case code::kSpline:
            splineCubique(static_cast<const Spline&>(s).Coefficients(), calque, lt);
            break;
        case code::kTexte:
            w_.Texte(calque, lt, s.Points()[0], encoder_(static_cast<const Texte&>(s).Contenu()));
            break;
        case code::kParabole:
            parabole(s.Points(), calque, lt);
            break;
        }
    }

    void point(const tVct& p, const std::string& calque) { w_.Point(calque, p); }

  private:
    void arc(const Arc& a, const std::string& calque, std::string_view lt) {
        const tVct p[] = {a.Centre(), a.Debut(), a.Fin()};
        const double r = a.Rayon();
        const bool plat = p[0][2] == p[1][2] && p[0][2] == p[2][2];
        if (plat) {
            if (p[1] == p[2]) {
                w_.Cercle(calque, lt, p[0], r, {0, 0, 1});
                return;
            }
            // DXF arcs run counter-clockwise from the first angle.
            double a0 = std::atan2(p[1][1] - p[0][1], p[1][0] - p[0][0]);
            double a1 = std::atan2(p[2][1] - p[0][1], p[2][0] - p[0][0]);
            if (a.Sens() < 0) {
                std::swap(a0, a1);
            }
            w_.Arc(calque, lt, p[0], r, degres(a0), degres(a1), {0, 0, 1});
            return;
        }
        // Outside a plane of constant z: the arc's own plane, oriented so that
        // it runs counter-clockwise from start to end.
        tVct n = vectoriel(moins(p[1], p[0]), moins(p[2], p[0]));
        if (norme(n) <= 1e-12 * r * r) {
            n = {0, 0, 1};
        } else if (a.Balayage() > kPi) {
            n = {-n[0], -n[1], -n[2]};
        }
        const Ocs o(n);
        const tVct c = o.versObjet(p[0]), d = o.versObjet(p[1]), f = o.versObjet(p[2]);
        if (p[1] == p[2]) {
            w_.Cercle(calque, lt, c, r, o.az);
            return;
        }
        w_.Arc(calque, lt, c, r, degres(std::atan2(d[1] - c[1], d[0] - c[0])),
               degres(std::atan2(f[1] - c[1], f[0] - c[0])), o.az);
    }

    void ellipse(const Ellipse& e, const std::string& calque, std::string_view lt) {
        tVct grand = e.GrandAxe();
        const double la = std::hypot(grand[0], grand[1]);
        double petit = e.PetitRayon(), t0 = e.Debut(), t1 = e.Fin();
        if (petit > la) {
            // The major axis must be the longer one: turn the frame a quarter.
            grand = {-grand[1] / la * petit, grand[0] / la * petit, 0};
            petit = la;
            t0 -= kPi / 2;
            t1 -= kPi / 2;
        }
        if (std::fabs(t1 - t0 - 2 * kPi) < 1e-15) {
            t0 = 0;
            t1 = 2 * kPi;
        }
        w_.Ellipse(calque, lt, e.Centre(), grand, petit / std::hypot(grand[0], grand[1]), t0, t1);
    }

    // Every cubic piece becomes one Bezier piece of a chain: knots of
    // multiplicity 3 between pieces, so the B-spline is the pieces exactly.
    void splineCubique(const std::vector<double>& c, const std::string& calque,
                       std::string_view lt) {
        const std::size_t n = c.size() / 12;
        if (n == 0) {
            return;
        }
        std::vector<tVct> poles;
        std::vector<double> noeuds{0, 0, 0, 0};
        for (std::size_t i = 0; i < n; ++i) {
            const double* k = &c[12 * i];
            tVct b[4];
            for (int d = 0; d < 3; ++d) {
                b[0][d] = k[d];
                b[1][d] = k[d] + k[3 + d] / 3;
                b[2][d] = k[d] + 2 * k[3 + d] / 3 + k[6 + d] / 3;
                b[3][d] = k[d] + k[3 + d] + k[6 + d] + k[9 + d];
            }
            if (i == 0) {
                poles.push_back(b[0]);
            }
            poles.insert(poles.end(), {b[1], b[2], b[3]});
            const double u = double(i + 1);
            noeuds.insert(noeuds.end(), {u, u, u});
        }
        noeuds.push_back(double(n));
        w_.Spline(calque, lt, 3, poles, noeuds);
    }

    // A parabolic arc is exactly a quadratic Bezier whose middle point is
    // where the tangents at its ends meet.
    void parabole(const std::vector<tVct>& p, const std::string& calque, std::string_view lt) {
        const tVct& f = p[0];
        const tVct& s = p[1];
        const double foc = std::hypot(f[0] - s[0], f[1] - s[1]);
        const double ux = (f[0] - s[0]) / foc, uy = (f[1] - s[1]) / foc;
        auto local = [&](const tVct& q) { return -(q[0] - s[0]) * uy + (q[1] - s[1]) * ux; };
        const double x0 = local(p[2]), x1 = local(p[3]);
        const double xm = (x0 + x1) / 2, ym = x0 * x1 / (4 * foc);
        const tVct milieu{s[0] - xm * uy + ym * ux, s[1] + xm * ux + ym * uy, s[2]};
        w_.Spline(calque, lt, 2, {p[2], milieu, p[3]}, {0, 0, 0, 1, 1, 1});
    }

    // Start and end of a line or an open arc in the order it is run.
    static bool bout(const SegmentBase& s, tVct& debut, tVct& fin) {
        const auto p = s.Points();
        if (s.Construction()) {
            return false;
        }
        if (s.Type() == code::kLigne) {
            debut = p[0];
            fin = p[1];
            return p[0][2] == p[1][2];
        }
        if (s.Type() == code::kArc && p[1] != p[2]) {
            debut = p[1];
            fin = p[2];
            return p[0][2] == p[1][2] && p[1][2] == p[2][2];
        }
        return false;
    }

    // One past the last segment of the chain that starts at `i`: lines and
    // arcs in one plane of constant z, each starting where the last ended.
    static std::size_t finDeChaine(const std::vector<std::shared_ptr<SegmentBase>>& segs,
                                   std::size_t i) {
        tVct d{}, f{}, d2{}, f2{};
        if (!bout(*segs[i], d, f)) {
            return i;
        }
        std::size_t j = i + 1;
        while (j < segs.size() && bout(*segs[j], d2, f2) && d2[2] == d[2] && proches(f, d2)) {
            f = f2;
            ++j;
        }
        return j;
    }

    void chaine(const std::vector<std::shared_ptr<SegmentBase>>& segs, std::size_t i,
                std::size_t fin, const std::string& calque) {
        std::vector<dxf::Sommet> sommets;
        tVct d{}, f{}, premier{};
        for (std::size_t k = i; k < fin; ++k) {
            bout(*segs[k], d, f);
            if (k == i) {
                premier = d;
            }
            double renflement = 0;
            if (segs[k]->Type() == code::kArc) {
                const auto& a = static_cast<const Arc&>(*segs[k]);
                renflement = a.Sens() * std::tan(a.Balayage() / 4);
            }
            sommets.push_back({d, renflement});
        }
        const bool ferme = proches(f, premier);
        if (!ferme) {
            sommets.push_back({f, 0});
        }
        w_.Polyligne(calque, "", sommets, ferme, premier[2]);
    }

    dxf::Ecrivain& w_;
    bool polylignes_;
    Encodeur encoder_;
};

struct Plan {
    const Esquisse* esquisse;
    std::string calque;
    std::size_t segments = 0, points = 0;
};

} // namespace

void EcrireDxf(const Document& doc, const std::string& chemin, const OptionsEcriture& options) {
    const auto* origine = dynamic_cast<const OrigineDxf*>(doc.origine.get());
    const dxf::Dessin& source = origine ? origine->dessin : dxf::DessinVide();
    std::set<std::string> pris;
    for (const auto& c : source.calques) {
        pris.insert(cle(c.nom));
    }
    if (origine) {
        for (const auto& [e, lus] : origine->esquisses) {
            pris.insert(cle(lus.calque));
        }
    }
    // Names and texts in the code page of the drawing they go into.
    const Ecriture::Encodeur encoder = [&](std::string_view utf8) {
        return options.r12 ? dxf::EncoderTexte(utf8, false, "ANSI_1252") : source.Encoder(utf8);
    };
    dxf::Ajouts ajouts;
    std::vector<Plan> plans;
    bool centre = false;
    for (const auto& e : doc.Esquisses()) {
        Plan p{e.get(), {}, 0, 0};
        const OrigineDxf::Lus* lus = nullptr;
        if (origine) {
            auto it = origine->esquisses.find(e.get());
            lus = it == origine->esquisses.end() ? nullptr : &it->second;
        }
        if (lus && options.r12) {
            continue; // the R12 drawing holds only what was added
        }
        if (lus) {
            p.calque = lus->calque;
            p.segments = lus->segments;
            p.points = lus->points;
        } else {
            // A new layer: a name of its own, even where two sketch names
            // become the same once cleaned.
            const std::string base = encoder(nomDeCalque(e->Nom()));
            std::string nom = base;
            for (int i = 2; pris.count(cle(nom)); ++i) {
                nom = base + "-" + std::to_string(i);
            }
            pris.insert(cle(nom));
            p.calque = nom;
            ajouts.calques.push_back(nom);
        }
        for (std::size_t i = p.segments; i < e->Segments().size(); ++i) {
            centre = centre || e->Segments()[i]->Construction();
        }
        plans.push_back(std::move(p));
    }
    const bool centreConnu = std::any_of(source.typesLigne.begin(), source.typesLigne.end(),
                                         [](const std::string& t) { return cle(t) == "center"; });
    ajouts.typeLigneCentre = centre && (options.r12 || !centreConnu);
    ajouts.entites = [&](dxf::Ecrivain& w) {
        Ecriture ecriture(w, options.polylignes, encoder);
        for (const auto& p : plans) {
            ecriture.segments(p.esquisse->Segments(), p.segments, p.calque);
            const auto& points = p.esquisse->Points();
            for (std::size_t i = p.points; i < points.size(); ++i) {
                ecriture.point(points[i]->Position(), p.calque);
            }
        }
    };
    try {
        auto destination = base::OuvrirDestination(chemin);
        if (origine && !source.chemin.empty() && !options.r12) {
            // The output is the drawing read plus the additions: when another
            // writer replaced that drawing meanwhile (two runs over the same
            // file), this result must not replace theirs.
            destination->AvantRemplacement([&source] { dxf::VerifierInchange(source); });
        }
        if (options.r12) {
            dxf::EcrireDessinR12(ajouts, *destination);
        } else {
            dxf::EcrireDessin(source, ajouts, *destination);
        }
    } catch (const dxf::ErreurDxf& e) {
        throw ErreurAutomation(e.what());
    } catch (const base::ErreurFichier& e) {
        throw ErreurAutomation(e.what());
    }
}

} // namespace kestrel::drawing
