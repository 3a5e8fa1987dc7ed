#pragma once

#include "ui_PreferencesDialog.h"

#include <QColor>
#include <QDialog>

class QDoubleValidator;

// Display and conversion preferences: background, edge colours and widths, dihedral angle, edge tolerance.
class PreferencesDlg : public QDialog, public Ui::PreferencesDialog
{
    Q_OBJECT
public:
    explicit PreferencesDlg(QWidget* parent = nullptr);
    ~PreferencesDlg() override;

    QColor topColor;
    QColor bottomColor;
    QColor polyEdgeColor;
    QColor nurbsEdgeColor;
    QColor nurbsFaceEdgeColor;
    QColor nurbsSharedEdgeColor;

public slots:
    void setDefaults();
    void applyGuiItems();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QDoubleValidator* validator;
};
