#include "app/PreferencesDlg.h"

#include <QCloseEvent>
#include <QDoubleValidator>

PreferencesDlg::PreferencesDlg(QWidget* parent)
    : QDialog(parent)
    , validator(new QDoubleValidator)
{
    setupUi(this);
    dihedralLineEdit->setValidator(validator);
    edgeToleranceEdit->setValidator(validator);
}

PreferencesDlg::~PreferencesDlg()
{
    delete validator;
}

void PreferencesDlg::setDefaults()
{
    topColor = QColor(0, 0, 0);
    bottomColor = QColor(25, 51, 102);
    polyEdgeColor = QColor(0, 0, 0);
    nurbsEdgeColor = QColor(0, 0, 0);
    nurbsFaceEdgeColor = QColor(255, 255, 255);
    nurbsSharedEdgeColor = QColor(50, 255, 50);
    cadFaceEdgeThickSpinBox->setValue(2);
    backgroundImageLineEdit->setText(QString());
    dihedralLineEdit->setText("30");
    edgeToleranceEdit->setText("0.000004");
}

void PreferencesDlg::applyGuiItems()
{
}

void PreferencesDlg::closeEvent(QCloseEvent*)
{
    accept();
}
