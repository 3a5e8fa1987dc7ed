#pragma once

#include "app/MainWindowAccess.h"
#include "volumes/Point3D.h"

#include <Geom_BSplineSurface.hxx>
#include <Geom_Plane.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <QString>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class BorderChains;
class QThreadPool;
class Region;
class RegionGroup;
class vtkPoints;

// The scratch state of one run of polygon-to-B-spline work: its users make one, fit one
// region or section after another, and destroy it.
class NurbsFitter
{
public:
    // The preferences' edge tolerance and dihedral angle (degrees), for the whole run. Made on
    // the GUI thread: the faces it makes take the window's look of now (settings).
    NurbsFitter(double edgeTolerance, double dihedralAngle);
    ~NurbsFitter();
    NurbsFitter(const NurbsFitter&) = delete;
    NurbsFitter& operator=(const NurbsFitter&) = delete;

    // The regions that this run converts: the borders they share become the same edges in the
    // faces on either side, split where three regions meet. A speck with a cell narrower than
    // the join's reach of the healing (whose own face would heal away to its corners), and a
    // strip of any number of cells narrower than the healing's precision, joins the region it
    // shares the longest border with (of those along as long a border, the largest, whatever
    // order the regions come in), whose faces then cover it; one narrower than the precision
    // as a whole collapses instead: its points fall onto the nearest corners or sides of the
    // regions beside it, in every region that has them, so their faces meet across it.
    void shareBorders(const std::vector<Region*>& regions);

    // Converts the region into loose CAD face regions named after it: one face for the whole
    // region, else face by face through recursiveSubdivide. The region itself is not changed;
    // a cell it repeats counts once, cells without an area are dropped. A region that loses
    // pieces, reaches the bound of fits or is cut short by a Cancel is listed in losses with
    // its uncovered share, and so is every region given after a Cancel. The faces are appended
    // to faces (the CAD dock's loose regions, or the caller's own list), which owns them. The
    // faces take the palette's next colours, one drawn for every face made, kept or not. A speck
    // that shareBorders joined to its neighbour gives no faces of its own: the neighbour's cover it.
    void convertRegion(Region* region, std::vector<Region*>& faces);
    // convertRegion for each of the regions, side by side on the pool's threads, after the
    // shared borders are fitted (side by side too): the faces, colours, losses, counts and trace
    // are those of converting one region after another, the faces appended in the regions'
    // order, each region's trace written out whole once those before it are. fitDone and
    // cellsDone are called on the calling thread, a worker waiting for fitDone's answer;
    // after a Cancel the regions not begun are untouched. Each worker converts with a fitter of
    // this one's numbers and settings. What a worker or a call throws (as std::bad_alloc when
    // memory runs out) ends the run once every worker is done and is thrown on here, with no
    // face added.
    void convertRegions(const std::vector<Region*>& regions, std::vector<Region*>& faces, QThreadPool& pool);
    // Appends one CAD face region for the region's trimmed face to the faces. False when no
    // face can be made, or the face is not valid, does not stay on the region's triangles
    // (within the fit's tolerance or the sag of their chords), leaves some of the region's
    // points or cell centres off, is larger than the region of more than one cell by more than a
    // few per cent or gives no triangles.
    // Every call is one fit: it is counted and told to fitDone. Past the bound of fits a triangle,
    // whose planar face fits no surface and closes a hole where a piece failed, still gets its
    // face, as many triangles as the bound, neither counted nor told.
    bool convertRegionToCadFace(Region* region, bool triangle = false);
    // Cuts the region in two through the middle of its bounding box, across its longest side
    // (a closed band through its axis instead), and converts each edge-connected piece of the
    // halves, cutting again where needed, at most maximumSubdivisionDepth cuts deep (fewCellsDepth
    // for a piece of fewCells cells or less); a piece of a few cells, or one still unconverted
    // there, becomes one planar face per triangle, one there that holds a crease (where a wall
    // runs into a curved surface) once it is cut along the crease and a side fails again. The
    // largest waiting piece is fitted first, so the bound of fits covers the most area; the
    // faces come in the order of the cuts, each piece's before those of the pieces after it. Pieces
    // the cut leaves as large as their region and pieces left when the region reaches
    // maximumFitsPerRegion are counted in piecesLeftOut over the fitter's run and reported on
    // the standard error stream. The CAD regions go to the faces convertRegion was given.
    // A region as convertRegion gives it that joins surfaces of different kinds tangentially (a
    // flange's top, a fillet and a wall) is cut first along the lines where the kind changes.
    void recursiveSubdivide(Region* region, int depth = 0);

    // The plane through the axis of a closed band (a region of two boundary loops, the smaller
    // not lying inside the larger seen along its axis, as a cylindrical wall's rims) and the
    // middle of the larger rim's longest segment: cut there once, the band falls into pieces
    // that each carry one face. False for any other region.
    static bool bandCut(Region* region, gp_Pnt& origin, gp_Dir& normal);
    // The edge-connected pieces of the region's cells of one surface kind each (surfaceKinds),
    // put in the group, as recursiveSubdivide cuts a region first; false, with the group left
    // empty, when its cells are not of such kinds or a piece would be a speck. The pieces are
    // drawn in the look.
    static bool surfaceKindPieces(const Region* region, RegionGroup& pieces, const RegionLook& look = RegionLook());

    // The trimmed face of the region: its largest boundary loop outside, the other loops
    // holes; a null face when none can be built, also when a hole gives no wire (counted in
    // holesLeftOut and reported on the standard error stream).
    TopoDS_Face makeFaceFromRegion(Region* region);

    // Fits the surface of the region and builds its face with the outer loop (point ids, the
    // first repeated at the end) as outer wire. A thin strip's surface (a fillet cut across) is
    // grown from its rims first, any other from a patch over the average plane. False when no
    // surface with at most as many poles as targets fits within the edge tolerance, or the outer
    // wire cannot be made; the face is then left as it came. The region is not changed.
    bool surfInf(vtkIdType idCount, const vtkIdType ids[], Region* region, TopoDS_Face& face);
    // One degree raise or knot doubling in u and, apart, in v, each followed by descent steps
    // on the poles; the better candidate replaces the surface. Returns its fit error.
    double refineSimple(Handle(Geom_BSplineSurface)& surface);
    // Inserts a knot in the middle of the row of knot spans with the largest error, respaces
    // the knots evenly and runs descent steps on the poles. Returns the fit error.
    double InsertOptimalRow(Handle(Geom_BSplineSurface)& surface);

    // The edges of a closed loop of point ids (the first repeated at the end), split at
    // corners sharper than the dihedral angle and at both ends of straight runs, in loop
    // order, each ending where the next begins. Segments much longer than the loop's usual
    // one are divided first, so a straight side written as one segment is a straight run. Empty when the loop has fewer than three
    // distinct points or an edge cannot be built. The points are only read.
    std::vector<TopoDS_Shape> fitBoundaryEdges(vtkIdType idCount, const vtkIdType ids[], vtkPoints* points);
    // The points where the edges of fitBoundaryEdges begin, in their order: the loop's
    // corners from the last one on; empty when the loop becomes one periodic edge.
    std::vector<Point3D> loopCorners(vtkIdType idCount, const vtkIdType ids[], vtkPoints* points) const;
    // Drops every point closer than √T to the point after it (T a thousandth of the mean
    // squared segment length), moving the kept points to the front; returns their count.
    // A closed polyline's last point is compared with its first, an open one's is kept.
    // A short side between two corners sharper than the dihedral angle (degrees) stays (the end
    // of a sliver), and a closed polygon keeps three points, an open polyline two.
    static int removeClosePoints(int count, Point3D points[], bool closed, double dihedralAngle);

    const double edgeTolerance;
    const double dihedralAngle;
    // The size the edge tolerance is measured against: while a region is converted its own
    // largest side, so that its pieces are held to the region's tolerance and not to ever
    // finer ones as the cuts make them smaller (a scan's noise would then fail every piece).
    // 0 outside a conversion: a region fitted alone is measured against itself.
    double toleranceSize = 0.0;
    // The size a piece's face may stray from its points as a piece of: while a region is
    // converted its own largest side, a share of it on a scan (strayShare); 0 outside a conversion.
    double straySize = 0.0;

    std::vector<TopoDS_Shape> edges;
    // The thinned target points of the last curved surface fit, in unit-scaled coordinates.
    vtkSmartPointer<vtkPoints> targetPoints;
    // Both count over the fitter's run.
    int holesLeftOut = 0;
    int piecesLeftOut = 0;

    // What a region of the run lost: the pieces left unconverted, whether it reached the
    // bound of fits, and the share of its area no face covers; whether a Cancel cut it short or
    // came before it, and whether it has no cell with an area at all.
    struct Loss
    {
        QString region;
        int pieces = 0;
        bool fitBoundReached = false;
        double uncoveredShare = 0.0;
        bool cutShort = false;
        bool untouched = false;
        bool noArea = false;
    };
    std::vector<Loss> losses;
    // The losses for the user, one region a line.
    QString lossReport() const;

    // Told the region being converted and the number of fits done for it after each fit;
    // returning false cancels the rest of the run.
    std::function<bool(const Region& region, int fits)> fitDone;
    // Told by convertRegions, as its work moves on and at least every tenth of a second, how
    // many of its regions' cells are converted: all of a region's once it is done, before that
    // the share its faces cover. Returning false cancels the rest of the run, the meshing of
    // the faces being made too.
    std::function<bool(vtkIdType cells)> cellsDone;
    bool cancelled = false;

    // A piece is cut at most maximumSubdivisionDepth times, and past fewCellsDepth cuts only while
    // it has more than fewCells cells: a cut halves the longest side of a piece's box, a flat
    // piece's sides every second cut, a crumpled one's (a scan's) only every third, which then
    // holds a few hundred triangles fewCellsDepth cuts deep, one fit each. A piece of few cells
    // there (across a fold that no surface fits) costs fewer fits as triangles than cut again.
    static constexpr int maximumSubdivisionDepth = 16;
    static constexpr int fewCellsDepth = 10;
    static constexpr vtkIdType fewCells = 32;
    // A region or piece of at most this many cells that fails its fit becomes one planar face per
    // triangle: cutting it through its box makes slivers that fail again, down to the depth bound.
    static constexpr vtkIdType speckCells = 8;
    // A segment of a loop longer than this many times the loop's median segment is a straight
    // side: its points are divided along it, the flat cells along it get targets inside.
    static constexpr double longSegment = 2.0;
    // A crease that a region holds is cut along once it runs this share of the region's size.
    static constexpr double creaseShare = 0.1;

    // What the run is set to beside its two numbers.
    struct Settings
    {
        // The work one region may take; the pieces still to fit then are left out, but for the
        // triangles waiting (convertRegionToCadFace).
        int maximumFitsPerRegion = 400;
        // How the CAD regions it makes, and its scratch regions, are drawn.
        RegionLook look;
    };
    Settings settings;

private:
    // A worker's fitter, of the run's numbers and settings.
    NurbsFitter(double edgeTolerance, double dihedralAngle, const Settings& settings);
    // convertRegion without the colours: each face made is listed in faceDraws with the palette
    // draw it stands for, out of paletteDraws.
    void convertUncolored(Region* region, std::vector<Region*>& faces);
    // A loop's points after removeClosePoints, rotated to start at the sharpest, with their
    // corner flags; firstCorner is the last corner, where the first edge begins, or -1.
    struct PreparedLoop
    {
        std::vector<Point3D> points;
        std::vector<bool> corner;
        int firstCorner = -1;
    };
    PreparedLoop prepareLoop(vtkIdType idCount, const vtkIdType ids[], vtkPoints* points) const;
    // The same for a closed loop or an open polyline, whose ends are corners.
    PreparedLoop preparePolyline(std::vector<Point3D> polyline, bool closed) const;
    // One edge from corner to corner; empty when an edge cannot be built.
    std::vector<TopoDS_Edge> fitPrepared(const PreparedLoop& prepared, bool closed) const;
    // The edges of a shared border or a cut between pieces (closed: a loop).
    std::vector<TopoDS_Edge> fitBorder(const std::vector<Point3D>& polyline, bool closed) const;

    // The surface surfInf fits to the region inside the outer loop: its average plane (null when
    // the region has none), whether the region lies in it, else the curved surface fitted
    // within the edge tolerance in the region's coordinates (null when none fits) and its
    // targets. It depends on the region, the loop and the run's numbers alone, so it may be
    // fitted ahead of the piece's turn, on a fitter and a thread of its own, with what it traced.
    struct SurfaceFit
    {
        const Region* region = nullptr;
        std::vector<vtkIdType> ids;
        Handle(Geom_Plane) plane;
        bool planar = false;
        Handle(Geom_BSplineSurface) surface;
        vtkSmartPointer<vtkPoints> targets;
        std::string trace;
    };
    SurfaceFit fittedSurface(vtkIdType idCount, const vtkIdType ids[], Region* region);
    // The surface fitted ahead for the piece being fitted now, if any.
    std::optional<SurfaceFit> fitAhead;
    // A surface fitted ahead on a thread of the pool, taken once: by the thread that fits it, or
    // by the piece's turn before it began.
    struct FitAhead
    {
        std::atomic<bool> taken{false};
        std::promise<SurfaceFit> promise;
        std::future<SurfaceFit> result;
    };
    // The pool whose free threads fit ahead, when the run has one.
    QThreadPool* aheadPool = nullptr;
    // The surfaces being fitted ahead for waiting pieces.
    std::map<const Region*, std::shared_ptr<FitAhead>> fittingAhead;

    // convertRegion for a region without repeated cells.
    void convertCleanRegion(Region* region);
    bool makeCadFace(Region* region);
    // A piece of a cut waiting for its fit. Its path, the numbers of the pieces it was cut
    // out of from the region down and its own, orders the faces.
    struct Piece
    {
        std::unique_ptr<Region> region;
        int depth = 0;
        std::vector<int> path;
        double area = 0.0;
        // A triangle of a speck or of a piece at the depth bound: it is not cut again.
        bool triangle = false;
        // Triangles joined where one collapses (waitTriangleByTriangle): failing, they are
        // fitted one by one.
        bool joined = false;
    };
    // The cut of recursiveSubdivide: the region's pieces, at the depth, join the waiting ones.
    void cutIntoPieces(Region* region, int depth, const std::vector<int>& path, std::vector<Piece>& waiting);
    // Cuts the region into its surfaceKindPieces, which join the waiting ones; false, with
    // nothing done, when it has none.
    bool cutAtSurfaceKinds(Region* region, const std::vector<int>& path, std::vector<Piece>& waiting);
    // Cuts a piece at the depth bound along the creases it holds without falling apart at them
    // (creaseSides) into the pieces on their sides, which join the waiting ones at the depth
    // given; false, with nothing done, when it holds none.
    bool cutAtCreases(Region* region, int depth, const std::vector<int>& path, std::vector<Piece>& waiting);
    // Moves the pieces of a cut out of the group into the waiting ones, a heap by fitsLater.
    static void wait(RegionGroup& pieces, int depth, const std::vector<int>& path, std::vector<Piece>& waiting);
    // Whether a is fitted after b: it is smaller, or as large and later in the order of the cuts.
    // The order depends on the pieces alone, so a region gives the same faces whatever else runs.
    static bool fitsLater(const Piece& a, const Piece& b);
    // Converts the waiting pieces, the largest first: one face, else triangle by triangle for a
    // speck or at the depth bound, else cut again.
    void convertWaiting(std::vector<Piece>& waiting);
    // Starts fitting ahead the surfaces of the largest waiting pieces that are not yet.
    void fitAheadOf(const std::vector<Piece>& waiting);
    // Waits for the surface fitted ahead for the region, which surfInf then takes; throws on
    // what running out of memory threw there.
    void awaitFitAhead(const Region* region);
    // Waits for the fits ahead begun, which then leave the waiting pieces alone.
    void drainFitsAhead();
    // Whether the piece may be cut again: it is less than maximumSubdivisionDepth cuts deep, and
    // less than fewCellsDepth or of more than fewCells cells.
    bool mayCut(const Piece& piece) const;
    // Puts the current region's faces, from the first, in the order of the cuts.
    void inOrderOfTheCuts(size_t firstFace);
    // One piece per triangle of the region's cells, named after it with the triangle's number,
    // joins the waiting ones: each waits for its fit by its area like any piece, so a piece
    // at the depth bound does not spend the region's fits on its triangles before larger
    // pieces are fitted. The triangles left unconverted are counted in piecesLeftOut.
    // With joinCollapsed, a triangle a side of which the shared borders collapse (collapsesSide)
    // is one piece with the triangle beside it across another side, named after that one: alone
    // its face would be a sliver narrower than the tolerances the edges along it get when the
    // faces are sewn, which no mesher triangulates then.
    void waitTriangleByTriangle(Region* region, int depth, const std::vector<int>& path, std::vector<Piece>& waiting,
                                bool joinCollapsed = true);
    // Whether the faces along the shared borders put both ends of a side of the closed loop at
    // one point (BorderChains::collapsesSide); false when the run shares no borders.
    bool collapsesSide(const std::vector<Point3D>& loop);
    // False once the run is cancelled or the current region has used its fits (for a triangle, its
    // fits and as many triangles past them).
    bool mayFit(bool triangle = false);
    // The edges of a boundary loop: the shared borders' edges when the run shares them, else
    // straight mesh edges for a small planar region, else fitted.
    std::vector<TopoDS_Shape> loopEdges(vtkIdType idCount, const vtkIdType ids[], vtkPoints* points);

    std::shared_ptr<BorderChains> borders;
    // The regions that specks joined or whose points collapsed specks moved, as copies holding
    // the joined specks' cells too, on the moved points, and the specks.
    std::map<const Region*, std::unique_ptr<Region>> joinedRegions;
    std::set<const Region*> joinedSpecks;
    // Joins the narrow specks among the regions (shareBorders) and gives each region's loops as
    // it is converted: a joined region's with its specks, none for a joined speck.
    void joinNarrowSpecks(const std::vector<Region*>& regions, std::vector<std::vector<std::vector<Point3D>>>& loops);
    // What convertRegion converts for the region: itself, its copy with the specks joined to it
    // and on the points collapsed specks moved, or null for a joined speck.
    Region* convertedAs(Region* region) const;
    // The precision the faces are healed to: that of the shared borders' box, else that of the
    // region being converted, so a part heals alike whatever unit its file is written in.
    double healing;
    // Where the faces of the current region go, and the region given to convertRegion.
    std::vector<Region*>* destination = nullptr;
    const Region* converting = nullptr;
    // The palette colours the CAD regions made would have taken one after another, and for each
    // face kept the one it stands for: the colours are given on the calling thread.
    int paletteDraws = 0;
    std::vector<int> faceDraws;
    // The path of the piece being fitted, and for each face of the current region its piece's.
    std::vector<int> facePath;
    std::vector<std::vector<int>> facePaths;
    int fitsForRegion = 0;
    int trianglesPastBound = 0;
    // The area of the current region's cells, and the part of it that its faces stand for.
    double regionArea = 0.0;
    double coveredArea = 0.0;
    // How far the curves along the current region's outline may bulge over its edges: a piece's
    // stretch of it between two cuts lost the turns beside it that bend the curves there.
    double regionOutlineSag = 0.0;
    bool fitBoundReached = false;
    // Set by surfInf for a planar region of few polygons, or one whose fitted outer wire
    // crosses itself: its loops keep their mesh edges.
    bool straightLoops = false;
    // Set while triangles joined where one collapses are fitted as one piece
    // (waitTriangleByTriangle): its face lies on the plane of its first cell, and cannot fold.
    bool joinedTriangles = false;
    // Set by surfInf for a planar region whose fitted outer wire crosses itself: the shared
    // borders along its loops that no other face has taken become their polygons.
    bool polygonBorders = false;
    // Set by loopEdges when a loop of the region makeFaceFromRegion is making a face of falls
    // onto one point along the shared borders and cuts: the region has no extent there.
    bool loopAtOnePoint = false;
    // Each call of makeFaceFromRegion is one taker of the shared borders' edges.
    int faceAttempt = 0;
    // The number of the region being converted among those sharing the borders: where their
    // faces ask for the same, the one given first decides.
    int borderRegion = 0;
    // The region's number among those sharing the borders (BorderChains::regionOf).
    int borderRegionOf(Region* region) const;
    // The cuts between the pieces are borders the pieces share.
    void shareCuts(const std::vector<Region*>& pieces);
    // The size whose tolerance is the least a fit to the region's noisy points can keep: no
    // surface comes closer to them, root-mean-square, than their noise.
    double noiseSize(Region* region) const;
    // How far the planar face of any triangle of the speck may stray from the triangle.
    double speckTriangleLimit(Region* region) const;
    // How far the face of the piece may stray from the piece's points.
    double pieceLimit(Region* piece) const;
};

// (xmax − xmin) + (ymax − ymin) + (zmax − zmin) over the points of the ids, in single precision.
float polylineExtent(vtkIdType idCount, const vtkIdType ids[], vtkPoints* points);
