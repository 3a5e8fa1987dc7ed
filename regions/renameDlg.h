#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;
class RegionGroup;

// The modal dialog with which the document docks rename a group (regionName null) or a region.
class renameDlg : public QDialog
{
    Q_OBJECT
public:
    renameDlg(RegionGroup* group, QString* regionName, QTreeWidgetItem* item, QWidget* parent);

    RegionGroup* group;
    QString* regionName;
    QTreeWidgetItem* item;
    QLabel* nameLabel;
    QLineEdit* nameEdit;
    QPushButton* okButton;
    QPushButton* closeButton;

public slots:
    void okPressed();
};
