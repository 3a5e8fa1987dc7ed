#pragma once

#include <QVector>
#include <QWidget>

#include <vector>

class vtkCellArray;
class vtkPoints;
class volumeBuilderDlg;

// One region's section by the volume builder's cutting plane, in the plane frame
// (x along the plane's normal, y and z in the plane). Holds one reference to its points
// and lines; whoever owns the record releases them with it.
struct intLines
{
    double color[3] = {0.0, 0.0, 0.0};
    vtkPoints* points = nullptr;
    vtkCellArray* lines = nullptr;
};

// One control point of the layer shown, in the plane frame.
struct LayerPoint
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    int index = 0;
    int screenX = 0;
    int screenY = 0;
    bool selected = false;
};

// The 2-D view of the builder's second page: the current sections, with z to the right and y
// upwards, and the layer of control points laid over them, which the mouse drags.
class DrawArea : public QWidget
{
    Q_OBJECT
public:
    explicit DrawArea(QWidget* parent = nullptr);
    ~DrawArea() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Releases every section.
    void clearSections();
    // Releases the records and their points and lines, and empties the list.
    static void releaseSections(QVector<intLines*>& list);
    // Whether the pixel lies within 2 pixels of the drawn segment.
    static bool isNearSegment(int ax, int ay, int bx, int by, int px, int py);
    // Empties the layer.
    void clearPoints();

    QVector<intLines*> sections;
    // Maximum x, y, z, then minimum x, y, z.
    float sectionBounds[6] = {0, 0, 0, 0, 0, 0};
    float drawBounds[6] = {0, 0, 0, 0, 0, 0};
    volumeBuilderDlg* owner = nullptr;
    int pointCount = 0;
    std::vector<LayerPoint> points;
    int drawWidth = 1;
    int drawHeight = 1;
    int lastX = 0;
    int lastY = 0;

public slots:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void calcBoundingAreas();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The layer's v and w counts, from the builder's volume while it still exists.
    bool layerCounts(int* nv, int* nw) const;
    // Selects a layer point here and in the lattice.
    void setSelected(LayerPoint& point, bool on);
    // Lattice display rebuilt and the view rendered.
    void showLattice(bool resetClippingRange);
};
