#include "regions/PolyDocWidget.h"

PolyDocWidget::PolyDocWidget(QWidget* parent)
    : QWidget(parent)
{
}

// Groups and regions are freed only by Clear and the delete commands, never at shutdown.
PolyDocWidget::~PolyDocWidget() = default;

void PolyDocWidget::rebuildTree()
{
}

void PolyDocWidget::refreshActors()
{
}

bool PolyDocWidget::selectActorItem(vtkProp*, double, double, double)
{
    return false;
}

void PolyDocWidget::selectRegionsInArea(vtkImplicitFunction*)
{
}
