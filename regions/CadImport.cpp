#include "regions/CadImport.h"

#include <ShapeFix_Shape.hxx>
#include <Standard_Failure.hxx>

void healShape(TopoDS_Shape& shape)
{
    try {
        Handle(ShapeFix_Shape) fix = new ShapeFix_Shape(shape);
        fix->SetPrecision(0.01);
        fix->SetMaxTolerance(0.01);
        fix->Perform();
        shape = fix->Shape();
    } catch (const Standard_Failure&) {
    }
}
