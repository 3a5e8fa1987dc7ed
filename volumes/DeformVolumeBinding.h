#pragma once

class Region;

// Lets every deformation volume go of a region before the region is destroyed or its points renumbered.
void unbindFromVolumes(Region* region);
