#pragma once

#include <Geom_BSplineSurface.hxx>
#include <gp_Pnt.hxx>
#include <vtkType.h>

#include <vector>

class vtkPoints;

// The points of the closed loop of ids (the first repeated at the end), coinciding ones once.
std::vector<gp_Pnt> distinctLoop(vtkIdType idCount, const vtkIdType ids[], vtkPoints* points);

// The surface a strip's fit starts from, or null when the loop (unit-scaled, as a region's largest
// side is 1) bounds no thin strip: a strip, as a fillet round a pocket's floor cut once across,
// turning through half a circle, has four sharp corners, two long rims and two short ends.
// Spanned straight from rim to rim, u along the rims and v across, it puts every target's
// parameters in order along the strip, which a patch over the strip's average plane cannot: a
// U-shaped strip fills only the rim of that plane's box, and no surface with fewer poles than
// targets bends across it there. width is set to the strip's, the longer of its ends.
Handle(Geom_BSplineSurface) stripSurface(const std::vector<gp_Pnt>& loop, double& width);
