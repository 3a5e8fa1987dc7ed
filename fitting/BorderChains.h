#pragma once

#include "fitting/CoincidentPoints.h"
#include "volumes/Point3D.h"

#include <QThreadPool>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Pnt.hxx>

#include <array>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// The borders that the regions of one conversion share. Neighbouring faces must meet edge to
// edge: each border between two regions ends where a third region (or the open boundary)
// begins, is taken in one direction whatever region asks, and is fitted once; every face along
// it gets the same curves, a piece cut out of a region the part of them along the piece. Loops
// that a CAD program's faces meshed apart leave a rounding step apart, or with a corner on the
// neighbour's side, share their border all the same.
// Where the faces of two regions ask for the same thing (where a cut ends, whether a border may
// be fitted again), the region given first decides, whichever asks first: the faces are those of
// converting one region after another, also when the regions are converted side by side.
class BorderChains
{
public:
    // The closed boundary loops of each region, each loop's first point not repeated.
    using Loops = CoincidentPoints::Loops;
    // Straying holds for each region how far the curves along its borders may stray from its
    // mesh segments, 0 for any distance: a border whose curves stray further runs straight
    // between its points instead, on both sides (a speck's triangles, each a planar face, keep
    // their sides so). Scans holds for each region whether it is a scan, whose faces heal to
    // vertex tolerances past the precision: a border along one gets no edge shorter than that.
    explicit BorderChains(const std::vector<Loops>& regions, const std::vector<double>& straying = {},
                          const std::vector<bool>& scans = {});
    BorderChains(const BorderChains&) = delete;
    BorderChains& operator=(const BorderChains&) = delete;

    // The pieces a cut made of one region (or piece): where two pieces meet, the cut is a border
    // too, fitted once for both; where it ends on an earlier border or cut, it ends on that
    // border's curves, which the pieces along it share cut there. Straying holds for each piece
    // how far the curves along the cut may stray from it, as for the regions' borders. The
    // pieces are of the region numbered so (regionOf); while regions given first along the
    // borders the cuts end on are still converted side by side (convertingSideBySide), waits for
    // them to be done.
    void addCuts(const std::vector<Loops>& pieces, int region, const std::vector<double>& straying = {});
    // Whether the region of these loops shares a border with another region.
    bool bordersAnother(const Loops& loops) const;
    // The number of the region of these loops in the order the regions were given: of those
    // whose loops hold every segment of them, the one with the fewest segments (a region that
    // only one other surrounds shares all its segments with it), else one past the last.
    int regionOf(const Loops& loops) const;
    // The regions now converted side by side, each until it is done: a region that cuts, or that
    // fits its borders again, first waits for those given before it along those borders. While
    // it waits, its thread of the pool (when given) is free for other work, as fitting the
    // pieces of the regions it waits for ahead.
    void convertingSideBySide(const std::vector<int>& regions, QThreadPool* pool = nullptr);
    void regionDone(int region);

    // Fits a polyline (closed: a loop that does not repeat its first point) into edges that
    // follow it end to end, in its order; empty when it cannot.
    using Fit = std::function<std::vector<TopoDS_Edge>(const std::vector<Point3D>& polyline, bool closed)>;
    // The edges of a closed loop of a region or of a piece cut out of one, in loop order: along
    // the known borders and cuts their own curves, cut where the loop leaves them; elsewhere
    // curves fitted to the loop, once for the faces on either side. Empty when an edge cannot
    // be made. The taker names the face the edges are for (newTaker). Alone, when given, makes
    // the edges along no border or cut instead of the fit. A loop along chains alone whose
    // stretches all fall onto one point (a piece within the join's reach of the point where
    // cuts shorter than the reach join) has no edges either: onePoint, when given, tells so.
    std::vector<TopoDS_Edge> loopEdges(const std::vector<Point3D>& loop, const Fit& fit, int taker,
                                       const Fit& alone = {}, bool* onePoint = nullptr);
    // Whether the faces along the borders and cuts put both ends of a side of the loop, one of
    // some length, at one point of the chain it runs along: the join's reach took them there (the
    // side is shorter than it at a cut's end, or runs along a short cut from its end to a point
    // within the reach of it), and the loop's face loses that corner. A triangle's becomes a
    // sliver between the curves along one of its other sides and the line along the third.
    bool collapsesSide(const std::vector<Point3D>& loop, const Fit& fit, int region);
    // Fits the borders along the loop that no face but the taker's has had edges of again, by
    // the fit, so the faces that come later along them get the same edges. Faces of regions
    // given after the taker's do not count: one after another they come later.
    void refitUntaken(const std::vector<Point3D>& loop, const Fit& fit, int taker);
    // Fits every border before any loop asks for one, calling run with the number of borders
    // and the fit of one: run may fit them side by side, and returns when all are fitted.
    using ForEach = std::function<void(size_t count, const std::function<void(size_t)>& each)>;
    void fitBorders(const Fit& fit, const ForEach& run);
    // The face with its edges split where cuts end on them, or null when none does: a face
    // built before a later cut ended on its border gets the vertex the pieces beyond have there.
    // A border of one closed curve loses its seam's vertex where no cut ends: the pieces' edges
    // run across the seam, and a vertex beside their ends would leave a sliver of an edge.
    TopoDS_Face withCutEnds(const TopoDS_Face& face);
    // A taker of its own for one attempt at a face of the region (regionOf), among all the
    // fitters that share these borders side by side.
    int newTaker(int region);
    // The precision the faces along these borders are healed to: that of the regions' box.
    double precision() const { return healing; }

private:
    using Key = std::array<double, 3>;

    struct Chain
    {
        std::vector<Point3D> points;
        bool closed = false;
        std::vector<TopoDS_Edge> edges;
        bool fitted = false;
        // A cut between pieces, not a border the regions came with.
        bool cut = false;
        // How far its curves may stray from its segments (0: any distance), else it runs straight.
        double strayLimit = 0.0;
        // The point a cut shorter than the join's reach is, where its ends join: it has no edges,
        // and the faces along it and round its points meet there.
        std::optional<gp_Pnt> point;
        // The faces that had its edges.
        std::set<int> takers;
        // The region a cut was made in, and the regions along a border the regions came with.
        int region = 0;
        std::vector<int> regions;
    };
    // The chain a loop segment lies on and the way the loop runs along it, or none (chain −1).
    struct Place
    {
        int chain = -1;
        int direction = 0;
        // Along one segment of the chain, between two points that cuts made on it.
        bool betweenCuts = false;
    };
    // A point along a chain's edges.
    struct Position
    {
        int edge = 0;
        double parameter = 0.0;
    };
    // The chain a cut's end rests on and the region of the cut.
    struct Rest
    {
        int chain = -1;
        int region = 0;
    };
    // The point of a chain's curves taken for a cut's end, and how far from it the end may be
    // joined to a vertex or another cut's end.
    struct CutEnd
    {
        gp_Pnt point;
        double reach = 0.0;
    };

    // A stretch of a loop along one chain, or along none (chain −1), from its first point to its
    // last, which the next stretch begins with. Along a chain: where the faces along it put its
    // ends, whether it goes all round a closed chain, whether it adds no edge (it has no length,
    // or its ends fall on one point), collapsed in the latter case; and its edges.
    struct Stretch
    {
        Place place;
        size_t first = 0, last = 0;
        Position from, to;
        gp_Pnt begin, end;
        bool allRound = false;
        bool noEdge = false;
        bool collapsed = false;
        std::vector<TopoDS_Edge> edges;
    };

    // The borders between the regions' loops, each ending where the regions beside the loop
    // change; with sharedOnly, only where two or more of the regions meet.
    void addBordersOf(const std::vector<Loops>& regions, const std::vector<double>& straying, bool sharedOnly);
    void addBorder(std::vector<Point3D> border, bool closed, double strayLimit, std::vector<int> regions);
    // addCuts without the wait, adding to before the regions given before the pieces' region
    // along the borders the cuts end on.
    void addCutsOf(const std::vector<Loops>& pieces, int region, const std::vector<double>& straying,
                   std::set<int>& before);
    Place placeOf(const Point3D& a, const Point3D& b) const;
    // The stretches of the loop with the places of its segments; none when the loop runs along
    // one chain all round, or along none.
    static std::vector<Stretch> stretchesOf(const std::vector<Point3D>& loop, const std::vector<Place>& segments);
    // Places the ends of the stretches along chains for a loop of the region; false when a chain
    // has no edges.
    bool placeEnds(const std::vector<Point3D>& loop, std::vector<Stretch>& stretches, int region, const Fit& fit);
    // The places of the loop's segments, one for each point and the segment after it.
    std::vector<Place> placesOf(const std::vector<Point3D>& loop) const;
    // The place of the point of a loop of the region along the chain's edges: its end for a
    // chain's end point, else the nearest point of its curves, or the vertex of its edges or the
    // end of another cut resting on the chain within the region's reach.
    Position positionOf(int chain, const Point3D& point, int region);
    // The point of the chain's curves taken for the cut's end resting on it: ends of cuts in
    // regions given before are taken first, and the end joins the first of those (or of its
    // own region's) within its reach.
    gp_Pnt restingPoint(const Key& end, const Rest& rest);
    // Where the faces along the chains put a point of a loop of the region: where a cut ending
    // at it meets the chain it rests on, else its place on the first chain through it, else the
    // point itself.
    Point3D placedPoint(const Point3D& point, int region, const Fit& fit);
    // The length of the chain's curves between the positions (round a closed chain, the shorter way).
    static double lengthBetween(const Chain& chain, Position a, Position b);
    // The nearest point of the chain's curves, or the vertex of its edges within the reach.
    Position nearestPosition(const Chain& chain, const gp_Pnt& point, double reach) const;
    // How near two vertices along the borders may lie and still stay two in every face: healing
    // lets the vertices of a noisy scan's faces grow tolerances past its precision, and merges
    // the vertices of a face that lie within them, in that face alone.
    double joinReach() const { return 2.0 * healing; }
    // The join's reach for a point of the region: no further than the region's own healing
    // would join, so a small hole's wall beside a large part keeps its points where they are.
    double reachOf(int region) const;
    int regionOfTaker(int taker) const;
    // Waits while any of the regions is converted side by side.
    void awaitRegions(const std::set<int>& regions);
    // Adds to before the regions along the chain given before the region.
    void addRegionsBefore(int chain, int region, std::set<int>& before) const;
    const std::vector<TopoDS_Edge>& chainEdges(int chain, const Fit& fit);
    void fitChain(int chain, const Fit& fit);
    // The chain's edges through the points: the fit's, or straight ones where those stray too far.
    std::vector<TopoDS_Edge> edgesThrough(const Chain& chain, const std::vector<Point3D>& points, const Fit& fit) const;
    void take(int chain, int taker);
    static gp_Pnt pointAt(const Chain& chain, const Position& position);
    // Where the chain's edges begin, or with last where they end.
    static Position endOf(const Chain& chain, bool last);
    // The parameters, ascending, where cuts end on the edge's curve inside its range.
    std::vector<double> cutEndsAlong(const TopoDS_Edge& edge) const;
    // Whether a cut ends at the vertex (beside it within the cut's reach).
    bool cutEndsAt(const TopoDS_Vertex& vertex) const;
    // The edges of a polyline that no chain holds, fitted once in its own direction.
    std::vector<TopoDS_Edge> edgesOf(std::vector<Point3D> polyline, bool closed, const Fit& fit);

    double healing = 0.0;
    // For each region as they came, the join's reach and the number of its loops' segments.
    std::vector<double> regionReach;
    std::vector<size_t> segmentCounts;
    // For each region as they came, whether it is a scan.
    std::vector<bool> scans;
    // Every loop given is taken on the points the regions share.
    CoincidentPoints coincident;
    std::vector<Chain> chains;
    // The chains and indices of every chain point.
    std::map<Key, std::vector<std::pair<int, int>>> places;
    std::map<std::vector<Key>, int> chainOf;
    std::map<std::vector<Key>, std::vector<TopoDS_Edge>> fitted;
    // The chain that each end of a cut lies on, and where on its curves the cut ends.
    std::map<Key, Rest> restsOn;
    std::map<Key, CutEnd> cutEnds;
    // The point of the curves taken for each cut's end resting on a chain, once asked for.
    std::map<Key, gp_Pnt> restingAt;
    std::recursive_mutex fitting;
    // The region of each taker.
    std::vector<int> takerRegions;
    // The regions of each loop segment, as the regions came: never changed after.
    std::map<std::pair<Key, Key>, std::vector<int>> segmentRegions;
    // The regions converted side by side and not yet done, and the regions done: their cuts'
    // ends that no face asked for stay so.
    std::set<int> converting;
    std::set<int> done;
    QThreadPool* waitingPool = nullptr;
    std::mutex progress;
    std::condition_variable progressed;
};
