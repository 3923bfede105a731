// Writing a document of the stand-in engine as a DXF 2000 drawing.
#include "cad/autonome/Dxf.h"

#include <dxflib/dl_dxf.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>

namespace kestrel::cad::autonome {

namespace {

// Kept at double precision, the type of the angle and ellipse parameter arithmetic below.
constexpr double kPi = std::numbers::pi;

// Layer names may not hold these characters.
std::string nomDeCalque(std::string n) {
    // Each forbidden character is replaced singly, so the length stays the same: "A/B:1" becomes
    // "A_B_1". An empty name falls back to "0", the layer that EcrireDxf declares itself.
    for (char& c : n) {
        if (std::string("<>/\\\":;?*|=`").find(c) != std::string::npos) {
            c = '_';
        }
    }
    return n.empty() ? "0" : n;
}

double degres(double radians) {
    // One added turn is enough because the callers pass results of atan2, which lie between -pi
    // and pi: -pi/2 gives -90, then 270.
    double d = radians * 180 / kPi;
    if (d < 0) {
        d += 360;
    }
    return d;
}

// Writes entities through a dxflib pair it only borrows, so both must outlive it. It is used
// between sectionEntities and sectionEnd, once the tables have declared the layers and linetypes
// it names.
class Ecrivain {
  public:
    Ecrivain(DL_Dxf& dxf, DL_WriterA& w) : dxf_(dxf), w_(w) {}

    void segment(const SegmentBase& s, const std::string& calque) {
        // Colour 256 and width -1 mean "by layer" in DXF, so only construction geometry departs
        // from its layer, by linetype.
        const DL_Attributes a(calque, 256, -1, -1, s.Construction() ? "CENTER" : "BYLAYER");
        const auto p = s.Points();
        switch (s.Type()) {
        case code::kLigne:
            dxf_.writeLine(w_, DL_LineData(p[0][0], p[0][1], p[0][2], p[1][0], p[1][1], p[1][2]),
                           a);
            break;
        case code::kArc: {
            const auto& arc = static_cast<const Arc&>(s);
            const double r = arc.Rayon();
            // Points are centre, start, end. Equal ends mean a full circle, which two equal arc
            // angles could not express clearly.
            if (p[1] == p[2]) {
                dxf_.writeCircle(w_, DL_CircleData(p[0][0], p[0][1], p[0][2], r), a);
                break;
            }
            // DXF arcs run counter-clockwise from the first angle.
            double a0 = std::atan2(p[1][1] - p[0][1], p[1][0] - p[0][0]);
            double a1 = std::atan2(p[2][1] - p[0][1], p[2][0] - p[0][0]);
            // A clockwise arc covers the same points as the counter-clockwise one from its end to
            // its start: clockwise from 90 to 0 degrees is written as 0 to 90.
            if (arc.Sens() < 0) {
                std::swap(a0, a1);
            }
            dxf_.writeArc(w_, DL_ArcData(p[0][0], p[0][1], p[0][2], r, degres(a0), degres(a1)), a);
            break;
        }
        case code::kEllipse: {
            const auto& e = static_cast<const Ellipse&>(s);
            Pt grand = e.GrandAxe();
            const double la = std::hypot(grand[0], grand[1]);
            double petit = e.PetitRayon(), t0 = e.Debut(), t1 = e.Fin();
            // DXF stores the minor axis as a ratio of at most 1. After the quarter turn the same
            // point has a parameter pi/2 smaller: with major (1, 0) and minor 2, the axis becomes
            // (0, 2) and the point (0, 2) moves from pi/2 to 0.
            if (petit > la) {
                // The major axis must be the longer one: turn the frame a quarter.
                grand = {-grand[1] / la * petit, grand[0] / la * petit, 0};
                petit = la;
                t0 -= kPi / 2;
                t1 -= kPi / 2;
            }
            // A whole ellipse shifted above would run from -pi/2 to 3pi/2; it is put back to the
            // plain 0 to 2pi range.
            if (std::fabs(t1 - t0 - 2 * kPi) < 1e-15) {
                t0 = 0;
                t1 = 2 * kPi;
            }
            const Pt& c = e.Centre();
            // The ratio is taken from grand as it now stands, since la still holds the length
            // before a possible swap.
            dxf_.writeEllipse(w_,
                              DL_EllipseData(c[0], c[1], c[2], grand[0], grand[1], grand[2],
                                             petit / std::hypot(grand[0], grand[1]), t0, t1),
                              a);
            break;
        }
        case code::kSpline:
            splineCubique(static_cast<const Spline&>(s).Coefficients(), a);
            break;
        case code::kTexte: {
            const auto& t = static_cast<const Texte&>(s);
            // Insertion and alignment points coincide, and the height is a fixed 2.5 rather than
            // one read from the segment. The style name must match the one declared in EcrireDxf.
            dxf_.writeText(w_,
                           DL_TextData(p[0][0], p[0][1], p[0][2], p[0][0], p[0][1], p[0][2], 2.5, 1,
                                       0, 0, 0, t.Contenu(), "Standard", 0),
                           a);
            break;
        }
        case code::kParabole:
            parabole(p, a);
            break;
        }
    }

    void point(const Pt& p, const std::string& calque) {
        dxf_.writePoint(w_, DL_PointData(p[0], p[1], p[2]),
                        DL_Attributes(calque, 256, -1, -1, "BYLAYER"));
    }

  private:
    // The caller must supply exactly poles + degree + 1 knots. The counts go out first with the
    // spline's header, so the control points and then the knots must follow at once, in that
    // order. All weights are 1, hence a non-rational curve.
    void spline(int degre, const std::vector<Pt>& poles, const std::vector<double>& noeuds,
                const DL_Attributes& a) {
        DL_SplineData d(degre, static_cast<int>(noeuds.size()), static_cast<int>(poles.size()), 0,
                        8);
        // The constructor takes no tangents, so they are given defined values here.
        d.tangentStartX = d.tangentStartY = d.tangentStartZ = 0;
        d.tangentEndX = d.tangentEndY = d.tangentEndZ = 0;
        dxf_.writeSpline(w_, d, a);
        for (const auto& q : poles) {
            dxf_.writeControlPoint(w_, DL_ControlPointData(q[0], q[1], q[2], 1.0));
        }
        for (double k : noeuds) {
            dxf_.writeKnot(w_, DL_KnotData(k));
        }
    }

    // Every cubic piece becomes one Bezier piece of a chain: knots of
    // multiplicity 3 between pieces, so the B-spline is the pieces exactly.
    void splineCubique(const std::vector<double>& c, const DL_Attributes& a) {
        // Twelve coefficients make one piece; without a complete piece nothing is written.
        const std::size_t n = c.size() / 12;
        if (n == 0) {
            return;
        }
        std::vector<Pt> poles;
        std::vector<double> noeuds{0, 0, 0, 0};
        for (std::size_t i = 0; i < n; ++i) {
            const double* k = &c[12 * i];
            Pt b[4];
            // Converts the constant, linear, quadratic and cubic terms to Bezier control points,
            // one coordinate at a time. For x = t the four values are 0, 1/3, 2/3, 1; for x = t
            // squared they are 0, 0, 1/3, 1.
            for (int d = 0; d < 3; ++d) {
                b[0][d] = k[d];
                b[1][d] = k[d] + k[3 + d] / 3;
                b[2][d] = k[d] + 2 * k[3 + d] / 3 + k[6 + d] / 3;
                b[3][d] = k[d] + k[3 + d] + k[6 + d] + k[9 + d];
            }
            // Later pieces start at the previous piece's last pole, so only the first adds its
            // start. This relies on the pieces being contiguous.
            if (i == 0) {
                poles.push_back(b[0]);
            }
            poles.insert(poles.end(), {b[1], b[2], b[3]});
            const double u = double(i + 1);
            noeuds.insert(noeuds.end(), {u, u, u});
        }
        // The fourth copy of the last knot clamps the end like the start. Two pieces give 7 poles
        // and 11 knots: 0 four times, 1 three times, 2 four times.
        noeuds.push_back(double(n));
        spline(3, poles, noeuds, a);
    }

    // A parabolic arc is exactly a quadratic Bezier whose middle point is
    // where the tangents at its ends meet.
    void parabole(const std::vector<Pt>& p, const DL_Attributes& a) {
        // Points are focus, apex, start, end. Focus and apex must be distinct, as their distance
        // is a divisor.
        const Pt& f = p[0];
        const Pt& s = p[1];
        const double foc = std::hypot(f[0] - s[0], f[1] - s[1]);
        const double ux = (f[0] - s[0]) / foc, uy = (f[1] - s[1]) / foc;
        // Signed distance of a point from the parabola's axis; in this frame the curve is y = x² /
        // (4 foc).
        auto local = [&](const Pt& q) { return -(q[0] - s[0]) * uy + (q[1] - s[1]) * ux; };
        const double x0 = local(p[2]), x1 = local(p[3]);
        // Tangents at x0 and x1 meet at the mean x and at height x0 x1 / (4 foc). With apex (0,
        // 0), focus (0, 1) and ends (-2, 1) and (2, 1), the middle pole is (0, -1).
        const double xm = (x0 + x1) / 2, ym = x0 * x1 / (4 * foc);
        const Pt milieu{s[0] - xm * uy + ym * ux, s[1] + xm * ux + ym * uy, s[2]};
        spline(2, {p[2], milieu, p[3]}, {0, 0, 0, 1, 1, 1}, a);
    }

    DL_Dxf& dxf_;
    DL_WriterA& w_;
};

} // namespace

void EcrireDxf(const Document& doc, const std::string& chemin) {
    {
        // Append mode tests write access without emptying an existing drawing; the block closes
        // the stream before dxflib opens the same path.
        std::ofstream essai(chemin, std::ios::app);
        if (!essai) {
            throw ErreurAutomation("Impossible d'écrire le fichier : " + chemin);
        }
    }
    DL_Dxf dxf;
    std::unique_ptr<DL_WriterA> w(dxf.out(chemin.c_str(), DL_Codes::AC1015));
    if (!w) {
        throw ErreurAutomation("Impossible d'écrire le fichier : " + chemin);
    }
    const auto esquisses = doc.Esquisses();

    // The header section is left open by writeHeader, so it is closed explicitly. Sections must
    // then follow in DXF order: tables, blocks, entities, objects.
    dxf.writeHeader(*w);
    w->sectionEnd();
    w->sectionTables();
    dxf.writeVPort(*w);
    // The count must match the linetypes written below.
    w->tableLinetypes(4);
    dxf.writeLinetype(*w, DL_LinetypeData("BYBLOCK", "", 0, 0, 0.0));
    dxf.writeLinetype(*w, DL_LinetypeData("BYLAYER", "", 0, 0, 0.0));
    dxf.writeLinetype(*w, DL_LinetypeData("CONTINUOUS", "Continu", 0, 0, 0.0));
    // Positive values are dashes, negative ones gaps; their absolute values add up to the pattern
    // length 20.32.
    double tirets[] = {12.7, -2.54, 2.54, -2.54};
    dxf.writeLinetype(*w, DL_LinetypeData("CENTER", "Construction", 0, 4, 20.32, tirets));
    w->tableEnd();
    w->tableLayers(static_cast<int>(esquisses.size()) + 1);
    dxf.writeLayer(*w, DL_LayerData("0", 0), DL_Attributes("0", 7, -1, 100, "CONTINUOUS"));
    for (const auto& e : esquisses) {
        // Layer "0" is already in the table, so a sketch whose name reduces to it adds no second
        // entry.
        if (nomDeCalque(e->Nom()) != "0") {
            dxf.writeLayer(*w, DL_LayerData(nomDeCalque(e->Nom()), 0),
                           DL_Attributes("0", 7, -1, 100, "CONTINUOUS"));
        }
    }
    w->tableEnd();
    w->tableStyle(1);
    dxf.writeStyle(*w, DL_StyleData("Standard", 0, 0.0, 1.0, 0.0, 0, 2.5, "txt", ""));
    w->tableEnd();
    dxf.writeView(*w);
    dxf.writeUcs(*w);
    w->tableAppid(1);
    dxf.writeAppid(*w, "ACAD");
    w->tableEnd();
    dxf.writeDimStyle(*w, 1, 1, 1, 1, 1);
    // This call leaves its table open, unlike writeDimStyle, hence the tableEnd after it.
    dxf.writeBlockRecord(*w);
    w->tableEnd();
    w->sectionEnd();

    w->sectionBlocks();
    // These layout blocks stay empty; the geometry goes into the entities section.
    dxf.writeBlock(*w, DL_BlockData("*Model_Space", 0, 0.0, 0.0, 0.0));
    dxf.writeEndBlock(*w, "*Model_Space");
    dxf.writeBlock(*w, DL_BlockData("*Paper_Space", 0, 0.0, 0.0, 0.0));
    dxf.writeEndBlock(*w, "*Paper_Space");
    dxf.writeBlock(*w, DL_BlockData("*Paper_Space0", 0, 0.0, 0.0, 0.0));
    dxf.writeEndBlock(*w, "*Paper_Space0");
    w->sectionEnd();

    w->sectionEntities();
    Ecrivain ecrivain(dxf, *w);
    for (const auto& e : esquisses) {
        // The same conversion as in the layer table, so entities refer to a declared layer.
        const std::string calque = nomDeCalque(e->Nom());
        for (const auto& s : e->Segments()) {
            ecrivain.segment(*s, calque);
        }
        for (const auto& p : e->Points()) {
            ecrivain.point(p->Position(), calque);
        }
    }
    w->sectionEnd();
    dxf.writeObjects(*w);
    dxf.writeObjectsEnd(*w);
    w->dxfEOF();
    w->close();
}

} // namespace kestrel::cad::autonome
