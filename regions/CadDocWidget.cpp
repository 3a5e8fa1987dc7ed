#include "regions/CadDocWidget.h"

CadDocWidget::CadDocWidget(QWidget* parent)
    : QWidget(parent)
{
}

// Groups and regions are freed only by Clear and the delete commands, never at shutdown.
CadDocWidget::~CadDocWidget() = default;

void CadDocWidget::rebuildTree()
{
}

void CadDocWidget::refreshActors()
{
}

bool CadDocWidget::selectActorItem(vtkProp3D*)
{
    return false;
}

void CadDocWidget::selectRegionsInArea(vtkImplicitFunction*)
{
}
