/*
 * Holds regions in an ordered list that the group owns: colouring, adding a volume and copying are
 * passed on to each region in turn, and the destructor deletes them.
 */
#include "regions/RegionGroup.h"

#include "regions/Region.h"

RegionGroup::RegionGroup() = default;

RegionGroup::~RegionGroup()
{
    for (Region* region : regions)
        delete region;
}

void RegionGroup::applyColor(const float color[3])
{
    for (Region* region : regions)
        region->applyColor(color);
}

Region* RegionGroup::findRegion(const QString& regionName) const
{
    for (auto it = regions.rbegin(); it != regions.rend(); ++it)
        if ((*it)->name == regionName)
            return *it;
    return nullptr;
}

void RegionGroup::addVolume(DeformVolume* volume)
{
    for (Region* region : regions)
        region->volumes.push_back(volume);
}

RegionGroup* RegionGroup::createPolygonalCopy() const
{
    auto* copy = new RegionGroup;
    // Only the name and the regions carry over; the copy's shape stays null and its flags keep
    // their defaults.
    copy->name = name;
    for (const Region* region : regions)
        copy->regions.push_back(region->createPolygonalCopy());
    return copy;
}
