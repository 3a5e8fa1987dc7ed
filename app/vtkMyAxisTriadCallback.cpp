#include "app/vtkMyAxisTriadCallback.h"

#include "app/MyQVTKWidget.h"

#include <vtkObjectFactory.h>

vtkStandardNewMacro(vtkMyAxisTriadCallback);

void vtkMyAxisTriadCallback::Execute(vtkObject*, unsigned long, void*)
{
    if (view)
        view->syncAxisTriadCamera();
}
