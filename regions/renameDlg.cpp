/*
 * Edits one name in a line edit and writes it straight into the caller's data. The constructor
 * picks title, label and first text by whether regionName is null; okPressed stores the result
 * through the pointers it was given. The dialog only borrows them, so their targets must outlive
 * it.
 */
#include "regions/renameDlg.h"

#include "regions/RegionGroup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

renameDlg::renameDlg(RegionGroup* editedGroup, QString* editedName, QTreeWidgetItem* editedItem, QWidget* parent)
    : QDialog(parent)
    , group(editedGroup)
    , regionName(editedName)
    , item(editedItem)
    , nameLabel(new QLabel(this))
    , nameEdit(new QLineEdit(this))
    , okButton(new QPushButton(tr("&OK"), this))
    , closeButton(new QPushButton(tr("Close"), this))
{
    setModal(true);
    if (regionName) {
        setWindowTitle(tr("Edit Region Name"));
        nameLabel->setText(tr("Region Name: "));
        nameEdit->setText(*regionName);
    } else {
        setWindowTitle(tr("Edit Group Name"));
        nameLabel->setText(tr("Group Name: "));
        if (group)
            nameEdit->setText(group->name);
    }
    nameLabel->setBuddy(nameEdit);
    // As the default button, OK also answers Enter in the line edit.
    okButton->setDefault(true);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(nameEdit);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(okButton);
    buttonRow->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addLayout(buttonRow);

    connect(okButton, &QPushButton::clicked, this, &renameDlg::okPressed);
    connect(closeButton, &QPushButton::clicked, this, &renameDlg::reject);
}

// Only this path writes: Close goes to reject and leaves the old name. Each pointer is tested on
// its own, and the text is stored as typed, even when empty.
void renameDlg::okPressed()
{
    const QString text = nameEdit->text();
    if (group)
        group->name = text;
    if (regionName)
        *regionName = text;
    if (item)
        item->setText(0, text);
    accept();
}
