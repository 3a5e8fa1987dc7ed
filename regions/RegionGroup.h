#pragma once

#include <QString>
#include <TopoDS_Shape.hxx>

#include <vector>

class DeformVolume;
class Region;

// An ordered, owning collection of regions: one polygonal model read from a
// mesh file, or one CAD solid or shell.
class RegionGroup
{
public:
    RegionGroup();
    // A CAD group of one face region per meshable face ("surface1", "surface2", ...), unnamed.
    explicit RegionGroup(const TopoDS_Shape& solid);
    // The CAD groups of the solids and shells, in order, as RegionGroup(solid) makes them but not
    // coloured yet: the faces of them all are built side by side. Owned by the caller.
    static std::vector<RegionGroup*> uncoloredGroups(const std::vector<TopoDS_Shape>& solids);
    ~RegionGroup();
    RegionGroup(const RegionGroup&) = delete;
    RegionGroup& operator=(const RegionGroup&) = delete;

    void applyColor(const float color[3]);
    // The last region of that exact name, or null.
    Region* findRegion(const QString& regionName) const;
    // Appends the volume to every region's list, without looking for an earlier entry.
    void addVolume(DeformVolume* volume);
    // A polygonal group of the same name holding polygonal copies of the regions; owned by the caller.
    RegionGroup* createPolygonalCopy() const;

    TopoDS_Shape shape;
    QString name;
    bool selected = false;
    bool visible = true;
    bool deformed = false;
    std::vector<Region*> regions;
};
