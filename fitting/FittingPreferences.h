#pragma once

// The conversion settings of the preferences dialog, read from its fields at every call.
// Without a main window (tests, benchmarks) the dialog's defaults apply.

// The edge tolerance: a mean squared distance in coordinates scaled to a unit extent.
double edgeTolerance();
// The dihedral angle in degrees above which a boundary point is a corner.
double dihedralAngle();
