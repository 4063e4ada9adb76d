/*
 * Gives each kind of sheet day its background colour and lists the legend entries that sheetLegend
 * shows.
 */
#include "attendance/sheetmarks.h"

namespace attendance {

// Upcoming days get no colour and keep the view's own background. The return after the switch
// covers a value that matches no case.
std::optional<quint32> sheetRgb(SheetCell::Kind kind)
{
    using Kind = SheetCell::Kind;
    switch (kind) {
    case Kind::Upcoming:
        return std::nullopt;
    case Kind::RestDay:
        return 0xd9d9d9; // grey: the person's weekend
    case Kind::DayOff:
        return 0xc8e6e0; // teal: a day off by the calendar
    case Kind::Present:
        return 0xd4f0d0;
    case Kind::LateOrEarly:
        return 0xfff09a;
    case Kind::MissingPunch:
        return 0xffc88a;
    case Kind::Absent:
        return 0xf49a9a;
    case Kind::Leave:
        return 0xc6dcf6;
    case Kind::Trip:
        return 0xdcccf0;
    }
    return std::nullopt;
}

// LateOrEarly appears twice, so "迟" and "早" share one colour. RestDay has no mark, and sheetLegend
// shows it as a blank patch of its colour.
QList<SheetMark> sheetMarks()
{
    using Kind = SheetCell::Kind;
    return {
        {Kind::Present, QStringLiteral("√"), QStringLiteral("出勤")},
        {Kind::LateOrEarly, QStringLiteral("迟"), QStringLiteral("迟到")},
        {Kind::LateOrEarly, QStringLiteral("早"), QStringLiteral("早退")},
        {Kind::MissingPunch, QStringLiteral("缺"), QStringLiteral("缺卡")},
        {Kind::Absent, QStringLiteral("旷"), QStringLiteral("旷工")},
        {Kind::Leave, QStringLiteral("假/病/事…"), QStringLiteral("请假")},
        {Kind::Trip, QStringLiteral("差"), QStringLiteral("出差")},
        {Kind::DayOff, QStringLiteral("休"), QStringLiteral("休息日")},
        {Kind::RestDay, QString(), QStringLiteral("周末")},
    };
}

} // namespace attendance
