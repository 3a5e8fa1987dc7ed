/*
 * Applies display preferences to the scene as soon as they change, and guards the two conversion
 * values typed into line edits. Colours are kept in the dialog's members, while the width, the
 * image path and the conversion texts live in their widgets. A colour button's slot stores the
 * choice, pushes it onto the renderer or the region actors, then redraws; the apply functions
 * themselves do not redraw. Resetting works in two steps, since setDefaults only stores the
 * colours and applyGuiItems then has to carry them to the buttons and the scene. Without a main
 * window or renderer, the values are still kept and only the scene update is skipped.
 */
#include "app/PreferencesDlg.h"

#include "app/MainWindowAccess.h"
#include "app/MyApplication.h"
#include "app/MyQVTKWidget.h"
#include "regions/CadDocWidget.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "regions/ReportSink.h"

#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDir>
#include <QDoubleValidator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStyleOptionGroupBox>
#include <vtkActor.h>
#include <vtkImageReader2.h>
#include <vtkJPEGReader.h>
#include <vtkPNGReader.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTexture.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Each CAD edge is drawn as a polyline of this many segments, each with its own colour tuple.
constexpr int segmentsPerEdge = 49;

// A document keeps its regions in two places, inside groups and loose in its own list, so both
// have to be walked.
void forEachRegion(const std::vector<RegionGroup*>& groups, const std::vector<Region*>& regions,
                   const std::function<void(Region*)>& visit)
{
    for (RegionGroup* group : groups)
        for (Region* region : group->regions)
            visit(region);
    for (Region* region : regions)
        visit(region);
}

// Rewrites the colours in place. Nothing links a tuple to its edge except its position, so this
// walk relies on the array having been filled in the same explorer order, with the same edges
// skipped.
void recolorEdges(Region* region, const TopTools_IndexedDataMapOfShapeListOfShape& edgeFaces,
                  const QColor& faceEdgeColor, const QColor& sharedEdgeColor)
{
    vtkUnsignedCharArray* colors = region->edgeColors;
    if (!colors)
        return;
    const vtkIdType tupleCount = colors->GetNumberOfTuples();
    vtkIdType tuple = 0;
    // The explorer meets an edge once for each face that uses it, so a shared edge owns several
    // runs of tuples. A plain box has 12 edges but 24 visits, which makes 24 x 49 = 1176 tuples.
    for (TopExp_Explorer explorer(region->shape, TopAbs_EDGE); explorer.More(); explorer.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(explorer.Current());
        Standard_Real first, last;
        // An edge without a 3D curve, such as the degenerated one at a sphere's pole, takes no
        // tuples, so the position must not advance for it.
        if (BRep_Tool::Curve(edge, first, last).IsNull())
            continue;
        // SetTypedComponent does not mark the array as changed; without this call the mapper would
        // go on showing the old colours.
        colors->Modified();
        const vtkIdType start = tuple;
        // The position advances before the lookup, so that an edge missing from the map still uses
        // up its 49 tuples and the later edges stay aligned: the first run is 0 to 48, the second
        // 49 to 97.
        tuple += segmentsPerEdge;
        const TopTools_ListOfShape* faces = edgeFaces.Seek(edge);
        if (!faces)
            continue;
        const QColor& color = faces->Extent() < 2 ? faceEdgeColor : sharedEdgeColor;
        // The second bound keeps the writes inside the array when it holds fewer tuples than the
        // walk expects.
        for (vtkIdType i = start; i < tuple && i < tupleCount; ++i) {
            colors->SetTypedComponent(i, 0, static_cast<unsigned char>(color.red()));
            colors->SetTypedComponent(i, 1, static_cast<unsigned char>(color.green()));
            colors->SetTypedComponent(i, 2, static_cast<unsigned char>(color.blue()));
        }
    }
}

// Maps each edge to the list of faces that use it. An edge lying in no face is entered too, with
// an empty list, and so gets the face edge colour.
TopTools_IndexedDataMapOfShapeListOfShape edgeFaceMap(const TopoDS_Shape& shape)
{
    TopTools_IndexedDataMapOfShapeListOfShape map;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, map);
    return map;
}

} // namespace

PreferencesDlg::PreferencesDlg(QWidget* parent)
    : QDialog(parent)
    , validator(new QDoubleValidator)
{
    // The widgets exist only after this call. It also connects the slots named after a widget and
    // its signal, which is why they have no connect here.
    setupUi(this);
    dihedralLineEdit->setValidator(validator);
    edgeToleranceEdit->setValidator(validator);
    dihedralAngle.edit = dihedralLineEdit;
    edgeTolerance.edit = edgeToleranceEdit;
    // The lambdas hold the addresses of the two member structs, whose edit pointers must be set
    // before this loop.
    for (ConversionValue* value : {&dihedralAngle, &edgeTolerance}) {
        connect(value->edit, &QLineEdit::textChanged, this, [value] { value->rememberIfSetByProgram(); });
        connect(value->edit, &QLineEdit::editingFinished, this, [value] { value->refuseIfImpossible(); });
    }
    fitGroupTitles();
}

bool PreferencesDlg::ConversionValue::possible() const
{
    const double value = edit->text().toDouble();
    return std::isfinite(value) && value > 0 && value <= largest;
}

// A text set by the program (the defaults, the settings, the tolerance buttons) is the value
// the field falls back to; what the user types counts once the typing is finished.
void PreferencesDlg::ConversionValue::rememberIfSetByProgram()
{
    // QLineEdit clears its modified flag on setText and sets it on typing, which tells the two
    // sources apart.
    if (!edit->isModified() && possible())
        accepted = edit->text();
}

// The earlier value comes back before the box shows, so that the focus the box takes does not
// report the same value twice.
void PreferencesDlg::ConversionValue::refuseIfImpossible()
{
    if (possible()) {
        accepted = edit->text();
        return;
    }
    // This setText runs rememberIfSetByProgram again, which stores the same text. With "30"
    // accepted and "200" typed as the dihedral angle, the field returns to "30" and the refusal is
    // shown.
    edit->setText(accepted);
    showErrorBox(refusal);
}

// QLineEdit does not emit editingFinished while its validator finds the text unfinished, so such a
// text is still in the field when the dialog closes and has to be checked then.
void PreferencesDlg::refuseImpossibleValues()
{
    dihedralAngle.refuseIfImpossible();
    edgeTolerance.refuseIfImpossible();
}

// The style sheet draws each group's title inset beside the rounded corner, which the group's own
// size hint does not count, and the form's minimum width of the gradient group was measured with
// a smaller font than the system's: each group is made wide enough for its contents and for its
// title with the inset on both sides.
void PreferencesDlg::fitGroupTitles()
{
    for (QGroupBox* box : findChildren<QGroupBox*>()) {
        // The style sheet's font and margins count only once the box is polished, which otherwise
        // happens when it is first shown.
        box->ensurePolished();
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        // The title's left offset is the inset, added again on the right: a title at 12 that is
        // 100 wide needs 124. Taking the maximum means a box is only ever widened.
        box->setMinimumWidth(
            std::max({box->minimumWidth(), box->minimumSizeHint().width(), title.left() + title.width() + title.left()}));
    }
}

PreferencesDlg::~PreferencesDlg()
{
    // The validator has no parent, and a line edit does not take ownership of it.
    delete validator;
}

// The components' sum decides the text colour: (25, 51, 102) gives 178 and white text, (128, 128,
// 128) gives 384 and black text.
QString PreferencesDlg::buttonStyle(const QColor& color)
{
    const bool dark = color.red() + color.green() + color.blue() < 379;
    return QString("background-color: %1;color: %2")
        .arg(color.name(), QColor(dark ? Qt::white : Qt::black).name());
}

// Colours are only stored here, but a spin box or line edit whose content really changes emits its
// signal, so the width and the image reach the scene at once.
void PreferencesDlg::setDefaults()
{
    topColor = QColor(0, 0, 0);
    bottomColor = QColor(25, 51, 102);
    const RegionLook defaults;
    polyEdgeColor = defaults.polyEdgeColor;
    nurbsEdgeColor = defaults.nurbsEdgeColor;
    nurbsFaceEdgeColor = defaults.nurbsFaceEdgeColor;
    nurbsSharedEdgeColor = defaults.nurbsSharedEdgeColor;
    cadFaceEdgeThickSpinBox->setValue(defaults.cadFaceEdgeThick);
    backgroundImageLineEdit->setText(QString());
    dihedralLineEdit->setText(defaultDihedralAngle);
    edgeToleranceEdit->setText(defaultEdgeTolerance);
}

void PreferencesDlg::on_setDefaultsButton_clicked()
{
    setDefaults();
    applyGuiItems();
    renderView();
}

// Leaves the line width out, since the spin box applies it through its own slot, and leaves the
// redraw to the caller.
void PreferencesDlg::applyGuiItems()
{
    applyTopColor();
    applyBottomColor();
    polyEdgeButton->setStyleSheet(buttonStyle(polyEdgeColor));
    applyPolyEdgeColorToRegions();
    nurbsEdgeButton->setStyleSheet(buttonStyle(nurbsEdgeColor));
    nurbsFaceEdgeButton->setStyleSheet(buttonStyle(nurbsFaceEdgeColor));
    nurbsSharedEdgeButton->setStyleSheet(buttonStyle(nurbsSharedEdgeColor));
    applyNurbsEdgeColorToRegions();
    applyBackGroundImage();
}

void PreferencesDlg::chooseColor(QColor& color, QPushButton* button)
{
    const QColor chosen = QColorDialog::getColor(color, this, QString(), {});
    // A cancelled colour dialog returns an invalid colour.
    if (chosen.isValid())
        color = chosen;
    button->setStyleSheet(buttonStyle(color));
}

// VTK's first background colour is the lower one of the gradient, the second the upper one.
void PreferencesDlg::applyTopColor()
{
    topButton->setStyleSheet(buttonStyle(topColor));
    if (vtkRenderer* renderer = sceneRenderer()) {
        renderer->SetBackground2(topColor.redF(), topColor.greenF(), topColor.blueF());
        renderer->GradientBackgroundOn();
    }
}

void PreferencesDlg::applyBottomColor()
{
    bottomButton->setStyleSheet(buttonStyle(bottomColor));
    if (vtkRenderer* renderer = sceneRenderer()) {
        renderer->SetBackground(bottomColor.redF(), bottomColor.greenF(), bottomColor.blueF());
        renderer->GradientBackgroundOn();
    }
}

void PreferencesDlg::on_topButton_clicked()
{
    chooseColor(topColor, topButton);
    applyTopColor();
    renderView();
}

void PreferencesDlg::on_bottomButton_clicked()
{
    chooseColor(bottomColor, bottomButton);
    applyBottomColor();
    renderView();
}

void PreferencesDlg::on_polyEdgeButton_clicked()
{
    chooseColor(polyEdgeColor, polyEdgeButton);
    applyPolyEdgeColorToRegions();
    renderView();
}

void PreferencesDlg::applyPolyEdgeColorToRegions()
{
    if (!g_mainWindow)
        return;
    const QColor& c = polyEdgeColor;
    // Only actors that exist are changed. VTK takes colour components from 0 to 1, hence redF and
    // its siblings instead of 0 to 255.
    forEachRegion(g_mainWindow->polyDoc->groups, g_mainWindow->polyDoc->regions, [&c](Region* region) {
        if (region->actor)
            region->actor->GetProperty()->SetEdgeColor(c.redF(), c.greenF(), c.blueF());
    });
}

// The facet edges of existing CAD surfaces take the new colour when their actors are next built.
void PreferencesDlg::on_nurbsEdgeButton_clicked()
{
    chooseColor(nurbsEdgeColor, nurbsEdgeButton);
    applyNurbsEdgeColorToRegions();
    renderView();
}

void PreferencesDlg::on_nurbsFaceEdgeButton_clicked()
{
    chooseColor(nurbsFaceEdgeColor, nurbsFaceEdgeButton);
    applyNurbsEdgeColorToRegions();
    renderView();
}

void PreferencesDlg::on_nurbsSharedEdgeButton_clicked()
{
    chooseColor(nurbsSharedEdgeColor, nurbsSharedEdgeButton);
    applyNurbsEdgeColorToRegions();
    renderView();
}

// An edge bounding fewer than two faces of its solid (or of its loose face) is a face edge, else a shared edge.
void PreferencesDlg::applyNurbsEdgeColorToRegions()
{
    if (!g_mainWindow)
        return;
    const CadDocWidget* cadDoc = g_mainWindow->cadDoc;
    for (RegionGroup* group : cadDoc->groups) {
        // The map comes from the whole group's shape, so an edge between two regions of the group
        // counts both faces. A loose region below is mapped from its own shape alone.
        const TopTools_IndexedDataMapOfShapeListOfShape map = edgeFaceMap(group->shape);
        for (Region* region : group->regions)
            recolorEdges(region, map, nurbsFaceEdgeColor, nurbsSharedEdgeColor);
    }
    for (Region* region : cadDoc->regions)
        recolorEdges(region, edgeFaceMap(region->shape), nurbsFaceEdgeColor, nurbsSharedEdgeColor);
}

void PreferencesDlg::on_cadFaceEdgeThickSpinBox_valueChanged(int value)
{
    if (!g_mainWindow)
        return;
    forEachRegion(g_mainWindow->cadDoc->groups, g_mainWindow->cadDoc->regions, [value](Region* region) {
        if (region->edgeActor)
            region->edgeActor->GetProperty()->SetLineWidth(value);
    });
    renderView();
}

// A cancelled dialog keeps the current image.
void PreferencesDlg::on_backgroundImageButton_clicked()
{
    const QString folder = g_mainWindow ? g_mainWindow->lastFolder : QDir::homePath();
    const QString path = QFileDialog::getOpenFileName(parentWidget(), tr("Load Image File"), folder, tr("*.png *.jpg"));
    if (path.isEmpty())
        return;
    backgroundImageLineEdit->setText(path);
    // setText has already applied a new path through textChanged; choosing the same file again
    // emits no signal, and this call then reloads it.
    applyBackGroundImage();
    renderView();
}

// Runs on each change while a path is typed; a half-typed path names no file and simply shows no
// image.
void PreferencesDlg::on_backgroundImageLineEdit_textChanged()
{
    applyBackGroundImage();
    renderView();
}

// Only JPEG and PNG images are shown; any other path leaves the view without background image.
void PreferencesDlg::applyBackGroundImage()
{
    vtkRenderer* renderer = sceneRenderer();
    if (!renderer)
        return;
    const QString path = backgroundImageLineEdit->text();
    vtkSmartPointer<vtkImageReader2> reader;
    if (path.length() > 2 && QFileInfo(path).isFile()) {
        // The last four characters are compared in lower case, so "scene.PNG" gives ".png" and is
        // accepted.
        const QString extension = path.right(4).toLower();
        if (extension == ".jpg")
            reader = vtkSmartPointer<vtkJPEGReader>::New();
        else if (extension == ".png")
            reader = vtkSmartPointer<vtkPNGReader>::New();
    }
    if (!reader) {
        renderer->TexturedBackgroundOff();
        return;
    }
    reader->SetFileName(QFile::encodeName(path).constData());
    auto texture = vtkSmartPointer<vtkTexture>::New();
    texture->SetInputConnection(reader->GetOutputPort());
    texture->InterpolateOn();
    // The renderer keeps the texture and the texture's input connection keeps the reader, so both
    // outlive the local smart pointers.
    renderer->SetBackgroundTexture(texture);
    renderer->TexturedBackgroundOn();
}

void PreferencesDlg::on_looseButton_clicked()
{
    // Ten times the default tolerance, as the tight value is a tenth of it. Being set by the
    // program, the text also becomes the one the field falls back to.
    edgeToleranceEdit->setText("0.00004");
}

void PreferencesDlg::on_mediumButton_clicked()
{
    edgeToleranceEdit->setText(defaultEdgeTolerance);
}

void PreferencesDlg::on_tightButton_clicked()
{
    edgeToleranceEdit->setText("0.0000004");
}

// Closing the window ends the dialog as accepted, just as the close button does, where QDialog's
// own handler would reject it.
void PreferencesDlg::closeEvent(QCloseEvent*)
{
    refuseImpossibleValues();
    accept();
}

void PreferencesDlg::on_closeButton_clicked()
{
    refuseImpossibleValues();
    accept();
}
