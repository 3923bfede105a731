#pragma once
// The stand-in CAD engine: an in-memory CAD system behind the CAD interface.
// It is what the tests drive and what the tool runs on where no CAD program is
// installed.
//
// Geometry is held in model units; sketches lie in their own x-y plane (z is
// carried along), and arc directions are taken about the sketch's z axis.
//
// Ownership: the application owns its documents, a document its features
// (sketches, structural members), a sketch its segments and points. Managers
// (selection, sketch, feature, extension) are small views created on request
// that keep their document alive. Back references (segment to sketch, sketch
// to document) are weak.

#include "cad/interfaces.h"
#include "engine/Moteur.h"
#include "geometry/tVct.h"
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace kestrel::engine {

class Esquisse;

// ---------------------------------------------------------------- segments

// A segment belongs to its sketch, which it reaches through a weak reference;
// it keeps no engine and no reference to itself: the sketch gives both (a run
// creates millions of segments, and those two took 32 of an arc's 176 bytes).
// Calls on a segment whose sketch is gone (its document closed) fail, as they
// do on a dead object of a CAD program. Its curve (GetCurve) is an object
// of its own made on request, as a CAD program's is.
class SegmentBase : public ISketchSegment {
  public:
    explicit SegmentBase(std::int32_t type) : type_(static_cast<std::int8_t>(type)) {}

    std::int32_t GetType() override;
    std::string GetName() override;
    double GetLength() override;
    bool ConstructionGeometry() override;
    void SetConstructionGeometry(bool construction) override;
    Ref<ICurve> GetCurve() override;
    Ref<ISketch> GetSketch() override;
    bool Select4(bool ajouter, Objet donnees) override;
    // What the segment's curve answers to GetSplineParams: empty but for a
    // spline.
    virtual Objet ParametresSpline();

    // Engine side, not journaled.
    // The name is the kind's prefix and a number unique in the sketch; it is
    // formed on request so that a segment need not store it.
    std::string Nom() const;
    std::int32_t Type() const { return type_; }
    bool Construction() const { return construction_; }
    std::shared_ptr<Esquisse> EsquisseParente() const { return esquisse_.lock(); }
    virtual double Longueur() const = 0;
    virtual std::shared_ptr<SegmentBase> Copier() const = 0;
    // Points the segment is defined by, for inspection by tests and writers.
    virtual std::vector<tVct> Points() const = 0;

  protected:
    Ref<ISketchPoint> point(const tVct& p) const;
    // The engine of the segment's sketch; ErreurAutomation when the sketch
    // is gone. The reference outlives the call: the application and every
    // feature hold the engine.
    Moteur& moteur() const { return *moteurPartage(); }
    std::shared_ptr<Moteur> moteurPartage() const;
    std::shared_ptr<Esquisse> esquisseVivante() const;
    // The segment as a counted reference: one that shares its sketch's
    // ownership, since the sketch owns the segment and never lets it go.
    std::shared_ptr<SegmentBase> partage();

  private:
    friend class Esquisse;
    std::weak_ptr<Esquisse> esquisse_;
    std::uint32_t numero_ = 0;
    // A type code (0 to 5) in one byte: with the flag beside it, the fields
    // fit one word less, and a run creates millions of segments.
    std::int8_t type_;
    bool construction_ = false;
};

class Ligne final : public SegmentBase, public ISketchLine {
  public:
    Ligne(tVct p0, tVct p1) : SegmentBase(code::kLigne), p0_(p0), p1_(p1) {}
    Ref<ISketchPoint> GetStartPoint2() override;
    Ref<ISketchPoint> GetEndPoint2() override;
    double Longueur() const override;
    std::shared_ptr<SegmentBase> Copier() const override;
    std::vector<tVct> Points() const override { return {p0_, p1_}; }
    const tVct& Debut() const { return p0_; }
    const tVct& Fin() const { return p1_; }

  private:
    tVct p0_, p1_;
};

class Arc final : public SegmentBase, public ISketchArc {
  public:
    Arc(tVct centre, tVct debut, tVct fin, std::int32_t sens)
        : SegmentBase(code::kArc), c_(centre), d_(debut), f_(fin), sens_(sens) {}
    Ref<ISketchPoint> GetStartPoint2() override;
    Ref<ISketchPoint> GetEndPoint2() override;
    Ref<ISketchPoint> GetCenterPoint2() override;
    std::int32_t GetRotationDir() override;
    double Longueur() const override;
    std::shared_ptr<SegmentBase> Copier() const override;
    std::vector<tVct> Points() const override { return {c_, d_, f_}; }
    const tVct& Centre() const { return c_; }
    const tVct& Debut() const { return d_; }
    const tVct& Fin() const { return f_; }
    std::int32_t Sens() const { return sens_; }
    double Rayon() const;
    // Swept angle in (0, 2 pi]; a closed arc (start = end) is a full circle.
    double Balayage() const;

  private:
    tVct c_, d_, f_;
    std::int32_t sens_;
};

// Elliptical arc: centre, major semi-axis vector, minor semi-axis length, and
// the parameter range [t0, t1] counter-clockwise (t0 = t1: the whole ellipse).
class Ellipse final : public SegmentBase, public ISketchEllipse {
  public:
    Ellipse(tVct centre, tVct grandAxe, double petitRayon, double t0, double t1)
        : SegmentBase(code::kEllipse), c_(centre), a_(grandAxe), b_(petitRayon), t0_(t0), t1_(t1) {}
    Ref<ISketchPoint> GetStartPoint2() override;
    Ref<ISketchPoint> GetEndPoint2() override;
    Ref<ISketchPoint> GetCenterPoint2() override;
    Ref<ISketchPoint> GetMajorPoint2() override;
    Ref<ISketchPoint> GetMinorPoint2() override;
    double Longueur() const override;
    std::shared_ptr<SegmentBase> Copier() const override;
    std::vector<tVct> Points() const override;
    tVct PointA(double t) const;
    double Debut() const { return t0_; }
    double Fin() const;
    double PetitRayon() const { return b_; }
    const tVct& GrandAxe() const { return a_; }
    const tVct& Centre() const { return c_; }

  private:
    // The minor semi-axis vector: the major one turned a quarter counter-
    // clockwise, scaled to the minor radius.
    tVct petitAxe() const;

    tVct c_, a_;
    double b_, t0_, t1_;
};

// A spline held as its polynomial pieces, twelve doubles per piece over
// t in [0, 1].
class Spline final : public SegmentBase {
  public:
    explicit Spline(std::vector<double> coefs)
        : SegmentBase(code::kSpline), coefs_(std::move(coefs)) {}
    Objet ParametresSpline() override;
    double Longueur() const override;
    std::shared_ptr<SegmentBase> Copier() const override;
    std::vector<tVct> Points() const override;
    const std::vector<double>& Coefficients() const { return coefs_; }
    std::size_t NombrePieces() const { return coefs_.size() / 12; }
    tVct PointA(std::size_t piece, double t) const;

  private:
    std::vector<double> coefs_;
    // The length, integrated once: a run asks for it more than once per
    // spline, and the pieces never change. (The engine is used from one
    // thread.)
    mutable double longueur_ = -1.0;
};

class Texte final : public SegmentBase, public ISketchText {
  public:
    Texte(std::string texte, tVct position)
        : SegmentBase(code::kTexte), texte_(std::move(texte)), p_(position) {}
    std::vector<double> GetCoordinates() override;
    double Longueur() const override { return 0.0; }
    std::shared_ptr<SegmentBase> Copier() const override;
    std::vector<tVct> Points() const override { return {p_}; }
    const std::string& Contenu() const { return texte_; }

  private:
    std::string texte_;
    tVct p_;
};

class Parabole final : public SegmentBase, public ISketchParabola {
  public:
    Parabole(tVct foyer, tVct sommet, tVct debut, tVct fin)
        : SegmentBase(code::kParabole), f_(foyer), a_(sommet), d_(debut), e_(fin) {}
    Ref<ISketchPoint> GetStartPoint2() override;
    Ref<ISketchPoint> GetEndPoint2() override;
    Ref<ISketchPoint> GetFocalPoint2() override;
    Ref<ISketchPoint> GetApexPoint2() override;
    double Longueur() const override;
    std::shared_ptr<SegmentBase> Copier() const override;
    // Focus, apex, start, end.
    std::vector<tVct> Points() const override { return {f_, a_, d_, e_}; }

  private:
    tVct f_, a_, d_, e_;
};

// A segment's curve (ICurve): it holds the segment, and so its sketch.
class Courbe final : public ICurve {
  public:
    explicit Courbe(std::shared_ptr<SegmentBase> s) : s_(std::move(s)) {}
    Objet GetSplineParams() override;
    const SegmentBase& Segment() const { return *s_; }

  private:
    std::shared_ptr<SegmentBase> s_;
};

class PointEsquisse final : public ISketchPoint {
  public:
    PointEsquisse(std::shared_ptr<Moteur> m, std::weak_ptr<Esquisse> e, tVct p)
        : m_(std::move(m)), e_(std::move(e)), p_(p) {}
    double X() override;
    double Y() override;
    double Z() override;
    Ref<ISketch> GetSketch() override;
    const tVct& Position() const { return p_; }
    std::shared_ptr<Esquisse> EsquisseParente() const { return e_.lock(); }

  private:
    std::shared_ptr<Moteur> m_;
    std::weak_ptr<Esquisse> e_;
    tVct p_;
};

} // namespace kestrel::engine
