/*
 * Turns a parsed DXF drawing into an engine document with a sketch for each layer that receives
 * geometry, and registers DXF reading and writing with the engine. Layer line types are recorded
 * first, then block entities become stored primitives, and model-space entities are placed last,
 * because each stage looks up what the previous one filled. A block reference stays a single
 * primitive until it is placed, when it is measured against an expansion budget and then expanded
 * recursively through composed affine maps. An entity that cannot be converted becomes a message
 * and reading goes on. The parsed drawing finally stays attached to the document as its origin.
 */
#include "drawing/Dxf.h"

#include "geometry/BSpline.h"
#include "geometry/ErreurCalcul.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <unordered_map>

namespace kestrel::drawing {

namespace {

constexpr double kPi = std::numbers::pi;

std::string majuscules(std::string s) {
    // The unsigned char parameter matters: toupper is undefined for negative values, which bytes
    // above 127 become where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

tVct plus(const tVct& a, const tVct& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
tVct moins(const tVct& a, const tVct& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
tVct fois(const tVct& a, double s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
tVct vectoriel(const tVct& a, const tVct& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double norme(const tVct& a) {
    return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}
// The vector must have a non-zero length, since that length is the divisor.
tVct unitaire(const tVct& a) {
    return fois(a, 1 / norme(a));
}

// An entity's object coordinate system (the DXF arbitrary axis algorithm).
struct Ocs {
    tVct ax{1, 0, 0}, ay{0, 1, 0}, az{0, 0, 1};
    explicit Ocs(const tVct& n = {0, 0, 1}) {
        az = unitaire(n);
        // Close to the Z axis, a cross product with world Z would be nearly zero and its direction
        // unstable, so world Y is used instead. For a normal of (0, 0, -1) this gives ax = (-1, 0,
        // 0) and ay = (0, 1, 0), so the object point (5, 2, 0) lands at world (-5, 2, 0).
        if (std::fabs(az[0]) < 1.0 / 64 && std::fabs(az[1]) < 1.0 / 64) {
            ax = unitaire(vectoriel({0, 1, 0}, az));
        } else {
            ax = unitaire(vectoriel({0, 0, 1}, az));
        }
        ay = unitaire(vectoriel(az, ax));
    }
    tVct versMonde(const tVct& p) const {
        return plus(plus(fois(ax, p[0]), fois(ay, p[1])), fois(az, p[2]));
    }
    // Counter-clockwise in the object system is clockwise seen from +Z when
    // the extrusion points down.
    int sens() const { return az[2] < 0 ? -1 : 1; }
};

// Affine map of a block reference: x -> M x + t.
struct Transfo {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    tVct t{0, 0, 0};
    tVct appliquer(const tVct& p) const {
        tVct r;
        for (int i = 0; i < 3; ++i) {
            r[i] = m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2] + t[i];
        }
        return r;
    }
    // Applies the linear part alone. Directions such as an ellipse's major axis or a spline's
    // higher coefficients must not be shifted by the translation.
    tVct vecteur(const tVct& v) const {
        tVct r;
        for (int i = 0; i < 3; ++i) {
            r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
        }
        return r;
    }
    // Negative when the map mirrors the XY plane, in which case arcs and ellipse parameters have
    // to run the other way.
    double determinantPlan() const { return m[0][0] * m[1][1] - m[0][1] * m[1][0]; }
    // True when the images of the X and Y axes have equal lengths and stay perpendicular, so that
    // a circle remains a circle. Scales (2, 2) and (-1, 1) pass, (2, 1) does not. The tolerances
    // are relative, so the overall scale of the block does not matter.
    bool similitudePlane() const {
        const double a = std::hypot(m[0][0], m[1][0]), b = std::hypot(m[0][1], m[1][1]);
        const double produit = m[0][0] * m[0][1] + m[1][0] * m[1][1];
        return std::fabs(a - b) <= 1e-12 * std::max(a, b) && std::fabs(produit) <= 1e-12 * a * b;
    }
    // The inner map applies first, so its translation goes through the outer one. An outer scale
    // of 2 with translation (10, 0, 0) around an inner translation (3, 0, 0) gives (16, 0, 0).
    Transfo compose(const Transfo& interieur) const { // this o interieur
        Transfo r;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                r.m[i][j] = 0;
                for (int k = 0; k < 3; ++k) {
                    r.m[i][j] += m[i][k] * interieur.m[k][j];
                }
            }
        }
        r.t = appliquer(interieur.t);
        return r;
    }
};

// Geometry as read, in world coordinates of its block (or of the drawing).
struct Primitive {
    enum class Genre { Ligne, Arc, Ellipse, Spline, Texte, Point, Insert } genre;
    std::string calque;
    bool construction = false;
    std::string entite;               // "LINE (handle 2F)" for messages
    std::vector<tVct> pts;            // Ligne: p0 p1; Arc: c s e; Ellipse: c major; Texte, Point: p
    // 1 is counter-clockwise seen from +Z, -1 clockwise. An arc whose start equals its end is a
    // full circle.
    int sens = 1;                     // Arc
    // ratio is minor over major length. t0 and t1 are parameters in radians, and both at 0 mean
    // the whole ellipse.
    double ratio = 1, t0 = 0, t1 = 0; // Ellipse
    // Twelve numbers a piece: the x, y, z of the constant term, then three more triples for the
    // higher terms. Code that moves or maps a spline relies on this stride.
    std::vector<double> coefs;        // Spline: polynomial pieces
    std::string texte;                // Texte; Insert: block name
    Transfo transfo;                  // Insert: its map, with no translation yet
    // Insert: the reference's frame, insertion point and rotation, and its
    // array (MINSERT), kept as read and expanded only when the reference is
    // placed; `decalage` is the base point of the block that holds it.
    Ocs ocs{tVct{0, 0, 1}};
    tVct ip{0, 0, 0}, decalage{0, 0, 0};
    double angle = 0, pasColonnes = 0, pasRangees = 0;
    int colonnes = 1, rangees = 1;
    // Each factor is widened before multiplying, so the product is not computed in int.
    std::size_t copies() const { return std::size_t(colonnes) * std::size_t(rangees); }
    // The map of the copy in row i, column j.
    Transfo copie(int i, int j) const {
        // The copies share the linear part and differ in translation alone. With a rotation of 90
        // degrees and a column spacing of 10, column 2 of row 0 has dx = 20 and is offset by (0,
        // 20) in the reference's frame.
        Transfo r = transfo;
        const double dx = j * pasColonnes, dy = i * pasRangees;
        r.t = ocs.versMonde({ip[0] + std::cos(angle) * dx - std::sin(angle) * dy,
                             ip[1] + std::sin(angle) * dx + std::cos(angle) * dy, ip[2]});
        // The block's contents are stored relative to its base point, so a reference held by that
        // block has to be brought into the same frame.
        if (decalage != tVct{0, 0, 0}) {
            r.t = moins(r.t, decalage);
        }
        return r;
    }
};

tVct pt(const tVct& v) {
    return {v[0], v[1], v[2]};
}

// Reads one drawing, once: the maps and the budget below build up during lire and are never reset.
// The origin and the list of refusals are held by reference and must outlive the reader.
class Lecteur {
  public:
    Lecteur(std::shared_ptr<Document> doc, OrigineDxf& origine, std::vector<std::string>& refus)
        : doc_(std::move(doc)), origine_(origine), d_(origine.dessin), refus_(refus) {}

    void lire() {
        for (const auto& c : d_.calques) {
            typesLignesCalques_[c.nom] = majuscules(c.typeLigne);
        }
        for (const auto& b : d_.blocs) {
            // The entry is created even for a block with no entities, so a reference to an empty
            // block is found and expands to nothing instead of being reported as missing.
            auto& prims = blocs_[b.nom];
            for (const auto& e : b.entites) {
                entite(e, &prims, b.base);
            }
        }
        for (const auto& e : d_.entites) {
            // Paper-space entities are left out; the sketches hold model space.
            if (!e.papier) {
                entite(e, nullptr, {0, 0, 0});
            }
        }
        // Messages are delivered after the last entity, once the repeat counts are final.
        rendreMessages();
        for (const auto& [calque, esquisse] : esquisses_) {
            // Records the layer each sketch came from and how many segments and points it had at
            // the end of reading.
            origine_.esquisses[esquisse.get()] = {calque, esquisse->Segments().size(),
                                                  esquisse->Points().size()};
        }
    }

  private:
    // An entity of a block (into `bloc`, moved by the block's base point) or
    // of the model space.
    void entite(const dxf::Entite& e, std::vector<Primitive>* bloc, const tVct& base) {
        // Primitives are gathered here before any is stored or placed, so an entity that fails
        // halfway, such as a polyline with one bad bulge, leaves no partial geometry behind.
        std::vector<Primitive> prims;
        try {
            primitives(e, prims);
        } catch (const std::invalid_argument& x) {
            signaler(e.Nom() + " refusée : " + x.what());
            return;
        } catch (const ErreurCalcul& x) {
            signaler(e.Nom() + " refusée : " + x.what());
            return;
        }
        for (auto& p : prims) {
            if (bloc) {
                // A reference has no entry in pts to move: its position is computed in copie, so
                // the base point is handed over for use there.
                if (p.genre != Primitive::Genre::Insert) {
                    decaler(p, base);
                } else {
                    p.decalage = base;
                }
                bloc->push_back(std::move(p));
            } else {
                // Model-space entities start with the identity map, no parent layer and depth 0;
                // that depth is what makes poser charge a reference to the budget.
                poser(p, Transfo{}, "", 0);
            }
        }
    }

    Primitive commencer(const dxf::Entite& e, Primitive::Genre genre) const {
        Primitive p{};
        p.genre = genre;
        p.calque = e.calque;
        std::string typeLigne = majuscules(e.typeLigne);
        // An entity without a line type of its own takes its layer's. A layer that was not listed
        // gives an empty name, hence ordinary geometry.
        if (typeLigne.empty() || typeLigne == "BYLAYER") {
            auto it = typesLignesCalques_.find(p.calque);
            typeLigne = it == typesLignesCalques_.end() ? "" : it->second;
        }
        // This is a substring match, so variants such as CENTER2 also become construction
        // geometry.
        p.construction = typeLigne.find("CENTER") != std::string::npos ||
                         typeLigne.find("CONSTRUCTION") != std::string::npos;
        p.entite = e.Nom();
        return p;
    }

    void primitives(const dxf::Entite& e, std::vector<Primitive>& r) const {
        // Arcs, circles, 2D polylines, TEXT and references are given in object coordinates and go
        // through this frame. Lines, points, ellipses and splines are already in world
        // coordinates.
        const Ocs o(pt(e.extrusion));
        using G = dxf::Genre;
        switch (e.genre) {
        case G::Ligne: {
            Primitive p = commencer(e, Primitive::Genre::Ligne);
            p.pts = {pt(e.points[0]), pt(e.points[1])};
            r.push_back(std::move(p));
            break;
        }
        case G::Arc:
        case G::Cercle: {
            Primitive p = commencer(e, Primitive::Genre::Arc);
            const bool cercle = e.genre == G::Cercle;
            const double a0 = cercle ? 0 : e.angle0 * kPi / 180;
            const double a1 = cercle ? 0 : e.angle1 * kPi / 180;
            const tVct c = pt(e.points[0]);
            const double rr = e.rayon;
            const tVct s = o.versMonde({c[0] + rr * std::cos(a0), c[1] + rr * std::sin(a0), c[2]});
            const tVct f = o.versMonde({c[0] + rr * std::cos(a1), c[1] + rr * std::sin(a1), c[2]});
            // A circle is stored as an arc that ends where it starts: centre (10, 0) with radius 5
            // starts and ends at (15, 0).
            p.pts = {o.versMonde(c), s, cercle ? s : f};
            p.sens = o.sens();
            r.push_back(std::move(p));
            break;
        }
        case G::Ellipse: {
            Primitive p = commencer(e, Primitive::Genre::Ellipse);
            p.pts = {pt(e.points[0]), pt(e.points[1])};
            p.ratio = e.rayon;
            double t0 = e.angle0, t1 = e.angle1;
            // A sweep of a full turn, or of nothing, counts as the whole ellipse, which is marked
            // by two zeros: 0 to 2 pi becomes 0 to 0.
            if (std::fabs(std::fmod(t1 - t0, 2 * kPi)) < 1e-12) {
                t0 = t1 = 0; // whole ellipse
            }
            // With the normal pointing down, the minor axis flips and a parameter u becomes -u.
            // Negating and swapping keeps the same piece of curve, so 0 to pi/2 becomes -pi/2 to
            // 0.
            if (o.sens() < 0) {
                std::swap(t0, t1);
                t0 = -t0;
                t1 = -t1;
            }
            p.t0 = t0;
            p.t1 = t1;
            r.push_back(std::move(p));
            break;
        }
        case G::Spline: {
            Primitive p = commencer(e, Primitive::Genre::Spline);
            p.coefs = piecesSpline(e);
            r.push_back(std::move(p));
            break;
        }
        case G::Polyligne:
            polyligne(e, o, r);
            break;
        case G::Texte: {
            Primitive p = commencer(e, Primitive::Genre::Texte);
            // TEXT gives its position in object coordinates, while the other text entities give it
            // in world coordinates.
            p.pts = {e.type == "TEXT" ? o.versMonde(pt(e.points[0])) : pt(e.points[0])};
            p.texte = e.texte;
            r.push_back(std::move(p));
            break;
        }
        case G::Point: {
            Primitive p = commencer(e, Primitive::Genre::Point);
            p.pts = {pt(e.points[0])};
            r.push_back(std::move(p));
            break;
        }
        case G::Insert:
            insert(e, o, r);
            break;
        }
    }

    // A block reference, or each of the references of an array (MINSERT),
    // spaced in the reference's rotated frame.
    void insert(const dxf::Entite& e, const Ocs& o, std::vector<Primitive>& r) const {
        const double a = e.rotation * kPi / 180;
        const double sx = e.echelle[0], sy = e.echelle[1], sz = e.echelle[2];
        // Scale first, then rotation, in the reference's own plane. The loop below multiplies this
        // by the object axes, taken as columns, to reach world coordinates.
        const double loc[3][3] = {{std::cos(a) * sx, -std::sin(a) * sy, 0},
                                  {std::sin(a) * sx, std::cos(a) * sy, 0},
                                  {0, 0, sz}};
        const tVct axes[3] = {o.ax, o.ay, o.az};
        Transfo t;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                t.m[i][j] =
                    axes[0][i] * loc[0][j] + axes[1][i] * loc[1][j] + axes[2][i] * loc[2][j];
            }
        }
        const std::size_t copies = std::size_t(e.colonnes) * std::size_t(e.rangees);
        // Checked on the counts alone, before anything is built, so an enormous array costs
        // nothing to refuse.
        if (copies > kExpansionMax) {
            throw std::invalid_argument("tableau de " + std::to_string(copies) +
                                        " références, plus que les " +
                                        std::to_string(kExpansionMax) + " permises");
        }
        // One primitive for the whole array: its copies are made only when
        // it is placed, after the budget has counted them.
        Primitive p = commencer(e, Primitive::Genre::Insert);
        p.texte = e.texte;
        // The translation is still zero here; copie fills it in for each row and column.
        p.transfo = t;
        p.ocs = o;
        p.ip = pt(e.points[0]);
        p.angle = a;
        p.colonnes = e.colonnes;
        p.rangees = e.rangees;
        p.pasColonnes = e.pasColonnes;
        p.pasRangees = e.pasRangees;
        r.push_back(std::move(p));
    }

    void polyligne(const dxf::Entite& e, const Ocs& o, std::vector<Primitive>& r) const {
        const Primitive base = commencer(e, Primitive::Genre::Ligne);
        const auto& sommets = e.sommets;
        const std::size_t n = sommets.size();
        // A closed polyline has one more segment, which returns to the first vertex through the
        // modulo below: 4 vertices give 4 segments closed and 3 open. The test on n keeps the
        // unsigned n - 1 from wrapping for an empty polyline.
        const std::size_t nSegments = e.ferme ? n : (n ? n - 1 : 0);
        auto monde = [&](const tVct& q) {
            // 3D vertices are already in world coordinates. 2D ones take the polyline's elevation
            // as their height, or their own z when that elevation is 0.
            return e.troisD ? pt(q)
                            : o.versMonde({q[0], q[1], e.elevation != 0 ? e.elevation : q[2]});
        };
        for (std::size_t i = 0; i < nSegments; ++i) {
            const dxf::Sommet& a = sommets[i];
            const dxf::Sommet& b = sommets[(i + 1) % n];
            Primitive p = base;
            const double bu = e.troisD ? 0 : a.renflement;
            // The comparison is exact. It also drops the closing segment of a closed polyline
            // whose last vertex repeats its first.
            if (a.p == b.p) {
                continue; // repeated vertex
            }
            if (bu == 0) {
                p.genre = Primitive::Genre::Ligne;
                p.pts = {monde(a.p), monde(b.p)};
            } else {
                // Centre of the arc of included angle 4 atan(bulge), counter-
                // clockwise for a positive bulge, in the object system.
                const double vx = b.p[0] - a.p[0], vy = b.p[1] - a.p[1];
                // Signed distance from the chord's midpoint to the centre, in chord lengths. From
                // (0, 0) to (2, 0), a bulge of 1 gives k = 0 and centre (1, 0), a half circle; a
                // bulge of 0.4142 gives k = 0.5 and centre (1, 1), a quarter circle.
                const double k = (1 - bu * bu) / (4 * bu);
                const tVct c{(a.p[0] + b.p[0]) / 2 - vy * k, (a.p[1] + b.p[1]) / 2 + vx * k,
                             a.p[2]};
                // Written as a negated test so that a centre that is not a number is refused along
                // with one that is too large.
                if (!(std::fabs(c[0]) <= dxf::kValeurMax && std::fabs(c[1]) <= dxf::kValeurMax)) {
                    // A bulge next to 0 puts the centre of a nearly straight
                    // arc out of any drawing, and its numbers past what can
                    // be written.
                    throw std::invalid_argument("renflement hors limites (centre de l'arc "
                                                "au-delà des coordonnées permises)");
                }
                p.genre = Primitive::Genre::Arc;
                p.pts = {monde(c), monde(a.p), monde(b.p)};
                // The bulge's sign gives the direction in the object system; a normal pointing
                // down reverses it as seen from +Z.
                p.sens = (bu > 0 ? 1 : -1) * o.sens();
            }
            r.push_back(std::move(p));
        }
    }

    // Returns the curve as polynomial pieces of twelve numbers. Without poles it interpolates the
    // fit points, otherwise it converts the B-spline.
    static std::vector<double> piecesSpline(const dxf::Entite& e) {
        if (e.poles.empty()) {
            if (e.lissage.size() < 2) {
                throw std::invalid_argument("ni pôles ni points de lissage");
            }
            std::vector<tVct> lissage;
            for (const auto& q : e.lissage) {
                lissage.push_back(pt(q));
            }
            std::optional<tVct> td, tf;
            auto tangente = [](const std::optional<tVct>& t, std::optional<tVct>& dans) {
                // A zero tangent carries no direction, so it counts as absent and a null pointer
                // is passed on.
                if (t && norme(pt(*t)) > 0) {
                    dans = pt(*t);
                }
            };
            tangente(e.tangenteDebut, td);
            tangente(e.tangenteFin, tf);
            return geometrie::PiecesInterpolantes(lissage, td ? &*td : nullptr,
                                                  tf ? &*tf : nullptr);
        }
        geometrie::DefinitionBSpline def;
        def.degre = e.degre;
        for (const auto& q : e.poles) {
            def.poles.push_back(pt(q));
        }
        def.noeuds = e.noeuds;
        // Weights that are all equal describe the same curve as no weights, so they are dropped
        // and the spline is treated as non-rational. An empty list never reaches front, since the
        // test then has nothing to run on.
        if ((e.drapeaux & 4) && std::any_of(e.poids.begin(), e.poids.end(),
                                            [&](double w) { return w != e.poids.front(); })) {
            def.poids = e.poids;
        }
        const std::size_t nP = def.poles.size();
        const int deg = def.degre;
        // The size tests also keep the indices below in range. With degree 3, 4 poles and knots 0
        // 1 2 3 4, the period is 4: the knots become -3 to 7, eleven of them, and the first 3
        // poles are repeated to make seven, which satisfies knots = poles + degree + 1.
        if ((e.drapeaux & 2) && def.noeuds.size() == nP + 1 && deg >= 1 &&
            nP >= static_cast<std::size_t>(deg)) {
            // Periodic convention: one knot more than poles. Unwrap it into
            // the equivalent open B-spline.
            const auto k = def.noeuds;
            const double T = k[nP] - k[0];
            std::vector<double> u;
            for (int j = deg; j >= 1; --j) {
                u.push_back(k[nP - j] - T);
            }
            u.insert(u.end(), k.begin(), k.end());
            for (int j = 1; j <= deg; ++j) {
                u.push_back(k[j] + T);
            }
            for (int j = 0; j < deg; ++j) {
                def.poles.push_back(def.poles[j]);
                if (!def.poids.empty()) {
                    def.poids.push_back(def.poids[j]);
                }
            }
            def.noeuds = u;
        }
        // The tolerance follows the curve's size, taken as the largest distance from the first
        // pole. The tiny floor keeps that size above zero when the poles coincide.
        double etendue = 0;
        for (const auto& q : def.poles) {
            etendue = std::max(etendue, norme(moins(q, def.poles.front())));
        }
        return geometrie::PiecesDepuisBSpline(def,
                                              kToleranceApproximation * std::max(etendue, 1e-300));
    }

    void refuser(const Primitive& p, const std::string& raison) {
        signaler(p.entite + " refusée : " + raison);
    }

    // A message the same entity gives again (a block placed many times) is
    // counted, not repeated: the list stays as long as the file's entities.
    void signaler(std::string message) {
        // The count starts at 0 because it holds repetitions beyond the first occurrence.
        auto [it, nouveau] = repetitions_.try_emplace(std::move(message), 0);
        if (nouveau) {
            // Pointers to the elements of an unordered_map stay valid when it rehashes, so this
            // list can keep the order of first appearance without copying the messages.
            ordre_.push_back(&*it);
        } else {
            ++it->second;
        }
    }

    // The messages in order, each repeated one with its count.
    void rendreMessages() {
        for (const auto* m : ordre_) {
            // A message signalled three times has a count of 2 and ends with "(… et 2 autres)".
            refus_.push_back(m->second == 0 ? m->first
                                            : m->first + " (… et " + milliers(m->second) +
                                                  (m->second == 1 ? " autre)" : " autres)"));
        }
    }

    static std::string milliers(std::size_t n) {
        std::string chiffres = std::to_string(n), r;
        for (std::size_t i = 0; i < chiffres.size(); ++i) {
            // A space goes in wherever the digits left are a multiple of three: 1234567 becomes "1
            // 234 567".
            if (i > 0 && (chiffres.size() - i) % 3 == 0) {
                r += ' ';
            }
            r += chiffres[i];
        }
        return r;
    }

    static void decaler(Primitive& p, const tVct& base) {
        // The second point of an ellipse is its major axis, a direction, so just the centre moves.
        if (p.genre == Primitive::Genre::Ellipse) {
            p.pts[0] = moins(p.pts[0], base);
            return;
        }
        for (auto& q : p.pts) {
            q = moins(q, base);
        }
        if (p.genre == Primitive::Genre::Spline) {
            // Shifting a polynomial piece changes its constant term alone, the first three of its
            // twelve numbers.
            for (std::size_t i = 0; i < p.coefs.size(); i += 12) {
                for (int c = 0; c < 3; ++c) {
                    p.coefs[i + c] -= base[c];
                }
            }
        }
    }

    // What a block expands to, in entities (a spline counts its pieces, a
    // reference to a missing block counts one), saturated past the budget,
    // and how deep its references nest. Measured without recursion (a file
    // may nest blocks tens of thousands deep); a block that refers to itself
    // is too large and too deep.
    struct Mesure {
        std::size_t taille = 0;
        int profondeur = 0;
    };
    // One more than the budget, so a saturated size still compares as too large while sums stay
    // small enough not to overflow.
    static constexpr std::size_t kTrop = kExpansionMax + 1;
    static constexpr int kProfondeurMax = 32;

    // Results are kept by block name, so a block referenced many times is walked once. The
    // explicit stack of frames stands in for recursion.
    Mesure mesurer(const std::string& nom) {
        if (auto deja = mesures_.find(nom); deja != mesures_.end()) {
            return deja->second;
        }
        auto it = blocs_.find(nom);
        if (it == blocs_.end()) {
            return {};
        }
        // A frame points into blocs_, which does not change while measuring. i is the next
        // primitive to count and m the total so far.
        struct Cadre {
            const std::string* nom;
            const std::vector<Primitive>* prims;
            std::size_t i = 0;
            Mesure m;
        };
        auto ajouter = [](Mesure& m, std::size_t fois, const Mesure& enfant) {
            // Dividing instead of multiplying avoids overflow. If kTrop were 101, 30 copies of a
            // block of size 4 would exceed 101 / 4 = 25 and saturate at 101, while 25 copies would
            // give exactly 100.
            const std::size_t k = enfant.taille == 0             ? 0
                                  : fois > kTrop / enfant.taille ? kTrop
                                                                 : fois * enfant.taille;
            m.taille = std::min(kTrop, m.taille + k);
            m.profondeur =
                std::max(m.profondeur, std::min(enfant.profondeur + 1, kProfondeurMax + 1));
        };
        // Mark for a block whose measure is under way. A reference that leads back to it finds
        // this value, so the cycle comes out both too large and too deep instead of looping.
        const Mesure enCours{kTrop, kProfondeurMax + 1};
        mesures_[nom] = enCours;
        std::vector<Cadre> pile{{&it->first, &it->second, 0, {}}};
        while (!pile.empty()) {
            Cadre& c = pile.back();
            if (c.i == c.prims->size()) {
                // Copied before the frame that holds it is popped.
                const Mesure m = c.m;
                mesures_[*c.nom] = m;
                pile.pop_back();
                if (!pile.empty()) {
                    Cadre& parent = pile.back();
                    // The parent's index still designates the reference that opened this child, so
                    // its number of copies can be applied before moving on.
                    ajouter(parent.m, (*parent.prims)[parent.i].copies(), m);
                    ++parent.i;
                }
                continue;
            }
            const Primitive& q = (*c.prims)[c.i];
            if (q.genre != Primitive::Genre::Insert) {
                const std::size_t k = q.genre == Primitive::Genre::Spline ? q.coefs.size() / 12 : 1;
                c.m.taille = std::min(kTrop, c.m.taille + k);
                ++c.i;
                continue;
            }
            if (auto deja = mesures_.find(q.texte); deja != mesures_.end()) {
                ajouter(c.m, q.copies(), deja->second);
                ++c.i;
                continue;
            }
            auto enfant = blocs_.find(q.texte);
            if (enfant == blocs_.end()) {
                ajouter(c.m, q.copies(), Mesure{1, 0});
                ++c.i;
                continue;
            }
            // Marked before being pushed, so that a reference back to this block from below is
            // recognised. The push may move the frames, hence c is not used after it.
            mesures_[q.texte] = enCours;
            pile.push_back({&enfant->first, &enfant->second, 0, {}});
        }
        return mesures_[nom];
    }

    // Puts a primitive, seen through the block references above it, into the
    // sketch of its layer.
    void poser(const Primitive& p, const Transfo& t, const std::string& calqueParent,
               int profondeur) {
        // Layer 0 inside a block means the layer of the reference. The resolved name is passed
        // down, so a line on layer 0 in a block placed on layer MURS goes to MURS, even through
        // nested references that are themselves on layer 0.
        const std::string calque =
            (p.calque == "0" && !calqueParent.empty()) ? calqueParent : p.calque;
        if (p.genre == Primitive::Genre::Insert) {
            auto it = blocs_.find(p.texte);
            if (it == blocs_.end()) {
                refuser(p, "bloc « " + d_.Decoder(p.texte) + " » introuvable");
                return;
            }
            // The outermost reference is charged for its whole nest, so the references inside it
            // are not counted again.
            if (profondeur == 0) {
                const Mesure m = mesurer(p.texte);
                if (m.profondeur > kProfondeurMax) {
                    refuser(p, "le bloc « " + d_.Decoder(p.texte) +
                                   " » imbrique des références de blocs sur plus de " +
                                   std::to_string(kProfondeurMax) + " niveaux");
                    return;
                }
                // An empty block has size 0; the divisor of at least 1 keeps the test valid and
                // the reference then costs nothing.
                const std::size_t n = p.copies() > kTrop / std::max<std::size_t>(m.taille, 1)
                                          ? kTrop
                                          : p.copies() * m.taille;
                // developpes_ never exceeds the maximum, because it grows only after this test, so
                // the unsigned subtraction cannot wrap. The budget is shared by the whole drawing.
                if (n > kExpansionMax - developpes_) {
                    refuser(p,
                            "le bloc « " + d_.Decoder(p.texte) +
                                " » et les blocs qu'il référence se développeraient en plus de " +
                                std::to_string(kExpansionMax) + " entités (références imbriquées)");
                    return;
                }
                developpes_ += n;
            }
            if (profondeur > 32) {
                refuser(p, "références de blocs trop imbriquées");
                return;
            }
            for (int i = 0; i < p.rangees; ++i) {
                for (int j = 0; j < p.colonnes; ++j) {
                    // The copy's own map applies first, then those of the references around it.
                    const Transfo tt = t.compose(p.copie(i, j));
                    for (const auto& q : it->second) {
                        poser(q, tt, calque, profondeur + 1);
                    }
                }
            }
            return;
        }
        // Asked for after references have returned, so a layer that holds nothing but references
        // gets no sketch.
        auto esquisse = esquisseDuCalque(calque);
        std::shared_ptr<SegmentBase> s;
        switch (p.genre) {
        case Primitive::Genre::Ligne:
            s = esquisse->AjouterLigne(t.appliquer(p.pts[0]), t.appliquer(p.pts[1]));
            break;
        case Primitive::Genre::Arc: {
            // Stretched unevenly, a circular arc would become an elliptical one, which an arc
            // segment cannot hold.
            if (!t.similitudePlane()) {
                refuser(p, "référence de bloc d'échelle non uniforme");
                return;
            }
            // A mirrored block turns counter-clockwise arcs into clockwise ones; the points alone
            // would not show it.
            const int sens = t.determinantPlan() < 0 ? -p.sens : p.sens;
            s = esquisse->AjouterArc(t.appliquer(p.pts[0]), t.appliquer(p.pts[1]),
                                     t.appliquer(p.pts[2]), sens);
            break;
        }
        case Primitive::Genre::Ellipse: {
            if (!t.similitudePlane()) {
                refuser(p, "référence de bloc d'échelle non uniforme");
                return;
            }
            const tVct grand = t.vecteur(p.pts[1]);
            double t0 = p.t0, t1 = p.t1;
            // A mirror flips the minor axis relative to the major one, so the parameters are
            // negated and swapped as for a normal pointing down.
            if (t.determinantPlan() < 0) {
                std::swap(t0, t1);
                t0 = -t0;
                t1 = -t1;
            }
            s = esquisse->AjouterEllipse(t.appliquer(p.pts[0]), grand, norme(grand) * p.ratio, t0,
                                         t1);
            break;
        }
        case Primitive::Genre::Spline: {
            std::vector<double> c = p.coefs;
            // An affine map applies exactly to polynomial coefficients: the constant term is a
            // point and takes the translation, the others are directions. This holds for uneven
            // scales too, so a spline needs no similarity test.
            for (std::size_t i = 0; i < c.size(); i += 12) {
                const tVct a0 = t.appliquer({c[i], c[i + 1], c[i + 2]});
                tVct ak[3];
                for (int k = 1; k <= 3; ++k) {
                    ak[k - 1] = t.vecteur({c[i + 3 * k], c[i + 3 * k + 1], c[i + 3 * k + 2]});
                }
                for (int d = 0; d < 3; ++d) {
                    c[i + d] = a0[d];
                    for (int k = 1; k <= 3; ++k) {
                        c[i + 3 * k + d] = ak[k - 1][d];
                    }
                }
            }
            s = esquisse->AjouterSpline(std::move(c));
            break;
        }
        case Primitive::Genre::Texte:
            s = esquisse->AjouterTexte(p.texte, t.appliquer(p.pts[0]));
            break;
        case Primitive::Genre::Point:
            esquisse->AjouterPoint(t.appliquer(p.pts[0]));
            // A point yields no segment, so it leaves before the construction flag is set through
            // s, which is still null here.
            return;
        case Primitive::Genre::Insert:
            return;
        }
        s->SetConstructionGeometry(p.construction);
    }

    // Sketches are keyed by the layer's name as read, not by its decoded text, and created at
    // first use.
    std::shared_ptr<Esquisse> esquisseDuCalque(const std::string& calque) {
        auto it = esquisses_.find(calque);
        if (it != esquisses_.end()) {
            return it->second;
        }
        // Two layers may decode to the same text ("0" and a layer with no
        // name; "caf\xE9" and its escaped spelling): each keeps a sketch of
        // its own.
        const std::string decode = d_.Decoder(calque);
        const std::string base = decode.empty() ? "0" : decode;
        std::string nom = base;
        // Tries names until one is free: if "0" is taken, the next sketch with that base becomes
        // "0-2", then "0-3".
        for (int i = 2; !nomsPris_.insert(nom).second; ++i) {
            nom = base + "-" + std::to_string(i);
        }
        auto e = doc_->NouvelleEsquisse(nom);
        esquisses_[calque] = e;
        return e;
    }

    std::shared_ptr<Document> doc_;
    OrigineDxf& origine_;
    const dxf::Dessin& d_;
    std::vector<std::string>& refus_;
    std::map<std::string, std::string> typesLignesCalques_;
    std::map<std::string, std::vector<Primitive>> blocs_;
    std::map<std::string, Mesure> mesures_;
    std::unordered_map<std::string, std::size_t> repetitions_;
    // Points into repetitions_, from which nothing may be erased while this list is in use.
    std::vector<const std::pair<const std::string, std::size_t>*> ordre_;
    std::map<std::string, std::shared_ptr<Esquisse>> esquisses_;
    std::set<std::string> nomsPris_;
    // Entities already charged to the budget by the references placed so far.
    std::size_t developpes_ = 0;
};

} // namespace

namespace {

LectureDxf lire(const std::shared_ptr<Moteur>& moteur, std::shared_ptr<OrigineDxf> origine,
                const std::string& chemin) {
    LectureDxf r;
    r.document = std::make_shared<Document>(moteur, code::kDocPiece, chemin);
    // The parser's refusals come first; the reader appends its own through the reference it
    // receives.
    r.refus = origine->dessin.refus;
    // The reader is a temporary that ends with this statement, so nothing still refers to the
    // parsed entities when they are lightened below.
    Lecteur(r.document, *origine, r.refus).lire();
    // The sketches hold what was read; the writer copies the rest from the
    // file.
    origine->dessin.Alleger();
    r.document->origine = std::move(origine);
    return r;
}

} // namespace

LectureDxf LireDxf(const std::shared_ptr<Moteur>& moteur, const std::string& chemin) {
    auto origine = std::make_shared<OrigineDxf>();
    try {
        origine->dessin = dxf::LireFichier(chemin);
    } catch (const dxf::ErreurDxf& e) {
        // Callers see one error type: a parsing failure is rethrown with its message as an
        // automation error, while other exceptions pass through unchanged.
        throw ErreurAutomation(e.what());
    }
    return lire(moteur, std::move(origine), chemin);
}

// Same path as LireDxf for a drawing already in memory; nom takes the place of the file path in
// the document.
LectureDxf LireDxfTexte(const std::shared_ptr<Moteur>& moteur, std::string texte,
                        const std::string& nom) {
    auto origine = std::make_shared<OrigineDxf>();
    try {
        origine->dessin = dxf::Lire(std::move(texte), nom);
    } catch (const dxf::ErreurDxf& e) {
        throw ErreurAutomation(e.what());
    }
    return lire(moteur, std::move(origine), nom);
}

namespace {

// Adapts the functions above to the engine's format interface. Saving this way passes no writing
// options; EnregistrerDessin is the call that takes them.
class FormatDxf final : public IFormatDocument {
  public:
    LectureDocument Ouvrir(const std::shared_ptr<Moteur>& moteur,
                           const std::string& chemin) override {
        LectureDxf l = LireDxf(moteur, chemin);
        return {std::move(l.document), std::move(l.refus)};
    }
    void Enregistrer(const Document& document, const std::string& chemin) override {
        EcrireDxf(document, chemin);
    }
};

} // namespace

// Ties the .dxf extension to this format in the given engine; each call makes a new format object.
void EnregistrerFormatDxf(Moteur& moteur, OptionsFormat options) {
    moteur.EnregistrerFormat(".dxf", std::make_shared<FormatDxf>(), options);
}

// The format is registered before the application is handed out, so its first user can already
// open DXF drawings.
std::shared_ptr<Application> NouvelleApplication(OptionsFormat options) {
    auto app = std::make_shared<Application>();
    EnregistrerFormatDxf(app->moteur(), options);
    return app;
}

} // namespace kestrel::drawing
