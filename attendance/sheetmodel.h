#pragma once

#include "attendance/monthsheet.h"

#include <QAbstractTableModel>
#include <QColor>

// The monthly sheet as a table for a view: 员工号, 姓名, 部门 (as the summary's lines have them),
// one column per day of the month, then the eight totals. Cells are made when the view asks
// for them, so a sheet of thousands of staff costs no more than the sheet itself.
class SheetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The SheetCell::Kind of a day cell, as an int; null for the other columns.
    static constexpr int KindRole = Qt::UserRole;
    // A column's title as the sheet names it ("1(日)"), in one line; the display role of a
    // day's header breaks it in two.
    static constexpr int TitleRole = Qt::UserRole + 1;
    // The columns before the first day.
    static constexpr int kLeadColumns = 3;

    explicit SheetModel(QObject *parent = nullptr);

    void setSheet(attendance::MonthSheet sheet);
    const attendance::MonthSheet &sheet() const { return m_sheet; }

    // The day of a day column; a null date for the other columns.
    QDate dayOf(int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    int days() const;

    attendance::MonthSheet m_sheet;
    QStringList m_totals; // the titles of the totals
};

// The background of a day of `kind`; an invalid colour for a day not yet come.
QColor sheetColour(attendance::SheetCell::Kind kind);
// The marks and their meanings as one line of rich text, in the colours of the cells.
QString sheetLegend();
