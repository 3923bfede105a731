/*
 * Reads an ASCII DXF drawing into a document with one sketch per layer, and collects a message for
 * each entity it has to refuse. The header is checked first, then dxflib parses the file and calls
 * back into a reader that turns entities into primitives. Polylines and splines arrive over
 * several callbacks, so they stay pending until the next entity, block boundary, section end or
 * end of file completes them. Primitives inside a block are stored relative to its base point; the
 * others go straight to their sketch, and a block reference replays the stored ones through its
 * affine map. Blocks must therefore be read before the drawing entities that refer to them.
 */
#include "cad/autonome/Dxf.h"

#include "cad/autonome/BSpline.h"

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>

namespace kestrel::cad::autonome {

namespace {

constexpr double kPi = std::numbers::pi;

std::string majuscules(std::string s) {
    // Taking the character as unsigned char matters: toupper is undefined for negative values,
    // which accented bytes can give where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

Pt plus(const Pt& a, const Pt& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
Pt moins(const Pt& a, const Pt& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Pt fois(const Pt& a, double s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
Pt vectoriel(const Pt& a, const Pt& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double norme(const Pt& a) {
    return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}
// The vector must not be zero, since its length is a divisor; ocs() filters out zero extrusions
// for this reason.
Pt unitaire(const Pt& a) {
    return fois(a, 1 / norme(a));
}

// An entity's object coordinate system (the DXF arbitrary axis algorithm).
struct Ocs {
    Pt ax{1, 0, 0}, ay{0, 1, 0}, az{0, 0, 1};
    explicit Ocs(const Pt& n = {0, 0, 1}) {
        az = unitaire(n);
        // Near the world Z axis, the product of Z and the normal would be almost zero, so world Y
        // is used instead. A normal of (0, 0, -1) gives ax = (-1, 0, 0) and ay = (0, 1, 0): the
        // object point (5, 2, 0) lands at (-5, 2, 0) in the world.
        if (std::fabs(az[0]) < 1.0 / 64 && std::fabs(az[1]) < 1.0 / 64) {
            ax = unitaire(vectoriel({0, 1, 0}, az));
        } else {
            ax = unitaire(vectoriel({0, 0, 1}, az));
        }
        ay = unitaire(vectoriel(az, ax));
    }
    Pt versMonde(const Pt& p) const {
        return plus(plus(fois(ax, p[0]), fois(ay, p[1])), fois(az, p[2]));
    }
    // Counter-clockwise in the object system is clockwise seen from +Z when
    // the extrusion points down.
    int sens() const { return az[2] < 0 ? -1 : 1; }
};

// Affine map of a block reference: x -> M x + t.
struct Transfo {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Pt t{0, 0, 0};
    Pt appliquer(const Pt& p) const {
        Pt r;
        for (int i = 0; i < 3; ++i) {
            r[i] = m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2] + t[i];
        }
        return r;
    }
    // Leaves out the translation, for quantities that are directions: an ellipse's major axis, or
    // the coefficients of t, t^2 and t^3 of a spline piece.
    Pt vecteur(const Pt& v) const {
        Pt r;
        for (int i = 0; i < 3; ++i) {
            r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
        }
        return r;
    }
    // Negative when the map mirrors the XY plane, in which case arcs and ellipses have to reverse
    // their direction.
    double determinantPlan() const { return m[0][0] * m[1][1] - m[0][1] * m[1][0]; }
    // True when the images of the X and Y axes have equal length and are perpendicular within the
    // plane, so that a circle stays a circle. Scales 2 and 2 pass, 2 and -2 pass as a mirror, 2
    // and 1 fail. The tolerances are relative, so the drawing's unit has no influence.
    bool similitudePlane() const {
        const double a = std::hypot(m[0][0], m[1][0]), b = std::hypot(m[0][1], m[1][1]);
        const double produit = m[0][0] * m[0][1] + m[1][0] * m[1][1];
        return std::fabs(a - b) <= 1e-12 * std::max(a, b) && std::fabs(produit) <= 1e-12 * a * b;
    }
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
        // M (M' x + t') + t has the translation M t' + t, which is the inner translation seen as a
        // point by the outer map.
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
    std::vector<Pt> pts;              // Ligne: p0 p1; Arc: c s e; Ellipse: c major; Texte, Point: p
    int sens = 1;                     // Arc
    // Parameters in radians; t0 = t1 = 0 stands for the whole ellipse.
    double ratio = 1, t0 = 0, t1 = 0; // Ellipse
    std::vector<double> coefs;        // Spline: polynomial pieces
    std::string texte;                // Texte; Insert: block name
    Transfo transfo;                  // Insert
};

// Each entity callback starts with commencer(), which completes whatever was pending before it
// reads the new attributes, and ends with placer() or by leaving a pending polyline or spline. A
// new entity callback must keep that order, otherwise the previous entity would be lost or would
// take the state of the new one.
class Lecteur : public DL_CreationAdapter {
  public:
    // The refusal list is held by reference, so the caller's vector must outlive the reader.
    Lecteur(std::shared_ptr<Document> doc, std::vector<std::string>& refus)
        : doc_(std::move(doc)), refus_(refus) {}

    void addLayer(const DL_LayerData& d) override {
        // Stored by layer name for commencer(), which looks it up while reading an entity; a layer
        // read after its entities would not influence them.
        typesLignesCalques_[d.name] = majuscules(getAttributes().getLinetype());
    }
    void addBlock(const DL_BlockData& d) override {
        // Completes the pending entity while the old block context still applies; once
        // blocCourant_ changes, it would be filed in the wrong block.
        terminer();
        blocCourant_ = d.name;
        baseBloc_ = {d.bpx, d.bpy, d.bpz};
        // Creates the entry even if the block holds nothing, so that a reference to an empty block
        // draws nothing instead of being refused as unknown.
        blocs_[d.name];
    }
    void endBlock() override {
        // The pending entity still belongs to this block, so it has to be filed before the block
        // name is cleared.
        terminer();
        blocCourant_.reset();
    }
    void endSection() override { terminer(); }
    void endSequence() override { terminer(); }

    void addPoint(const DL_PointData& d) override {
        Primitive p = commencer(Primitive::Genre::Point, "POINT");
        p.pts = {{d.x, d.y, d.z}};
        placer(std::move(p));
    }
    void addLine(const DL_LineData& d) override {
        Primitive p = commencer(Primitive::Genre::Ligne, "LINE");
        p.pts = {{d.x1, d.y1, d.z1}, {d.x2, d.y2, d.z2}};
        placer(std::move(p));
    }
    void addArc(const DL_ArcData& d) override {
        Primitive p = commencer(Primitive::Genre::Arc, "ARC");
        arcOcs(p, {d.cx, d.cy, d.cz}, d.radius, d.angle1 * kPi / 180, d.angle2 * kPi / 180);
    }
    void addCircle(const DL_CircleData& d) override {
        Primitive p = commencer(Primitive::Genre::Arc, "CIRCLE");
        // Equal angles make arcOcs() give the start and end the same point, which is how a full
        // circle is stored.
        arcOcs(p, {d.cx, d.cy, d.cz}, d.radius, 0, 0);
    }
    void addEllipse(const DL_EllipseData& d) override {
        Primitive p = commencer(Primitive::Genre::Ellipse, "ELLIPSE");
        const Pt c{d.cx, d.cy, d.cz};
        p.pts = {c, {d.mx, d.my, d.mz}};
        p.ratio = d.ratio;
        double t0 = d.angle1, t1 = d.angle2;
        // A span that is a multiple of a full turn leaves a remainder of 0, as for 0 to 2 pi;
        // equal parameters also count as a whole ellipse.
        if (std::fabs(std::fmod(t1 - t0, 2 * kPi)) < 1e-12) {
            t0 = t1 = 0; // whole ellipse
        }
        // The centre and major axis are already in world coordinates, but a downward extrusion
        // flips the minor axis and so the direction of travel. Negating and swapping the ends
        // keeps the same curve: 0 to pi/2 becomes -pi/2 to 0.
        if (ocs().sens() < 0) {
            std::swap(t0, t1);
            t0 = -t0;
            t1 = -t1;
        }
        p.t0 = t0;
        p.t1 = t1;
        placer(std::move(p));
    }
    void addPolyline(const DL_PolylineData& d) override {
        Primitive base = commencer(Primitive::Genre::Ligne, "POLYLINE");
        // Returning here leaves poly_ empty, so addVertex() ignores the vertices that follow.
        if (d.flags & (16 | 64)) {
            return; // polygon meshes and polyface meshes are not sketch geometry
        }
        poly_.emplace();
        poly_->base = std::move(base);
        poly_->ferme = d.flags & 1;
        poly_->troisD = d.flags & 8;
        // The extrusion is captured now because completion is triggered by a later callback, when
        // dxflib may already hold the extrusion of the next entity.
        poly_->ocs = ocs();
        poly_->elevation = getExtrusion() ? getExtrusion()->getElevation() : 0;
    }
    void addVertex(const DL_VertexData& d) override {
        if (poly_) {
            poly_->sommets.push_back({{d.x, d.y, d.z}, d.bulge});
        }
    }
    void addSpline(const DL_SplineData& d) override {
        Primitive base = commencer(Primitive::Genre::Spline, "SPLINE");
        spline_.emplace();
        spline_->base = std::move(base);
        spline_->degre = static_cast<int>(d.degree);
        spline_->nNoeuds = d.nKnots;
        spline_->nPoles = d.nControl;
        spline_->drapeaux = d.flags;
        const Pt td{d.tangentStartX, d.tangentStartY, d.tangentStartZ};
        const Pt tf{d.tangentEndX, d.tangentEndY, d.tangentEndZ};
        // A zero or non-finite tangent counts as absent, and the interpolation then receives a
        // null pointer for that end.
        if (norme(td) > 0 && std::isfinite(norme(td))) {
            spline_->tangenteDebut = td;
        }
        if (norme(tf) > 0 && std::isfinite(norme(tf))) {
            spline_->tangenteFin = tf;
        }
    }
    void addControlPoint(const DL_ControlPointData& d) override {
        if (spline_) {
            spline_->def.poles.push_back({d.x, d.y, d.z});
            // Pushed together with the pole, so that poids and poles keep the same length and
            // matching indices.
            spline_->def.poids.push_back(d.w);
        }
    }
    void addKnot(const DL_KnotData& d) override {
        if (spline_) {
            spline_->def.noeuds.push_back(d.k);
        }
    }
    void addFitPoint(const DL_FitPointData& d) override {
        if (spline_) {
            spline_->lissage.push_back({d.x, d.y, d.z});
        }
    }
    void addText(const DL_TextData& d) override {
        Primitive p = commencer(Primitive::Genre::Texte, "TEXT");
        // The insertion point of a TEXT is in the object system, unlike that of an MTEXT, which is
        // already in world coordinates.
        p.pts = {ocs().versMonde({d.ipx, d.ipy, d.ipz})};
        p.texte = d.text;
        placer(std::move(p));
    }
    void addMText(const DL_MTextData& d) override {
        Primitive p = commencer(Primitive::Genre::Texte, "MTEXT");
        p.pts = {{d.ipx, d.ipy, d.ipz}};
        p.texte = d.text;
        placer(std::move(p));
    }
    void addInsert(const DL_InsertData& d) override {
        Primitive p = commencer(Primitive::Genre::Insert, "INSERT");
        p.texte = d.name;
        const double a = d.angle * kPi / 180;
        const Ocs o = ocs();
        // World <- OCS <- translate(insertion) <- rotate <- scale.
        Transfo t;
        const double sx = d.sx, sy = d.sy, sz = d.sz;
        const double loc[3][3] = {{std::cos(a) * sx, -std::sin(a) * sy, 0},
                                  {std::sin(a) * sx, std::cos(a) * sy, 0},
                                  {0, 0, sz}};
        const Pt axes[3] = {o.ax, o.ay, o.az};
        // Multiplies the matrix whose columns are the object axes by the local one. With an upward
        // normal, scale 2 and angle 90 degrees, the block point (1, 0, 0) goes to (0, 2, 0) before
        // translation. The block's base point plays no part here, since placer() has already
        // subtracted it from the contents.
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                t.m[i][j] =
                    axes[0][i] * loc[0][j] + axes[1][i] * loc[1][j] + axes[2][i] * loc[2][j];
            }
        }
        t.t = o.versMonde({d.ipx, d.ipy, d.ipz});
        p.transfo = t;
        placer(std::move(p));
    }

    // End of file: whatever is pending is complete.
    void finir() { terminer(); }

  private:
    // The bulge describes the segment that leaves this vertex; on an open polyline the bulge of
    // the last vertex is thus unused.
    struct Sommet {
        Pt p;
        double renflement;
    };
    struct Polyligne {
        Primitive base;
        Ocs ocs;
        double elevation = 0;
        bool ferme = false, troisD = false;
        std::vector<Sommet> sommets;
    };
    struct SplineEnCours {
        Primitive base;
        int degre = 3;
        // Counts announced by the entity, used just to choose the refusal message when no points
        // were read.
        unsigned nNoeuds = 0, nPoles = 0;
        int drapeaux = 0;
        DefinitionBSpline def;
        std::vector<Pt> lissage;
        std::optional<Pt> tangenteDebut, tangenteFin;
    };

    Ocs ocs() {
        if (DL_Extrusion* e = getExtrusion()) {
            const double* d = e->getDirection();
            const Pt n{d[0], d[1], d[2]};
            // A zero direction falls back to the world axes rather than being normalised.
            if (norme(n) > 0) {
                return Ocs(n);
            }
        }
        return Ocs();
    }

    Primitive commencer(Primitive::Genre genre, const char* type) {
        // Must come before enPapier_ is overwritten below: the pending entity is placed with its
        // own paper space flag, not with that of the entity now starting.
        terminer();
        const DL_Attributes a = getAttributes();
        Primitive p{};
        p.genre = genre;
        p.calque = a.getLayer();
        std::string typeLigne = majuscules(a.getLinetype());
        // An entity without its own line type takes that of its layer, or none if the layer was
        // not declared.
        if (typeLigne.empty() || typeLigne == "BYLAYER") {
            auto it = typesLignesCalques_.find(p.calque);
            typeLigne = it == typesLignesCalques_.end() ? "" : it->second;
        }
        // Searching for a substring also accepts variants such as CENTER2. The comparison is in
        // upper case because both sources went through majuscules().
        p.construction = typeLigne.find("CENTER") != std::string::npos ||
                         typeLigne.find("CONSTRUCTION") != std::string::npos;
        std::ostringstream nom;
        nom << type;
        // Handles are printed in hexadecimal, as they are written in the file: 47 appears as 2F. A
        // negative value means there is none to show.
        if (a.getHandle() >= 0) {
            nom << " (handle " << std::uppercase << std::hex << a.getHandle() << ")";
        }
        p.entite = nom.str();
        enPapier_ = a.isInPaperSpace();
        return p;
    }

    void arcOcs(Primitive& p, const Pt& centreOcs, double r, double a0, double a1) {
        const Ocs o = ocs();
        const Pt c = o.versMonde(centreOcs);
        const Pt s = o.versMonde(
            {centreOcs[0] + r * std::cos(a0), centreOcs[1] + r * std::sin(a0), centreOcs[2]});
        const Pt e = o.versMonde(
            {centreOcs[0] + r * std::cos(a1), centreOcs[1] + r * std::sin(a1), centreOcs[2]});
        p.pts = {c, s, (a0 == a1) ? s : e};
        p.sens = o.sens();
        // Written as a negation so that a NaN radius is refused as well.
        if (!(r > 0)) {
            refuser(p, "rayon nul ou négatif");
            return;
        }
        placer(std::move(p));
    }

    void refuser(const Primitive& p, const std::string& raison) {
        refus_.push_back(p.entite + " refusée : " + raison);
    }

    void terminer() {
        // The pending object is moved out and cleared before it is completed, so it is handled
        // once even if completion throws. With nothing pending the call has no effect, which lets
        // several callbacks invoke it freely.
        if (poly_) {
            auto poly = std::move(*poly_);
            poly_.reset();
            terminerPolyligne(poly);
        }
        if (spline_) {
            auto s = std::move(*spline_);
            spline_.reset();
            terminerSpline(s);
        }
    }

    void terminerPolyligne(Polyligne& poly) {
        const std::size_t n = poly.sommets.size();
        // Four vertices give four segments when closed and three when open. The test on n prevents
        // an unsigned wrap-around for a polyline without vertices.
        const std::size_t nSegments = poly.ferme ? n : (n ? n - 1 : 0);
        // Vertices of a 3D polyline are in world coordinates; the others are in the object system,
        // at the common elevation if it is non-zero, else at their own z.
        auto monde = [&](const Pt& q) {
            return poly.troisD ? q
                               : poly.ocs.versMonde(
                                     {q[0], q[1], poly.elevation != 0 ? poly.elevation : q[2]});
        };
        for (std::size_t i = 0; i < nSegments; ++i) {
            const Sommet& a = poly.sommets[i];
            const Sommet& b = poly.sommets[(i + 1) % n];
            Primitive p = poly.base;
            const double bu = poly.troisD ? 0 : a.renflement;
            if (bu == 0) {
                p.genre = Primitive::Genre::Ligne;
                p.pts = {monde(a.p), monde(b.p)};
            } else {
                // Centre of the arc of included angle 4 atan(bulge), counter-
                // clockwise for a positive bulge, in the object system.
                const double vx = b.p[0] - a.p[0], vy = b.p[1] - a.p[1];
                // Signed distance from the middle of the chord to the centre, as a fraction of the
                // chord length; bu is non-zero in this branch. From (0, 0) to (2, 0) with bulge
                // 0.5, k = 0.75 / 2 = 0.375 and the centre is (1, 0.75), with radius 1.25. A bulge
                // of 1 is a half circle: k = 0 and the centre is the midpoint.
                const double k = (1 - bu * bu) / (4 * bu);
                const Pt c{(a.p[0] + b.p[0]) / 2 - vy * k, (a.p[1] + b.p[1]) / 2 + vx * k, a.p[2]};
                p.genre = Primitive::Genre::Arc;
                p.pts = {monde(c), monde(a.p), monde(b.p)};
                // The sign of the bulge gives the direction in the object system; a downward
                // extrusion reverses it in the world.
                p.sens = (bu > 0 ? 1 : -1) * poly.ocs.sens();
            }
            if (p.pts[0] == p.pts[1] && p.genre == Primitive::Genre::Ligne) {
                continue; // repeated vertex
            }
            placer(std::move(p));
        }
    }

    // Without poles, the curve is interpolated through the fit points; with poles, the fit points
    // are ignored and the B-spline is converted. An invalid_argument from either route becomes a
    // refusal of this one entity, and reading goes on.
    void terminerSpline(SplineEnCours& s) {
        Primitive p = std::move(s.base);
        try {
            if (s.def.poles.empty()) {
                if (s.lissage.size() < 2) {
                    throw std::invalid_argument(
                        s.nPoles == 0 && s.nNoeuds == 0
                            ? "ni pôles ni points de lissage lisibles (les nombres de noeuds, de "
                              "pôles et de points de lissage, groupes 72 à 74, manquent)"
                            : "ni pôles ni points de lissage");
                }
                p.coefs =
                    PiecesInterpolantes(s.lissage, s.tangenteDebut ? &*s.tangenteDebut : nullptr,
                                        s.tangenteFin ? &*s.tangenteFin : nullptr);
            } else {
                s.def.degre = s.degre;
                // Equal weights cancel out of the rational formula, so the curve is an ordinary
                // polynomial spline; an empty weight list expresses that. Weights are also dropped
                // when the rational flag (4) is not set.
                if (!(s.drapeaux & 4) ||
                    std::all_of(s.def.poids.begin(), s.def.poids.end(),
                                [&](double w) { return w == s.def.poids.front(); })) {
                    s.def.poids.clear();
                }
                const std::size_t nP = s.def.poles.size();
                const int deg = s.def.degre;
                if ((s.drapeaux & 2) && s.def.noeuds.size() == nP + 1 && deg >= 1 &&
                    nP >= static_cast<std::size_t>(deg)) {
                    // Periodic convention: one knot more than poles. Unwrap it
                    // into the equivalent open B-spline.
                    const auto k = s.def.noeuds;
                    // For degree 3, four poles and knots 0 1 2 3 4, the period T is 4: -3 -2 -1 go
                    // in front and 5 6 7 behind, making 11 knots. Repeating the first three poles
                    // gives 7, and 7 + 3 + 1 = 11, the length a B-spline of that degree requires.
                    // The nP >= deg condition above keeps these indices in range.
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
                        s.def.poles.push_back(s.def.poles[j]);
                        if (!s.def.poids.empty()) {
                            s.def.poids.push_back(s.def.poids[j]);
                        }
                    }
                    s.def.noeuds = u;
                }
                // The approximation tolerance is proportional to the largest distance from the
                // first pole, so it follows the size of the curve. The 1e-300 floor keeps that
                // factor above zero when the poles coincide.
                double etendue = 0;
                for (const auto& q : s.def.poles) {
                    etendue = std::max(etendue, norme(moins(q, s.def.poles.front())));
                }
                p.coefs =
                    PiecesDepuisBSpline(s.def, kToleranceApproximation * std::max(etendue, 1e-300));
            }
        } catch (const std::invalid_argument& e) {
            refuser(p, e.what());
            return;
        }
        placer(std::move(p));
    }

    // Paper space entities stop here. Inside a block, geometry is stored relative to the base
    // point for later references; outside, it goes to its sketch at once with the identity map,
    // which is why a referenced block must already be known.
    void placer(Primitive p) {
        if (enPapier_) {
            return;
        }
        if (blocCourant_) {
            if (p.genre != Primitive::Genre::Insert) {
                decaler(p, baseBloc_);
            } else {
                // A nested reference has no points of its own: shifting its translation shifts
                // everything it will draw. It is not resolved yet, so it may name a block defined
                // further on.
                p.transfo.t = moins(p.transfo.t, baseBloc_);
            }
            blocs_[*blocCourant_].push_back(std::move(p));
            return;
        }
        poser(p, Transfo{}, "", 0);
    }

    static void decaler(Primitive& p, const Pt& base) {
        // The second entry is the major axis, a direction, and must not move with the origin.
        if (p.genre == Primitive::Genre::Ellipse) {
            p.pts[0] = moins(p.pts[0], base);
            return;
        }
        for (auto& q : p.pts) {
            q = moins(q, base);
        }
        if (p.genre == Primitive::Genre::Spline) {
            // In each group of twelve coefficients the first three are the constant term, the only
            // one a translation changes.
            for (std::size_t i = 0; i < p.coefs.size(); i += 12) {
                for (int c = 0; c < 3; ++c) {
                    p.coefs[i + c] -= base[c];
                }
            }
        }
    }

    // Puts a primitive, seen through the block references above it, into the
    // sketch of its layer.
    void poser(const Primitive& p, const Transfo& t, const std::string& calqueParent,
               int profondeur) {
        // Content on layer 0 takes the layer of the reference that inserts it. The resolved name
        // is passed down, so this works through several levels; at the top level there is no
        // parent and 0 stays 0.
        const std::string calque =
            (p.calque == "0" && !calqueParent.empty()) ? calqueParent : p.calque;
        if (p.genre == Primitive::Genre::Insert) {
            auto it = blocs_.find(p.texte);
            if (it == blocs_.end()) {
                refuser(p, "bloc « " + p.texte + " » introuvable");
                return;
            }
            // Stops a block that refers to itself, directly or through others, which would
            // otherwise recurse without end. Depths 0 to 32 are expanded.
            if (profondeur > 32) {
                refuser(p, "références de blocs trop imbriquées");
                return;
            }
            // The reference's own map applies first, then those of the blocks around it.
            const Transfo tt = t.compose(p.transfo);
            for (const auto& q : it->second) {
                poser(q, tt, calque, profondeur + 1);
            }
            return;
        }
        auto esquisse = esquisseDuCalque(calque);
        std::shared_ptr<SegmentBase> s;
        switch (p.genre) {
        case Primitive::Genre::Ligne:
            s = esquisse->AjouterLigne(t.appliquer(p.pts[0]), t.appliquer(p.pts[1]));
            break;
        case Primitive::Genre::Arc: {
            // A non-uniform scale would turn the circular arc into an elliptical one, which a
            // centre and two points cannot describe. Lines and splines have no such limit, as
            // their points and coefficients map exactly.
            if (!t.similitudePlane()) {
                refuser(p, "référence de bloc d'échelle non uniforme");
                return;
            }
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
            const Pt grand = t.vecteur(p.pts[1]);
            double t0 = p.t0, t1 = p.t1;
            if (t.determinantPlan() < 0) {
                std::swap(t0, t1);
                t0 = -t0;
                t1 = -t1;
            }
            // The minor radius can be derived from the transformed major axis because the
            // similarity check guarantees that the ratio is unchanged.
            s = esquisse->AjouterEllipse(t.appliquer(p.pts[0]), grand, norme(grand) * p.ratio, t0,
                                         t1);
            break;
        }
        case Primitive::Genre::Spline: {
            // Works on a copy, since the stored block primitive is needed again for its other
            // references.
            std::vector<double> c = p.coefs;
            for (std::size_t i = 0; i < c.size(); i += 12) {
                // All twelve values of a piece are transformed before any is written back, because
                // each result mixes x, y and z of the original.
                const Pt a0 = t.appliquer({c[i], c[i + 1], c[i + 2]});
                Pt ak[3];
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
            // Returns early because no segment is produced to carry the construction flag set
            // after the switch.
            return;
        case Primitive::Genre::Insert:
            return;
        }
        s->SetConstructionGeometry(p.construction);
    }

    // Sketches are created on first use and then reused, so a layer that is declared but draws
    // nothing adds no empty sketch to the document.
    std::shared_ptr<Esquisse> esquisseDuCalque(const std::string& calque) {
        auto it = esquisses_.find(calque);
        if (it != esquisses_.end()) {
            return it->second;
        }
        auto e = doc_->NouvelleEsquisse(calque.empty() ? "0" : calque);
        esquisses_[calque] = e;
        return e;
    }

    std::shared_ptr<Document> doc_;
    std::vector<std::string>& refus_;
    std::map<std::string, std::string> typesLignesCalques_;
    std::map<std::string, std::vector<Primitive>> blocs_;
    std::map<std::string, std::shared_ptr<Esquisse>> esquisses_;
    // Empty outside a block definition; its state decides in placer() between storing and drawing.
    std::optional<std::string> blocCourant_;
    Pt baseBloc_{0, 0, 0};
    // At most one of poly_ and spline_ is filled, since commencer() empties both before a new one
    // is set up.
    std::optional<Polyligne> poly_;
    std::optional<SplineEnCours> spline_;
    bool enPapier_ = false;
};

// An ASCII DXF file starts with group code 0 and SECTION, possibly after
// comments (group 999).
void verifierEnTete(const std::string& chemin) {
    std::ifstream f(chemin, std::ios::binary);
    if (!f) {
        throw ErreurAutomation("Impossible de lire le fichier : " + chemin);
    }
    // One byte more than is read, so the zero-filled buffer stays terminated and can be used as a
    // string.
    char debut[22] = {};
    f.read(debut, sizeof debut - 1);
    if (std::string(debut).rfind("AutoCAD Binary DXF", 0) == 0) {
        throw ErreurAutomation("Les fichiers DXF binaires ne sont pas pris en charge : " + chemin);
    }
    // A file shorter than the 21 bytes requested leaves the stream in a failed state, and the seek
    // would then do nothing.
    f.clear();
    f.seekg(0);
    auto nettoyer = [](std::string s) {
        // Also strips the bytes of a UTF-8 byte order mark ahead of the first code, and the
        // carriage returns kept by binary mode.
        const auto a = s.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
        const auto b = s.find_last_not_of(" \t\r\n");
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    std::string code, valeur;
    // Lines are taken in pairs, group code then value. Comment pairs are skipped, up to 64 pairs
    // in total; the first other pair decides.
    for (int i = 0; i < 64 && std::getline(f, code) && std::getline(f, valeur); ++i) {
        code = nettoyer(code);
        valeur = nettoyer(valeur);
        if (code == "999") {
            continue;
        }
        if (code == "0" && valeur == "SECTION") {
            return;
        }
        break;
    }
    throw ErreurAutomation("Le fichier n'est pas un dessin DXF : " + chemin);
}

} // namespace

LectureDxf LireDxf(const std::shared_ptr<Moteur>& moteur, const std::string& chemin) {
    verifierEnTete(chemin);
    LectureDxf r;
    r.document = std::make_shared<Document>(moteur, code::kDocPiece, chemin);
    Lecteur lecteur(r.document, r.refus);
    DL_Dxf dxf;
    bool lu = false;
    try {
        // finir() stays inside the try block because it may convert a last pending spline or
        // polyline, whose errors must be reported like those of the parser. Refused entities do
        // not throw: they are returned in r.refus beside the document.
        lu = dxf.in(chemin, &lecteur);
        lecteur.finir();
    } catch (const std::exception& e) {
        throw ErreurAutomation("Lecture du dessin DXF impossible (" + std::string(e.what()) +
                               ") : " + chemin);
    }
    if (!lu) {
        throw ErreurAutomation("Impossible de lire le fichier : " + chemin);
    }
    return r;
}

} // namespace kestrel::cad::autonome
