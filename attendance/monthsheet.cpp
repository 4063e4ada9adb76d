#include "attendance/monthsheet.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace attendance {

namespace {

using Kind = SheetCell::Kind;

// The mark of leave: the first character of its reason, "假" when none is given.
QString leaveMark(const QString &reason)
{
    const QString trimmed = reason.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("假");
    // A character beyond the BMP is two UTF-16 units: take both.
    return trimmed.left(trimmed.front().isHighSurrogate() ? 2 : 1);
}

// The mark of a working day judged by its punches (or, with nothing to punch, present).
SheetCell punchedDay(const DayDetail &day)
{
    if (day.missingPunch) {
        SheetCell cell{Kind::MissingPunch, QStringLiteral("缺")};
        if (day.late)
            cell.text += u'迟';
        if (day.early)
            cell.text += u'早';
        return cell;
    }
    if (day.late && day.early)
        return {Kind::LateOrEarly, QStringLiteral("迟早")};
    if (day.late)
        return {Kind::LateOrEarly, QStringLiteral("迟")};
    if (day.early)
        return {Kind::LateOrEarly, QStringLiteral("早")};
    return {Kind::Present, QStringLiteral("√")};
}

// The cell of one judged day; `calendar` is the calendar's mark on it.
SheetCell cellOf(const DayDetail &day, std::optional<CalendarEntry::Mark> calendar, bool upcoming)
{
    if (upcoming)
        return {Kind::Upcoming, QString()};
    SheetCell cell;
    switch (day.kind) {
    case DayDetail::Kind::NotWorking:
        // The calendar's days off are everybody's; any other day off is the person's own week.
        if (calendar == CalendarEntry::Mark::DayOff)
            return {Kind::DayOff, QStringLiteral("休")};
        return {Kind::RestDay, QString()};
    case DayDetail::Kind::Trip:
        return {Kind::Trip, QStringLiteral("差")};
    case DayDetail::Kind::Leave:
        return {Kind::Leave, leaveMark(day.leaveReason)};
    case DayDetail::Kind::Absent:
        cell = {Kind::Absent, QStringLiteral("旷")};
        break;
    case DayDetail::Kind::Present:
        cell = punchedDay(day);
        break;
    }
    if (day.leaveMs > 0)
        cell.text += leaveMark(day.leaveReason);
    return cell;
}

} // namespace

MonthSheet monthSheet(const Records &records, const Rules &rules, const QDate &month,
                      const QDate &today, const QString &department)
{
    if (!month.isValid())
        return {};
    JudgedMonth judged = judgeMonth(records, rules, month, today, department);
    MonthSheet sheet;
    sheet.month = judged.summary.month;
    sheet.problems = std::move(judged.summary.problems);

    // The calendar's marks are the same for every member of staff: looked up once a day.
    const int days = sheet.month.daysInMonth();
    std::vector<std::optional<CalendarEntry::Mark>> calendar(days);
    for (int d = 0; d < days; ++d)
        calendar[d] = rules.calendarMark(sheet.month.addDays(d));
    // Days after today count for nothing: the summary has judged them not working.
    const int counted =
        today.isValid() ? int(std::clamp<qint64>(sheet.month.daysTo(today) + 1, 0, days)) : 0;

    sheet.rows.reserve(judged.summary.rows.size());
    for (qsizetype i = 0; i < judged.summary.rows.size(); ++i) {
        StaffRow &staff = judged.summary.rows[i];
        const QList<DayDetail> &details = judged.days[i];
        SheetRow row{staff.number,
                     std::move(staff.name),
                     std::move(staff.department),
                     {},
                     std::move(staff.figures)};
        row.cells.reserve(days);
        for (int d = 0; d < days; ++d)
            row.cells.append(cellOf(details[d], calendar[d], d >= counted));
        sheet.rows.append(std::move(row));
    }
    return sheet;
}

QString sheetDayTitle(const QDate &day)
{
    static const char16_t *const weekdays[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};
    return QStringLiteral("%1(%2)").arg(day.day()).arg(
        QString::fromUtf16(weekdays[day.dayOfWeek() - 1]));
}

const QList<SheetTotal> &sheetTotals()
{
    static const QList<SheetTotal> totals{
        {QStringLiteral("出勤（天）"), false,
         [](const Figures &f) { return qint64(f.presentDays); }},
        {QStringLiteral("迟到（次）"), false, [](const Figures &f) { return qint64(f.lateCount); }},
        {QStringLiteral("早退（次）"), false,
         [](const Figures &f) { return qint64(f.earlyCount); }},
        {QStringLiteral("缺卡（次）"), false,
         [](const Figures &f) { return qint64(f.missingPunchDays); }},
        {QStringLiteral("旷工（天）"), false,
         [](const Figures &f) { return qint64(f.absentDays); }},
        {QStringLiteral("请假（小时）"), true, [](const Figures &f) { return f.leaveMs; }},
        {QStringLiteral("出差（天）"), false, [](const Figures &f) { return qint64(f.tripDays); }},
        {QStringLiteral("加班（小时）"), true, [](const Figures &f) { return f.overtimeMs; }},
    };
    return totals;
}

QStringList sheetTotalTitles()
{
    QStringList titles;
    for (const SheetTotal &t : sheetTotals())
        titles << t.title;
    return titles;
}

QString sheetTotalText(const Figures &figures, qsizetype total)
{
    const SheetTotal &t = sheetTotals().at(total);
    return t.hours ? hoursText(t.of(figures)) : QString::number(t.of(figures));
}

QStringList sheetTotalTexts(const Figures &figures)
{
    QStringList texts;
    for (qsizetype t = 0; t < sheetTotals().size(); ++t)
        texts << sheetTotalText(figures, t);
    return texts;
}

} // namespace attendance
