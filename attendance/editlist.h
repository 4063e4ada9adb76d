#pragma once

#include <QStringList>
#include <functional>

class QHBoxLayout;
class QTableWidget;
class QWidget;

// The lists of the rules dialog (the calendar, the assignments, the clock numbers): a table of
// rows edited in place, with 添加 and 删除 under it.
namespace editlist {

// A table of `titles.size()` columns, the last stretched, without row numbers.
QTableWidget *makeList(const QStringList &titles, QWidget *parent);

// A row of buttons: 添加 and 删除 running `add` and `remove` in the guard.
QHBoxLayout *rowButtons(QWidget *parent, const std::function<void()> &add,
                        const std::function<void()> &remove);

// Puts the cursor on the cell `column` of the last row, just added, and starts editing it.
void editLastRow(QTableWidget *list, int column);

// Removes the row of the cursor, if any.
void removeCurrentRow(QTableWidget *list);

} // namespace editlist
