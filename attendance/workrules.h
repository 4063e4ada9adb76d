#pragma once

#include <QDate>
#include <QList>
#include <QString>

// The rules by which a month's attendance is judged: the school day and the calendar of days
// off and extra working days. Plain values, read from and written to their table files by
// rulefiles.h.
namespace attendance {

// Times of day are seconds since midnight; durations are milliseconds throughout.
constexpr qint64 kMsPerSecond = 1000;
constexpr qint64 kMsPerHour = 3600 * kMsPerSecond;

// The school day. Working time is [start, lunchStart) and [lunchEnd, end); lunchStart equal to
// lunchEnd means no lunch break.
struct Schedule
{
    int start = 8 * 3600;
    int end = 17 * 3600;
    int lunchStart = 12 * 3600;
    int lunchEnd = 13 * 3600;
    int lateGraceMinutes = 5;
    int earlyGraceMinutes = 5;
    // Bit d - 1 set for a working weekday d (QDate::dayOfWeek: 1 Monday to 7 Sunday).
    unsigned weekdays = 0x1f;

    // The settings above, in their order.
    enum class Setting { Start, End, LunchStart, LunchEnd, LateGrace, EarlyGrace, Weekdays };

    bool worksOn(int dayOfWeek) const { return (weekdays >> (dayOfWeek - 1)) & 1u; }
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

struct Rules
{
    Schedule schedule;
    QList<CalendarEntry> calendar;

    // Whether `day` is a working day: a schedule weekday not marked "休", or a day marked "班".
    // Where entries overlap, the one stored last (highest record number) decides.
    bool isWorkingDay(const QDate &day) const;
    // The middle of `staff`'s working day, in seconds since midnight: a punch before it is taken
    // as coming in, one from it on as going out. One school day for everybody so far.
    int dayMiddle(int staff) const;
};

// "08:00" for 8 * 3600; seconds are written only when there are any ("08:00:30").
QString timeText(int secondsOfDay);
// The time of day that "8:00", "08:00" or "08:00:30" stands for; -1 when the text is not a time
// of day (hours 0 to 23, minutes and seconds 0 to 59; 24:00 is accepted as the end of a day).
int timeFromText(QStringView text);

} // namespace attendance
