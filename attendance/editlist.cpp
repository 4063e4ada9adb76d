/*
 * Builds the in-place editing lists. These are an empty table with titled columns and a row of add
 * and remove buttons wired to the caller's callbacks. Helpers edit the newly appended row or drop
 * the row under the cursor.
 */
#include "attendance/editlist.h"

#include "platform/ui/guard.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

namespace editlist {

QTableWidget *makeList(const QStringList &titles, QWidget *parent)
{
    auto *table = new QTableWidget(0, int(titles.size()), parent);
    table->setHorizontalHeaderLabels(titles);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    return table;
}

QHBoxLayout *rowButtons(QWidget *parent, const std::function<void()> &add,
                        const std::function<void()> &remove)
{
    auto *row = new QHBoxLayout;
    auto *addButton = new QPushButton(QStringLiteral("添加"), parent);
    auto *removeButton = new QPushButton(QStringLiteral("删除"), parent);
    // add and remove are captured by copy because the references passed in do not outlive this
    // call.
    QObject::connect(addButton, &QPushButton::clicked, parent, [add] { guarded(add); });
    QObject::connect(removeButton, &QPushButton::clicked, parent, [remove] { guarded(remove); });
    row->addWidget(addButton);
    row->addWidget(removeButton);
    row->addStretch();
    return row;
}

void editLastRow(QTableWidget *list, int column)
{
    // Expects at least one row; the caller has just appended it.
    const int row = list->rowCount() - 1;
    list->setCurrentCell(row, column);
    list->editItem(list->item(row, column));
}

void removeCurrentRow(QTableWidget *list)
{
    const int row = list->currentRow();
    if (row >= 0)
        list->removeRow(row);
}

} // namespace editlist
