#include "volumes/DrawArea.h"

#include "app/MyQVTKWidget.h"
#include "volumes/DeformVolume.h"
#include "volumes/volumeBuilderDlg.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkMatrix4x4.h>
#include <vtkPoints.h>
#include <vtkRenderWindow.h>

#include <cmath>

DrawArea::DrawArea(QWidget* parent)
    : QWidget(parent)
{
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

DrawArea::~DrawArea()
{
    clearSections();
}

QSize DrawArea::sizeHint() const
{
    return QSize(10000, 10000);
}

QSize DrawArea::minimumSizeHint() const
{
    return QSize(200, 150);
}

void DrawArea::clearSections()
{
    releaseSections(sections);
}

void DrawArea::releaseSections(QVector<intLines*>& list)
{
    for (intLines* section : list) {
        section->points->Delete();
        section->lines->Delete();
        delete section;
    }
    list.clear();
}

void DrawArea::clearPoints()
{
    points.clear();
    pointCount = 0;
}

bool DrawArea::isNearSegment(int ax, int ay, int bx, int by, int px, int py)
{
    const float dx = static_cast<float>(bx - ax);
    const float dy = static_cast<float>(by - ay);
    int d;
    if (std::fabs(dx) > std::fabs(dy)) {
        const float t = (px - ax) / dx;
        if (!(t >= 0.0f && t <= 1.0f))
            return false;
        d = static_cast<int>(t * dy + ay) - py;
    } else {
        const float t = (py - ay) / dy;
        if (!(t >= 0.0f && t <= 1.0f))
            return false;
        d = static_cast<int>(t * dx + ax) - px;
    }
    return std::abs(d) <= 2;
}

void DrawArea::calcBoundingAreas()
{
    std::copy(sectionBounds, sectionBounds + 6, drawBounds);
    for (int n = 0; n < pointCount; ++n) {
        const LayerPoint& p = points[n];
        const float c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            drawBounds[k] = std::max(drawBounds[k], c[k]);
            drawBounds[k + 3] = std::min(drawBounds[k + 3], c[k]);
        }
    }
}

bool DrawArea::layerCounts(int* nv, int* nw) const
{
    const DeformVolume* volume = owner ? owner->builtVolume() : nullptr;
    if (!volume || pointCount != volume->nv * volume->nw || static_cast<int>(points.size()) != pointCount)
        return false;
    *nv = volume->nv;
    *nw = volume->nw;
    return true;
}

void DrawArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int w = width() - 1;
    const int h = height() - 1;
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, w - 1, h - 1);
    QLinearGradient background(0, 0, w, h);
    background.setColorAt(0, Qt::white);
    background.setColorAt(1, Qt::lightGray);
    painter.fillRect(0, 0, w - 1, h - 1, background);
    painter.drawRect(0, 0, w - 1, h - 1);
    if (sections.isEmpty())
        return;

    const int innerW = w - 12;
    const int innerH = h - 12;
    const float minY = drawBounds[4];
    const float minZ = drawBounds[5];
    const float dz = std::max(drawBounds[2] - minZ, 1e-7f);
    const float dy = std::max(drawBounds[1] - minY, 1e-7f);
    const float scale = std::min(innerW / dz, innerH / dy);
    drawWidth = std::max(1, static_cast<int>(scale * dz));
    drawHeight = std::max(1, static_cast<int>(scale * dy));
    const int offX = innerW / 2 - drawWidth / 2 + 6;
    const int offY = innerH / 2 - drawHeight / 2 - 6;
    auto place = [&](double y, double z) {
        return QPoint(static_cast<int>((z - minZ) / dz * drawWidth + offX),
                      innerH - static_cast<int>((y - minY) / dy * drawHeight + offY));
    };

    for (const intLines* section : sections) {
        painter.setPen(QColor(int(section->color[0] * 255), int(section->color[1] * 255),
                              int(section->color[2] * 255), 255));
        vtkNew<vtkIdList> ids;
        for (vtkIdType c = 0; c < section->lines->GetNumberOfCells(); ++c) {
            section->lines->GetCellAtId(c, ids);
            for (vtkIdType k = 0; k + 1 < ids->GetNumberOfIds(); ++k) {
                const double* a = section->points->GetPoint(ids->GetId(k));
                const QPoint from = place(a[1], a[2]);
                const double* b = section->points->GetPoint(ids->GetId(k + 1));
                painter.drawLine(from, place(b[1], b[2]));
            }
        }
    }
    if (pointCount == 0)
        return;
    for (LayerPoint& p : points) {
        p.screenX = static_cast<int>((p.z - minZ) * drawWidth / dz + offX);
        p.screenY = innerH - static_cast<int>((p.y - minY) * drawHeight / dy + offY);
    }
    int nv, nw;
    if (layerCounts(&nv, &nw)) {
        auto screen = [&](int j, int i) { return QPoint(points[j + nv * i].screenX, points[j + nv * i].screenY); };
        painter.setPen(QPen(Qt::green, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        for (int i = 0; i < nw; ++i)
            for (int j = 0; j + 1 < nv; ++j)
                painter.drawLine(screen(j, i), screen(j + 1, i));
        painter.setPen(QPen(Qt::blue, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        for (int i = 0; i + 1 < nw; ++i)
            for (int j = 0; j < nv; ++j)
                painter.drawLine(screen(j, i), screen(j, i + 1));
    }
    painter.setPen(QPen(Qt::black, 0));
    for (const LayerPoint& p : points) {
        QRadialGradient disc(p.screenX - 2, p.screenY - 2, 8);
        if (p.selected) {
            disc.setCenter(p.screenX + 3, p.screenY + 3);
            disc.setFocalPoint(p.screenX + 3, p.screenY + 3);
            disc.setColorAt(1, QColor(Qt::yellow).lighter(120));
            disc.setColorAt(0, QColor(Qt::darkYellow).lighter(120));
        } else {
            disc.setColorAt(0, Qt::green);
            disc.setColorAt(1, Qt::darkGreen);
        }
        painter.setBrush(disc);
        painter.drawEllipse(QRect(QPoint(p.screenX - 5, p.screenY - 5), QPoint(p.screenX + 4, p.screenY + 4)));
    }
}

void DrawArea::setSelected(LayerPoint& point, bool on)
{
    point.selected = on;
    DeformVolume* volume = owner->volume;
    if (volume && point.index >= 0 && point.index < volume->pointCount())
        volume->selected[point.index] = on;
}

void DrawArea::showLattice(bool resetClippingRange)
{
    if (owner->volume)
        owner->volume->updateDisplay();
    if (resetClippingRange)
        g_mainWidget->ResetCameraClippingRange();
    g_mainWidget->renderWindow()->Render();
}

void DrawArea::mousePressEvent(QMouseEvent* event)
{
    if (!owner || owner->planeCount == 0 || !owner->builtVolume())
        return;
    const int x = event->x();
    const int y = event->y();
    lastX = x;
    lastY = y;
    bool hit = false;
    for (LayerPoint& p : points)
        if (p.screenX >= x - 4 && p.screenX <= x + 5 && p.screenY >= y - 4 && p.screenY <= y + 5) {
            setSelected(p, true);
            hit = true;
            break;
        }
    int nv, nw;
    if (!hit && layerCounts(&nv, &nw)) {
        auto near = [&](int j0, int i0, int j1, int i1) {
            const LayerPoint& a = points[j0 + nv * i0];
            const LayerPoint& b = points[j1 + nv * i1];
            return isNearSegment(a.screenX, a.screenY, b.screenX, b.screenY, x, y);
        };
        for (int i = 0; i < nw; ++i)
            for (int j = 0; j + 1 < nv; ++j)
                if (near(j, i, j + 1, i))
                    for (int k = 0; k < nv; ++k)
                        setSelected(points[k + nv * i], true);
        for (int i = 0; i + 1 < nw; ++i)
            for (int j = 0; j < nv; ++j)
                if (near(j, i, j, i + 1))
                    for (int k = 0; k < nw; ++k)
                        setSelected(points[j + nv * k], true);
    }
    update();
    showLattice(false);
}

void DrawArea::mouseMoveEvent(QMouseEvent* event)
{
    if (!owner || owner->planeCount == 0 || !owner->builtVolume())
        return;
    const int dx = event->x() - lastX;
    const int dy = event->y() - lastY;
    lastX = event->x();
    lastY = event->y();
    calcBoundingAreas();
    const float k = drawWidth > drawHeight ? (drawBounds[2] - drawBounds[5]) / drawWidth
                                           : (drawBounds[1] - drawBounds[4]) / drawHeight;
    for (LayerPoint& p : points) {
        if (!p.selected)
            continue;
        p.z += dx * k;
        p.y -= dy * k;
        const double local[4] = {p.x, p.y, p.z, 1.0};
        double world[4];
        owner->planeMatrix->MultiplyPoint(local, world);
        owner->volume->setControlPoint(p.index, world[0], world[1], world[2]);
    }
    repaint();
    showLattice(true);
}

void DrawArea::mouseReleaseEvent(QMouseEvent*)
{
    if (!owner || owner->planeCount == 0 || !owner->builtVolume())
        return;
    for (LayerPoint& p : points)
        setSelected(p, false);
    update();
    showLattice(false);
}
