#include "volumes/numInsertPlanesDlg.h"

#include "volumes/volumeBuilderDlg.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

numInsertPlanesDlg::numInsertPlanesDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle("Insert a Series of Planes");
    label = new QLabel("Number of Planes: ");
    lineEdit = new QLineEdit("1");
    lineEdit->setValidator(new QIntValidator(1, 99, this));
    label->setBuddy(lineEdit);
    okButton = new QPushButton("&OK");
    okButton->setDefault(true);
    cancelButton = new QPushButton("Cancel");
    connect(okButton, &QPushButton::clicked, this, &numInsertPlanesDlg::okPressed);
    connect(cancelButton, &QPushButton::clicked, this, &numInsertPlanesDlg::close);

    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(lineEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
}

void numInsertPlanesDlg::okPressed()
{
    close();
    if (owner)
        owner->insertPlaneSeries(lineEdit->text().toInt());
}
