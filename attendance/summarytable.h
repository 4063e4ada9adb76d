#pragma once

#include "attendance/monthsummary.h"

#include <QList>
#include <QString>
#include <QVariant>

// The summary as a table of lines and columns, the same in the window, on paper and in the
// exported files.
namespace attendance {

struct SummaryLine
{
    enum class Kind { Staff, Subtotal, Total };
    Kind kind = Kind::Staff;
    int number = kBlankStaff; // Staff lines
    QString name;             // the staff member's name; "小计" or "合计"
    QString department;
    Figures figures;
};

// Each department's staff lines followed by its subtotal, then the total.
QList<SummaryLine> summaryLines(const MonthSummary &summary);

struct SummaryColumn
{
    enum class Type { Text, Count, Hours };
    QString title;
    Type type = Type::Text;
    QString reason; // the leave reason of a column of leave by reason
    int fixed = -1; // which of the fixed columns it is; -1 for one of leave by reason
};

// The columns: number, name, department, month, the day counts, the counts, the hours, then one
// column of leave hours per reason that the month has (in the order of their texts).
QList<SummaryColumn> summaryColumns(const MonthSummary &summary);

// A cell's value: text for a Text column, qint64 for a Count column, milliseconds (qint64) for
// an Hours column; null where a line has nothing (a subtotal's number).
QVariant cellValue(const MonthSummary &summary, const SummaryLine &line,
                   const SummaryColumn &column);
// The cell as the window and the paper show it: hours to one decimal.
QString cellText(const MonthSummary &summary, const SummaryLine &line, const SummaryColumn &column);

// Whether a day stands behind the figure of `column` (a late day behind 迟到次数, every working
// day behind 应出勤天数); none stands behind the text columns.
bool dayCounts(const SummaryColumn &column, const DayDetail &day);
// The day as the list of days behind a figure shows it: date, in-time, out-time ("" for none)
// and what was judged ("迟到、缺卡", "请假 2.0 小时", "休息日，加班 4.0 小时").
QStringList dayRow(const DayDetail &day);

// A schedule as the window names it: "后勤组 07:30–16:30，一二三四五六"; with `full`, how its days
// are judged and what must be punched follow.
QString scheduleText(const Schedule &schedule, bool full = false);
// The rules behind `summary` as its status line names them: the school day as ever while there
// is one schedule; else each schedule that the summary's staff keep.
QString rulesText(const MonthSummary &summary, const Rules &rules);

// A department as the titles name it: 全部部门 for all (a null string), 未填部门 for the staff
// without one.
QString departmentTitle(const QString &department);

// "2026-11"
QString monthText(const QDate &month);
// The month that "2026-11" or "2026-1" names (its first day); a null date when the text names
// none.
QDate monthFromText(const QString &text);

} // namespace attendance
