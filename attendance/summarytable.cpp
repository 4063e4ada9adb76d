/*
 * Turns a MonthSummary into the lines and columns that the window, the report and the exports
 * share, and supplies the texts around them. kFixed holds four things for each fixed column: its
 * title, its type, a function giving a line's value and one telling which days lie behind it. A
 * SummaryColumn refers back to its entry by index in `fixed`; a leave-by-reason column carries its
 * reason and -1. cellValue, cellText and dayCounts dispatch on that index, and summaryColumns
 * follows the array, so the order of kFixed is the order of the columns.
 */
#include "attendance/summarytable.h"

#include "attendance/rulefiles.h"

#include <QRegularExpression>
#include <QSet>
#include <QTime>
#include <algorithm>

namespace attendance {

namespace {

// The fixed columns, each with what it shows of a line.
struct FixedColumn
{
    const char16_t *title;
    SummaryColumn::Type type;
    QVariant (*value)(const MonthSummary &, const SummaryLine &);
    // Left null for the text columns; dayCounts then answers false.
    bool (*counts)(const DayDetail &) = nullptr; // the days behind the figure
};

using DayKind = DayDetail::Kind;

QVariant count(int n)
{
    // Counts go out as qint64, so every Count cell holds the same type, which the exports read
    // with toLongLong.
    return qint64(n);
}

const FixedColumn kFixed[] = {
    {u"员工号", SummaryColumn::Type::Text,
     [](const MonthSummary &, const SummaryLine &l) {
         // Subtotal and total lines have no staff number, so the cell is a null QVariant, which
         // shows as empty text.
         return l.kind == SummaryLine::Kind::Staff ? QVariant(QString::number(l.number))
                                                   : QVariant();
     }},
    {u"姓名", SummaryColumn::Type::Text,
     [](const MonthSummary &, const SummaryLine &l) { return QVariant(l.name); }},
    {u"部门", SummaryColumn::Type::Text,
     [](const MonthSummary &, const SummaryLine &l) { return QVariant(l.department); }},
    {u"年月", SummaryColumn::Type::Text,
     [](const MonthSummary &s, const SummaryLine &) { return QVariant(monthText(s.month)); }},
    {u"应出勤天数", SummaryColumn::Type::Count,
     [](const MonthSummary &, const SummaryLine &l) { return count(l.figures.workingDays); },
     [](const DayDetail &d) { return d.kind != DayKind::NotWorking; }},
    {u"出勤天数", SummaryColumn::Type::Count,
     [](const MonthSummary &, const SummaryLine &l) { return count(l.figures.presentDays); },
     [](const DayDetail &d) { return d.kind == DayKind::Present; }},
    {u"请假天数", SummaryColumn::Type::Count,
     [](const MonthSummary &, const SummaryLine &l) { return count(l.figures.leaveDays); },
     [](const DayDetail &d) { return d.kind == DayKind::Leave; }},
    {u"出差总时间（天）", SummaryColumn::Type::Count,
     [](const MonthSummary &, const SummaryLine &l) { return count(l.figures.tripDays); },
     [](const DayDetail &d) { return d.kind == DayKind::Trip; }},
    {u"旷工次数", SummaryColumn::Type::Count,
     [](const MonthSummary &, const SummaryLine &l) { return count(l.figures.absentDays); },
     [](const DayDetail &d) { return d.kind == DayKind::Absent; }},
    {u"迟到次数", SummaryColumn::Type::Count,
     [](const MonthSummary &, const SummaryLine &l) { return count(l.figures.lateCount); },
     [](const DayDetail &d) { return d.late; }},
    {u"早退次数", SummaryColumn::Type::Count,
     [](const MonthSummary &, const SummaryLine &l) { return count(l.figures.earlyCount); },
     [](const DayDetail &d) { return d.early; }},
    {u"缺卡次数", SummaryColumn::Type::Count,
     [](const MonthSummary &, const SummaryLine &l) { return count(l.figures.missingPunchDays); },
     [](const DayDetail &d) { return d.missingPunch; }},
    {u"请假总时间（小时）", SummaryColumn::Type::Hours,
     [](const MonthSummary &, const SummaryLine &l) { return QVariant(l.figures.leaveMs); },
     [](const DayDetail &d) { return d.leaveMs > 0; }},
    {u"加班总时间（小时）", SummaryColumn::Type::Hours,
     [](const MonthSummary &, const SummaryLine &l) { return QVariant(l.figures.overtimeMs); },
     [](const DayDetail &d) { return d.overtimeMs > 0; }},
};

} // namespace

QList<SummaryLine> summaryLines(const MonthSummary &summary)
{
    QList<SummaryLine> lines;
    // Staff within a department keep the order of summary.rows; all rows are scanned once per
    // department.
    for (const QString &department : summary.departments()) {
        for (const StaffRow &row : summary.rows) {
            if (row.department == department)
                lines << SummaryLine{SummaryLine::Kind::Staff, row.number, row.name, row.department,
                                     row.figures};
        }
        // The subtotal carries its department, kBlankStaff for a number, and the department's
        // totals.
        lines << SummaryLine{SummaryLine::Kind::Subtotal, kBlankStaff, QStringLiteral("小计"),
                             department, summary.total(department)};
    }
    // The total's department is a null QString, which departmentTitle reads as all departments.
    lines << SummaryLine{SummaryLine::Kind::Total, kBlankStaff, QStringLiteral("合计"), QString(),
                         summary.total()};
    return lines;
}

QList<SummaryColumn> summaryColumns(const MonthSummary &summary)
{
    QList<SummaryColumn> columns;
    for (const FixedColumn &c : kFixed)
        columns << SummaryColumn{QString::fromUtf16(c.title), c.type, QString(), int(&c - kFixed)};
    QStringList reasons;
    // A reason gets a column only if some staff row has more than zero milliseconds of it; each
    // reason is added once.
    for (const StaffRow &row : summary.rows) {
        for (auto it = row.figures.leaveMsByReason.cbegin();
             it != row.figures.leaveMsByReason.cend(); ++it) {
            if (it.value() > 0 && !reasons.contains(it.key()))
                reasons << it.key();
        }
    }
    // Sorted by QString's ordering, so an empty reason, if any, comes first and is titled 未写原因.
    std::sort(reasons.begin(), reasons.end());
    for (const QString &reason : std::as_const(reasons)) {
        const QString shown = reason.isEmpty() ? QStringLiteral("未写原因") : reason;
        columns << SummaryColumn{QStringLiteral("请假：%1（小时）").arg(shown),
                                 SummaryColumn::Type::Hours, reason, -1};
    }
    return columns;
}

QVariant cellValue(const MonthSummary &summary, const SummaryLine &line,
                   const SummaryColumn &column)
{
    if (column.fixed >= 0)
        return kFixed[column.fixed].value(summary, line);
    // A line without that reason gets the container's default value, that is no leave.
    return QVariant(line.figures.leaveMsByReason.value(column.reason));
}

QString cellText(const MonthSummary &summary, const SummaryLine &line, const SummaryColumn &column)
{
    const QVariant value = cellValue(summary, line, column);
    // Only Hours columns are formatted. Counts and texts go through QVariant::toString, so a null
    // value gives "".
    if (column.type == SummaryColumn::Type::Hours)
        return hoursText(value.toLongLong());
    return value.toString();
}

bool dayCounts(const SummaryColumn &column, const DayDetail &day)
{
    // A DayDetail holds its leave only as one total, so for a column of one reason every day with
    // any leave counts, whatever its reason.
    if (column.fixed < 0)
        return day.leaveMs > 0; // leave of one reason: the days with leave
    const auto counts = kFixed[column.fixed].counts;
    return counts && counts(day);
}

QStringList dayRow(const DayDetail &day)
{
    const auto time = [](int ms) {
        // A negative time means no punch and gives an empty text; otherwise the milliseconds since
        // midnight become HH:mm:ss.
        return ms < 0 ? QString() : QTime::fromMSecsSinceStartOfDay(ms).toString(u"HH:mm:ss");
    };
    QStringList judged;
    switch (day.kind) {
    case DayKind::NotWorking:
        judged << QStringLiteral("休息日");
        break;
    case DayKind::Trip:
        judged << QStringLiteral("出差");
        break;
    case DayKind::Leave:
        judged << QStringLiteral("请假（全天）");
        break;
    case DayKind::Absent:
        judged << QStringLiteral("旷工");
        break;
    case DayKind::Present:
        if (day.late)
            judged << QStringLiteral("迟到");
        if (day.early)
            judged << QStringLiteral("早退");
        if (day.missingPunch)
            judged << (day.in < 0 ? QStringLiteral("缺上班卡") : QStringLiteral("缺下班卡"));
        if (judged.isEmpty())
            judged << QStringLiteral("正常");
        break;
    }
    QString text = judged.join(u'、');
    // A full-day leave already says so, so leave hours are added only to other days. Overtime is
    // added to any day: a rest day with 4 hours reads "休息日，加班 4.0 小时".
    if (day.kind != DayKind::Leave && day.leaveMs > 0)
        text += QStringLiteral("，请假 %1 小时").arg(hoursText(day.leaveMs));
    if (day.overtimeMs > 0)
        text += QStringLiteral("，加班 %1 小时").arg(hoursText(day.overtimeMs));
    return {day.day.toString(Qt::ISODate), time(day.in), time(day.out), text};
}

QString scheduleText(const Schedule &schedule, bool full)
{
    QString text = QStringLiteral("%1 %2–%3，%4")
                       .arg(schedule.name, timeText(schedule.start), timeText(schedule.end),
                            weekdaysText(schedule.weekdays));
    if (full)
        text += QStringLiteral("，%1，%2")
                    .arg(judgingText(schedule.judging), punchingText(schedule.punching));
    return text;
}

QString rulesText(const MonthSummary &summary, const Rules &rules)
{
    if (rules.others.isEmpty()) {
        const Schedule &s = rules.schedule;
        return QStringLiteral("作息 %1–%2，午休 %3–%4，迟到宽限 %5 分钟，早退宽限 %6 分钟")
            .arg(timeText(s.start), timeText(s.end), timeText(s.lunchStart), timeText(s.lunchEnd))
            .arg(s.lateGraceMinutes)
            .arg(s.earlyGraceMinutes);
    }
    // With several schedules, only those that some staff row of the summary keeps are named, in
    // the order of rules.schedules(). The set compares addresses, so scheduleOf and schedules()
    // must refer to the same objects.
    QSet<const Schedule *> used;
    for (const StaffRow &row : summary.rows)
        used.insert(&rules.scheduleOf(row.number, row.department));
    if (used.isEmpty())
        used.insert(&rules.schedule); // named also when nobody is listed
    QStringList named;
    for (const Schedule *s : rules.schedules()) {
        if (used.contains(s))
            named << scheduleText(*s);
    }
    return QStringLiteral("班次 ") + named.join(QStringLiteral("；"));
}

QString departmentTitle(const QString &department)
{
    // A null string means all departments and an empty one means staff without one; isNull is
    // tested first, because a null string is also empty.
    if (department.isNull())
        return QStringLiteral("全部部门");
    return department.isEmpty() ? QStringLiteral("未填部门") : department;
}

QString monthText(const QDate &month)
{
    return month.toString(QStringLiteral("yyyy-MM"));
}

QDate monthFromText(const QString &text)
{
    // Accepts four digits, a dash and one or two month digits, with spaces allowed around them. A
    // month such as 13 passes the pattern but gives an invalid QDate.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return QDate();
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), 1);
}

} // namespace attendance
