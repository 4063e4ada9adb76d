#include "attendance/rulefiles.h"

#include "data/tables.h"
#include "platform/core/error.h"
#include "platform/db/tabledef.h"
#include "platform/db/tablestore.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <limits>
#include <memory>

namespace attendance {

namespace {

const QString kWeekdayChars = QStringLiteral("一二三四五六日");

QList<StoredRecord> allRecords(TableStore &store)
{
    const int count = store.count();
    QList<StoredRecord> records = store.fetch(0, true, count, 0);
    for (const StoredRecord &record : std::as_const(records)) {
        if (!record.problem.isEmpty())
            throw Error(record.problem);
    }
    return records;
}

QString recordPlace(const TableStore &store, qint64 key)
{
    return QStringLiteral("%1，第 %2 条记录").arg(store.location()).arg(key);
}

// The time of day of field `index`, `fallback` when it is blank; throws why it does not read,
// *field set to `index`.
int timeField(const QList<QVariant> &values, int index, int fallback, int *field)
{
    *field = index;
    const QString text = values.value(index).toString();
    if (text.trimmed().isEmpty())
        return fallback;
    const int seconds = timeFromText(text);
    if (seconds < 0)
        throw Error(QStringLiteral("“%1”不是时刻，应写作 08:00 或 08:00:30。").arg(text));
    return seconds;
}

int minutesField(const QList<QVariant> &values, int index, int fallback)
{
    const QVariant value = values.value(index);
    return value.isNull() ? fallback : int(value.toLongLong());
}

// The fields of kqbc.DB beyond those of kqgz.DB's school day, which follow 记录号 and 名称.
constexpr int kScheduleTimes = 2;
constexpr int kJudgingField = kScheduleTimes + 7;
constexpr int kPunchingField = kJudgingField + 1;
constexpr int kDefaultField = kPunchingField + 1;
const QString kDefaultMark = QStringLiteral("是");

// kqfp.DB's fields.
enum AssignmentField { AssignedDepartment = 1, AssignedStaff, AssignedSchedule };

// The values of a kqgz.DB record (its school day from field `first` on, kqbc.DB's from 上班时间)
// read as a schedule, blank ones taking their defaults. Throws why a value does not read, *field
// set to the index of its field.
Schedule readSchedule(const QList<QVariant> &values, int *field, int first = 0)
{
    const Schedule defaults;
    Schedule schedule;
    schedule.start = timeField(values, first, defaults.start, field);
    schedule.end = timeField(values, first + 1, defaults.end, field);
    schedule.lunchStart = timeField(values, first + 2, defaults.lunchStart, field);
    schedule.lunchEnd = timeField(values, first + 3, defaults.lunchEnd, field);
    schedule.lateGraceMinutes = minutesField(values, first + 4, defaults.lateGraceMinutes);
    schedule.earlyGraceMinutes = minutesField(values, first + 5, defaults.earlyGraceMinutes);
    *field = first + 6;
    const QString days = values.value(first + 6).toString();
    if (!days.trimmed().isEmpty()) {
        const int weekdays = weekdaysFromText(days);
        if (weekdays < 0)
            throw Error(QStringLiteral("“%1”不是星期几，应写作“一二三四五”这样的字。").arg(days));
        schedule.weekdays = unsigned(weekdays);
    }
    return schedule;
}

// The values of a kqbc.DB record read as a schedule that can be used; throws why it cannot, *field
// set to the index of the field at fault.
Schedule readNamedSchedule(const QList<QVariant> &values, int *field)
{
    Schedule schedule = readSchedule(values, field, kScheduleTimes);
    *field = 1;
    schedule.name = values.value(1).toString();
    if (schedule.name.trimmed().isEmpty())
        throw Error(QStringLiteral("班次名称为空。"));
    *field = kJudgingField;
    const QString judging = values.value(kJudgingField).toString();
    if (!judging.trimmed().isEmpty()) {
        const auto read = judgingFromText(judging);
        if (!read)
            throw Error(QStringLiteral("判断方式“%1”应为“%2”或“%3”。")
                            .arg(judging, judgingText(Schedule::Judging::ByStatus),
                                 judgingText(Schedule::Judging::ByTime)));
        schedule.judging = *read;
    }
    *field = kPunchingField;
    const QString punching = values.value(kPunchingField).toString();
    if (!punching.trimmed().isEmpty()) {
        const auto read = punchingFromText(punching);
        if (!read)
            throw Error(QStringLiteral("打卡要求“%1”应为“%2”、“%3”或“%4”。")
                            .arg(punching, punchingText(Schedule::Punching::InAndOut),
                                 punchingText(Schedule::Punching::InOnly),
                                 punchingText(Schedule::Punching::Nothing)));
        schedule.punching = *read;
    }
    *field = kDefaultField;
    const QString mark = values.value(kDefaultField).toString().trimmed();
    if (!mark.isEmpty() && mark != kDefaultMark)
        throw Error(QStringLiteral("默认“%1”应为“是”或空。").arg(mark));
    Schedule::Setting at{};
    const QString problem = schedule.problem(&at);
    if (!problem.isEmpty()) {
        *field = kScheduleTimes + int(at);
        throw Error(problem);
    }
    return schedule;
}

// A record of kqfp.DB: a department's schedule (no staff number) or a person's.
struct Assignment
{
    QString department;
    std::optional<int> staff;
    QString schedule;
};

// The values of a kqfp.DB record read as an assignment; throws why it cannot be used, *field set
// to the index of the field at fault.
Assignment readAssignment(const QList<QVariant> &values, int *field)
{
    Assignment assignment;
    *field = AssignedSchedule;
    assignment.schedule = values.value(AssignedSchedule).toString();
    if (assignment.schedule.trimmed().isEmpty())
        throw Error(QStringLiteral("班次为空。"));
    if (!values.value(AssignedStaff).isNull())
        assignment.staff = int(values.value(AssignedStaff).toLongLong());
    assignment.department = values.value(AssignedDepartment).toString().trimmed();
    *field = AssignedDepartment;
    if (!assignment.staff && assignment.department.trimmed().isEmpty())
        throw Error(QStringLiteral("部门和员工号都为空。"));
    return assignment;
}

// Runs `read` on a record of `store`, its message prefixed with the record and the field at
// fault.
template <typename Read>
auto readRecord(const StoredRecord &record, const TableStore &store, const TableDef &def, Read read)
{
    int field = 0;
    try {
        return read(record.values, &field);
    } catch (const Error &e) {
        throw Error(QStringLiteral("%1，“%2”：%3")
                        .arg(recordPlace(store, record.key), def.fields[field].name, e.message()));
    }
}

// The values of a jrap.DB record read as a calendar entry; throws why it cannot be used, *field
// set to the index of the field at fault.
CalendarEntry readEntry(const QList<QVariant> &values, int *field)
{
    CalendarEntry entry;
    entry.first = values.value(1).toDate();
    entry.last = values.value(2).isNull() ? entry.first : values.value(2).toDate();
    *field = 3;
    const QString mark = values.value(3).toString();
    if (mark == markText(CalendarEntry::Mark::DayOff))
        entry.mark = CalendarEntry::Mark::DayOff;
    else if (mark == markText(CalendarEntry::Mark::WorkingDay))
        entry.mark = CalendarEntry::Mark::WorkingDay;
    else
        throw Error(QStringLiteral("类型“%1”不是“休”或“班”。").arg(mark));
    entry.note = values.value(4).toString();
    bool lastWrong = false;
    const QString problem = entry.problem(&lastWrong);
    if (!problem.isEmpty()) {
        *field = lastWrong ? 2 : 1;
        throw Error(problem);
    }
    return entry;
}

CalendarEntry entryFromRecord(const StoredRecord &record, const TableStore &store)
{
    int field = 0;
    try {
        CalendarEntry entry = readEntry(record.values, &field);
        entry.record = record.key;
        return entry;
    } catch (const Error &e) {
        throw Error(QStringLiteral("%1：%2").arg(recordPlace(store, record.key), e.message()));
    }
}

} // namespace

QString weekdaysText(unsigned weekdays)
{
    QString text;
    for (int day = 0; day < 7; ++day) {
        if ((weekdays >> day) & 1u)
            text += kWeekdayChars[day];
    }
    return text;
}

int weekdaysFromText(QStringView text)
{
    unsigned weekdays = 0;
    for (const QChar ch : text) {
        if (ch.isSpace() || ch == u'、' || ch == u',')
            continue;
        const qsizetype day = ch == u'天' ? 6 : kWeekdayChars.indexOf(ch);
        if (day < 0)
            return -1;
        weekdays |= 1u << day;
    }
    return int(weekdays);
}

QList<QVariant> scheduleRecord(const Schedule &schedule)
{
    // In the order of Schedule::Setting, which is that of the fields.
    return {timeText(schedule.start),          timeText(schedule.end),
            timeText(schedule.lunchStart),     timeText(schedule.lunchEnd),
            qint64(schedule.lateGraceMinutes), qint64(schedule.earlyGraceMinutes),
            weekdaysText(schedule.weekdays)};
}

Schedule scheduleFromRecord(const QList<QVariant> &values)
{
    int field = 0;
    try {
        return readSchedule(values, &field);
    } catch (const Error &e) {
        throw Error(
            QStringLiteral("“%1”：%2").arg(tables::workRules().fields[field].name, e.message()));
    }
}

std::optional<RuleProblem> ruleRecordProblem(const TableDef &def, const QList<QVariant> &values)
{
    int field = 0;
    try {
        if (def.fileName == tables::workRules().fileName) {
            Schedule::Setting at{};
            const QString problem = readSchedule(values, &field).problem(&at);
            if (!problem.isEmpty())
                return RuleProblem{int(at), problem};
        } else if (def.fileName == tables::calendar().fileName) {
            readEntry(values, &field);
        } else if (def.fileName == tables::schedules().fileName) {
            readNamedSchedule(values, &field);
        } else if (def.fileName == tables::assignments().fileName) {
            readAssignment(values, &field);
        }
    } catch (const Error &e) {
        return RuleProblem{field, e.message()};
    }
    return std::nullopt;
}

QList<QVariant> calendarRecord(const CalendarEntry &entry)
{
    return {QVariant(), entry.first, entry.last, markText(entry.mark), entry.note};
}

namespace {

QStringList createMissing(const QString &location, const QList<TableDef> &defs)
{
    QStringList made;
    for (const TableDef &def : defs) {
        if (tableExists(location, def.fileName))
            continue;
        createTable(location, def);
        made << tableLocation(location, def.fileName);
        if (def.fileName == tables::workRules().fileName)
            openDeclaredTable(location, def)->insert(scheduleRecord(Schedule()));
    }
    return made;
}

} // namespace

QStringList createRuleFiles(const QString &location)
{
    return createMissing(location, tables::ruleFiles());
}

QList<QVariant> namedScheduleRecord(const Schedule &schedule, bool isDefault)
{
    return QList<QVariant>{QVariant(), schedule.name} + scheduleRecord(schedule) +
           QList<QVariant>{judgingText(schedule.judging), punchingText(schedule.punching),
                           isDefault ? QVariant(kDefaultMark) : QVariant()};
}

namespace {

// kqbc.DB's schedules, when it has any, replace kqgz.DB's school day: the one marked 默认 (the
// first so marked; the first of all when none is) is the default.
void readSchedules(const QString &location, Rules &rules)
{
    const TableDef &def = tables::schedules();
    if (!tableExists(location, def.fileName))
        return;
    const auto store = openDeclaredTable(location, def);
    QList<Schedule> schedules;
    qsizetype defaultAt = -1;
    for (const StoredRecord &record : allRecords(*store)) {
        Schedule schedule = readRecord(record, *store, def, readNamedSchedule);
        for (const Schedule &before : std::as_const(schedules)) {
            if (before.name == schedule.name)
                throw Error(
                    QStringLiteral("%1，“%2”：班次名称“%3”重复。")
                        .arg(recordPlace(*store, record.key), def.fields[1].name, schedule.name));
        }
        if (defaultAt < 0 &&
            record.values.value(kDefaultField).toString().trimmed() == kDefaultMark)
            defaultAt = schedules.size();
        schedules << schedule;
    }
    if (schedules.isEmpty())
        return;
    rules.schedule = schedules.takeAt(std::max<qsizetype>(defaultAt, 0));
    rules.others = schedules;
}

// The departments of the staff of ryxx.DB; a record that does not read is passed over (the
// summary lists it).
QHash<int, QString> staffDepartments(const QString &location)
{
    QHash<int, QString> departments;
    if (!tableExists(location, tables::staff().fileName))
        return departments;
    const auto store = openDeclaredTable(location, tables::staff());
    for (const StoredRecord &record : store->fetch(0, true, store->count(), 0)) {
        if (record.problem.isEmpty() && !record.values.value(0).isNull())
            departments.insert(int(record.values.value(0).toLongLong()),
                               record.values.value(2).toString());
    }
    return departments;
}

// kqfp.DB's assignments; where two give one department or one person a schedule, the later
// record decides.
void readAssignments(const QString &location, Rules &rules)
{
    const TableDef &def = tables::assignments();
    if (!tableExists(location, def.fileName))
        return;
    const auto store = openDeclaredTable(location, def);
    for (const StoredRecord &record : allRecords(*store)) {
        const Assignment assignment = readRecord(record, *store, def, readAssignment);
        if (!rules.scheduleNamed(assignment.schedule))
            throw Error(QStringLiteral("%1，“%2”：班次“%3”不存在。")
                            .arg(recordPlace(*store, record.key), def.fields[AssignedSchedule].name,
                                 assignment.schedule));
        if (assignment.staff)
            rules.staffSchedules.insert(*assignment.staff, assignment.schedule);
        else
            rules.departmentSchedules.insert(assignment.department, assignment.schedule);
    }
    if (!rules.departmentSchedules.isEmpty())
        rules.staffDepartments = staffDepartments(location);
}

// Replaces the records of `def` at `location` by `records`.
void replaceRecords(const QString &location, const TableDef &def,
                    const QList<QList<QVariant>> &records)
{
    const auto store = openDeclaredTable(location, def);
    for (const StoredRecord &record : store->fetch(0, true, store->count(), 0))
        store->remove(record.key);
    for (const QList<QVariant> &values : records)
        store->insert(values);
}

// The records of kqbc.DB for `rules`, the default first; none for one schedule that is what
// kqgz.DB alone says, so that a school with one school day keeps today's files.
QList<QList<QVariant>> scheduleRecords(const Rules &rules)
{
    const Schedule &s = rules.schedule;
    if (rules.others.isEmpty() && s.name == Schedule::defaultName() &&
        s.judging == Schedule::Judging::ByStatus && s.punching == Schedule::Punching::InAndOut)
        return {};
    QList<QList<QVariant>> records{namedScheduleRecord(s, true)};
    for (const Schedule &other : rules.others)
        records << namedScheduleRecord(other, false);
    return records;
}

// The records of kqfp.DB for `rules`: the departments', then the staff's, each in order.
QList<QList<QVariant>> assignmentRecords(const Rules &rules)
{
    QList<QList<QVariant>> records;
    QStringList departments = rules.departmentSchedules.keys();
    departments.sort();
    for (const QString &department : std::as_const(departments))
        records << QList<QVariant>{QVariant(), department, QVariant(),
                                   rules.departmentSchedules.value(department)};
    QList<int> staff = rules.staffSchedules.keys();
    std::sort(staff.begin(), staff.end());
    for (int number : std::as_const(staff))
        records << QList<QVariant>{QVariant(), QVariant(), qint64(number),
                                   rules.staffSchedules.value(number)};
    return records;
}

} // namespace

Rules readRules(const QString &location)
{
    // In a folder that cannot be written, the defaults apply to what is missing.
    // Without kqbc.DB and kqfp.DB there is one school day for all; they are made when stored.
    if (canCreateTables(location))
        createMissing(location, {tables::workRules(), tables::calendar()});
    Rules rules;
    if (tableExists(location, tables::workRules().fileName)) {
        const auto store = openDeclaredTable(location, tables::workRules());
        const QList<StoredRecord> records =
            store->fetch(std::numeric_limits<qint64>::max(), false, 1, 0);
        if (!records.isEmpty()) {
            const StoredRecord &last = records.first();
            if (!last.problem.isEmpty())
                throw Error(last.problem);
            try {
                rules.schedule = scheduleFromRecord(last.values);
            } catch (const Error &e) {
                throw Error(
                    QStringLiteral("%1，%2").arg(recordPlace(*store, last.key), e.message()));
            }
            const QString problem = rules.schedule.problem();
            if (!problem.isEmpty())
                throw Error(QStringLiteral("%1：%2").arg(recordPlace(*store, last.key), problem));
        }
    }
    readSchedules(location, rules);
    readAssignments(location, rules);
    if (tableExists(location, tables::calendar().fileName)) {
        const auto store = openDeclaredTable(location, tables::calendar());
        for (const StoredRecord &record : allRecords(*store))
            rules.calendar << entryFromRecord(record, *store);
    }
    return rules;
}

namespace {

void storeRules(const QString &location, const Rules &rules)
{
    createRuleFiles(location);
    replaceRecords(location, tables::schedules(), scheduleRecords(rules));
    replaceRecords(location, tables::assignments(), assignmentRecords(rules));

    // kqgz.DB keeps the default school day, for what reads that file alone.
    const auto schedule = openDeclaredTable(location, tables::workRules());
    const QList<QVariant> values = scheduleRecord(rules.schedule);
    const QList<StoredRecord> last =
        schedule->fetch(std::numeric_limits<qint64>::max(), false, 1, 0);
    if (last.isEmpty() ||
        schedule->update(last.first().key, values, QList<bool>(values.size(), true)) !=
            TableStore::Update::Stored)
        schedule->insert(values);

    const auto calendar = openDeclaredTable(location, tables::calendar());
    QHash<qint64, CalendarEntry> stored;
    for (const StoredRecord &record : allRecords(*calendar))
        stored.insert(record.key, entryFromRecord(record, *calendar));
    QSet<qint64> kept;
    for (const CalendarEntry &entry : rules.calendar) {
        const QList<QVariant> record = calendarRecord(entry);
        if (entry.record == 0 || !stored.contains(entry.record)) {
            calendar->insert(record);
            continue;
        }
        kept.insert(entry.record);
        const CalendarEntry &old = stored[entry.record];
        if (old.first != entry.first || old.last != entry.last || old.mark != entry.mark ||
            old.note != entry.note) {
            QList<bool> assigned(record.size(), true);
            assigned[0] = false; // the record number stays
            calendar->update(entry.record, record, assigned);
        }
    }
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (!kept.contains(it.key()))
            calendar->remove(it.key());
    }
}

} // namespace

void writeRules(const QString &location, const Rules &rules)
{
    const QString problem = rules.problem();
    if (!problem.isEmpty())
        throw Error(problem);
    for (const CalendarEntry &entry : rules.calendar) {
        const QString entryProblem = entry.problem();
        if (!entryProblem.isEmpty())
            throw Error(
                QStringLiteral("%1 %2：%3")
                    .arg(entry.first.toString(Qt::ISODate), markText(entry.mark), entryProblem));
    }
    inOneTransaction(location, [&] { storeRules(location, rules); });
}

} // namespace attendance
