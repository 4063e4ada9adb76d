#pragma once

#include "attendance/monthsheet.h"
#include "attendance/monthsummary.h"

class QIODevice;

// The summary and the sheet written to files for other programs: one row per member of staff,
// numbers as numbers, so that a spreadsheet sums the columns as they are.
namespace attendance {

// UTF-8 CSV with a header row of the column titles; hours with one decimal.
void writeCsv(const MonthSummary &summary, QIODevice &out);
// The sheet likewise: 员工号, 姓名, 部门, a column per day titled by sheetDayTitle with the day's
// mark, then the totals of sheetTotalTitles.
void writeCsv(const MonthSheet &sheet, QIODevice &out);

// An .xlsx workbook: the sheet "月考勤汇总" with the rows (counts and exact hours as numbers,
// shown with one decimal) and the sheet "异常记录" with the records the summary could not count.
// Throws Error naming the file when it cannot be written.
void writeXlsx(const MonthSummary &summary, const QString &path);
// The sheet as a workbook of one sheet "考勤明细表", set up to print on A4 landscape one page
// wide: a title naming the month and `department` (as monthSheet took it), the columns of the
// CSV with the headings and the names frozen, each day's mark on the colour of its kind
// (sheetRgb), the totals as numbers; the legend of the marks under the rows.
void writeSheetXlsx(const MonthSheet &sheet, const QString &department, const QString &path);

} // namespace attendance
