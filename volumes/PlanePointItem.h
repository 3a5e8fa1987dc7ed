#pragma once

#include <QTreeWidgetItem>

// A point of a plane in the volume editor's tree, shown by its number (index plus one). Its text is
// made only when the item is drawn or read: the planes of a large lattice hold some 300,000 such
// items, made again after each change of the dimensions.
class PlanePointItem : public QTreeWidgetItem
{
public:
    explicit PlanePointItem(int number) : QTreeWidgetItem(UserType), number(number) {}

    QVariant data(int column, int role) const override
    {
        if (column == 0 && role == Qt::DisplayRole)
            return QString::number(number);
        return QTreeWidgetItem::data(column, role);
    }

private:
    int number;
};
