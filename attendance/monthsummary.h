#pragma once

#include "attendance/workrules.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <climits>
#include <vector>

// The monthly attendance summary: from the records of the five tables and the work rules, per
// member of staff and working day, then summed over a month. Pure computation: the records are
// handed in (monthreader.h reads them from the tables), nothing is read or shown here.
namespace attendance {

// A blank employee number.
constexpr int kBlankStaff = INT_MIN;

// The records as read from the tables. A blank date or time is a null QDate or QDateTime.
struct StaffRecord
{
    int number = kBlankStaff;
    QString name;
    QString department;
};
struct TripRecord
{
    qint64 record = 0;
    int staff = kBlankStaff;
    QDate first;
    QDate last;
};
struct LeaveRecord
{
    qint64 record = 0;
    int staff = kBlankStaff;
    QDateTime start; // wall-clock time (UTC, no zone), as the table stores it
    QDateTime end;
    QString reason;
};
struct OvertimeRecord
{
    qint64 record = 0;
    int staff = kBlankStaff;
    QString amount; // the free text of 加班时间
    QDate day;
};
// Kept small: a year of a large school has a million of them.
struct PunchRecord
{
    enum class Kind : quint8 { In, Out, Other };
    qint64 record = 0;
    int staff = kBlankStaff;
    qint64 day = 0;  // QDate::toJulianDay(); 0 when the time is blank
    int msOfDay = 0; // milliseconds since midnight
    Kind kind = Kind::Other;
    // The stored 出入情况 of a punch of kind Other is in Records::otherPunchTexts: a QString
    // here would cost 24 bytes in each of a million punches for the few that have one.
};

// Something in the records that the summary could not count, naming its table file and record.
struct Problem
{
    QString table;     // "cqjl.DB"
    qint64 record = 0; // 记录号; 0 where the table has none
    QString what;      // in words for the clerk

    bool operator==(const Problem &) const = default;
};

// Everything a summary reads. The order of the record lists does not matter; the staff list is in
// the order of the staff table, which orders the departments of a summary.
struct Records
{
    QList<StaffRecord> staff;
    QList<TripRecord> trips;
    QList<LeaveRecord> leave;
    QList<OvertimeRecord> overtime;
    std::vector<PunchRecord> punches;
    // The stored 出入情况 of each punch of kind Other, by its record number.
    QHash<qint64, QString> otherPunchTexts;
    // Problems met while reading (a stored value that does not fit its field); every summary
    // lists them.
    QList<Problem> readProblems;
};

// The figures of one member of staff (or a sum of several) for one month. Durations are exact
// milliseconds; they are rounded only for display.
struct Figures
{
    int workingDays = 0;
    int presentDays = 0; // working days with a punch, neither trip nor leave day
    int leaveDays = 0;   // working days whose whole working time is on leave
    int tripDays = 0;
    int absentDays = 0;       // 旷工
    int lateCount = 0;        // 迟到
    int earlyCount = 0;       // 早退
    int missingPunchDays = 0; // 缺卡: an in-time without an out-time or the reverse
    qint64 leaveMs = 0;
    // The same amount entered twice for one day counts once (the later entry is a problem).
    qint64 overtimeMs = 0;
    QMap<QString, qint64> leaveMsByReason; // sums to leaveMs

    Figures &operator+=(const Figures &other);
    bool operator==(const Figures &) const = default;
};

struct StaffRow
{
    int number = kBlankStaff;
    QString name;
    QString department;
    Figures figures;
};

struct MonthSummary
{
    QDate month; // the first day of the month
    // One row for every member of staff with a non-blank number (of the department asked for):
    // departments in the order in which they first appear in the staff table, a blank
    // department (a null string in the row) last; within one, by employee number.
    QList<StaffRow> rows;
    // Those of the whole month, whatever department was asked for: by table (ccjl, qjjl, jbjl,
    // cqjl, as in tables::all()) and record number, one per record.
    QList<Problem> problems;

    // The departments of `rows` in their order, and the sum of one department's rows or of all.
    QStringList departments() const;
    Figures total(const QString &department) const;
    Figures total() const;
};

// What was judged on one day of one member of staff.
struct DayDetail
{
    enum class Kind { NotWorking, Trip, Leave, Absent, Present };
    QDate day;
    Kind kind = Kind::NotWorking;
    // Filled on the days judged by their punches (Present).
    int in = -1;  // ms of the day of the in-time, -1 for none
    int out = -1; // of the out-time
    bool late = false;
    bool early = false;
    bool missingPunch = false;
    qint64 leaveMs = 0;
    // The reason of the leave that takes most of the day's working time (the earliest of equal
    // shares), so that a day can be marked by it; null on a day without leave.
    QString leaveReason;
    qint64 overtimeMs = 0;
    // The effective start and end of the working time after leave (seconds of the day); those
    // of the schedule on a day without leave. On a leave day nothing is left: the start is the
    // end of the working time and the end its start.
    int effectiveStart = 0;
    int effectiveEnd = 0;
};

// The summary of `month` (any day of it). Days after `today` count for nothing, so a month
// after today's has no working days. `department` picks the rows of one department; a null
// string takes all, an empty (or blank) one the staff without a department.
MonthSummary summarizeMonth(const Records &records, const Rules &rules, const QDate &month,
                            const QDate &today, const QString &department = QString());

// The summaries of `count` months from `firstMonth`, all departments, as summarizeMonth gives
// them one by one, computed in one pass over the records.
QList<MonthSummary> summarizeMonths(const Records &records, const Rules &rules,
                                    const QDate &firstMonth, int count, const QDate &today);

// The summary of `month` as summarizeMonth gives it, with the days behind its rows: days[i] are
// those of rows[i], one per day of the month, as dayDetails gives them. All staff are judged in
// one pass over the records, which dayDetails, once per person, would make as often.
struct JudgedMonth
{
    MonthSummary summary;
    QList<QList<DayDetail>> days;
};
JudgedMonth judgeMonth(const Records &records, const Rules &rules, const QDate &month,
                       const QDate &today, const QString &department = QString());

// Every day of `month` for the member of staff `number`: what the summary judged on it. Empty when
// no staff record has that number (the summary counts nothing for it).
QList<DayDetail> dayDetails(const Records &records, const Rules &rules, const QDate &month,
                            const QDate &today, int number);

// Hours for display, to one decimal, rounded half up: "7.5".
QString hoursText(qint64 ms);

} // namespace attendance
