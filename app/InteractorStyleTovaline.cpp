#include "app/InteractorStyleTovaline.h"

#include <vtkObjectFactory.h>

vtkStandardNewMacro(InteractorStyleTovaline);
