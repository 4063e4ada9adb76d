#include "attendance/monthsummary.h"

#include "attendance/overtimetext.h"
#include "data/tables.h"

#include <QHash>
#include <algorithm>
#include <numeric>
#include <optional>
#include <queue>
#include <span>
#include <tuple>

namespace attendance {

namespace {

constexpr qint64 kMsPerDay = 24 * kMsPerHour;

// A time typed without a date is stored on 1899-12-30: anything before 1900 is such a time.
qint64 julian1900()
{
    static const qint64 day = QDate(1900, 1, 1).toJulianDay();
    return day;
}

// Milliseconds since the start of Julian day 0: one number to compare and subtract wall-clock
// times by, without QDateTime arithmetic.
qint64 absoluteMs(const QDateTime &time)
{
    return time.date().toJulianDay() * kMsPerDay + time.time().msecsSinceStartOfDay();
}

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

bool beforeYear1900(const QDateTime &time)
{
    return time.date().toJulianDay() < julian1900();
}

// The school day in seconds, ordered start <= lunchStart <= lunchEnd <= end whatever the
// schedule says, so that a schedule the clerk has not yet corrected still computes something.
struct DayTimes
{
    int start = 0;
    int lunchStart = 0;
    int lunchEnd = 0;
    int end = 0;
    qint64 dailyMs = 0;
    int lateGrace = 0; // seconds
    int earlyGrace = 0;

    explicit DayTimes(const Schedule &s)
    {
        start = std::clamp(s.start, 0, 24 * 3600);
        end = std::clamp(s.end, start, 24 * 3600);
        lunchStart = std::clamp(s.lunchStart, start, end);
        lunchEnd = std::clamp(s.lunchEnd, lunchStart, end);
        dailyMs = qint64(end - start - (lunchEnd - lunchStart)) * kMsPerSecond;
        lateGrace = s.lateGraceMinutes * 60;
        earlyGrace = s.earlyGraceMinutes * 60;
    }
};

// The days of the months summarised, as indexes from the first day of the first month.
// Invariant: counted <= days.
struct Range
{
    qint64 firstJd = 0;
    int days = 0;
    int counted = 0;                  // the days up to today
    std::vector<int> monthOfDay;      // per day index
    std::vector<QDate> monthFirstDay; // per month
    // The calendar's mark on each day counted, the same for every schedule.
    std::vector<std::optional<CalendarEntry::Mark>> marks;

    Range(const Rules &rules, const QDate &firstMonth, int count, const QDate &today)
    {
        const QDate first(firstMonth.year(), firstMonth.month(), 1);
        firstJd = first.toJulianDay();
        for (int m = 0; m < count; ++m) {
            const QDate month = first.addMonths(m);
            monthFirstDay.push_back(month);
            monthOfDay.insert(monthOfDay.end(), month.daysInMonth(), m);
        }
        days = int(monthOfDay.size());
        counted = today.isValid()
                      ? int(std::clamp<qint64>(today.toJulianDay() - firstJd + 1, 0, days))
                      : 0;
        marks.reserve(counted);
        for (int d = 0; d < counted; ++d)
            marks.push_back(rules.calendarMark(QDate::fromJulianDay(firstJd + d)));
    }

    // The working days of `schedule`: false for the days after those counted.
    std::vector<char> workingDays(const Schedule &schedule) const
    {
        std::vector<char> working(days, 0);
        for (int d = 0; d < counted; ++d) {
            working[d] = marks[d] ? *marks[d] == CalendarEntry::Mark::WorkingDay
                                  : schedule.worksOn(QDate::fromJulianDay(firstJd + d).dayOfWeek());
        }
        return working;
    }

    int months() const { return int(monthFirstDay.size()); }
    qint64 startMs() const { return firstJd * kMsPerDay; }
    qint64 countedEndMs() const { return (firstJd + counted) * kMsPerDay; }
};

// One schedule as the engine uses it.
struct ScheduleDays
{
    const Schedule *schedule;
    DayTimes times;
    std::vector<char> working; // per day index
};

// Items grouped by member of staff: those of person p are items[offsets[p]] up to
// items[offsets[p + 1]]. Built by counting, so a million punches cost two passes and one
// allocation, not one per punch.
template <typename T> struct Buckets
{
    std::vector<int> offsets;
    std::vector<T> items;

    std::span<const T> of(int person) const
    {
        return {items.data() + offsets[person], items.data() + offsets[person + 1]};
    }

    // `personOf[i]` is the person of item i, or -1 for an item that counts for nothing.
    template <typename Make> void build(int persons, const std::vector<int> &personOf, Make make)
    {
        offsets.assign(persons + 1, 0);
        for (int p : personOf) {
            if (p >= 0)
                ++offsets[p + 1];
        }
        std::partial_sum(offsets.begin(), offsets.end(), offsets.begin());
        items.resize(offsets[persons]);
        std::vector<int> next(offsets.begin(), offsets.end() - 1);
        for (size_t i = 0; i < personOf.size(); ++i) {
            if (personOf[i] >= 0)
                items[next[personOf[i]]++] = make(i);
        }
    }
};

struct TripDays
{
    int first = 0; // day indexes, clipped to the days counted
    int last = -1;
};
struct LeaveTime
{
    qint64 start = 0; // absolute ms, clipped to the days counted
    qint64 end = 0;
    qint64 record = 0;
    int index = 0; // in Records::leave
};
struct OvertimeDay
{
    int day = 0;
    qint64 ms = 0;
    auto operator<=>(const OvertimeDay &) const = default;
};
struct PunchTime
{
    int day = 0;
    int ms = 0;
    bool out = false;
};

// A stretch of leave: the moments from start to end, all owned by one leave record (the one with
// the lowest record number among those covering them).
struct LeaveStretch
{
    qint64 start = 0;
    qint64 end = 0;
    int owner = 0; // in Records::leave
};

// A problem waiting to be listed in the months from firstMonth to lastMonth.
// What is wrong with a record besides its staff number (empty when nothing), and the Julian days it
// touches (none when it cannot be dated).
struct RecordFault
{
    QString what;
    std::optional<std::pair<qint64, qint64>> days;
};

// An overtime record that counts, in the order that groups repeated entries.
struct OvertimeEntry
{
    int person;
    qint64 day; // Julian
    qint64 ms;
    qint64 record;

    bool sameAs(const OvertimeEntry &other) const
    {
        return person == other.person && day == other.day && ms == other.ms;
    }
    auto operator<=>(const OvertimeEntry &) const = default;
};

struct PendingProblem
{
    int tableRank = 0;
    qint64 record = 0;
    bool computed = true; // problems met while reading come first
    int firstMonth = 0;
    int lastMonth = 0;
    Problem problem;
};

int tableRank(const QString &fileName)
{
    const QList<TableDef> &all = tables::all();
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i].fileName.compare(fileName, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return int(all.size());
}

QString blankDepartmentAsNull(const QString &department)
{
    return department.trimmed().isEmpty() ? QString() : department;
}

void addDay(Figures &figures, const DayDetail &day)
{
    figures.overtimeMs += day.overtimeMs;
    if (day.kind == DayDetail::Kind::NotWorking)
        return;
    ++figures.workingDays;
    switch (day.kind) {
    case DayDetail::Kind::Trip:
        ++figures.tripDays;
        break;
    case DayDetail::Kind::Leave:
        ++figures.leaveDays;
        break;
    case DayDetail::Kind::Absent:
        ++figures.absentDays;
        break;
    case DayDetail::Kind::Present:
        ++figures.presentDays;
        break;
    case DayDetail::Kind::NotWorking:
        break;
    }
    figures.leaveMs += day.leaveMs;
    figures.lateCount += day.late ? 1 : 0;
    figures.earlyCount += day.early ? 1 : 0;
    figures.missingPunchDays += day.missingPunch ? 1 : 0;
}

// The computation over a run of months. The constructor sorts every record to its member of
// staff (or to the problems); judge() then works out one person's days.
class Engine
{
public:
    // With `only`, the records of other staff numbers are passed over and no problems listed.
    Engine(const Records &records, const Rules &rules, const QDate &firstMonth, int months,
           const QDate &today, std::optional<int> only = std::nullopt);

    const Range &range() const { return m_range; }
    int persons() const { return int(m_numbers.size()); }
    // The person of an employee number; -1 for a blank number or one without a staff record.
    int person(int number) const { return m_personOf.value(number, -1); }
    // The problems of each month, in the order in which they are listed.
    std::vector<QList<Problem>> problems() const;

    // Fills `days` (one per day of the range) with what was judged on each day of `person` and,
    // when `figures` is given (one per month), adds the days to them.
    void judge(int person, std::vector<DayDetail> &days, Figures *figures);

private:
    int checkRecord(const QString &table, qint64 record, int staff, const RecordFault &fault);
    void addProblem(const QString &table, qint64 record, const QString &what,
                    std::optional<std::pair<qint64, qint64>> days);
    void readTrips(const QList<TripRecord> &trips);
    void readLeave(const QList<LeaveRecord> &leave);
    void readOvertime(const QList<OvertimeRecord> &overtime);
    void readPunches(const std::vector<PunchRecord> &punches);
    void buildLeaveStretches(int person);
    void judgeLeave(int day, DayDetail &detail, Figures *figures);
    void judgePunches(int day, DayDetail &detail) const;
    int scheduleIndex(const Schedule &schedule);
    const ScheduleDays &scheduleDays(int person) const { return m_schedules[m_scheduleOf[person]]; }

    const Records &m_records;
    Range m_range;
    // The schedules of the staff summarised, each once, and the index of each person's.
    std::vector<ScheduleDays> m_schedules;
    std::vector<int> m_scheduleOf;
    const ScheduleDays *m_day = nullptr; // of the person being judged
    std::optional<int> m_only;
    QHash<int, int> m_personOf;
    std::vector<int> m_numbers;
    std::vector<PendingProblem> m_problems;

    Buckets<TripDays> m_trips;
    Buckets<LeaveTime> m_leave;
    Buckets<OvertimeDay> m_overtime;
    Buckets<PunchTime> m_punches;

    // Scratch of one person, reused from one to the next.
    std::vector<char> m_tripDay;
    std::vector<qint64> m_overtimeMs;
    std::vector<int> m_in;
    std::vector<int> m_out;
    std::vector<OvertimeDay> m_overtimeDays;
    std::vector<LeaveStretch> m_stretches;
    size_t m_nextStretch = 0;
    std::vector<std::pair<const QString *, qint64>> m_dayReasons; // of the day being judged
};

Engine::Engine(const Records &records, const Rules &rules, const QDate &firstMonth, int months,
               const QDate &today, std::optional<int> only)
    : m_records(records), m_range(rules, firstMonth, months, today), m_only(only)
{
    scheduleIndex(rules.schedule); // the first: that of a record whose staff is not known
    for (const StaffRecord &staff : records.staff) {
        if (staff.number == kBlankStaff || (m_only && staff.number != *m_only))
            continue;
        if (!m_personOf.contains(staff.number)) {
            m_personOf.insert(staff.number, int(m_numbers.size()));
            m_numbers.push_back(staff.number);
            m_scheduleOf.push_back(scheduleIndex(rules.scheduleOf(staff.number, staff.department)));
        }
    }
    readTrips(records.trips);
    readLeave(records.leave);
    readOvertime(records.overtime);
    readPunches(records.punches);
    if (!m_only) {
        for (const Problem &problem : records.readProblems) {
            m_problems.push_back({tableRank(problem.table), problem.record, false, 0,
                                  m_range.months() - 1, problem});
        }
    }
    m_tripDay.assign(m_range.days, 0);
    m_overtimeMs.assign(m_range.days, 0);
    m_in.assign(m_range.days, -1);
    m_out.assign(m_range.days, -1);
}

// The index of `schedule` in m_schedules, added when it is not there yet.
int Engine::scheduleIndex(const Schedule &schedule)
{
    for (size_t i = 0; i < m_schedules.size(); ++i) {
        if (m_schedules[i].schedule == &schedule)
            return int(i);
    }
    m_schedules.push_back({&schedule, DayTimes(schedule), m_range.workingDays(schedule)});
    return int(m_schedules.size()) - 1;
}

// Lists a problem in the months that the days from `days->first` to `days->second` (Julian days)
// touch, or in every month when the record cannot be dated.
void Engine::addProblem(const QString &table, qint64 record, const QString &what,
                        std::optional<std::pair<qint64, qint64>> days)
{
    if (m_only)
        return;
    int firstMonth = 0;
    int lastMonth = m_range.months() - 1;
    if (days) {
        const qint64 first = std::max(days->first - m_range.firstJd, qint64(0));
        const qint64 last = std::min(days->second - m_range.firstJd, qint64(m_range.days) - 1);
        if (first > last)
            return;
        firstMonth = m_range.monthOfDay[first];
        lastMonth = m_range.monthOfDay[last];
    }
    m_problems.push_back(
        {tableRank(table), record, true, firstMonth, lastMonth, Problem{table, record, what}});
}

// The first fault of a record is the one of its first field: the staff number leads in all four.
QString staffFault(int number, int person)
{
    if (number == kBlankStaff)
        return QStringLiteral("员工号为空");
    if (person < 0)
        return QStringLiteral("员工号 %1 不在员工信息中").arg(number);
    return {};
}

// The person whom a record counts for; -1 when it has a fault, which is listed: that of the staff
// number first, else `fault`.
int Engine::checkRecord(const QString &table, qint64 record, int staff, const RecordFault &fault)
{
    const int p = person(staff);
    QString what = staffFault(staff, p);
    if (what.isEmpty())
        what = fault.what;
    if (what.isEmpty())
        return p;
    addProblem(table, record, what, fault.days);
    return -1;
}

RecordFault tripFault(const TripRecord &trip)
{
    if (!trip.first.isValid() || !trip.last.isValid())
        return {trip.first.isValid() ? QStringLiteral("出差结束时间为空")
                                     : QStringLiteral("出差开始时间为空"),
                std::nullopt};
    const qint64 first = trip.first.toJulianDay();
    if (trip.last < trip.first)
        return {QStringLiteral("出差结束时间早于出差开始时间"), std::make_pair(first, first)};
    return {QString(), std::make_pair(first, trip.last.toJulianDay())};
}

RecordFault leaveFault(const LeaveRecord &record)
{
    if (!record.start.isValid())
        return {QStringLiteral("请假开始时间为空"), std::nullopt};
    if (beforeYear1900(record.start))
        return {QStringLiteral("请假开始时间早于1900年（可能只输入了时间）"), std::nullopt};
    if (!record.end.isValid())
        return {QStringLiteral("请假结束时间为空"), std::nullopt};
    if (beforeYear1900(record.end))
        return {QStringLiteral("请假结束时间早于1900年（可能只输入了时间）"), std::nullopt};
    const qint64 start = absoluteMs(record.start);
    const qint64 end = absoluteMs(record.end);
    const qint64 firstJd = record.start.date().toJulianDay();
    if (end < start)
        return {QStringLiteral("请假结束时间早于请假开始时间"), std::make_pair(firstJd, firstJd)};
    // The last day is that of the last moment on leave: leave up to midnight does not reach into
    // the next day.
    return {QString(),
            std::make_pair(firstJd, end > start ? floorDiv(end - 1, kMsPerDay) : firstJd)};
}

// `ms` is the amount read from the record's text.
RecordFault overtimeFault(const OvertimeRecord &record, std::optional<qint64> ms)
{
    RecordFault fault;
    if (!ms)
        fault.what = QStringLiteral("加班时间“%1”读不出时长").arg(record.amount);
    else if (!record.day.isValid())
        fault.what = QStringLiteral("加班日期为空");
    if (record.day.isValid())
        fault.days = std::make_pair(record.day.toJulianDay(), record.day.toJulianDay());
    return fault;
}

void Engine::readTrips(const QList<TripRecord> &trips)
{
    const QString &table = tables::trips().fileName;
    std::vector<int> personOf(trips.size(), -1);
    for (qsizetype i = 0; i < trips.size(); ++i) {
        const TripRecord &trip = trips[i];
        if (!m_only || trip.staff == *m_only)
            personOf[i] = checkRecord(table, trip.record, trip.staff, tripFault(trip));
    }
    m_trips.build(persons(), personOf, [&](size_t i) {
        const qint64 first = trips[i].first.toJulianDay() - m_range.firstJd;
        const qint64 last = trips[i].last.toJulianDay() - m_range.firstJd;
        return TripDays{int(std::clamp<qint64>(first, 0, m_range.counted)),
                        int(std::clamp<qint64>(last, -1, m_range.counted - 1))};
    });
}

void Engine::readLeave(const QList<LeaveRecord> &leave)
{
    const QString &table = tables::leave().fileName;
    std::vector<int> personOf(leave.size(), -1);
    for (qsizetype i = 0; i < leave.size(); ++i) {
        const LeaveRecord &record = leave[i];
        if (!m_only || record.staff == *m_only)
            personOf[i] = checkRecord(table, record.record, record.staff, leaveFault(record));
    }
    const qint64 rangeStart = m_range.startMs();
    const qint64 rangeEnd = m_range.countedEndMs();
    m_leave.build(persons(), personOf, [&](size_t i) {
        const qint64 start = std::clamp(absoluteMs(leave[i].start), rangeStart, rangeEnd);
        const qint64 end = std::clamp(absoluteMs(leave[i].end), rangeStart, rangeEnd);
        return LeaveTime{start, end, leave[i].record, int(i)};
    });
}

void Engine::readOvertime(const QList<OvertimeRecord> &overtime)
{
    const QString &table = tables::overtime().fileName;
    std::vector<int> personOf(overtime.size(), -1); // counted: on a day not after today
    std::vector<int> owner(overtime.size(), -1);    // faultless and in the months
    std::vector<qint64> amounts(overtime.size(), 0);
    for (qsizetype i = 0; i < overtime.size(); ++i) {
        const OvertimeRecord &record = overtime[i];
        if (m_only && record.staff != *m_only)
            continue;
        // An amount in days counts the working time of the person's schedule.
        const int known = person(record.staff);
        const qint64 dailyMs =
            (known >= 0 ? scheduleDays(known) : m_schedules.front()).times.dailyMs;
        const std::optional<qint64> ms = overtimeMs(record.amount, dailyMs);
        const int p = checkRecord(table, record.record, record.staff, overtimeFault(record, ms));
        if (p < 0)
            continue;
        const qint64 day = record.day.toJulianDay() - m_range.firstJd;
        if (day >= 0 && day < m_range.days) {
            owner[i] = p;
            amounts[i] = *ms;
            if (day < m_range.counted)
                personOf[i] = p;
        }
    }
    // The same amount entered twice for one person and day counts once (judge() merges them);
    // the later entries are listed, so that the clerk sees why they count nothing. Sorted, the
    // entries of one person, day and amount stand together, the lowest record number first.
    std::vector<OvertimeEntry> entries;
    for (qsizetype i = 0; i < overtime.size(); ++i) {
        if (owner[i] >= 0)
            entries.push_back(
                {owner[i], overtime[i].day.toJulianDay(), amounts[i], overtime[i].record});
    }
    std::sort(entries.begin(), entries.end());
    const OvertimeEntry *first = nullptr;
    for (const OvertimeEntry &entry : entries) {
        if (!first || !entry.sameAs(*first))
            first = &entry;
        else if (entry.record != first->record)
            addProblem(table, entry.record,
                       QStringLiteral("与记录 %1 重复（同一天、同样的加班时间），只计一次")
                           .arg(first->record),
                       std::make_pair(entry.day, entry.day));
    }
    m_overtime.build(persons(), personOf, [&](size_t i) {
        return OvertimeDay{int(overtime[i].day.toJulianDay() - m_range.firstJd), amounts[i]};
    });
}

void Engine::readPunches(const std::vector<PunchRecord> &punches)
{
    const QString &table = tables::attendance().fileName;
    const qint64 firstJd = m_range.firstJd;
    const qint64 endJd = firstJd + m_range.counted;
    const qint64 firstDatable = julian1900();
    std::vector<int> personOf(punches.size(), -1);
    // Punches come mostly grouped by staff: the last number looked up is usually the next one.
    int lastNumber = kBlankStaff;
    int lastPerson = -1;
    for (size_t i = 0; i < punches.size(); ++i) {
        const PunchRecord &punch = punches[i];
        if (m_only && punch.staff != *m_only)
            continue;
        if (punch.staff != lastNumber) {
            lastNumber = punch.staff;
            lastPerson = person(punch.staff);
        }
        const bool dated = punch.day != 0 && punch.day >= firstDatable;
        // Judged by the time of day, the stored 出入情况 does not matter.
        const bool byTime = lastPerson >= 0 &&
                            scheduleDays(lastPerson).schedule->judging == Schedule::Judging::ByTime;
        if (lastPerson >= 0 && dated && (byTime || punch.kind != PunchRecord::Kind::Other)) {
            if (punch.day >= firstJd && punch.day < endJd)
                personOf[i] = lastPerson;
            continue;
        }
        QString fault = staffFault(punch.staff, lastPerson);
        if (fault.isEmpty() && punch.kind == PunchRecord::Kind::Other)
            fault = QStringLiteral("出入情况“%1”不是“入”或“出”")
                        .arg(m_records.otherPunchTexts.value(punch.record));
        if (fault.isEmpty())
            fault = punch.day == 0 ? QStringLiteral("出入时间为空")
                                   : QStringLiteral("出入时间早于1900年（可能只输入了时间）");
        std::optional<std::pair<qint64, qint64>> days;
        if (dated)
            days = {punch.day, punch.day};
        addProblem(table, punch.record, fault, days);
    }
    m_punches.build(persons(), personOf, [&](size_t i) {
        const PunchRecord &punch = punches[i];
        const Schedule &schedule = *scheduleDays(personOf[i]).schedule;
        const bool out = schedule.judging == Schedule::Judging::ByTime
                             ? punch.msOfDay / int(kMsPerSecond) >= schedule.middle()
                             : punch.kind == PunchRecord::Kind::Out;
        return PunchTime{int(punch.day - firstJd), punch.msOfDay, out};
    });
}

std::vector<QList<Problem>> Engine::problems() const
{
    std::vector<const PendingProblem *> sorted;
    sorted.reserve(m_problems.size());
    for (const PendingProblem &pending : m_problems)
        sorted.push_back(&pending);
    std::stable_sort(sorted.begin(), sorted.end(), [](auto *a, auto *b) {
        return std::tie(a->tableRank, a->record, a->computed) <
               std::tie(b->tableRank, b->record, b->computed);
    });
    std::vector<QList<Problem>> months(m_range.months());
    for (const PendingProblem *pending : sorted) {
        for (int m = pending->firstMonth; m <= pending->lastMonth; ++m) {
            QList<Problem> &list = months[m];
            // One line per record and month: what was met while reading, else the first fault.
            if (pending->record != 0 && !list.isEmpty() && list.last().record == pending->record &&
                list.last().table.compare(pending->problem.table, Qt::CaseInsensitive) == 0)
                continue;
            list.append(pending->problem);
        }
    }
    return months;
}

// Cuts the person's leave into stretches that do not overlap, each owned by the record with the
// lowest record number covering it, in time order. A sweep over the ends of the leave with the
// covering records in a heap: n log n for a person with n leave records.
void Engine::buildLeaveStretches(int person)
{
    m_stretches.clear();
    m_nextStretch = 0;
    const std::span<const LeaveTime> leave = m_leave.of(person);
    if (leave.empty())
        return;
    std::vector<const LeaveTime *> byStart;
    std::vector<qint64> ends;
    for (const LeaveTime &time : leave) {
        if (time.start < time.end) {
            byStart.push_back(&time);
            ends.push_back(time.start);
            ends.push_back(time.end);
        }
    }
    std::sort(byStart.begin(), byStart.end(), [](auto *a, auto *b) { return a->start < b->start; });
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    auto laterOwner = [](const LeaveTime *a, const LeaveTime *b) {
        return std::tie(a->record, a->index) > std::tie(b->record, b->index);
    };
    std::priority_queue<const LeaveTime *, std::vector<const LeaveTime *>, decltype(laterOwner)>
        covering(laterOwner);
    size_t next = 0;
    for (size_t i = 0; i + 1 < ends.size(); ++i) {
        while (next < byStart.size() && byStart[next]->start <= ends[i])
            covering.push(byStart[next++]);
        while (!covering.empty() && covering.top()->end <= ends[i])
            covering.pop();
        if (covering.empty())
            continue;
        const int owner = covering.top()->index;
        if (!m_stretches.empty() && m_stretches.back().end == ends[i] &&
            m_stretches.back().owner == owner)
            m_stretches.back().end = ends[i + 1];
        else
            m_stretches.push_back({ends[i], ends[i + 1], owner});
    }
}

qint64 overlap(qint64 start, qint64 end, qint64 otherStart, qint64 otherEnd)
{
    return std::max(qint64(0), std::min(end, otherEnd) - std::max(start, otherStart));
}

// The leave of one working day: its time on leave, split by reason into `figures`, the reason
// that takes most of it, and the effective start and end of its working time. Days are judged in
// order, so the stretches before this day are passed for good.
void Engine::judgeLeave(int day, DayDetail &detail, Figures *figures)
{
    const qint64 dayStart = (m_range.firstJd + day) * kMsPerDay;
    const qint64 morningStart = dayStart + m_day->times.start * kMsPerSecond;
    const qint64 morningEnd = dayStart + m_day->times.lunchStart * kMsPerSecond;
    const qint64 afternoonStart = dayStart + m_day->times.lunchEnd * kMsPerSecond;
    const qint64 afternoonEnd = dayStart + m_day->times.end * kMsPerSecond;
    const size_t count = m_stretches.size();
    while (m_nextStretch < count && m_stretches[m_nextStretch].end <= morningStart)
        ++m_nextStretch;
    const size_t first = m_nextStretch;
    size_t last = first; // one past the last stretch that reaches into the working time
    m_dayReasons.clear();
    while (last < count && m_stretches[last].start < afternoonEnd) {
        const LeaveStretch &stretch = m_stretches[last++];
        const qint64 ms = overlap(stretch.start, stretch.end, morningStart, morningEnd) +
                          overlap(stretch.start, stretch.end, afternoonStart, afternoonEnd);
        if (ms == 0)
            continue;
        detail.leaveMs += ms;
        const QString &reason = m_records.leave[stretch.owner].reason;
        if (figures)
            figures->leaveMsByReason[reason] += ms;
        const auto same = std::find_if(m_dayReasons.begin(), m_dayReasons.end(),
                                       [&](const auto &r) { return *r.first == reason; });
        if (same == m_dayReasons.end())
            m_dayReasons.emplace_back(&reason, ms);
        else
            same->second += ms;
    }
    if (first == last)
        return;
    if (!m_dayReasons.empty()) {
        // max_element gives the first of equal shares: the earliest.
        detail.leaveReason =
            *std::max_element(m_dayReasons.begin(), m_dayReasons.end(),
                              [](const auto &a, const auto &b) { return a.second < b.second; })
                 ->first;
    }

    // The first moment of working time not on leave; stretches may follow each other without a
    // gap, and leave up to lunch moves the start past it.
    qint64 start = morningStart < morningEnd ? morningStart : afternoonStart;
    for (size_t k = first; k < last && start < afternoonEnd; ++k) {
        if (m_stretches[k].end <= start)
            continue;
        if (m_stretches[k].start > start)
            break;
        start = m_stretches[k].end;
        if (start >= morningEnd && start < afternoonStart)
            start = afternoonStart;
    }
    // The last moment, from the other end in the same way.
    qint64 end = afternoonStart < afternoonEnd ? afternoonEnd : morningEnd;
    for (size_t k = last; k > first && end > morningStart; --k) {
        const LeaveStretch &stretch = m_stretches[k - 1];
        if (stretch.start >= end)
            continue;
        if (stretch.end < end)
            break;
        end = stretch.start;
        if (end <= afternoonStart && end > morningEnd)
            end = morningEnd;
    }
    detail.effectiveStart = int((std::min(start, afternoonEnd) - dayStart) / kMsPerSecond);
    detail.effectiveEnd = int((std::max(end, morningStart) - dayStart) / kMsPerSecond);
    if (m_day->times.dailyMs > 0 && detail.leaveMs == m_day->times.dailyMs)
        detail.kind = DayDetail::Kind::Leave;
}

// A working day that is neither trip nor leave day, by its punches and what the schedule asks
// to be punched. Times are compared in whole seconds, so a punch a fraction of a second past the
// grace is not late.
void Engine::judgePunches(int day, DayDetail &detail) const
{
    detail.in = m_in[day];
    detail.out = m_out[day];
    const Schedule::Punching punching = m_day->schedule->punching;
    if (punching == Schedule::Punching::Nothing) {
        detail.kind = DayDetail::Kind::Present;
        return;
    }
    if (detail.in < 0 && detail.out < 0) {
        detail.kind = DayDetail::Kind::Absent;
        return;
    }
    detail.kind = DayDetail::Kind::Present;
    const bool outAsked = punching == Schedule::Punching::InAndOut;
    // Of an in-only schedule, a day with an out-punch alone still misses its in-punch.
    detail.missingPunch = detail.in < 0 || (outAsked && detail.out < 0);
    detail.late = detail.in >= 0 &&
                  detail.in / int(kMsPerSecond) > detail.effectiveStart + m_day->times.lateGrace;
    detail.early = outAsked && detail.out >= 0 &&
                   detail.out / int(kMsPerSecond) < detail.effectiveEnd - m_day->times.earlyGrace;
}

void Engine::judge(int person, std::vector<DayDetail> &days, Figures *figures)
{
    m_day = &scheduleDays(person);
    const int counted = m_range.counted;
    std::fill(m_tripDay.begin(), m_tripDay.begin() + counted, 0);
    std::fill(m_overtimeMs.begin(), m_overtimeMs.begin() + counted, 0);
    std::fill(m_in.begin(), m_in.begin() + counted, -1);
    std::fill(m_out.begin(), m_out.begin() + counted, -1);

    for (const TripDays &trip : m_trips.of(person)) {
        for (int d = trip.first; d <= trip.last; ++d)
            m_tripDay[d] = 1;
    }
    // The same overtime entered twice for one day is one overtime.
    const std::span<const OvertimeDay> overtime = m_overtime.of(person);
    m_overtimeDays.assign(overtime.begin(), overtime.end());
    std::sort(m_overtimeDays.begin(), m_overtimeDays.end());
    m_overtimeDays.erase(std::unique(m_overtimeDays.begin(), m_overtimeDays.end()),
                         m_overtimeDays.end());
    for (const OvertimeDay &entry : m_overtimeDays)
        m_overtimeMs[entry.day] += entry.ms;
    for (const PunchTime &punch : m_punches.of(person)) {
        if (punch.out)
            m_out[punch.day] = std::max(m_out[punch.day], punch.ms);
        else if (m_in[punch.day] < 0 || punch.ms < m_in[punch.day])
            m_in[punch.day] = punch.ms;
    }
    buildLeaveStretches(person);

    days.resize(m_range.days);
    for (int d = 0; d < m_range.days; ++d) {
        DayDetail &detail = days[d];
        detail = DayDetail{};
        detail.day = QDate::fromJulianDay(m_range.firstJd + d);
        detail.effectiveStart = m_day->times.start;
        detail.effectiveEnd = m_day->times.end;
        Figures *month = figures ? figures + m_range.monthOfDay[d] : nullptr;
        if (d < counted)
            detail.overtimeMs = m_overtimeMs[d];
        if (m_day->working[d]) {
            if (m_tripDay[d]) {
                detail.kind = DayDetail::Kind::Trip;
            } else {
                judgeLeave(d, detail, month);
                if (detail.kind != DayDetail::Kind::Leave)
                    judgePunches(d, detail);
            }
        }
        if (month)
            addDay(*month, detail);
    }
}

// The rows of the staff with a number: departments in the order in which they first appear, a
// blank one last; by employee number within one. Indexes into Records::staff.
std::vector<int> rowOrder(const QList<StaffRecord> &staff)
{
    QHash<QString, int> rank;
    std::vector<int> order;
    for (qsizetype i = 0; i < staff.size(); ++i) {
        if (staff[i].number == kBlankStaff)
            continue;
        order.push_back(int(i));
        const QString department = blankDepartmentAsNull(staff[i].department);
        if (!department.isNull() && !rank.contains(department))
            rank.insert(department, int(rank.size()));
    }
    auto key = [&](int i) {
        const QString department = blankDepartmentAsNull(staff[i].department);
        return std::pair(department.isNull() ? INT_MAX : rank.value(department), staff[i].number);
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
    return order;
}

} // namespace

Figures &Figures::operator+=(const Figures &other)
{
    workingDays += other.workingDays;
    presentDays += other.presentDays;
    leaveDays += other.leaveDays;
    tripDays += other.tripDays;
    absentDays += other.absentDays;
    lateCount += other.lateCount;
    earlyCount += other.earlyCount;
    missingPunchDays += other.missingPunchDays;
    leaveMs += other.leaveMs;
    overtimeMs += other.overtimeMs;
    for (auto it = other.leaveMsByReason.cbegin(); it != other.leaveMsByReason.cend(); ++it)
        leaveMsByReason[it.key()] += it.value();
    return *this;
}

QStringList MonthSummary::departments() const
{
    QStringList list;
    for (const StaffRow &row : rows) {
        if (list.isEmpty() || list.last() != row.department)
            list.append(row.department);
    }
    return list;
}

Figures MonthSummary::total(const QString &department) const
{
    Figures sum;
    for (const StaffRow &row : rows) {
        if (row.department == department)
            sum += row.figures;
    }
    return sum;
}

Figures MonthSummary::total() const
{
    Figures sum;
    for (const StaffRow &row : rows)
        sum += row.figures;
    return sum;
}

namespace {

// The summaries of the engine's months, of the rows of `department` (all when it is null): the
// one computation behind summarizeMonth, summarizeMonths and judgeMonth. With `days` (and a
// range of one month), the days of each row are kept there, row by row.
QList<MonthSummary> summarize(Engine &engine, const Records &records, const QString &department,
                              QList<QList<DayDetail>> *days)
{
    std::vector<int> order = rowOrder(records.staff);
    if (!department.isNull()) {
        const QString wanted = blankDepartmentAsNull(department);
        std::erase_if(order, [&](int i) {
            return blankDepartmentAsNull(records.staff[i].department) != wanted;
        });
    }
    // Each person of the rows judged once, though two staff records may share a number.
    const int months = engine.range().months();
    std::vector<Figures> figures(size_t(engine.persons()) * months);
    std::vector<char> judged(engine.persons(), 0);
    QList<QList<DayDetail>> daysOf(days ? engine.persons() : 0);
    std::vector<DayDetail> personDays;
    for (int i : order) {
        const int p = engine.person(records.staff[i].number);
        if (judged[p])
            continue;
        judged[p] = 1;
        engine.judge(p, personDays, figures.data() + size_t(p) * months);
        if (days)
            daysOf[p] = QList<DayDetail>(personDays.begin(), personDays.end());
    }

    std::vector<QList<Problem>> problems = engine.problems();
    QList<MonthSummary> summaries;
    summaries.reserve(months);
    for (int m = 0; m < months; ++m) {
        MonthSummary summary;
        summary.month = engine.range().monthFirstDay[m];
        summary.rows.reserve(qsizetype(order.size()));
        for (int i : order) {
            const StaffRecord &staff = records.staff[i];
            const int p = engine.person(staff.number);
            summary.rows.append({staff.number, staff.name, blankDepartmentAsNull(staff.department),
                                 figures[size_t(p) * months + m]});
            if (days)
                days->append(daysOf[p]);
        }
        summary.problems = std::move(problems[m]);
        summaries.append(std::move(summary));
    }
    return summaries;
}

} // namespace

MonthSummary summarizeMonth(const Records &records, const Rules &rules, const QDate &month,
                            const QDate &today, const QString &department)
{
    if (!month.isValid())
        return {};
    Engine engine(records, rules, month, 1, today);
    return summarize(engine, records, department, nullptr).first();
}

QList<MonthSummary> summarizeMonths(const Records &records, const Rules &rules,
                                    const QDate &firstMonth, int count, const QDate &today)
{
    if (!firstMonth.isValid() || count <= 0)
        return {};
    Engine engine(records, rules, firstMonth, count, today);
    return summarize(engine, records, QString(), nullptr);
}

JudgedMonth judgeMonth(const Records &records, const Rules &rules, const QDate &month,
                       const QDate &today, const QString &department)
{
    if (!month.isValid())
        return {};
    Engine engine(records, rules, month, 1, today);
    JudgedMonth judged;
    judged.summary = summarize(engine, records, department, &judged.days).first();
    return judged;
}

QList<DayDetail> dayDetails(const Records &records, const Rules &rules, const QDate &month,
                            const QDate &today, int number)
{
    if (!month.isValid() || number == kBlankStaff)
        return {};
    Engine engine(records, rules, month, 1, today, number);
    const int p = engine.person(number);
    if (p < 0)
        return {};
    std::vector<DayDetail> days;
    engine.judge(p, days, nullptr);
    return QList<DayDetail>(days.begin(), days.end());
}

QString hoursText(qint64 ms)
{
    // Tenths of an hour, rounded half up: floor(ms / 360000 + 1/2).
    const qint64 tenths = floorDiv(2 * ms + 360000, 720000);
    const qint64 magnitude = tenths < 0 ? -tenths : tenths;
    return QStringLiteral("%1%2.%3")
        .arg(tenths < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 10)
        .arg(magnitude % 10);
}

} // namespace attendance
