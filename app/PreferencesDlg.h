#pragma once

#include "ui_PreferencesDialog.h"

#include <QColor>
#include <QDialog>
#include <QString>

#include <limits>

class QDoubleValidator;
class QPushButton;

// Display and conversion preferences: background, edge colours and widths, dihedral angle, edge tolerance.
// Colour, width and image changes apply at once to the view and the regions; the conversion values
// are read by the operations that use them.
class PreferencesDlg : public QDialog, public Ui::PreferencesDialog
{
    Q_OBJECT
public:
    explicit PreferencesDlg(QWidget* parent = nullptr);
    ~PreferencesDlg() override;

    // The style a colour button shows its colour with: white text on dark colours, black on light ones.
    static QString buttonStyle(const QColor& color);

    // The texts the edge tolerance and the dihedral angle start with and are reset to.
    static constexpr const char* defaultEdgeTolerance = "0.000004";
    static constexpr const char* defaultDihedralAngle = "30";

    QColor topColor;
    QColor bottomColor;
    QColor polyEdgeColor;
    QColor nurbsEdgeColor;
    QColor nurbsFaceEdgeColor;
    QColor nurbsSharedEdgeColor;

public slots:
    void setDefaults();
    void on_setDefaultsButton_clicked();
    void applyGuiItems();
    void on_topButton_clicked();
    void on_bottomButton_clicked();
    void on_polyEdgeButton_clicked();
    void applyPolyEdgeColorToRegions();
    void on_nurbsEdgeButton_clicked();
    void on_nurbsFaceEdgeButton_clicked();
    void on_nurbsSharedEdgeButton_clicked();
    void applyNurbsEdgeColorToRegions();
    void on_cadFaceEdgeThickSpinBox_valueChanged(int value);
    void on_backgroundImageButton_clicked();
    void on_backgroundImageLineEdit_textChanged();
    void applyBackGroundImage();
    void on_looseButton_clicked();
    void on_mediumButton_clicked();
    void on_tightButton_clicked();
    void closeEvent(QCloseEvent* event) override;
    void on_closeButton_clicked();

private:
    // A conversion value typed into its field: a text that reads as no number in (0, largest]
    // is refused where it is typed, and the field shows its earlier value again.
    struct ConversionValue
    {
        QLineEdit* edit;
        double largest;
        QString refusal;
        QString accepted;

        bool possible() const;
        void rememberIfSetByProgram();
        void refuseIfImpossible();
    };
    // Refuses a value that is left in a field unfinished (empty, a lone sign) as the dialog hides.
    void refuseImpossibleValues();
    // Lets the user pick a new colour (a cancelled choice keeps it) and restyles the button.
    void chooseColor(QColor& color, QPushButton* button);
    void applyTopColor();
    void applyBottomColor();
    void fitGroupTitles();

    QDoubleValidator* validator;
    ConversionValue dihedralAngle{nullptr, 180, "Invalid Dihedral Angle Value in Preferences Dialog.",
                                  defaultDihedralAngle};
    ConversionValue edgeTolerance{nullptr, std::numeric_limits<double>::max(),
                                  "Invalid Edge Tolerance Value in Preferences Dialog.", defaultEdgeTolerance};
};
