#pragma once

#include "attendance/monthsummary.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// The monthly attendance sheet (考勤明细表): per member of staff a mark for each day of the month
// and the month's totals. Pure computation over the summary's judgement of each day: the sheet
// judges nothing itself, it only writes down what the summary counted.
namespace attendance {

// One day of one member of staff.
struct SheetCell
{
    // What the day was, for a window to colour the cell by; the text says it without colour.
    enum class Kind : quint8 {
        Upcoming,     // after today: no text
        RestDay,      // not a working day of the person's week: no text
        DayOff,       // a day off by the calendar: 休
        Present,      // √
        LateOrEarly,  // 迟, 早 or 迟早
        MissingPunch, // 缺, with 迟 or 早 when that side was judged too: 缺迟
        Absent,       // 旷
        Leave,        // the whole working time on leave: 假, or the reason's first character
        Trip,         // 差
    };
    Kind kind = Kind::Upcoming;
    // The day's mark; on a working day with part of it on leave, the leave's mark follows the
    // day's own: "√事", "迟病".
    QString text;

    bool operator==(const SheetCell &) const = default;
};

struct SheetRow
{
    int number = kBlankStaff;
    QString name;
    QString department;
    QList<SheetCell> cells; // one per day of the month
    Figures figures;        // the summary's figures of the row
};

struct MonthSheet
{
    QDate month; // the first day of the month
    // The summary's rows, in its order (departments as in the staff table, then by number).
    QList<SheetRow> rows;
    // The records the summary could not count, as it lists them.
    QList<Problem> problems;
};

// The sheet of `month` (any day of it), from what judgeMonth judged: the rows of `department`
// as summarizeMonth takes it (a null string all), days after `today` left empty.
MonthSheet monthSheet(const Records &records, const Rules &rules, const QDate &month,
                      const QDate &today, const QString &department = QString());

// The column title of a day: its number and weekday, "1(日)", "2(一)".
QString sheetDayTitle(const QDate &day);
// The totals after the days, in order: 出勤 (present days), 迟到, 早退, 缺卡, 旷工, 请假 hours,
// 出差 days, 加班 hours. Every view of the sheet (the window, CSV, the workbook) takes them from
// here, so that their order and their units are said once.
struct SheetTotal
{
    QString title;
    bool hours = false; // a duration in milliseconds, shown as hours to one decimal
    qint64 (*of)(const Figures &) = nullptr;
};
const QList<SheetTotal> &sheetTotals();
QStringList sheetTotalTitles();
// The text of total `total` of `figures`: a count, or hours to one decimal; and all of them.
QString sheetTotalText(const Figures &figures, qsizetype total);
QStringList sheetTotalTexts(const Figures &figures);

} // namespace attendance
