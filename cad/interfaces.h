#pragma once
// The CAD operations the tool uses, and nothing more. The tool's logic sees
// only these interfaces; which engine implements them is decided by whoever
// creates the application object.
//
// Codes:
//   segment types     0 line, 1 arc, 2 ellipse, 3 spline, 4 text, 5 parabola
//   selection types   9 sketch (feature), 10/24 sketch segment inside/outside
//                     the sketch being edited, 11/25 sketch point inside/
//                     outside, 34/88 sketch text inside/outside
//   document types    1 part, 2 assembly, 3 drawing; open option 1 = silent
//
// Members that return an object whose interface the caller must choose return
// a plain `Objet`; the caller casts it with `Caster<I>`.

#include "cad/com.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::cad {

class ISketch;
class ICurve;
class ISplineParamData;
class ISelectionMgr;
class ISketchManager;
class IFeatureManager;
class IModelDocExtension;
class IStructuralMemberGroup;
class IFeature;
class IModelDoc2;
class IMathTransform;

namespace code {
inline constexpr std::int32_t kLigne = 0, kArc = 1, kEllipse = 2, kSpline = 3, kTexte = 4,
                              kParabole = 5;
inline constexpr std::int32_t kSelEsquisse = 9, kSelSegment = 10, kSelPoint = 11,
                              kSelSegmentExterne = 24, kSelPointExterne = 25, kSelTexte = 34,
                              kSelTexteExterne = 88, kSelFonction = 22;
inline constexpr std::int32_t kDocPiece = 1, kDocAssemblage = 2, kDocMiseEnPlan = 3;
inline constexpr std::int32_t kOuvertureSilencieuse = 1;
// User preference (text) naming the default part template.
inline constexpr std::int32_t kModelePieceParDefaut = 8;
// Constraints of a reference plane: a mask, and the angle or distance each
// one takes (radians, model units).
inline constexpr std::int32_t kPlanParallele = 1, kPlanPerpendiculaire = 2, kPlanCoincident = 4,
                              kPlanDistance = 8, kPlanAngle = 16;
// Feature type names (GetTypeName2).
inline constexpr const char* kTypePlan = "RefPlane";
inline constexpr const char* kTypeEsquisse = "ProfileFeature";
} // namespace code

// A placement in the model: 16 values, the rotation's rows (its x, y and z
// axes) at 0-8, the translation at 9-11, the scale at 12, 13-15 unused.
// A point maps as p' = s (x row1 + y row2 + z row3) + t.
class IMathTransform : public virtual IObjet {
  public:
    static constexpr const char* kNomInterface = "IMathTransform";
    virtual std::vector<double> ArrayData() = 0;
};

// A reference plane of the model.
class IRefPlane : public virtual IObjet {
  public:
    static constexpr const char* kNomInterface = "IRefPlane";
    // The plane relative to the model; its third row is the plane's normal.
    virtual Ref<IMathTransform> Transform() = 0;
};

class ISketchPoint : public virtual IObjet {
  public:
    static constexpr const char* kNomInterface = "ISketchPoint";
    virtual double X() = 0;
    virtual double Y() = 0;
    virtual double Z() = 0;
    virtual Ref<ISketch> GetSketch() = 0;
};

class ISketchSegment : public virtual IObjet {
  public:
    static constexpr const char* kNomInterface = "ISketchSegment";
    virtual std::int32_t GetType() = 0;
    virtual std::string GetName() = 0;
    // True length in model units.
    virtual double GetLength() = 0;
    virtual bool ConstructionGeometry() = 0;
    virtual void SetConstructionGeometry(bool construction) = 0;
    // The segment's curve; for a spline it offers its polynomial data.
    virtual Ref<ICurve> GetCurve() = 0;
    virtual Ref<ISketch> GetSketch() = 0;
    // Selects the segment (mark 0); `donnees` is the CAD system's optional
    // selection data, unused here.
    virtual bool Select4(bool ajouter, Objet donnees) = 0;
};

class ISketchLine : public virtual IObjet {
  public:
    static constexpr const char* kNomInterface = "ISketchLine";
    virtual Ref<ISketchPoint> GetStartPoint2() = 0;
    virtual Ref<ISketchPoint> GetEndPoint2() = 0;
};

class ISketchArc : public virtual IObjet {
  public:
    static constexpr const char* kNomInterface = "ISketchArc";
    virtual Ref<ISketchPoint> GetStartPoint2() = 0;
    virtual Ref<ISketchPoint> GetEndPoint2() = 0;
    virtual Ref<ISketchPoint> GetCenterPoint2() = 0;
    // +1 counter-clockwise, -1 clockwise about the sketch's z axis, from the
    // start point to the end point.
    virtual std::int32_t GetRotationDir() = 0;
};

class ISketchParabola : public virtual IObjet {
  public:
    static constexpr const char* kNomInterface = "ISketchParabola";
    virtual Ref<ISketchPoint> GetStartPoint2() = 0;
    virtual Ref<ISketchPoint> GetEndPoint2() = 0;
    virtual Ref<ISketchPoint> GetFocalPoint2() = 0;
    virtual Ref<ISketchPoint> GetApexPoint2() = 0;
};

// An ellipse or elliptical arc, counter-clockwise about the sketch's z axis
// from its start point to its end point (the same point: the whole ellipse).
class ISketchEllipse : public virtual IObjet {
  public:
    static constexpr const char* kNomInterface = "ISketchEllipse";
    virtual Ref<ISketchPoint> GetStartPoint2() = 0;
    virtual Ref<ISketchPoint> GetEndPoint2() = 0;
    virtual Ref<ISketchPoint> GetCenterPoint2() = 0;
    // The ends of the major and minor semi-axes.
    virtual Ref<ISketchPoint> GetMajorPoint2() = 0;
    virtual Ref<ISketchPoint> GetMinorPoint2() = 0;
};

class ISketchText : public virtual IObjet {
  public:
    static constexpr const char* kNomInterface = "ISketchText";
    // The text's insertion point: x, y, z.
    virtual std::vector<double> GetCoordinates() = 0;
};

class ICurve : public virtual IObjet {
  public:
    static constexpr const char* kNomInterface = "ICurve";
    // The spline parameter data of the curve (offers ISplineParamData);
    // empty for a curve that is not a spline.
    virtual Objet GetSplineParams() = 0;
};

class ISplineParamData : public virtual IObjet {
  public:
    static constexpr const char* kNomInterface = "ISplineParamData";
    // Twelve doubles per polynomial piece, piece i at 12 i: x, y, z of the
    // constant, linear, quadratic and cubic terms, each piece over t in [0, 1].
    virtual bool GetPolynomialData(std::vector<double>& donnees) = 0;
    // Number of polynomial pieces.
    virtual std::int32_t GetPolynomialCount() = 0;
};

class ISketch : public virtual IObjet {
  public:
    static constexpr const char* kNomInterface = "ISketch";
    // The sketch's segments in the sketch's order (each offers ISketchSegment).
    virtual Tableau GetSketchSegments() = 0;
    // From the model's space to the sketch's, where points and creations
    // speak.
    virtual Ref<IMathTransform> ModelToSketchTransform() = 0;
};

class IFeature : public virtual IObjet {
  public:
    static constexpr const char* kNomInterface = "IFeature";
    virtual std::string Name() = 0;
    // The object behind the feature: a sketch feature gives its ISketch.
    virtual Objet GetSpecificFeature2() = 0;
    // The next feature of the model (empty after the last), in the order of
    // definition, which need not be the tree's.
    virtual Ref<IFeature> GetNextFeature() = 0;
    // The kind of feature (code::kTypePlan, code::kTypeEsquisse, ...).
    virtual std::string GetTypeName2() = 0;
    virtual bool Select2(bool ajouter, std::int32_t marque) = 0;
};

class ISelectionMgr : public virtual IObjet {
  public:
    static constexpr const char* kNomInterface = "ISelectionMgr";
    // index counts from 1 among the selected objects of that mark; mark -1
    // matches every mark. 0 / empty when there is no such object.
    virtual std::int32_t GetSelectedObjectType3(std::int32_t index, std::int32_t marque) = 0;
    virtual Objet GetSelectedObject6(std::int32_t index, std::int32_t marque) = 0;
    virtual std::int32_t GetSelectedObjectCount2(std::int32_t marque) = 0;
};

class ISketchManager : public virtual IObjet {
  public:
    static constexpr const char* kNomInterface = "ISketchManager";
    virtual Ref<ISketch> ActiveSketch() = 0;
    // Switches sketch editing: while a sketch is edited it closes it; else it
    // opens the selected sketch, or starts a new empty one.
    virtual void InsertSketch(bool reconstruire) = 0;
    // Creation setting: redraw every created segment at once. Switched off
    // for bulk creation.
    virtual void SetAffichageImmediat(bool actif) = 0;
    virtual bool AffichageImmediat() = 0;
    // Creation setting: put created segments straight into the sketch, with no
    // snapping, inference or automatic relations. Switched on for bulk creation.
    virtual void SetCreationDirecte(bool actif) = 0;
    virtual bool CreationDirecte() = 0;
    // Creations return the new segment, or empty when nothing was created
    // (no sketch being edited, or degenerate geometry).
    virtual Ref<ISketchSegment> CreateLine(double x1, double y1, double z1, double x2, double y2,
                                           double z2) = 0;
    // Arc of centre (xc, yc, zc) from the start point to the end point,
    // direction +1 counter-clockwise, -1 clockwise about the sketch's z axis.
    virtual Ref<ISketchSegment> CreateArc(double xc, double yc, double zc, double x1, double y1,
                                          double z1, double x2, double y2, double z2,
                                          std::int16_t direction) = 0;
    // Spline through the points (x, y, z of each, at least two).
    virtual Ref<ISketchSegment> CreateSpline2(const std::vector<double>& points,
                                              bool extremitesNaturelles) = 0;
    // Whole ellipse of centre c through the ends of its major and minor
    // semi-axes.
    virtual Ref<ISketchSegment> CreateEllipse(double xc, double yc, double zc, double xa, double ya,
                                              double za, double xb, double yb, double zb) = 0;
    virtual Ref<ISketchSegment> CreateParabola(double xf, double yf, double zf, double xa,
                                               double ya, double za, double x1, double y1,
                                               double z1, double x2, double y2, double z2) = 0;
    // Convert entities: copies the selected segments of other sketches into
    // the sketch being edited.
    virtual bool SketchUseEdge3(bool chaine, bool bouclesInternes) = 0;
};

class IModelDocExtension : public virtual IObjet {
  public:
    static constexpr const char* kNomInterface = "IModelDocExtension";
    // Selects by name ("segment@sketch" with type "EXTSKETCHSEGMENT",
    // "sketch" with type "SKETCH"); returns whether it found the object.
    virtual bool SelectByID2(const std::string& nom, const std::string& type, double x, double y,
                             double z, bool ajouter, std::int32_t marque, Objet legende,
                             std::int32_t option) = 0;
};

class IStructuralMemberGroup : public virtual IObjet {
  public:
    static constexpr const char* kNomInterface = "IStructuralMemberGroup";
    virtual void SetSegments(const Tableau& segments) = 0;
    virtual Tableau Segments() = 0;
    // The segment that orients the profile.
    virtual void SetSegmentDirection(Objet segment) = 0;
    // Corner treatment: its kind (1 end trim, 2 end miter, 3 end butt) and
    // whether it applies.
    virtual void SetTypeTraitementCoin(std::int32_t type) = 0;
    virtual void SetTraitementCoin(bool applique) = 0;
    // Which axis of the profile is laid along the direction segment (1
    // horizontal, 2 vertical; 0 leaves the CAD program's default). The
    // profile is never mirrored: the tool has no setting for it.
    virtual void SetAxeAlignement(std::int32_t axe) = 0;
    // Gaps between members of the group and toward other groups, and the
    // profile's rotation angle (radians).
    virtual void SetEcartDansGroupe(double ecart) = 0;
    virtual void SetEcartAutresGroupes(double ecart) = 0;
    virtual void SetAngle(double angle) = 0;
};

class IFeatureManager : public virtual IObjet {
  public:
    static constexpr const char* kNomInterface = "IFeatureManager";
    // Updating of the feature tree.
    virtual void EnableFeatureTree(bool actif) = 0;
    // Updating of the feature tree's window (the second switch).
    virtual void SetFenetreArbreActive(bool actif) = 0;
    virtual Ref<IStructuralMemberGroup> CreateStructuralMemberGroup() = 0;
    // Builds structural members from a profile file (.SLDLFP) along the
    // groups; returns the new feature, or empty when nothing could be built.
    virtual Ref<IFeature> InsertStructuralWeldment4(const std::string& profil,
                                                    std::int32_t typeSoudure, bool fusion,
                                                    const Tableau& groupes) = 0;
    // A reference plane from the selected references (marks 0, 1, 2), each
    // with its constraints (code::kPlan...) and angle or distance; 0, 0 for
    // an unused one. Empty when the constraints do not define a plane.
    virtual Objet InsertRefPlane(std::int32_t contrainte1, double valeur1, std::int32_t contrainte2,
                                 double valeur2, std::int32_t contrainte3, double valeur3) = 0;
};

class IModelDoc2 : public virtual IObjet {
  public:
    static constexpr const char* kNomInterface = "IModelDoc2";
    virtual Ref<ISelectionMgr> SelectionManager() = 0;
    virtual Ref<ISketchManager> SketchManager() = 0;
    virtual Ref<IFeatureManager> FeatureManager() = 0;
    virtual Ref<IModelDocExtension> Extension() = 0;
    virtual void ClearSelection2(bool tout) = 0;
    // The name the document is known by while it has no file (QuitDoc).
    virtual std::string GetTitle() = 0;
    // The model's first feature, in the order of definition.
    virtual Ref<IFeature> FirstFeature() = 0;
};

class ISldWorks : public virtual IObjet {
  public:
    static constexpr const char* kNomInterface = "ISldWorks";
    virtual Objet ActiveDoc() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool Visible() = 0;
    virtual void SetFrameLeft(std::int32_t v) = 0;
    virtual void SetFrameTop(std::int32_t v) = 0;
    virtual void SetFrameWidth(std::int32_t v) = 0;
    virtual void SetFrameHeight(std::int32_t v) = 0;
    virtual void SetFrameState(std::int32_t v) = 0;
    virtual std::int32_t FrameLeft() = 0;
    virtual std::int32_t FrameTop() = 0;
    virtual std::int32_t FrameWidth() = 0;
    virtual std::int32_t FrameHeight() = 0;
    virtual std::int32_t FrameState() = 0;
    virtual void SetUserPreferenceToggle(std::int32_t preference, bool actif) = 0;
    virtual bool GetUserPreferenceToggle(std::int32_t preference) = 0;
    // Opens a document; on failure returns empty and sets `erreurs`.
    virtual Ref<IModelDoc2> OpenDoc6(const std::string& chemin, std::int32_t type,
                                     std::int32_t options, const std::string& configuration,
                                     std::int32_t& erreurs, std::int32_t& avertissements) = 0;
    // "N.k.h": release N (the integer before the first point), service pack
    // k, hot fix h.
    virtual std::string RevisionNumber() = 0;
    virtual std::string GetUserPreferenceStringValue(std::int32_t preference) = 0;
    // A new document from a template file (full path); the other three are
    // for drawings only (0). Empty on failure.
    virtual Ref<IModelDoc2> NewDocument(const std::string& modele, std::int32_t format,
                                        double largeur, double hauteur) = 0;
    // Closes the document of that title without saving it.
    virtual void QuitDoc(const std::string& titre) = 0;
};

} // namespace kestrel::cad
