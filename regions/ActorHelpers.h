#pragma once

#include <vtkSmartPointer.h>

class vtkActor;
class vtkMatrix4x4;

// Builders of overlay actors and matrices. Each returns a new object whose one
// reference the returned smart pointer holds; keep it in a vtkSmartPointer.

// Places an arrow modelled along +X with unit length at p, pointing along v, scaled
// to length (|v| when length is 0): a model point x goes to p + R · (length · x).
vtkSmartPointer<vtkMatrix4x4> arrowMatrixForVector(const float p[3], const float v[3], float length);

// An open polyline through count points (x, y, z each), one line cell per segment.
vtkSmartPointer<vtkActor> createPolylineActor(int count, const double* points);

vtkSmartPointer<vtkActor> createLineActor(const float a[3], const float b[3]);

// One filled polygon through count points (x, y, z each).
vtkSmartPointer<vtkActor> createPolygonActor(int count, const float* points);
