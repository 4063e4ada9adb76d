// The monthly attendance computation: a month worked out by hand, a thousand random months held
// to the rules every summary obeys, the monthly sheet's marks of those months, and the texts of
// the work rules.
#include "attendance/monthsheet.h"
#include "attendance/monthsummary.h"
#include "attendance/overtimetext.h"
#include "attendance/workrules.h"

#include <QtTest>
#include <random>

using namespace attendance;

// Registers the types so that QTest data columns and QFETCH can carry them.
Q_DECLARE_METATYPE(attendance::Figures)
Q_DECLARE_METATYPE(attendance::DayDetail::Kind)
Q_DECLARE_METATYPE(attendance::SheetCell::Kind)

namespace attendance {
// When a QCOMPARE of Figures fails, QTest finds this overload in the type's own namespace and
// prints what it returns; qstrdup is used because QTest frees the returned string with delete[].
char *toString(const Figures &f)
{
    QString reasons;
    // Leave by reason as " name=ms" pairs, in the map's key order.
    for (auto it = f.leaveMsByReason.cbegin(); it != f.leaveMsByReason.cend(); ++it)
        reasons += QStringLiteral(" %1=%2").arg(it.key()).arg(it.value());
    return qstrdup(QStringLiteral("working %1 present %2 leave %3 trip %4 absent %5 late %6 early "
                                  "%7 missing %8 leaveMs %9 overtimeMs %10 by reason:%11")
                       .arg(f.workingDays)
                       .arg(f.presentDays)
                       .arg(f.leaveDays)
                       .arg(f.tripDays)
                       .arg(f.absentDays)
                       .arg(f.lateCount)
                       .arg(f.earlyCount)
                       .arg(f.missingPunchDays)
                       .arg(f.leaveMs)
                       .arg(f.overtimeMs)
                       .arg(reasons)
                       .toUtf8()
                       .constData());
}
} // namespace attendance

namespace {

// Hours to milliseconds, rounded: hours(1.5) = 5400000 and hours(8.5) = 30600000.
qint64 hours(double h)
{
    return qRound64(h * 3600 * 1000);
}

// For example msOf(8, 5, 1) = ((8 * 60 + 5) * 60 + 1) * 1000 = 29101000.
int msOf(int h, int m, int s = 0, int ms = 0)
{
    return ((h * 60 + m) * 60 + s) * 1000 + ms;
}

QDate nov(int day)
{
    return QDate(2026, 11, day);
}

QDateTime at(const QDate &day, int h, int m)
{
    // Fixed to UTC, so no time-zone offset or daylight change moves a leave boundary.
    return QDateTime(day, QTime(h, m), Qt::UTC);
}

// The arguments come in the order the toString above prints them; leave and overtime are given in
// hours.
Figures figures(int working, int present, int leave, int trip, int absent, int late, int early,
                int missing, double leaveHours, double overtimeHours,
                const QMap<QString, double> &reasons = {})
{
    Figures f;
    f.workingDays = working;
    f.presentDays = present;
    f.leaveDays = leave;
    f.tripDays = trip;
    f.absentDays = absent;
    f.lateCount = late;
    f.earlyCount = early;
    f.missingPunchDays = missing;
    f.leaveMs = hours(leaveHours);
    f.overtimeMs = hours(overtimeHours);
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it)
        f.leaveMsByReason.insert(it.key(), hours(it.value()));
    return f;
}

// The sum of a person's days, added up here rather than by the code under test.
Figures sumOfDays(const QList<DayDetail> &days)
{
    // leaveMsByReason stays empty, so callers clear it in the figures they compare this sum
    // against.
    Figures f;
    for (const DayDetail &day : days) {
        f.overtimeMs += day.overtimeMs;
        f.leaveMs += day.leaveMs;
        f.lateCount += day.late;
        f.earlyCount += day.early;
        f.missingPunchDays += day.missingPunch;
        // A working day is any kind but NotWorking.
        f.workingDays += day.kind != DayDetail::Kind::NotWorking;
        f.presentDays += day.kind == DayDetail::Kind::Present;
        f.leaveDays += day.kind == DayDetail::Kind::Leave;
        f.tripDays += day.kind == DayDetail::Kind::Trip;
        f.absentDays += day.kind == DayDetail::Kind::Absent;
    }
    return f;
}

// One "table record text" line per problem, in list order, for comparison with the expected
// strings.
QStringList problemLines(const QList<Problem> &problems)
{
    QStringList lines;
    for (const Problem &p : problems)
        lines << QStringLiteral("%1 %2 %3").arg(p.table).arg(p.record).arg(p.what);
    return lines;
}

// The golden month: November 2026 (the 1st a Sunday) at a school working 08:00-12:00 and
// 13:00-17:00 with five minutes' grace. The calendar makes Saturday the 7th a working day and
// Wednesday the 11th a day off; of two entries on Friday the 20th the higher record number
// (a day off) decides, though it comes first in the list. That leaves 19 working days:
// 2-7, 9, 10, 12, 13, 16-18, 23-27 and 30.
//
// Staff, each carrying a handful of cases:
//   101 张三 (语文组): the edges of lateness and earliness, missing punches, absences, overtime
//   205 李四 (数学组): leave and how it moves the start and end of the day
//   102 王五 (语文组): trips
//   300 赵六 (no department): no records at all
//   206 孙七 (数学组): overtime texts and punches that count for nothing
// Everyone clocks in at 07:55 and out at 17:05 on every day of the month (weekends and days off
// included, where it must count for nothing) but on the days given their own punches below.
class November
{
public:
    // Fills rules and records in one place, so tests copy an instance and change only what they
    // check.
    November()
    {
        // 08:00-17:00 less the hour of lunch is an 8-hour day; a whole day's leave and 1天 of
        // overtime come to this amount.
        Schedule &s = rules.schedule;
        s.start = 8 * 3600;
        s.lunchStart = 12 * 3600;
        s.lunchEnd = 13 * 3600;
        s.end = 17 * 3600;
        s.lateGraceMinutes = 5;
        s.earlyGraceMinutes = 5;
        // Monday to Friday; Saturday the 7th works only through the calendar entry below.
        s.weekdays = 0x1f;
        using Mark = CalendarEntry::Mark;
        // Entries are {number, first day, last day, mark, note}. On the 20th entry 4 (off, the
        // 19th to the 20th) beats entry 3 (working); 21 weekdays, plus the 7th, less the 11th,
        // 19th and 20th, give 19.
        rules.calendar = {{1, nov(7), nov(7), Mark::WorkingDay, QStringLiteral("调休")},
                          {2, nov(11), nov(11), Mark::DayOff, {}},
                          {4, nov(19), nov(20), Mark::DayOff, {}},
                          {3, nov(20), nov(20), Mark::WorkingDay, {}}};

        // Listed out of number order; goldenRowOrderAndDepartments expects the summary's own
        // order, and the kBlankStaff person gets no row there.
        records.staff = {{300, QStringLiteral("赵六"), QString()},
                         {102, QStringLiteral("王五"), QStringLiteral("语文组")},
                         {205, QStringLiteral("李四"), QStringLiteral("数学组")},
                         {101, QStringLiteral("张三"), QStringLiteral("语文组")},
                         {kBlankStaff, QStringLiteral("临时工"), QStringLiteral("语文组")},
                         {206, QStringLiteral("孙七"), QStringLiteral("数学组")}};

        // 101: exactly at the grace is on time, a second past it is not; milliseconds do not
        // count; the earliest In and latest Out decide, whatever other punches there are.
        day(101, 2, {{msOf(8, 5), In}, {msOf(16, 55), Out}});
        // In at 08:05:01 is past 08:05, and out at 16:54:59 is before 16:55: late and early.
        day(101, 3, {{msOf(8, 5, 1), In}, {msOf(16, 54, 59), Out}});
        // 08:05:00.999 counts as 08:05:00, so on time; out at 17:00 is on time.
        day(101, 4, {{msOf(8, 5, 0, 999), In}, {msOf(17, 0), Out}});
        // A single In at 08:10: late, and the missing Out is a missing punch.
        day(101, 5, {{msOf(8, 10), In}});
        // A single Out at 16:00: early, and the In is missing.
        day(101, 6, {{msOf(16, 0), Out}});
        // An empty list still claims the day, so ordinaryPunches leaves it without punches: absent
        // on this working Saturday.
        day(101, 7, {});
        day(101, 9, {});
        // Stored out of order; the earliest In (07:50) and the latest Out (17:10) are used, and
        // the 12:00 Out plays no part.
        day(101, 10,
            {{msOf(8, 30), In}, {msOf(7, 50), In}, {msOf(17, 10), Out}, {msOf(12, 0), Out}});
        // Wednesday the 11th is a day off, so an In at 10:00 judges nothing.
        day(101, 11, {{msOf(10, 0), In}});
        // An Out at 07:40 is not taken as the In, so the In is 09:00: late, yet no punch is
        // missing.
        day(101, 12, {{msOf(7, 40), Out}, {msOf(9, 0), In}, {msOf(17, 0), Out}});
        // Every other day of the month, weekends included, gets 07:55 and 17:05.
        ordinaryPunches(101);

        // 205: leave.
        day(205, 2, {{msOf(13, 4), In}, {msOf(17, 5), Out}});
        // 13:06 is past 13:05: late.
        day(205, 3, {{msOf(13, 6), In}, {msOf(17, 5), Out}});
        // The leave ends at 12:30, inside lunch, so the day still starts at 13:00 and the leave is
        // 4 hours.
        day(205, 4, {{msOf(13, 4), In}, {msOf(17, 5), Out}});
        // Leave from 15:00 ends the day there; 14:56 is within the grace (14:55).
        day(205, 5, {{msOf(7, 55), In}, {msOf(14, 56), Out}});
        // A whole day of annual leave, with no punches.
        day(205, 9, {});
        // Leave from 15:00 on the 12th to 10:00 on the 13th ends this day at 15:00 and starts the
        // next at 10:00, so 10:03 there is on time.
        day(205, 12, {{msOf(7, 55), In}, {msOf(15, 0), Out}});
        day(205, 13, {{msOf(10, 3), In}, {msOf(17, 5), Out}});
        // Record 21 covers this morning, so the day starts at 13:00.
        day(205, 17, {{msOf(13, 2), In}, {msOf(17, 5), Out}});
        // Leave from 13:00 ends the day at 12:00; 11:58 is within the grace.
        day(205, 30, {{msOf(7, 55), In}, {msOf(11, 58), Out}});
        ordinaryPunches(205);

        // 102: an In alone at 10:00 on a trip day judges nothing.
        day(102, 24, {{msOf(10, 0), In}});
        // No trip and no punches: absent on Monday the 30th.
        day(102, 30, {});
        ordinaryPunches(102);

        // 206: a punch of another kind is no punch.
        day(206, 4, {});
        ordinaryPunches(206);

        // Punches that count for nothing.
        punch(9001, 206, nov(4).toJulianDay(), msOf(8, 0), PunchRecord::Kind::Other, "X");
        // Dated 1899-12-30, listed as earlier than 1900.
        punch(9002, 206, QDate(1899, 12, 30).toJulianDay(), msOf(8, 0), In);
        // Day 0 is a blank date, as in readRecords; its reading problem is already in readProblems
        // below.
        punch(9003, 206, 0, 0, In);
        // A blank staff number, listed as such.
        punch(9004, kBlankStaff, nov(5).toJulianDay(), msOf(8, 0), PunchRecord::Kind::Other, "?");
        // 999 is not in the staff table and is listed as unknown.
        punch(9005, 999, nov(5).toJulianDay(), msOf(8, 0), In);
        // An October punch of an unknown person, so it is not listed for November.
        punch(9006, 999, QDate(2026, 10, 5).toJulianDay(), msOf(8, 0), In);

        // Trips are {record, staff, first, last}: 1 spans a weekend, 2 and 3 overlap, 4 ends
        // before it starts, 5 and 6 belong to an unknown person (6 in October), and 7 has no first
        // day.
        records.trips = {
            {1, 102, nov(13), nov(16)}, {2, 102, nov(24), nov(26)},
            {3, 102, nov(25), nov(27)}, {4, 102, nov(20), nov(18)},
            {5, 999, nov(10), nov(10)}, {6, 999, QDate(2026, 10, 5), QDate(2026, 10, 6)},
            {7, 102, QDate(), nov(3)}};

        const QString sick = QStringLiteral("病假");
        const QString personal = QStringLiteral("事假");
        const QString annual = QStringLiteral("年假");
        // Leave is {record, staff, from, to, reason}. Records 20 and 21 overlap on the 16th, where
        // the lower number 20 owns the time; 22 runs into December; 30 to 36 are the faulty and
        // foreign ones checked in goldenProblems.
        records.leave = {
            {10, 205, at(nov(2), 8, 0), at(nov(2), 12, 0), sick},
            {11, 205, at(nov(3), 8, 0), at(nov(3), 12, 0), sick},
            {12, 205, at(nov(4), 8, 0), at(nov(4), 12, 30), sick},
            {13, 205, at(nov(5), 15, 0), at(nov(5), 17, 0), personal},
            {14, 205, at(nov(6), 11, 0), at(nov(6), 13, 30), personal},
            {15, 205, at(nov(9), 8, 0), at(nov(9), 17, 0), annual},
            {16, 205, at(nov(12), 15, 0), at(nov(13), 10, 0), personal},
            {21, 205, at(nov(16), 13, 0), at(nov(17), 12, 0), personal},
            {20, 205, at(nov(16), 8, 0), at(nov(16), 17, 0), sick},
            {22, 205, at(nov(30), 13, 0), at(QDate(2026, 12, 2), 17, 0), annual},
            {23, 102, at(nov(25), 8, 0), at(nov(25), 12, 0), personal},
            {30, 205, at(QDate(1899, 12, 30), 9, 0), at(nov(18), 10, 0), sick},
            {31, 205, at(nov(24), 10, 0), at(nov(24), 9, 0), sick},
            {32, kBlankStaff, at(nov(20), 8, 0), at(nov(20), 10, 0), sick},
            {33, 999, at(QDate(2026, 10, 30), 8, 0), at(nov(2), 12, 0), sick},
            {34, 999, at(QDate(2026, 10, 1), 8, 0), at(QDate(2026, 10, 2), 12, 0), sick},
            {35, 999, at(QDate(2026, 10, 31), 8, 0), at(nov(1), 0, 0), sick},
            {36, 205, at(nov(19), 8, 0), QDateTime(), sick}};

        // Overtime is {record, staff, amount text, day}: 44 and 45 repeat each other, 46 cannot be
        // read, 47 belongs to an unknown person, 48 has no day, and 49 falls in December.
        records.overtime = {{40, 101, QStringLiteral("半天"), nov(14)},
                            {41, 101, QStringLiteral("1.5小"), nov(2)},
                            {42, 102, QStringLiteral("2天"), nov(13)},
                            {43, 102, QStringLiteral("1.5h"), nov(25)},
                            {44, 206, QStringLiteral("3"), nov(2)},
                            {45, 206, QStringLiteral("3"), nov(2)},
                            {46, 206, QStringLiteral("加班"), nov(3)},
                            {47, 999, QStringLiteral("abc"), nov(5)},
                            {48, 206, QStringLiteral("2"), QDate()},
                            {49, 101, QStringLiteral("1"), QDate(2026, 12, 5)}};

        // Problems met while reading; they appear in every month's list (goldenProblems).
        records.readProblems = {
            {QStringLiteral("cqjl.DB"), 9003, QStringLiteral("出入时间“8点”读不出日期时间")},
            {QStringLiteral("ryxx.DB"), 0, QStringLiteral("员工号“abc”不是整数")}};
    }

    // Public, so a test can change its copy's records and rules before summarizing.
    Records records;
    Rules rules;

protected:
    // Short names for the two judged kinds, used in the day lists above.
    static constexpr PunchRecord::Kind In = PunchRecord::Kind::In;
    static constexpr PunchRecord::Kind Out = PunchRecord::Kind::Out;

    // Appends one punch and, for kind Other, its stored text, just as readRecords fills
    // otherPunchTexts.
    void punch(qint64 record, int staff, qint64 day, int ms, PunchRecord::Kind kind,
               const char *other = "")
    {
        records.punches.push_back({record, staff, day, ms, kind});
        if (kind == PunchRecord::Kind::Other)
            records.otherPunchTexts.insert(record, QString::fromUtf8(other));
    }
    // Claims the day for the person so ordinaryPunches skips it; punch numbers come from
    // m_nextPunch, counting up from 1 and staying below the numbers from 9001 on.
    void day(int staff, int dayOfMonth, const QList<std::pair<int, PunchRecord::Kind>> &punches)
    {
        m_ownDays[staff].insert(dayOfMonth);
        for (const auto &[ms, kind] : punches)
            punch(m_nextPunch++, staff, nov(dayOfMonth).toJulianDay(), ms, kind);
    }
    // Gives each unclaimed day of November, 1 to 30, the same punches.
    void ordinaryPunches(int staff, const QList<std::pair<int, PunchRecord::Kind>> &punches = {
                                        {msOf(7, 55), In}, {msOf(17, 5), Out}})
    {
        for (int d = 1; d <= 30; ++d) {
            if (!m_ownDays[staff].contains(d))
                day(staff, d, punches);
        }
    }

private:
    // For each staff number, the days of the month that have their own punch list.
    QHash<int, QSet<int>> m_ownDays;
    qint64 m_nextPunch = 1;
};

// The golden month with more schedules than the school day. The staff above keep the default
// and their figures; three more each keep another:
//   401 周八 (后勤组): the department's six-day schedule 后勤, 07:30-16:30 with lunch 12:00-12:30
//       (8.5 hours) from Monday to Saturday, judged by 出入情况. Working days: the 25 days from
//       Monday to Saturday less the 11th, 19th and 20th off: 22.
//   402 吴九 (后勤组): his own schedule 门卫, 07:00-15:00 without lunch and without grace, judged
//       by the time of day (middle 11:00), the in-punch alone asked for; 19 working days.
//   403 郑十 (语文组): his own schedule 免打卡, the school day with nothing to punch.
class NovemberSchedules : public November
{
public:
    // Adds three people with schedules of their own on top of November's data; goldenRows checks
    // that the plain staff's figures do not change.
    NovemberSchedules()
    {
        // Copied from the default, so the 12:00 lunch start and the five minutes' grace carry
        // over; 07:30-16:30 less 12:00-12:30 is 8.5 hours.
        Schedule sixDays = rules.schedule;
        sixDays.name = QStringLiteral("后勤");
        sixDays.start = 7 * 3600 + 30 * 60;
        sixDays.end = 16 * 3600 + 30 * 60;
        sixDays.lunchEnd = 12 * 3600 + 30 * 60;
        sixDays.weekdays = 0x3f;
        // Starts from a default Schedule; with lunch start and lunch end both at 12:00 the lunch
        // has no length, so the day is 8 hours.
        Schedule gate;
        gate.name = QStringLiteral("门卫");
        gate.start = 7 * 3600;
        gate.end = 15 * 3600;
        gate.lunchStart = gate.lunchEnd = 12 * 3600;
        gate.lateGraceMinutes = gate.earlyGraceMinutes = 0;
        // Punches are sorted into in and out by whether they fall before or after the middle,
        // (07:00 + 15:00) / 2 = 11:00.
        gate.judging = Schedule::Judging::ByTime;
        gate.punching = Schedule::Punching::InOnly;
        // The default's hours, with nothing to punch.
        Schedule exempt = rules.schedule;
        exempt.name = QStringLiteral("免打卡");
        exempt.punching = Schedule::Punching::Nothing;
        rules.others = {sixDays, gate, exempt};
        // Department 后勤组 is linked to 后勤 by name; assignments refer to schedules through their
        // names.
        rules.departmentSchedules.insert(QStringLiteral("后勤组"), sixDays.name);
        // A person's own assignment takes precedence over his department's; 402 belongs to 后勤组.
        rules.staffSchedules.insert(402, gate.name);
        rules.staffSchedules.insert(403, exempt.name);
        // dayMiddle(number) looks departments up here (see scheduleOfStaff), so this map is kept
        // in line with records.staff below.
        rules.staffDepartments = {{401, QStringLiteral("后勤组")},
                                  {402, QStringLiteral("后勤组")},
                                  {403, QStringLiteral("语文组")}};

        records.staff.append({401, QStringLiteral("周八"), QStringLiteral("后勤组")});
        records.staff.append({402, QStringLiteral("吴九"), QStringLiteral("后勤组")});
        records.staff.append({403, QStringLiteral("郑十"), QStringLiteral("语文组")});

        // 401: early on the 2nd (16:20, before 16:25); late on Saturday the 14th (07:36, after
        // 07:35); absent on Saturday the 21st. Leave 07:30-12:00 on the 16th is 4.5 hours of
        // his day, which then starts at 12:30: in at 12:40 is late (by the school day it would
        // be 4 hours and on time). Overtime 1天 on Sunday the 15th is 8.5 hours.
        day(401, 2, {{msOf(7, 25), In}, {msOf(16, 20), Out}});
        // 07:36 is past 07:30 plus five minutes, on a Saturday that his schedule works.
        day(401, 14, {{msOf(7, 36), In}, {msOf(16, 35), Out}});
        day(401, 16, {{msOf(12, 40), In}, {msOf(16, 35), Out}});
        day(401, 21, {});
        // His ordinary times fall inside 07:30-16:30 with the grace.
        ordinaryPunches(401, {{msOf(7, 25), In}, {msOf(16, 35), Out}});
        records.leave.append(
            {50, 401, at(nov(16), 7, 30), at(nov(16), 12, 0), QStringLiteral("事假")});
        // 1天 is his own day, 8.5 hours.
        records.overtime.append({51, 401, QStringLiteral("1天"), nov(15)});

        // 402 punches once a day, at 06:58, stored as 出: by the time, an in-punch. Late on the
        // 3rd (07:01 stored 入); on the 4th a lone 15:10 stored 入 is an out-punch, so the
        // in-punch is missing; absent on the 5th; on the 6th a punch of another kind at 06:50
        // counts as the in-punch (not a problem), and 13:00 is no early departure.
        day(402, 3, {{msOf(7, 1), In}});
        // 15:10 is after the 11:00 middle, so it is the out-punch and the in-punch is missing.
        day(402, 4, {{msOf(15, 10), In}});
        day(402, 5, {});
        // A punch of another kind counts here by its time (06:50, before the middle); 13:00
        // becomes the out.
        day(402, 6, {{msOf(6, 50), PunchRecord::Kind::Other}, {msOf(13, 0), In}});
        // 06:58 on every other day, stored as out but before the middle.
        ordinaryPunches(402, {{msOf(6, 58), Out}});

        // 403 never punches: present on every working day but the 9th (a whole day's leave) and
        // the 24th (a trip); four hours' leave on the 3rd; 1天 of overtime is 8 hours.
        records.leave.append(
            {52, 403, at(nov(9), 8, 0), at(nov(9), 17, 0), QStringLiteral("病假")});
        records.leave.append(
            {53, 403, at(nov(3), 8, 0), at(nov(3), 12, 0), QStringLiteral("病假")});
        // A one-day trip on Tuesday the 24th.
        records.trips.append({8, 403, nov(24), nov(24)});
        // 1天 at the default's 8 hours.
        records.overtime.append({54, 403, QStringLiteral("1天"), nov(14)});
    }
};

// A random month and its neighbours: a few staff, a random schedule and calendar, and records
// of every kind, good and bad, over the three months.
struct RandomMonths
{
    // Records of the three months, with faulty ones mixed in.
    Records records;
    Rules rules;
    // First day of the first of the three months.
    QDate firstMonth;
    // The day up to which days are counted; it may lie before, inside or after the three months.
    QDate today;
};

class RandomMaker
{
public:
    // The same seed gives the same months with the same standard library, so a failing seed can be
    // run again.
    explicit RandomMaker(quint32 seed) : m_rng(seed) {}

    RandomMonths make();

private:
    // Uniform over low to high, both ends included.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }
    bool chance(int percent) { return pick(1, 100) <= percent; }
    // From three days before the first month to four days past the end of the third, so some
    // records straddle the edges.
    QDate day() { return m_first.addDays(pick(-3, m_days + 3)); }
    // About 4% of records get a number that is not in the staff table, blank or 99; the staff
    // numbers are only 1 to 6.
    int staffNumber()
    {
        if (chance(4))
            return chance(50) ? kBlankStaff : 99;
        return m_numbers[pick(0, int(m_numbers.size()) - 1)];
    }
    Schedule schedule();

    std::mt19937 m_rng;
    // Set by make() before day() is first called.
    QDate m_first;
    // Days in the three months, e.g. 30 + 31 + 31 = 92 from November.
    int m_days = 0;
    // The numbers that appear in the staff table.
    QList<int> m_numbers;
};

Schedule RandomMaker::schedule()
{
    Schedule s;
    // A start from 07:00 to 09:00 in half hours: 14 * 1800 = 25200 s.
    s.start = pick(14, 18) * 1800;
    // One in five has no lunch (start and end equal, at midnight or at the start) and a day of 3
    // to 9 hours.
    if (chance(20)) {
        s.lunchStart = s.lunchEnd = chance(50) ? 0 : s.start;
        s.end = s.start + pick(6, 18) * 1800;
    } else {
        // Otherwise a 2-4 hour morning, a 0.5-1.5 hour lunch and a 2-5 hour afternoon; the latest
        // end is 09:00 + 4 + 1.5 + 5 hours = 19:30, still within the day.
        s.lunchStart = s.start + pick(4, 8) * 1800;
        s.lunchEnd = s.lunchStart + pick(1, 3) * 1800;
        s.end = s.lunchEnd + pick(4, 10) * 1800;
    }
    // Grace of at most 10 minutes, well below the shortest possible day of 3 hours.
    s.lateGraceMinutes = pick(0, 10);
    s.earlyGraceMinutes = pick(0, 10);
    // One in five gets any set of weekdays, including none.
    s.weekdays = chance(20) ? unsigned(pick(0, 127)) : 0x1fu;
    s.judging = chance(30) ? Schedule::Judging::ByTime : Schedule::Judging::ByStatus;
    // Any of the values 0 to 2.
    s.punching = Schedule::Punching(pick(0, 2));
    return s;
}

RandomMonths RandomMaker::make()
{
    RandomMonths r;
    // A first month in any year from 2024 to 2027.
    r.firstMonth = QDate(pick(2024, 2027), pick(1, 12), 1);
    m_first = r.firstMonth;
    m_days = int(m_first.daysTo(m_first.addMonths(3)));
    // today falls before the three months one time in six, at or after their end one time in six,
    // and inside them otherwise.
    switch (pick(0, 5)) {
    case 0:
        r.today = m_first.addDays(-pick(1, 40));
        break;
    case 1:
        r.today = m_first.addDays(m_days + pick(0, 40));
        break;
    default:
        r.today = m_first.addDays(pick(0, m_days - 1));
    }

    r.rules.schedule = schedule();
    // Distinct record numbers for the calendar, so the higher-number rule decides between
    // overlapping entries.
    QList<qint64> calendarNumbers{1, 2, 3, 4, 5};
    std::shuffle(calendarNumbers.begin(), calendarNumbers.end(), m_rng);
    for (int i = pick(0, 5); i > 0; --i) {
        const QDate first = day();
        // About one entry in ten has a blank first day, and the last day may come a day before the
        // first; calendarEntryProblems expects such entries to leave days as their weekday makes
        // them.
        r.rules.calendar.append(
            {calendarNumbers[i - 1],
             chance(10) ? QDate() : first,
             first.addDays(pick(-1, 6)),
             chance(50) ? CalendarEntry::Mark::DayOff : CalendarEntry::Mark::WorkingDay,
             {}});
    }

    // Two named departments and no department.
    const QStringList departments{QStringLiteral("甲"), QStringLiteral("乙"), QString()};
    QList<int> numbers{1, 2, 3, 4, 5, 6};
    std::shuffle(numbers.begin(), numbers.end(), m_rng);
    // One to four of the shuffled numbers are in the staff table; the rest can still receive
    // assignments below.
    m_numbers = numbers.first(pick(1, 4));

    // Schedules of every kind, given to departments and to staff (some not in the staff table).
    QStringList names{r.rules.schedule.name};
    for (int i = pick(0, 3); i > 0; --i) {
        Schedule s = schedule();
        // Each pass uses a different i, so the names are distinct.
        s.name = QStringLiteral("班次%1").arg(i);
        names << s.name;
        r.rules.others << s;
    }
    // Only the two named departments can get a department schedule.
    for (const QString &department : departments.first(2)) {
        if (chance(50))
            r.rules.departmentSchedules.insert(department, names[pick(0, int(names.size()) - 1)]);
    }
    for (int number : numbers) {
        if (chance(30))
            r.rules.staffSchedules.insert(number, names[pick(0, int(names.size()) - 1)]);
    }
    for (int number : m_numbers)
        r.records.staff.append(
            {number, QStringLiteral("员工%1").arg(number), departments[pick(0, 2)]});
    // Sometimes a staff row with a blank number.
    if (chance(20))
        r.records.staff.append({kBlankStaff, QStringLiteral("无号"), departments[0]});
    // Sometimes a reading problem, which every month's list must carry.
    if (chance(20))
        r.records.readProblems.append(
            {QStringLiteral("ryxx.DB"), 0, QStringLiteral("员工号“x”不是整数")});

    // Record numbers count from 1 in each table; 5% of dates are blank at either end, and the end
    // may fall up to two days before the start.
    for (int i = pick(0, 6), record = 1; i > 0; --i, ++record) {
        const QDate first = day();
        r.records.trips.append({record, staffNumber(), chance(5) ? QDate() : first,
                                chance(5) ? QDate() : first.addDays(pick(-2, 8))});
    }

    const QStringList reasons{QStringLiteral("病假"), QStringLiteral("事假"),
                              QStringLiteral("年假"), QString()};
    for (int i = pick(0, 8), record = 1; i > 0; --i, ++record) {
        // Starts on quarter hours; one in five is moved up to 999999 ms (about 16.7 minutes) off
        // the quarter.
        QDateTime start(day(), QTime::fromMSecsSinceStartOfDay(pick(0, 95) * 15 * 60000), Qt::UTC);
        if (chance(20))
            start = start.addMSecs(pick(0, 999999));
        // The end runs from an hour before the start, so before it, to three days after.
        QDateTime end = start.addSecs(60 * pick(-60, 3 * 24 * 60));
        // A blank start or a 1899-12-30 start, each a problem.
        if (chance(5))
            start =
                chance(50) ? QDateTime() : QDateTime(QDate(1899, 12, 30), start.time(), Qt::UTC);
        if (chance(5))
            end = QDateTime();
        r.records.leave.append({record, staffNumber(), start, end, reasons[pick(0, 3)]});
    }

    // Amounts the overtime parser accepts mixed with amounts it rejects.
    const QStringList amounts{"1", "2.5", "半天",    "1天", ".5h",    "加班",
                              "",  "3小", "1.5小时", "x",   "0.25天", "1.33333"};
    for (int i = pick(0, 6), record = 1; i > 0; --i, ++record)
        r.records.overtime.append({record, staffNumber(), amounts[pick(0, int(amounts.size()) - 1)],
                                   chance(5) ? QDate() : day()});

    qint64 record = 1;
    // Each punch has a 1% chance of becoming kind Other with text "X", and another 1% of getting a
    // blank or 1899 date.
    auto punch = [&](int staff, qint64 jd, int ms, PunchRecord::Kind kind) {
        PunchRecord p{record++, staff, jd, ms, kind};
        if (chance(1)) {
            p.kind = PunchRecord::Kind::Other;
            r.records.otherPunchTexts.insert(p.record, QStringLiteral("X"));
        }
        if (chance(1))
            p.day = chance(50) ? 0 : QDate(1899, 12, 30).toJulianDay();
        r.records.punches.push_back(p);
    };
    // 99 punches too, though it is not in the staff table.
    QList<int> punching = m_numbers;
    punching << 99;
    for (int staff : punching) {
        for (int d = 0; d < m_days; ++d) {
            const qint64 jd = m_first.addDays(d).toJulianDay();
            // Each person punches on about 80% of days, 99 on about 4% (80% of 5%).
            if (!chance(80) || (staff == 99 && !chance(5)))
                continue;
            // In between 07:00 and 10:00, out between 15:00 and 19:00, each with a millisecond
            // part.
            if (chance(85))
                punch(staff, jd, pick(7 * 3600, 10 * 3600) * 1000 + pick(0, 999),
                      PunchRecord::Kind::In);
            if (chance(85))
                punch(staff, jd, pick(15 * 3600, 19 * 3600) * 1000 + pick(0, 999),
                      PunchRecord::Kind::Out);
            // A stray punch at any second of the day, in or out.
            if (chance(20))
                punch(staff, jd, pick(0, 86399) * 1000,
                      chance(50) ? PunchRecord::Kind::In : PunchRecord::Kind::Out);
        }
    }
    // Shuffled so the results cannot depend on the order in which records are stored.
    std::shuffle(r.records.punches.begin(), r.records.punches.end(), m_rng);
    return r;
}

// Every record of the four record tables once more, under a record number of its own.
constexpr qint64 kCopy = 1000000;
// Copies get record + kCopy, above any record number used here, so originals and copies can be
// told apart by number; staff and readProblems are kept once.
Records duplicated(const Records &records)
{
    Records copy = records;
    for (TripRecord r : records.trips) {
        r.record += kCopy;
        copy.trips.append(r);
    }
    for (LeaveRecord r : records.leave) {
        r.record += kCopy;
        copy.leave.append(r);
    }
    for (OvertimeRecord r : records.overtime) {
        r.record += kCopy;
        copy.overtime.append(r);
    }
    for (PunchRecord r : records.punches) {
        // The copy of an Other punch needs its text under the new number too.
        if (r.kind == PunchRecord::Kind::Other)
            copy.otherPunchTexts.insert(r.record + kCopy, records.otherPunchTexts.value(r.record));
        r.record += kCopy;
        copy.punches.push_back(r);
    }
    return copy;
}

// The sheet of `month` against its summary: the same rows with the same figures, and marks that
// count up to them (a late mark for each late day, an empty cell for each day after today ...).
void checkSheet(const MonthSheet &sheet, const MonthSummary &summary, const QDate &today,
                const QString &where)
{
    QCOMPARE(sheet.month, summary.month);
    QCOMPARE(sheet.problems, summary.problems);
    QVERIFY2(sheet.rows.size() == summary.rows.size(), qPrintable(where));
    const int days = summary.month.daysInMonth();
    // Days counted from the month's first day to today inclusive, clamped to the month: with today
    // on 18 November, 17 + 1 = 18; a today before the month gives 0, one after it gives 30.
    const qint64 counted = std::clamp<qint64>(summary.month.daysTo(today) + 1, 0, days);
    using K = SheetCell::Kind;
    for (qsizetype i = 0; i < sheet.rows.size(); ++i) {
        const SheetRow &row = sheet.rows[i];
        const QString at = where + QStringLiteral(" staff %1").arg(row.number);
        QCOMPARE(row.number, summary.rows[i].number);
        QCOMPARE(row.name, summary.rows[i].name);
        QCOMPARE(row.department, summary.rows[i].department);
        QCOMPARE(row.figures, summary.rows[i].figures);
        QVERIFY2(row.cells.size() == days, qPrintable(at));
        Figures marked;
        for (qsizetype d = 0; d < row.cells.size(); ++d) {
            const SheetCell &cell = row.cells[d];
            // Exactly the cells after the counted days are Upcoming.
            QVERIFY2((cell.kind == K::Upcoming) == (d >= counted), qPrintable(at));
            // Only Upcoming and RestDay cells are blank; a day off shows 休.
            QVERIFY2(cell.text.isEmpty() == (cell.kind == K::Upcoming || cell.kind == K::RestDay),
                     qPrintable(at));
            // Days off and rest days are not working days.
            const bool working =
                cell.kind != K::Upcoming && cell.kind != K::RestDay && cell.kind != K::DayOff;
            marked.workingDays += working;
            // Late, early and missing-punch cells are present days that carry a mark.
            marked.presentDays += cell.kind == K::Present || cell.kind == K::LateOrEarly ||
                                  cell.kind == K::MissingPunch;
            marked.leaveDays += cell.kind == K::Leave;
            // Trip cells are exactly 差, even when there is leave on the day.
            marked.tripDays += cell.text == u"差";
            // Absent cells start with 旷 and may carry a leave mark after it, as in 旷病.
            marked.absentDays += cell.text.startsWith(u'旷');
            // Missing-punch cells start with 缺, as in 缺迟.
            marked.missingPunchDays += cell.text.startsWith(u'缺');
            // 迟 and 早 count anywhere in a working day's text: 迟早, 缺迟 and 迟病 all count.
            marked.lateCount += working && cell.text.contains(u'迟');
            marked.earlyCount += working && cell.text.contains(u'早');
        }
        const Figures &f = row.figures;
        // Each count of marks must equal the figure it stands for.
        for (auto [got, wanted] : {std::pair(marked.workingDays, f.workingDays),
                                   {marked.presentDays, f.presentDays},
                                   {marked.leaveDays, f.leaveDays},
                                   {marked.tripDays, f.tripDays},
                                   {marked.absentDays, f.absentDays},
                                   {marked.missingPunchDays, f.missingPunchDays},
                                   {marked.lateCount, f.lateCount},
                                   {marked.earlyCount, f.earlyCount}})
            QVERIFY2(
                got == wanted,
                qPrintable(at + QStringLiteral(": %1 marked, %2 counted").arg(got).arg(wanted)));
    }
}

// What every summary obeys, checked on the random months of one seed.
void checkRandomMonths(quint32 seed)
{
    const RandomMonths r = RandomMaker(seed).make();
    const QString where = QStringLiteral("seed %1").arg(seed);
    // The rules made for any seed must report no problem.
    QVERIFY2(r.rules.problem().isEmpty(), qPrintable(where));
    // Three months in one call, compared below with each month summarized on its own.
    const QList<MonthSummary> months =
        summarizeMonths(r.records, r.rules, r.firstMonth, 3, r.today);
    QVERIFY2(months.size() == 3, qPrintable(where));
    // Every trip, leave, overtime and punch record twice, the second time under a new number.
    const Records twice = duplicated(r.records);
    const QList<MonthSummary> monthsTwice =
        summarizeMonths(twice, r.rules, r.firstMonth, 3, r.today);

    for (int m = 0; m < 3; ++m) {
        const MonthSummary &summary = months[m];
        const QDate month = r.firstMonth.addMonths(m);
        const QString at = where + QStringLiteral(" month %1").arg(month.toString("yyyy-MM"));
        QCOMPARE(summary.month, month);
        // A month summarized alone must match the same month from the three-month call.
        const MonthSummary one = summarizeMonth(r.records, r.rules, month, r.today);
        QVERIFY2(one.rows.size() == summary.rows.size(), qPrintable(at));
        for (qsizetype i = 0; i < one.rows.size(); ++i) {
            QCOMPARE(one.rows[i].number, summary.rows[i].number);
            QCOMPARE(one.rows[i].department, summary.rows[i].department);
            QCOMPARE(one.rows[i].figures, summary.rows[i].figures);
        }
        QCOMPARE(one.problems, summary.problems);
        checkSheet(monthSheet(r.records, r.rules, month, r.today), summary, r.today, at);
        // Stops at the first failure so that one bad month does not flood the log.
        if (QTest::currentTestFailed())
            return;

        const qint64 daysCounted =
            std::clamp<qint64>(month.daysTo(r.today) + 1, 0, month.daysInMonth());
        Figures sum;
        for (const StaffRow &row : summary.rows) {
            const Figures &f = row.figures;
            // Each row's schedule is looked up by the row's number and department.
            const Schedule &schedule = r.rules.scheduleOf(row.number, row.department);
            const qint64 dailyMs = schedule.dailyMs();
            // Nothing to punch: nobody is absent, late, early or missing a punch. The in-punch
            // alone: nobody leaves early.
            if (schedule.punching == Schedule::Punching::Nothing)
                QVERIFY2(f.absentDays == 0 && f.lateCount == 0 && f.earlyCount == 0 &&
                             f.missingPunchDays == 0,
                         qPrintable(at));
            if (schedule.punching == Schedule::Punching::InOnly)
                QVERIFY2(f.earlyCount == 0, qPrintable(at));
            // The working days are the person's weekdays, as the school calendar marks them.
            int working = 0;
            // Working days are recounted with isWorkingDay, apart from the summary.
            for (qint64 d = 0; d < daysCounted; ++d)
                working += r.rules.isWorkingDay(month.addDays(d), schedule);
            QVERIFY2(f.workingDays == working, qPrintable(at));
            // Each counted working day is one of present, leave, trip or absent.
            QVERIFY2(f.workingDays == f.presentDays + f.leaveDays + f.tripDays + f.absentDays,
                     qPrintable(at));
            QVERIFY2(f.workingDays <= daysCounted, qPrintable(at));
            // Late, early and missing punch are marks on present days.
            QVERIFY2(f.lateCount <= f.presentDays && f.earlyCount <= f.presentDays &&
                         f.missingPunchDays <= f.presentDays,
                     qPrintable(at));
            // Leave is at most a full day on each working day: 19 days of 8 hours allow 152 hours.
            QVERIFY2(f.leaveMs >= 0 && f.leaveMs <= f.workingDays * dailyMs, qPrintable(at));
            // Each whole day of leave counts the schedule's full day.
            QVERIFY2(f.leaveDays * dailyMs <= f.leaveMs, qPrintable(at));
            QVERIFY2(f.overtimeMs >= 0, qPrintable(at));
            // When no day is counted, leave and overtime count nothing.
            if (daysCounted == 0)
                QVERIFY2(f.overtimeMs == 0 && f.leaveMs == 0, qPrintable(at));
            qint64 byReason = 0;
            for (qint64 ms : f.leaveMsByReason)
                byReason += ms;
            // The amounts per reason, blank reason included, add up to the total.
            QVERIFY2(byReason == f.leaveMs, qPrintable(at));

            // sumOfDays leaves the reasons empty.
            Figures ofDays = f;
            ofDays.leaveMsByReason.clear();
            const QList<DayDetail> days =
                dayDetails(r.records, r.rules, month, r.today, row.number);
            // One detail per calendar day.
            QCOMPARE(days.size(), month.daysInMonth());
            QCOMPARE(sumOfDays(days), ofDays);
            // Days after today are NotWorking and carry no overtime.
            for (qsizetype d = daysCounted; d < days.size(); ++d)
                QVERIFY2(days[d].kind == DayDetail::Kind::NotWorking && days[d].overtimeMs == 0,
                         qPrintable(at));

            // Per-row sums of a few figures, compared below with total().
            sum.workingDays += f.workingDays;
            sum.lateCount += f.lateCount;
            sum.leaveMs += f.leaveMs;
            sum.overtimeMs += f.overtimeMs;
        }
        const Figures total = summary.total();
        QCOMPARE(total.workingDays, sum.workingDays);
        QCOMPARE(total.lateCount, sum.lateCount);
        QCOMPARE(total.leaveMs, sum.leaveMs);
        QCOMPARE(total.overtimeMs, sum.overtimeMs);
        Figures ofDepartments;
        // Each department's own summary; the staff without a department are asked for with an
        // empty string, as 300 is in goldenRowOrderAndDepartments.
        for (const QString &department : summary.departments()) {
            const MonthSummary part =
                summarizeMonth(r.records, r.rules, month, r.today,
                               department.isNull() ? QLatin1String("") : department);
            Figures ofPart;
            for (const StaffRow &row : part.rows) {
                QCOMPARE(row.department, department);
                ofPart += row.figures;
            }
            // total(department) must equal the sum of that department's rows.
            QCOMPARE(summary.total(department), ofPart);
            ofDepartments += ofPart;
        }
        // The departments together make up the whole.
        QCOMPARE(ofDepartments, total);

        // Every record twice: the same figures, and each problem once more under the copy's
        // record number.
        const MonthSummary &twiceSummary = monthsTwice[m];
        QVERIFY2(twiceSummary.rows.size() == summary.rows.size(), qPrintable(at));
        for (qsizetype i = 0; i < summary.rows.size(); ++i)
            QCOMPARE(twiceSummary.rows[i].figures, summary.rows[i].figures);
        QList<Problem> originals;
        QList<Problem> copies;
        for (Problem p : twiceSummary.problems) {
            // A copy's problem, mapped back to its original's number.
            if (p.record >= kCopy) {
                p.record -= kCopy;
                // A copy of overtime that counts is named as the original's repetition.
                if (p.table == u"jbjl.DB" &&
                    p.what == QStringLiteral("与记录 %1 重复（同一天、同样的加班时间），只计一次")
                                  .arg(p.record))
                    continue;
                copies << p;
            } else {
                originals << p;
            }
        }
        // The originals' problems are unchanged and in the same order.
        QCOMPARE(originals, summary.problems);
        QList<Problem> computed = summary.problems;
        // Reading problems are not copied, so they appear only once.
        computed.removeIf([&](const Problem &p) { return r.records.readProblems.contains(p); });
        // Every computed problem appears once more for the copy, in the same order.
        QCOMPARE(copies, computed);
    }
}

} // namespace

class MonthSummaryTest : public QObject
{
    Q_OBJECT
private slots:
    void goldenRows_data();
    void goldenRows();
    void goldenDays_data();
    void goldenDays();
    void goldenProblems_data();
    void goldenProblems();
    void repeatedOvertime_data();
    void repeatedOvertime();
    void goldenRowOrderAndDepartments();
    void goldenDaysAddUpToTheRows();
    void scheduleOfStaff_data();
    void scheduleOfStaff();
    void goldenSheetMarks_data();
    void goldenSheetMarks();
    void goldenSheetRowsAreTheSummarys();
    void sheetMarksTheMainLeaveReason_data();
    void sheetMarksTheMainLeaveReason();

    void randomMonths();

    void scheduleProblems_data();
    void scheduleProblems();
    void calendarEntryProblems_data();
    void calendarEntryProblems();
    void timeFromText_data();
    void timeFromText();
    void timeText_data();
    void timeText();
    void overtimeText_data();
    void overtimeText();
    void hoursText_data();
    void hoursText();
};

// Each row is a month, a today, a staff number and the figures expected for that person.
void MonthSummaryTest::goldenRows_data()
{
    QTest::addColumn<QDate>("month");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("number");
    QTest::addColumn<Figures>("expected");

    // After November, so every day of it is counted.
    const QDate after(2026, 12, 15);
    // Counts the 1st to the 18th.
    const QDate eighteenth = nov(18);
    const QString sick = QStringLiteral("病假");
    const QString personal = QStringLiteral("事假");
    const QString annual = QStringLiteral("年假");

    // Absent on Saturday the 7th (a working day) and the 9th; late on the 3rd (a second past the
    // grace), the 5th and the 12th (earliest In 09:00); early on the 3rd and the 6th; missing
    // punches on the 5th and 6th. Overtime 半天 on Saturday the 14th and 1.5小 on the 2nd.
    QTest::newRow("101 month") << nov(1) << after << 101
                               << figures(19, 17, 0, 0, 2, 3, 2, 2, 0, 5.5);
    // The working days up to the 18th are 2-7, 9, 10, 12, 13 and 16-18 (13), and all of 101's
    // late, early, missing and absent days fall before then.
    QTest::newRow("101 to the 18th")
        << nov(1) << eighteenth << 101 << figures(13, 11, 0, 0, 2, 3, 2, 2, 0, 5.5);
    // Leave days the 9th and the 16th; late only on the 3rd (13:06 after a morning's leave).
    // 病假 4+4+4 (2nd-4th) + 8 (16th, covered twice, the lower record owning it);
    // 事假 2 (5th) + 1.5 (6th) + 2 + 2 (across midnight 12th-13th) + 4 (17th);
    // 年假 8 (9th) + 4 (30th, of leave running into December).
    QTest::newRow("205 month") << nov(1) << after << 205
                               << figures(19, 17, 2, 0, 0, 1, 0, 0, 43.5, 0,
                                          {{sick, 20}, {personal, 11.5}, {annual, 12}});
    // The 30th's 4 hours of 年假 are not yet counted: 43.5 - 4 = 39.5.
    QTest::newRow("205 to the 18th")
        << nov(1) << eighteenth << 205
        << figures(13, 11, 2, 0, 0, 1, 0, 0, 39.5, 0, {{sick, 20}, {personal, 11.5}, {annual, 8}});
    // Trips 13-16 (over a weekend: the 13th and 16th) and 24-26 with 25-27 (four days); absent on
    // the 30th. Overtime 2天 on a trip day, 1.5h on the 25th.
    QTest::newRow("102 month") << nov(1) << after << 102
                               << figures(19, 12, 0, 6, 1, 0, 0, 0, 0, 17.5);
    // Only the 13th and 16th of the trips count, and only the 16 hours of overtime on the 13th.
    QTest::newRow("102 to the 18th")
        << nov(1) << eighteenth << 102 << figures(13, 11, 0, 2, 0, 0, 0, 0, 0, 16);
    // No records: absent on all 19 days.
    QTest::newRow("300 month") << nov(1) << after << 300 << figures(19, 0, 0, 0, 19, 0, 0, 0, 0, 0);
    QTest::newRow("300 to the 18th")
        << nov(1) << eighteenth << 300 << figures(13, 0, 0, 0, 13, 0, 0, 0, 0, 0);
    // The 4th has only a punch of another kind; "3" entered twice for the 2nd is three hours.
    QTest::newRow("206 month") << nov(1) << after << 206 << figures(19, 18, 0, 0, 1, 0, 0, 0, 0, 3);
    // Absent on the 4th and present on the other 12.
    QTest::newRow("206 to the 18th")
        << nov(1) << eighteenth << 206 << figures(13, 12, 0, 0, 1, 0, 0, 0, 0, 3);
    // A month after today counts nothing, not even overtime or leave in it.
    for (int number : {101, 205, 102, 300, 206})
        QTest::addRow("%d in December, today in November", number)
            << QDate(2026, 12, 1) << eighteenth << number << Figures{};
    // December has 23 weekdays and no punches at all; record 49's "1" on the 5th gives 1 hour.
    QTest::newRow("101 in December") << QDate(2026, 12, 1) << QDate(2027, 1, 1) << 101
                                     << figures(23, 0, 0, 0, 23, 0, 0, 0, 0, 1);
    // Record 22 runs to 17:00 on 2 December: two whole days, 16 hours.
    QTest::newRow("205 in December") << QDate(2026, 12, 1) << QDate(2027, 1, 1) << 205
                                     << figures(23, 0, 2, 0, 21, 0, 0, 0, 16, 0, {{annual, 16}});

    // Staff of other schedules (NovemberSchedules).
    // 401: 22 working days, absent on the 21st; late on the 14th and 16th, early on the 2nd.
    // To the 18th: the working days 2-7, 9, 10, 12-14, 16-18 (14), all present.
    QTest::newRow("401 month") << nov(1) << after << 401
                               << figures(22, 21, 0, 0, 1, 2, 1, 0, 4.5, 8.5, {{personal, 4.5}});
    // The Saturdays 7 and 14 raise his count to 14; the 21st comes later.
    QTest::newRow("401 to the 18th")
        << nov(1) << eighteenth << 401
        << figures(14, 14, 0, 0, 0, 2, 1, 0, 4.5, 8.5, {{personal, 4.5}});
    // 402: late on the 3rd, in-punch missing on the 4th, absent on the 5th; never early.
    QTest::newRow("402 month") << nov(1) << after << 402 << figures(19, 18, 0, 0, 1, 1, 0, 1, 0, 0);
    // 403: 19 working days: a leave day, a trip day, the other 17 present without a punch.
    QTest::newRow("403 month") << nov(1) << after << 403
                               << figures(19, 17, 1, 1, 0, 0, 0, 0, 12, 8, {{sick, 12}});
    // The trip on the 24th comes later; 8 + 4 hours of 病假 and the 14th's overtime are counted.
    QTest::newRow("403 to the 18th")
        << nov(1) << eighteenth << 403 << figures(13, 12, 1, 0, 0, 0, 0, 0, 12, 8, {{sick, 12}});
}

void MonthSummaryTest::goldenRows()
{
    QFETCH(QDate, month);
    QFETCH(QDate, today);
    QFETCH(int, number);
    QFETCH(Figures, expected);
    // The staff of the default schedule keep their figures whatever other staff keep.
    const November plain;
    // NovemberSchedules adds 401-403 and their schedules; the plain staff must get the same
    // figures from both fixtures.
    const NovemberSchedules more;
    for (const November *n : {&plain, static_cast<const November *>(&more)}) {
        // 401 to 403 exist only in NovemberSchedules.
        if (n == &plain && number > 400)
            continue; // not of the plain month
        const MonthSummary summary = summarizeMonth(n->records, n->rules, month, today);
        QCOMPARE(summary.month, month);
        // Rows are found by number, not by position.
        const auto row = std::find_if(summary.rows.cbegin(), summary.rows.cend(),
                                      [&](const StaffRow &r) { return r.number == number; });
        QVERIFY(row != summary.rows.cend());
        QCOMPARE(row->figures, expected);
    }
}

void MonthSummaryTest::goldenDays_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("dayOfMonth");
    QTest::addColumn<DayDetail::Kind>("kind");
    // In and out are milliseconds of the day, or -1 when none is used.
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");
    QTest::addColumn<QString>("flags"); // L late, E early, M missing punch
    // The day's start and end after leave, as timeText shows them.
    QTest::addColumn<QString>("effective");
    QTest::addColumn<double>("leaveHours");
    QTest::addColumn<double>("overtimeHours");

    using K = DayDetail::Kind;
    // The default day, unchanged by leave.
    const QString day = QStringLiteral("08:00-17:00");
    // clang-format off
    QTest::newRow("in and out exactly at the grace")  << 101 << 2  << K::Present << msOf(8, 5) << msOf(16, 55) << "" << day << 0.0 << 1.5;
    QTest::newRow("a second past the grace each way") << 101 << 3  << K::Present << msOf(8, 5, 1) << msOf(16, 54, 59) << "LE" << day << 0.0 << 0.0;
    QTest::newRow("milliseconds past the grace")      << 101 << 4  << K::Present << msOf(8, 5, 0, 999) << msOf(17, 0) << "" << day << 0.0 << 0.0;
    QTest::newRow("only in, late")                    << 101 << 5  << K::Present << msOf(8, 10) << -1 << "LM" << day << 0.0 << 0.0;
    QTest::newRow("only out, early")                  << 101 << 6  << K::Present << -1 << msOf(16, 0) << "EM" << day << 0.0 << 0.0;
    QTest::newRow("a 班 Saturday without punches")    << 101 << 7  << K::Absent << -1 << -1 << "" << day << 0.0 << 0.0;
    QTest::newRow("earliest In, latest Out")          << 101 << 10 << K::Present << msOf(7, 50) << msOf(17, 10) << "" << day << 0.0 << 0.0;
    QTest::newRow("a 休 Wednesday")                   << 101 << 11 << K::NotWorking << -1 << -1 << "" << day << 0.0 << 0.0;
    // The out is the latest Out, 17:00.
    QTest::newRow("an early Out is no In")            << 101 << 12 << K::Present << msOf(9, 0) << msOf(17, 0) << "L" << day << 0.0 << 0.0;
    QTest::newRow("半天 on a Saturday")               << 101 << 14 << K::NotWorking << -1 << -1 << "" << day << 0.0 << 4.0;
    // Entry 4 (off) beats entry 3 (working) on the 20th.
    QTest::newRow("of two entries the later decides") << 101 << 20 << K::NotWorking << -1 << -1 << "" << day << 0.0 << 0.0;
    QTest::newRow("morning leave, in at 13:04")       << 205 << 2  << K::Present << msOf(13, 4) << msOf(17, 5) << "" << "13:00-17:00" << 4.0 << 0.0;
    QTest::newRow("morning leave, in at 13:06")       << 205 << 3  << K::Present << msOf(13, 6) << msOf(17, 5) << "L" << "13:00-17:00" << 4.0 << 0.0;
    QTest::newRow("leave ending inside lunch")        << 205 << 4  << K::Present << msOf(13, 4) << msOf(17, 5) << "" << "13:00-17:00" << 4.0 << 0.0;
    QTest::newRow("leave covering the end of day")    << 205 << 5  << K::Present << msOf(7, 55) << msOf(14, 56) << "" << "08:00-15:00" << 2.0 << 0.0;
    // 11:00-12:00 plus 13:00-13:30 makes 1.5 hours, since lunch is not leave; the day's ends do
    // not move.
    QTest::newRow("leave over lunch")                 << 205 << 6  << K::Present << msOf(7, 55) << msOf(17, 5) << "" << day << 1.5 << 0.0;
    // A whole day of leave moves the start to the end and the end to the start: 17:00-08:00.
    QTest::newRow("a whole day's leave")              << 205 << 9  << K::Leave << -1 << -1 << "" << "17:00-08:00" << 8.0 << 0.0;
    QTest::newRow("leave from the afternoon on")      << 205 << 12 << K::Present << msOf(7, 55) << msOf(15, 0) << "" << "08:00-15:00" << 2.0 << 0.0;
    QTest::newRow("leave past midnight to 10:00")     << 205 << 13 << K::Present << msOf(10, 3) << msOf(17, 5) << "" << "10:00-17:00" << 2.0 << 0.0;
    // The 16th has ordinary punches, but a leave day reports none (-1); two records give 8 hours,
    // not 16.
    QTest::newRow("overlapping leave, punches there") << 205 << 16 << K::Leave << -1 << -1 << "" << "17:00-08:00" << 8.0 << 0.0;
    QTest::newRow("overlapping leave, next morning")  << 205 << 17 << K::Present << msOf(13, 2) << msOf(17, 5) << "" << "13:00-17:00" << 4.0 << 0.0;
    QTest::newRow("afternoon leave into December")    << 205 << 30 << K::Present << msOf(7, 55) << msOf(11, 58) << "" << "08:00-12:00" << 4.0 << 0.0;
    // Punches on a trip day are not reported; 2天 is twice the 8-hour day.
    QTest::newRow("2天 on a trip day")                << 102 << 13 << K::Trip << -1 << -1 << "" << day << 0.0 << 16.0;
    QTest::newRow("a Saturday within a trip")         << 102 << 14 << K::NotWorking << -1 << -1 << "" << day << 0.0 << 0.0;
    QTest::newRow("a lone In on a trip day")          << 102 << 24 << K::Trip << -1 << -1 << "" << day << 0.0 << 0.0;
    // Leave on a trip day counts nothing, while the 1.5 hours of overtime still count.
    QTest::newRow("leave on a trip day")              << 102 << 25 << K::Trip << -1 << -1 << "" << day << 0.0 << 1.5;
    QTest::newRow("a punch of another kind only")     << 206 << 4  << K::Absent << -1 << -1 << "" << day << 0.0 << 0.0;
    // Staff of other schedules (NovemberSchedules).
    const QString sixDays = QStringLiteral("07:30-16:30");
    const QString gate = QStringLiteral("07:00-15:00");
    QTest::newRow("six days: early by his end")        << 401 << 2  << K::Present << msOf(7, 25) << msOf(16, 20) << "E" << sixDays << 0.0 << 0.0;
    QTest::newRow("six days: a Saturday, late")        << 401 << 14 << K::Present << msOf(7, 36) << msOf(16, 35) << "L" << sixDays << 0.0 << 0.0;
    QTest::newRow("six days: 1天 is his 8.5 hours")    << 401 << 15 << K::NotWorking << -1 << -1 << "" << sixDays << 0.0 << 8.5;
    QTest::newRow("six days: his leave, his lunch")    << 401 << 16 << K::Present << msOf(12, 40) << msOf(16, 35) << "L" << "12:30-16:30" << 4.5 << 0.0;
    QTest::newRow("six days: a 休 day is off")         << 401 << 19 << K::NotWorking << -1 << -1 << "" << sixDays << 0.0 << 0.0;
    QTest::newRow("six days: a Saturday absent")       << 401 << 21 << K::Absent << -1 << -1 << "" << sixDays << 0.0 << 0.0;
    // 出 at 06:58 comes before the 11:00 middle, so it is the in-punch; with only the in-punch
    // asked for, no missing out is flagged.
    QTest::newRow("by time: 出 in the morning is in")  << 402 << 2  << K::Present << msOf(6, 58) << -1 << "" << gate << 0.0 << 0.0;
    QTest::newRow("by time: late")                     << 402 << 3  << K::Present << msOf(7, 1) << -1 << "L" << gate << 0.0 << 0.0;
    QTest::newRow("by time: 入 after the middle is out") << 402 << 4 << K::Present << -1 << msOf(15, 10) << "M" << gate << 0.0 << 0.0;
    QTest::newRow("in only: no punch")                 << 402 << 5  << K::Absent << -1 << -1 << "" << gate << 0.0 << 0.0;
    // 06:50 of another kind is the in-punch; 13:00 is the out, and with only the in-punch asked
    // for it is not early.
    QTest::newRow("by time: another kind counts")      << 402 << 6  << K::Present << msOf(6, 50) << msOf(13, 0) << "" << gate << 0.0 << 0.0;
    // The calendar's working Saturday applies to his schedule too.
    QTest::newRow("a 班 Saturday for everybody")       << 402 << 7  << K::Present << msOf(6, 58) << -1 << "" << gate << 0.0 << 0.0;
    // Nothing to punch: present without any in or out.
    QTest::newRow("exempt: present without punches")   << 403 << 2  << K::Present << -1 << -1 << "" << day << 0.0 << 0.0;
    QTest::newRow("exempt: part of a day on leave")    << 403 << 3  << K::Present << -1 << -1 << "" << "13:00-17:00" << 4.0 << 0.0;
    QTest::newRow("exempt: a whole day's leave")       << 403 << 9  << K::Leave << -1 << -1 << "" << "17:00-08:00" << 8.0 << 0.0;
    QTest::newRow("exempt: a trip")                    << 403 << 24 << K::Trip << -1 << -1 << "" << day << 0.0 << 0.0;
    // clang-format on
}

void MonthSummaryTest::goldenDays()
{
    QFETCH(int, number);
    QFETCH(int, dayOfMonth);
    QFETCH(DayDetail::Kind, kind);
    QFETCH(int, in);
    QFETCH(int, out);
    QFETCH(QString, flags);
    QFETCH(QString, effective);
    QFETCH(double, leaveHours);
    QFETCH(double, overtimeHours);

    const NovemberSchedules n;
    // today is after November, so every day of it is judged.
    const QList<DayDetail> days =
        dayDetails(n.records, n.rules, nov(1), QDate(2026, 12, 15), number);
    QCOMPARE(days.size(), 30);
    // Day n sits at index n - 1.
    const DayDetail &d = days[dayOfMonth - 1];
    QCOMPARE(d.day, nov(dayOfMonth));
    QCOMPARE(d.kind, kind);
    QCOMPARE(d.in, in);
    QCOMPARE(d.out, out);
    QCOMPARE(d.late, flags.contains(u'L'));
    QCOMPARE(d.early, flags.contains(u'E'));
    QCOMPARE(d.missingPunch, flags.contains(u'M'));
    // The effective times are seconds of the day.
    QCOMPARE(attendance::timeText(d.effectiveStart) + u'-' + attendance::timeText(d.effectiveEnd),
             effective);
    QCOMPARE(d.leaveMs, hours(leaveHours));
    QCOMPARE(d.overtimeMs, hours(overtimeHours));
}

void MonthSummaryTest::scheduleOfStaff_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("schedule");
    QTest::addColumn<int>("middle");

    // The default 08:00-17:00 has its middle at 12:30.
    QTest::newRow("the default") << 101 << "默认" << 12 * 3600 + 30 * 60;
    // (07:30 + 16:30) / 2 = 12:00.
    QTest::newRow("a department's") << 401 << "后勤" << 12 * 3600;
    // (07:00 + 15:00) / 2 = 11:00, though 402 belongs to 后勤组.
    QTest::newRow("his own over his department's") << 402 << "门卫" << 11 * 3600;
    // 免打卡 keeps the default's hours, so the middle is the same.
    QTest::newRow("his own in a department of the default")
        << 403 << "免打卡" << 12 * 3600 + 30 * 60;
    // Unknown numbers get the default; the test expects its name to be 默认, which NovemberSchedules
    // never sets.
    QTest::newRow("not in the staff") << 999 << "默认" << 12 * 3600 + 30 * 60;
}

void MonthSummaryTest::scheduleOfStaff()
{
    QFETCH(int, number);
    QFETCH(QString, schedule);
    QFETCH(int, middle);
    const NovemberSchedules n;
    // 999 has no department, so value() returns an empty string.
    QCOMPARE(n.rules.scheduleOf(number, n.rules.staffDepartments.value(number)).name, schedule);
    QCOMPARE(n.rules.dayMiddle(number), middle);
    QVERIFY(n.rules.problem().isEmpty());
    // A space typed after the department's name in the staff table is not seen in any window.
    QCOMPARE(n.rules.scheduleOf(number, n.rules.staffDepartments.value(number) + u' ').name,
             schedule);
}

void MonthSummaryTest::goldenProblems_data()
{
    QTest::addColumn<QDate>("month");
    QTest::addColumn<QStringList>("expected");

    // Each line is "table record text"; the lists run in the table order ryxx, ccjl, qjjl, jbjl,
    // cqjl and in record order within each table.
    const QString ryxx = QStringLiteral("ryxx.DB 0 员工号“abc”不是整数");
    const QString trip7 = QStringLiteral("ccjl.DB 7 出差开始时间为空");
    const QString leave30 = QStringLiteral("qjjl.DB 30 请假开始时间早于1900年（可能只输入了时间）");
    const QString leave36 = QStringLiteral("qjjl.DB 36 请假结束时间为空");
    const QString overtime48 = QStringLiteral("jbjl.DB 48 加班日期为空");
    const QString punch9002 = QStringLiteral("cqjl.DB 9002 出入时间早于1900年（可能只输入了时间）");
    // Met while reading; the blank time that follows from it is not listed once more.
    const QString punch9003 = QStringLiteral("cqjl.DB 9003 出入时间“8点”读不出日期时间");
    const QString unknown = QStringLiteral("员工号 999 不在员工信息中");

    // Records of October (trip 6, leave 34, leave 35 ending at midnight, punch 9006) are not
    // November's; leave 33 from October into November is.
    QTest::newRow("November")
        << nov(1)
        << QStringList{ryxx,
                       "ccjl.DB 4 出差结束时间早于出差开始时间",
                       "ccjl.DB 5 " + unknown,
                       trip7,
                       leave30,
                       "qjjl.DB 31 请假结束时间早于请假开始时间",
                       "qjjl.DB 32 员工号为空",
                       "qjjl.DB 33 " + unknown,
                       leave36,
                       "jbjl.DB 45 与记录 44 重复（同一天、同样的加班时间），只计一次",
                       "jbjl.DB 46 加班时间“加班”读不出时长",
                       "jbjl.DB 47 " + unknown,
                       overtime48,
                       "cqjl.DB 9001 出入情况“X”不是“入”或“出”",
                       punch9002,
                       punch9003,
                       "cqjl.DB 9004 员工号为空",
                       "cqjl.DB 9005 " + unknown};
    // Those that cannot be dated are in every month's list.
    QTest::newRow("December") << QDate(2026, 12, 1)
                              << QStringList{ryxx,       trip7,     leave30,  leave36,
                                             overtime48, punch9002, punch9003};
}

void MonthSummaryTest::goldenProblems()
{
    QFETCH(QDate, month);
    QFETCH(QStringList, expected);
    // A punch of another kind judged by the time of day (402's) is no problem.
    const November plain;
    const NovemberSchedules more;
    // Both fixtures give the same list.
    for (const November *n : {&plain, static_cast<const November *>(&more)}) {
        // Listed whatever today is.
        for (const QDate &today : {QDate(2026, 1, 1), QDate(2027, 1, 1)})
            QCOMPARE(problemLines(summarizeMonth(n->records, n->rules, month, today).problems),
                     expected);
    }
}

void MonthSummaryTest::repeatedOvertime_data()
{
    QTest::addColumn<QList<int>>("records"); // as stored, all of one person on one day
    QTest::addColumn<QStringList>("amounts");
    QTest::addColumn<QStringList>("expected");

    // The expected text for a record that repeats the given first record.
    const auto repeats = [](int record, int first) {
        return QStringLiteral("jbjl.DB %1 与记录 %2 重复（同一天、同样的加班时间），只计一次")
            .arg(record)
            .arg(first);
    };
    QTest::newRow("in record order")
        << QList<int>{44, 45} << QStringList{"3", "3"} << QStringList{repeats(45, 44)};
    QTest::newRow("the later record stored first")
        << QList<int>{45, 44} << QStringList{"3", "3"} << QStringList{repeats(45, 44)};
    // 46 is stored first, yet 44, the lowest number, is the one named as repeated.
    QTest::newRow("three, the first in the middle")
        << QList<int>{46, 44, 45} << QStringList{"3", "3", "3"}
        << QStringList{repeats(45, 44), repeats(46, 44)};
    // Amounts are compared once read: "3h" and "3" are both 3 hours.
    QTest::newRow("the same hours written otherwise")
        << QList<int>{45, 44} << QStringList{"3h", "3"} << QStringList{repeats(45, 44)};
    // Different amounts are no repeat, and 3 + 2 = 5 hours count.
    QTest::newRow("another amount") << QList<int>{44, 45} << QStringList{"3", "2"} << QStringList{};
}

// A repeated entry is named after the lowest record number, in whatever order they are stored.
void MonthSummaryTest::repeatedOvertime()
{
    QFETCH(QList<int>, records);
    QFETCH(QStringList, amounts);
    QFETCH(QStringList, expected);
    Records r;
    r.staff = {{206, QStringLiteral("孙七"), QString()}};
    // Appended in the row's stored order.
    for (qsizetype i = 0; i < records.size(); ++i)
        r.overtime.append({records[i], 206, amounts[i], nov(2)});
    // With default Rules; plain hours do not depend on the day's length.
    const MonthSummary summary = summarizeMonth(r, Rules(), nov(1), QDate(2026, 12, 15));
    QCOMPARE(problemLines(summary.problems), expected);
    // A repeated amount counts once, 3 hours.
    QCOMPARE(summary.rows.value(0).figures.overtimeMs, hours(expected.isEmpty() ? 5 : 3));
}

void MonthSummaryTest::goldenRowOrderAndDepartments()
{
    const November n;
    const QDate today(2026, 12, 15);
    const MonthSummary all = summarizeMonth(n.records, n.rules, nov(1), today);
    QList<int> numbers;
    for (const StaffRow &row : all.rows)
        numbers << row.number;
    // 语文组's 101 and 102, then 数学组's 205 and 206, then 300 without a department; the kBlankStaff
    // person gets no row.
    QCOMPARE(numbers, (QList<int>{101, 102, 205, 206, 300}));
    QCOMPARE(all.rows.first().name, QStringLiteral("张三"));
    QCOMPARE(all.departments(),
             (QStringList{QStringLiteral("语文组"), QStringLiteral("数学组"), QString()}));
    // 205 and 206 as in goldenRows.
    QCOMPARE(all.total(QStringLiteral("数学组")), figures(38, 35, 2, 0, 1, 1, 0, 0, 43.5, 3,
                                                          {{QStringLiteral("病假"), 20},
                                                           {QStringLiteral("事假"), 11.5},
                                                           {QStringLiteral("年假"), 12}}));
    // Five rows of 19 days each.
    QCOMPARE(all.total().workingDays, 5 * 19);

    const MonthSummary maths =
        summarizeMonth(n.records, n.rules, nov(1), today, QStringLiteral("数学组"));
    QCOMPARE(maths.rows.size(), 2);
    QCOMPARE(maths.rows[0].number, 205);
    QCOMPARE(maths.rows[1].number, 206);
    // Choosing a department does not narrow the problem list.
    QCOMPARE(maths.problems, all.problems);
    // The empty string selects the staff without a department.
    const MonthSummary blank = summarizeMonth(n.records, n.rules, nov(1), today, QLatin1String(""));
    QCOMPARE(blank.rows.size(), 1);
    QCOMPARE(blank.rows[0].number, 300);
}

void MonthSummaryTest::goldenDaysAddUpToTheRows()
{
    const NovemberSchedules n;
    // Both a partly counted month and a whole one.
    for (const QDate &today : {nov(18), QDate(2026, 12, 15)}) {
        const MonthSummary summary = summarizeMonth(n.records, n.rules, nov(1), today);
        for (const StaffRow &row : summary.rows) {
            Figures expected = row.figures;
            expected.leaveMsByReason.clear();
            QCOMPARE(sumOfDays(dayDetails(n.records, n.rules, nov(1), today, row.number)),
                     expected);
        }
    }
    // 999 is not in the staff table, so it has no days.
    QVERIFY(dayDetails(n.records, n.rules, nov(1), nov(18), 999).isEmpty());
}

void MonthSummaryTest::goldenSheetMarks_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("dayOfMonth");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("reason"); // given to all leave; null keeps the fixture's
    QTest::addColumn<SheetCell::Kind>("kind");
    QTest::addColumn<QString>("text");

    using K = SheetCell::Kind;
    const QDate after(2026, 12, 15);
    const QDate eighteenth = nov(18);
    // A null string, so the fixture's reasons stay.
    const QString keep;
    // The day judgements of goldenDays, marked.
    // clang-format off
    QTest::newRow("a Sunday")                         << 101 << 1  << after << keep << K::RestDay << "";
    QTest::newRow("on time to the second")            << 101 << 2  << after << keep << K::Present << "√";
    QTest::newRow("late and early")                   << 101 << 3  << after << keep << K::LateOrEarly << "迟早";
    QTest::newRow("only in, late")                    << 101 << 5  << after << keep << K::MissingPunch << "缺迟";
    QTest::newRow("only out, early")                  << 101 << 6  << after << keep << K::MissingPunch << "缺早";
    QTest::newRow("a 班 Saturday without punches")    << 101 << 7  << after << keep << K::Absent << "旷";
    QTest::newRow("a 休 Wednesday")                   << 101 << 11 << after << keep << K::DayOff << "休";
    QTest::newRow("late only")                        << 101 << 12 << after << keep << K::LateOrEarly << "迟";
    // Overtime on a rest day leaves the cell blank.
    QTest::newRow("overtime on a Saturday")           << 101 << 14 << after << keep << K::RestDay << "";
    QTest::newRow("of two entries the 休 decides")    << 101 << 20 << after << keep << K::DayOff << "休";
    QTest::newRow("the last day counted")             << 101 << 18 << eighteenth << keep << K::Present << "√";
    QTest::newRow("the day after today")              << 101 << 19 << eighteenth << keep << K::Upcoming << "";
    // After today no day is marked, not even a 休 day.
    QTest::newRow("a 休 day after today")             << 101 << 20 << eighteenth << keep << K::Upcoming << "";
    // A present day with part of it on leave: √ followed by the reason's first character.
    QTest::newRow("a morning's 病假")                 << 205 << 2  << after << keep << K::Present << "√病";
    QTest::newRow("late after a morning's 病假")      << 205 << 3  << after << keep << K::LateOrEarly << "迟病";
    QTest::newRow("an afternoon's 事假")              << 205 << 5  << after << keep << K::Present << "√事";
    QTest::newRow("a whole day's 年假")               << 205 << 9  << after << keep << K::Leave << "年";
    QTest::newRow("病 owns the overlap with 事")      << 205 << 16 << after << keep << K::Leave << "病";
    // An empty reason is marked 假, and so is the blank one below.
    QTest::newRow("leave without a reason")           << 205 << 9  << after << QStringLiteral("") << K::Leave << "假";
    QTest::newRow("part of a day without a reason")   << 205 << 2  << after << "  " << K::Present << "√假";
    // Leading blanks are skipped.
    QTest::newRow("a reason after blanks")            << 205 << 9  << after << " 婚假" << K::Leave << "婚";
    // A character outside the BMP is taken whole, both of its UTF-16 units.
    QTest::newRow("a reason beyond the BMP")          << 205 << 9  << after << "𠀀假" << K::Leave << "𠀀";
    QTest::newRow("a trip day")                       << 102 << 13 << after << keep << K::Trip << "差";
    // A trip hides the day's leave.
    QTest::newRow("leave on a trip day")              << 102 << 25 << after << keep << K::Trip << "差";
    QTest::newRow("a trip over a Saturday")           << 102 << 14 << after << keep << K::RestDay << "";
    QTest::newRow("a punch of another kind only")     << 206 << 4  << after << keep << K::Absent << "旷";
    QTest::newRow("six days: early")                  << 401 << 2  << after << keep << K::LateOrEarly << "早";
    QTest::newRow("six days: a Saturday, late")       << 401 << 14 << after << keep << K::LateOrEarly << "迟";
    QTest::newRow("six days: his Sunday")             << 401 << 15 << after << keep << K::RestDay << "";
    QTest::newRow("six days: a 休 Thursday")          << 401 << 19 << after << keep << K::DayOff << "休";
    QTest::newRow("in only: the in-punch missing")    << 402 << 4  << after << keep << K::MissingPunch << "缺";
    QTest::newRow("in only: no punch")                << 402 << 5  << after << keep << K::Absent << "旷";
    QTest::newRow("exempt: present without punches")  << 403 << 2  << after << keep << K::Present << "√";
    QTest::newRow("exempt: part of a day on leave")   << 403 << 3  << after << keep << K::Present << "√病";
    QTest::newRow("exempt: a whole day's leave")      << 403 << 9  << after << keep << K::Leave << "病";
    // clang-format on
}

void MonthSummaryTest::goldenSheetMarks()
{
    QFETCH(int, number);
    QFETCH(int, dayOfMonth);
    QFETCH(QDate, today);
    QFETCH(QString, reason);
    QFETCH(SheetCell::Kind, kind);
    QFETCH(QString, text);

    NovemberSchedules n;
    // Only a non-null reason replaces the reason of every leave record.
    if (!reason.isNull()) {
        for (LeaveRecord &leave : n.records.leave)
            leave.reason = reason;
    }
    const MonthSheet sheet = monthSheet(n.records, n.rules, nov(1), today);
    QCOMPARE(sheet.month, nov(1));
    const auto row = std::find_if(sheet.rows.cbegin(), sheet.rows.cend(),
                                  [&](const SheetRow &r) { return r.number == number; });
    QVERIFY(row != sheet.rows.cend());
    QCOMPARE(row->cells.size(), 30);
    QCOMPARE(row->cells[dayOfMonth - 1].text, text);
    QCOMPARE(row->cells[dayOfMonth - 1].kind, kind);
}

void MonthSummaryTest::sheetMarksTheMainLeaveReason_data()
{
    QTest::addColumn<QStringList>("leave"); // "reason from to", on Monday the 2nd
    QTest::addColumn<SheetCell::Kind>("kind");
    QTest::addColumn<QString>("text");

    using K = SheetCell::Kind;
    // 1 hour of 事假 against 4 of 病假.
    QTest::newRow("the larger share")
        << QStringList{"事假 08:00 09:00", "病假 13:00 17:00"} << K::Absent << "旷病";
    // 2 hours each; the 08:00 事假 comes first in the day, though it is listed second.
    QTest::newRow("equal shares: the earlier")
        << QStringList{"病假 15:00 17:00", "事假 08:00 10:00"} << K::Absent << "旷事";
    // 事假's 1.5 + 1.5 = 3 hours beat 病假's 2.5.
    QTest::newRow("two records of one reason add up")
        << QStringList{"事假 08:00 09:30", "病假 13:00 15:30", "事假 10:30 12:00"} << K::Absent
        << "旷事";
    // 3 hours of 事假 plus 病假's 11:00-17:00 less lunch (5 hours) fill the 8-hour day, so it is a
    // leave day marked 病.
    QTest::newRow("a whole day of two reasons")
        << QStringList{"事假 08:00 11:00", "病假 11:00 17:00"} << K::Leave << "病";
}

// Leave of several reasons on one day is marked by the reason that takes most of its working
// time.
void MonthSummaryTest::sheetMarksTheMainLeaveReason()
{
    QFETCH(QStringList, leave);
    QFETCH(SheetCell::Kind, kind);
    QFETCH(QString, text);
    November n; // 300 has no records: absent on every working day
    // Numbers above the fixture's leave records, so that none collide.
    qint64 record = 100;
    for (const QString &entry : leave) {
        const QStringList parts = entry.split(u' ');
        const auto time = [&](const QString &t) {
            return QDateTime(nov(2), QTime::fromString(t, u"HH:mm"), Qt::UTC);
        };
        n.records.leave.append({record++, 300, time(parts[1]), time(parts[2]), parts[0]});
    }
    // The empty string selects 300 alone.
    const MonthSheet sheet =
        monthSheet(n.records, n.rules, nov(1), QDate(2026, 12, 15), QLatin1String(""));
    QCOMPARE(sheet.rows.size(), 1);
    QCOMPARE(sheet.rows[0].number, 300);
    // cells[1] is the 2nd.
    QCOMPARE(sheet.rows[0].cells[1].text, text);
    QCOMPARE(sheet.rows[0].cells[1].kind, kind);
}

// The sheet's rows are the summary's, of every department asked for, their marks counting up to
// its figures.
void MonthSummaryTest::goldenSheetRowsAreTheSummarys()
{
    const NovemberSchedules n;
    // A today before November leaves every cell Upcoming.
    for (const QDate &today : {nov(18), QDate(2026, 12, 15), QDate(2026, 10, 31)}) {
        for (const QString &department :
             {QString(), QStringLiteral("数学组"), QStringLiteral("后勤组"), QStringLiteral("")}) {
            const QString where = QStringLiteral("today %1, department '%2'")
                                      .arg(today.toString(Qt::ISODate), department);
            const MonthSummary summary =
                summarizeMonth(n.records, n.rules, nov(1), today, department);
            QVERIFY(!summary.rows.isEmpty());
            checkSheet(monthSheet(n.records, n.rules, nov(1), today, department), summary, today,
                       where);
            if (QTest::currentTestFailed())
                return;
        }
    }
    // The days behind the sheet are those of the drill-down.
    const JudgedMonth judged = judgeMonth(n.records, n.rules, nov(1), QDate(2026, 12, 15));
    QCOMPARE(judged.days.size(), judged.summary.rows.size());
    for (qsizetype i = 0; i < judged.days.size(); ++i) {
        const QList<DayDetail> one = dayDetails(n.records, n.rules, nov(1), QDate(2026, 12, 15),
                                                judged.summary.rows[i].number);
        QCOMPARE(judged.days[i].size(), one.size());
        for (qsizetype d = 0; d < one.size(); ++d) {
            QCOMPARE(judged.days[i][d].kind, one[d].kind);
            QCOMPARE(judged.days[i][d].leaveMs, one[d].leaveMs);
            QCOMPARE(judged.days[i][d].leaveReason, one[d].leaveReason);
        }
    }
    // An invalid month yields no rows.
    QVERIFY(monthSheet(n.records, n.rules, QDate(), nov(18)).rows.isEmpty());
}

// What every summary obeys, over a thousand random months.
void MonthSummaryTest::randomMonths()
{
    for (quint32 seed = 1; seed <= 1000; ++seed) {
        checkRandomMonths(seed);
        if (QTest::currentTestFailed()) {
            // Names the seed so that the run can be repeated with it.
            qWarning("with the random months of seed %u", seed);
            return;
        }
    }
}

void MonthSummaryTest::scheduleProblems_data()
{
    QTest::addColumn<QList<int>>("times"); // start, lunch start, lunch end, end, in minutes
    QTest::addColumn<int>("lateGrace");
    QTest::addColumn<int>("earlyGrace");
    QTest::addColumn<QString>("problem");

    // 08:00, 12:00, 13:00 and 17:00.
    const QList<int> usual{480, 720, 780, 1020};
    QTest::newRow("usual") << usual << 5 << 5 << "";
    QTest::newRow("no grace") << usual << 0 << 0 << "";
    QTest::newRow("no lunch") << QList<int>{480, 0, 0, 1020} << 5 << 5 << "";
    // Lunch may begin at the very start of the day.
    QTest::newRow("lunch at the very start") << QList<int>{480, 480, 540, 1020} << 5 << 5 << "";
    QTest::newRow("end before start")
        << QList<int>{1020, 720, 780, 480} << 5 << 5 << "下班时间必须晚于上班时间。";
    QTest::newRow("end at start") << QList<int>{480, 480, 480, 480} << 5 << 5
                                  << "下班时间必须晚于上班时间。";
    QTest::newRow("lunch before the start")
        << QList<int>{480, 420, 780, 1020} << 5 << 5 << "午休时间必须在上班时间之内。";
    QTest::newRow("lunch after the end")
        << QList<int>{480, 1000, 1080, 1020} << 5 << 5 << "午休时间必须在上班时间之内。";
    QTest::newRow("lunch ending before it starts")
        << QList<int>{480, 780, 720, 1020} << 5 << 5 << "午休结束时间不能早于午休开始时间。";
    // Lunch from start to end leaves no working time.
    QTest::newRow("lunch the whole day")
        << QList<int>{480, 480, 1020, 1020} << 5 << 5 << "除去午休，一天必须有工作时间。";
    // 1441 minutes is 24:01.
    QTest::newRow("past midnight")
        << QList<int>{480, 720, 780, 1441} << 5 << 5 << "上班和下班时间必须在一天之内。";
    QTest::newRow("negative late grace") << usual << -1 << 5 << "迟到宽限不能为负数。";
    QTest::newRow("negative early grace") << usual << 5 << -1 << "早退宽限不能为负数。";
    // The usual day is 540 - 60 = 480 minutes of work, so each grace must stay below 480.
    QTest::newRow("late grace a whole day")
        << usual << 480 << 5 << "迟到宽限必须短于一天的工作时间。";
    QTest::newRow("early grace just below a day") << usual << 5 << 479 << "";
    QTest::newRow("early grace a whole day")
        << usual << 5 << 480 << "早退宽限必须短于一天的工作时间。";
}

void MonthSummaryTest::scheduleProblems()
{
    QFETCH(QList<int>, times);
    QFETCH(int, lateGrace);
    QFETCH(int, earlyGrace);
    QFETCH(QString, problem);
    // All other fields keep their defaults.
    Schedule s;
    s.start = times[0] * 60;
    s.lunchStart = times[1] * 60;
    s.lunchEnd = times[2] * 60;
    s.end = times[3] * 60;
    s.lateGraceMinutes = lateGrace;
    s.earlyGraceMinutes = earlyGrace;
    QCOMPARE(s.problem(), problem);
}

void MonthSummaryTest::calendarEntryProblems_data()
{
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QString>("problem");
    QTest::newRow("one day") << nov(7) << nov(7) << "";
    QTest::newRow("blank first day") << QDate() << nov(7) << "开始日期为空。";
    QTest::newRow("blank last day") << nov(7) << QDate() << "结束日期为空。";
    QTest::newRow("last before first") << nov(7) << nov(6) << "结束日期早于开始日期。";
}

void MonthSummaryTest::calendarEntryProblems()
{
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(QString, problem);
    CalendarEntry entry{1, first, last, CalendarEntry::Mark::WorkingDay, {}};
    QCOMPARE(entry.problem(), problem);
    // An entry that cannot be used leaves the day as its weekday makes it.
    Rules rules;
    rules.calendar = {entry};
    QCOMPARE(rules.isWorkingDay(nov(7)), problem.isEmpty());
}

void MonthSummaryTest::timeFromText_data()
{
    QTest::addColumn<QString>("text");
    // -1 for text that is not a time.
    QTest::addColumn<int>("seconds");
    QTest::newRow("one-digit hour") << "8:00" << 8 * 3600;
    QTest::newRow("two-digit hour") << "08:00" << 8 * 3600;
    QTest::newRow("with seconds") << "08:00:30" << 8 * 3600 + 30;
    QTest::newRow("last second") << "23:59:59" << 86399;
    QTest::newRow("midnight") << "0:00" << 0;
    // 24:00 is accepted as the end of the day; 24:01 is not.
    QTest::newRow("end of day") << "24:00" << 86400;
    QTest::newRow("blanks around") << " 13:30 " << 13 * 3600 + 1800;
    QTest::newRow("past the end of day") << "24:01" << -1;
    QTest::newRow("hour 25") << "25:00" << -1;
    QTest::newRow("minute 60") << "8:60" << -1;
    QTest::newRow("second 60") << "8:00:60" << -1;
    // Minutes and seconds need two digits, hours one or two.
    QTest::newRow("one-digit minute") << "8:5" << -1;
    QTest::newRow("three-digit hour") << "008:00" << -1;
    QTest::newRow("no minutes") << "8" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("trailing colon") << "08:00:" << -1;
    QTest::newRow("four parts") << "08:00:00:00" << -1;
    QTest::newRow("negative") << "-1:00" << -1;
    QTest::newRow("full-width digits") << "０８:００" << -1;
    QTest::newRow("words") << "八点" << -1;
}

void MonthSummaryTest::timeFromText()
{
    QFETCH(QString, text);
    QFETCH(int, seconds);
    QCOMPARE(attendance::timeFromText(text), seconds);
}

void MonthSummaryTest::timeText_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole minutes") << 8 * 3600 << "08:00";
    // Seconds are shown only when they are not zero.
    QTest::newRow("with seconds") << 8 * 3600 + 30 << "08:00:30";
    QTest::newRow("midnight") << 0 << "00:00";
    QTest::newRow("end of day") << 86400 << "24:00";
    QTest::newRow("afternoon") << 17 * 3600 + 5 * 60 << "17:05";
}

void MonthSummaryTest::timeText()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(attendance::timeText(seconds), text);
    // The text reads back as the same number of seconds.
    QCOMPARE(attendance::timeFromText(text), seconds);
}

void MonthSummaryTest::overtimeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("dailyMs");
    QTest::addColumn<qint64>("ms"); // -1 for a text that says no amount

    // A day of 8 hours, used by 天 and 半天.
    const qint64 day = hours(8);
    QTest::newRow("半天") << "半天" << day << hours(4);
    // 半天 is half the given day: 7.5 / 2 = 3.75 hours.
    QTest::newRow("半天 of 7.5 hours") << "半天" << hours(7.5) << hours(3.75);
    QTest::newRow("1.5小") << "1.5小" << day << hours(1.5);
    QTest::newRow("1.5小时") << "1.5小时" << day << hours(1.5);
    QTest::newRow("1.5h") << "1.5h" << day << hours(1.5);
    QTest::newRow("2H") << "2H" << day << hours(2);
    QTest::newRow("2天") << "2天" << day << hours(16);
    QTest::newRow("0.5天 of 7.5 hours") << "0.5天" << hours(7.5) << hours(3.75);
    QTest::newRow("3") << "3" << day << hours(3);
    QTest::newRow(".5") << ".5" << day << hours(0.5);
    QTest::newRow("3.") << "3." << day << hours(3);
    QTest::newRow("blanks around") << " 2 " << day << hours(2);
    QTest::newRow("0") << "0" << day << qint64(0);
    // A thousandth of an hour is 3.6 s; further decimals round to the nearest millisecond.
    QTest::newRow("five decimals") << "0.00001" << day << qint64(36);
    // 0.000001 hours is 3.6 ms, which rounds up to 4.
    QTest::newRow("3.6 ms up") << "0.000001" << day << qint64(4);
    QTest::newRow("0.36 ms down") << "0.0000001" << day << qint64(0);
    // 0.000000138889 hours is 0.5000004 ms and rounds up to 1; 0.000000138888 is 0.4999968 ms and
    // rounds down.
    QTest::newRow("half a millisecond up") << "0.000000138889" << day << qint64(1);
    QTest::newRow("just under half down") << "0.000000138888" << day << qint64(0);
    // 1.33333 × 3600000 = 4799988 exactly.
    QTest::newRow("1.33333") << "1.33333" << day << qint64(4799988);
    // 1.33333 days of 8 hours are 10.66664 hours, 38399904 ms.
    QTest::newRow("1.33333天") << "1.33333天" << day << qint64(38399904);
    QTest::newRow("加班") << "加班" << day << qint64(-1);
    QTest::newRow("empty") << "" << day << qint64(-1);
    // Signs are rejected.
    QTest::newRow("-1") << "-1" << day << qint64(-1);
    QTest::newRow("+1") << "+1" << day << qint64(-1);
    QTest::newRow("1.5天x") << "1.5天x" << day << qint64(-1);
    QTest::newRow("blank inside") << "1.5 h" << day << qint64(-1);
    QTest::newRow("a point alone") << "." << day << qint64(-1);
    QTest::newRow("two points") << "1.2.3" << day << qint64(-1);
    QTest::newRow("unit alone") << "天" << day << qint64(-1);
    QTest::newRow("半 alone") << "半" << day << qint64(-1);
    QTest::newRow("minutes") << "30分" << day << qint64(-1);
    QTest::newRow("full-width digit") << "２" << day << qint64(-1);
    // A number too large for the result is rejected.
    QTest::newRow("too large") << "99999999999999999999" << day << qint64(-1);
}

void MonthSummaryTest::overtimeText()
{
    QFETCH(QString, text);
    QFETCH(qint64, dailyMs);
    QFETCH(qint64, ms);
    // A rejected text, nullopt, compares as -1.
    const std::optional<qint64> amount = overtimeMs(text, dailyMs);
    QCOMPARE(amount.value_or(-1), ms);
}

void MonthSummaryTest::hoursText_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    // One decimal place, with halves rounded up.
    QTest::newRow("none") << qint64(0) << "0.0";
    QTest::newRow("7.5 hours") << hours(7.5) << "7.5";
    // 179999 ms is just under 0.05 hours.
    QTest::newRow("a millisecond under 0.05") << qint64(179999) << "0.0";
    // 180000 ms is exactly 0.05 hours.
    QTest::newRow("0.05 rounds up") << qint64(180000) << "0.1";
    QTest::newRow("0.15 rounds up") << qint64(540000) << "0.2";
    // 359999 ms is 0.0999997 hours.
    QTest::newRow("just under a tenth") << qint64(359999) << "0.1";
    QTest::newRow("12.25 rounds up") << hours(12.25) << "12.3";
    QTest::newRow("hundred") << hours(100) << "100.0";
    QTest::newRow("a year of overtime") << hours(8760.04) << "8760.0";
}

void MonthSummaryTest::hoursText()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(attendance::hoursText(ms), text);
}

// Runs the test class without a GUI application; the moc include below supplies the Q_OBJECT code
// for the class declared in this .cpp file.
QTEST_GUILESS_MAIN(MonthSummaryTest)
#include "tst_monthsummary.moc"
