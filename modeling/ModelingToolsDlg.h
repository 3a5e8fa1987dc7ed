#pragma once

#include <QDialog>

// Set while the modelling tools dialog is open; the CAD document then keeps its part labels current.
extern bool g_modelingToolsDlgActive;

// The CAD modelling tools dialog.
class ModelingToolsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit ModelingToolsDlg(QWidget* parent = nullptr, Qt::WindowFlags f = {});

    // Refreshes the labels naming the parts the tools work on, from the regions' selection.
    void updatePartToolLabels();
};
