#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// The rules by which a month's attendance is judged: the school day and the calendar of days
// off and extra working days. Plain values, read from and written to their table files by
// rulefiles.h.
namespace attendance {

// Times of day are seconds since midnight; durations are milliseconds throughout.
constexpr qint64 kMsPerSecond = 1000;
constexpr qint64 kMsPerHour = 3600 * kMsPerSecond;

// A named school day. Working time is [start, lunchStart) and [lunchEnd, end); lunchStart equal
// to lunchEnd means no lunch break.
struct Schedule
{
    // How a day's punches are read: by their stored 出入情况, or by the time of day (before the
    // middle of the working day a punch is an in-punch, from it on an out-punch).
    enum class Judging : quint8 { ByStatus, ByTime };
    // What must be punched: in and out; the in-punch alone; nothing (every working day that is
    // not on leave or a trip counts as present).
    enum class Punching : quint8 { InAndOut, InOnly, Nothing };

    QString name = defaultName();
    int start = 8 * 3600;
    int end = 17 * 3600;
    int lunchStart = 12 * 3600;
    int lunchEnd = 13 * 3600;
    int lateGraceMinutes = 5;
    int earlyGraceMinutes = 5;
    // Bit d - 1 set for a working weekday d (QDate::dayOfWeek: 1 Monday to 7 Sunday).
    unsigned weekdays = 0x1f;
    Judging judging = Judging::ByStatus;
    Punching punching = Punching::InAndOut;

    // The times above, in their order (those of kqgz.DB's fields).
    enum class Setting { Start, End, LunchStart, LunchEnd, LateGrace, EarlyGrace, Weekdays };

    // The name of the one schedule of a school that has not named any.
    static QString defaultName() { return QStringLiteral("默认"); }

    bool worksOn(int dayOfWeek) const { return (weekdays >> (dayOfWeek - 1)) & 1u; }
    // Seconds since midnight: a punch judged by time is an in-punch before it.
    int middle() const { return (start + end) / 2; }
    // The working time of one day: end - start - lunch.
    qint64 dailyMs() const;
    // Why the schedule cannot be used, in words for the clerk; empty when it can: the end not
    // after the start, a lunch break outside the day or ending before it starts, a grace below
    // zero or not shorter than the working day. *at, when given, is set to the setting at fault:
    // of two that disagree, the one the words say must change.
    QString problem(Setting *at = nullptr) const;

    bool operator==(const Schedule &) const = default;
};

// A dated entry of the school calendar: the days from `first` to `last` (inclusive) are days off
// ("休") or working days ("班") whatever their weekday.
struct CalendarEntry
{
    enum class Mark { DayOff, WorkingDay };
    qint64 record = 0; // its record number in the calendar file; 0 before it is stored
    QDate first;
    QDate last;
    Mark mark = Mark::DayOff;
    QString note;

    // Why the entry cannot be used (a blank first or last day, the last day before the first);
    // empty when it can. Such an entry decides nothing. *lastWrong, when given, says whether
    // the last day is the one at fault rather than the first.
    QString problem(bool *lastWrong = nullptr) const;
};

// The text that stands for a mark in the calendar file and the window: "休" or "班".
QString markText(CalendarEntry::Mark mark);

// The texts of the judging and punching settings, as stored and as the dialog offers them, and
// back; the latter give nothing for a text that names none.
QString judgingText(Schedule::Judging judging);
QString punchingText(Schedule::Punching punching);
std::optional<Schedule::Judging> judgingFromText(QStringView text);
std::optional<Schedule::Punching> punchingFromText(QStringView text);

struct Rules
{
    // The default schedule: that of the staff whom no assignment names.
    Schedule schedule;
    // The other schedules, by distinct names.
    QList<Schedule> others;
    // Schedule names by department and by employee number; a person's own overrides his
    // department's.
    QHash<QString, QString> departmentSchedules;
    QHash<int, QString> staffSchedules;
    // The departments of the staff, so that dayMiddle() finds a department's schedule; filled
    // by readRules() when a department has a schedule.
    QHash<int, QString> staffDepartments;
    QList<CalendarEntry> calendar;

    // The default schedule, then the others.
    QList<const Schedule *> schedules() const;
    // The schedule named `name`; nullptr for none.
    const Schedule *scheduleNamed(const QString &name) const;
    // The schedule of the member of staff `staff` of `department`: his own, else his
    // department's, else the default.
    const Schedule &scheduleOf(int staff, const QString &department) const;
    // Why the rules cannot be used, in words for the clerk; empty when they can: a schedule with
    // a problem (named when there are several), a blank or repeated name, an assignment to a
    // schedule that is not there.
    QString problem() const;

    // Whether `day` is a working day of `schedule` (the default when none): one of its weekdays
    // not marked "休", or a day marked "班". Where entries overlap, the one stored last (highest
    // record number) decides.
    bool isWorkingDay(const QDate &day) const;
    bool isWorkingDay(const QDate &day, const Schedule &schedule) const;
    // The calendar's mark on `day`; none when no entry covers it.
    std::optional<CalendarEntry::Mark> calendarMark(const QDate &day) const;
    // The middle of `staff`'s working day by his schedule, in seconds since midnight: a punch
    // before it is taken as coming in, one from it on as going out.
    int dayMiddle(int staff) const;
};

// "08:00" for 8 * 3600; seconds are written only when there are any ("08:00:30").
QString timeText(int secondsOfDay);
// The time of day that "8:00", "08:00" or "08:00:30" stands for; -1 when the text is not a time
// of day (hours 0 to 23, minutes and seconds 0 to 59; 24:00 is accepted as the end of a day).
int timeFromText(QStringView text);

} // namespace attendance
