#pragma once

#include "attendance/monthsheet.h"

#include <QList>
#include <QString>
#include <optional>

// How the sheet's days are shown, the same in the window and in the workbook: a colour for each
// kind of day and the legend of the marks.
namespace attendance {

// The background of a day of `kind` as 0xRRGGBB; none for a day not yet come.
std::optional<quint32> sheetRgb(SheetCell::Kind kind);

// One line of the legend: a mark (empty for the days that have none), what it means, and the
// kind of day whose colour it is shown in.
struct SheetMark
{
    SheetCell::Kind kind;
    QString mark;
    QString meaning;
};
QList<SheetMark> sheetMarks();

} // namespace attendance
