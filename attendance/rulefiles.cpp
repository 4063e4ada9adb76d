#include "attendance/rulefiles.h"

#include "data/tables.h"
#include "platform/db/tabledef.h"
#include "platform/db/tablestore.h"
#include "platform/error.h"

#include <QHash>
#include <QSet>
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

// The values of a kqgz.DB record read as a schedule, blank ones taking their defaults. Throws
// why a value does not read, *field set to the index of its field.
Schedule readSchedule(const QList<QVariant> &values, int *field)
{
    const Schedule defaults;
    Schedule schedule;
    schedule.start = timeField(values, 0, defaults.start, field);
    schedule.end = timeField(values, 1, defaults.end, field);
    schedule.lunchStart = timeField(values, 2, defaults.lunchStart, field);
    schedule.lunchEnd = timeField(values, 3, defaults.lunchEnd, field);
    schedule.lateGraceMinutes = minutesField(values, 4, defaults.lateGraceMinutes);
    schedule.earlyGraceMinutes = minutesField(values, 5, defaults.earlyGraceMinutes);
    *field = 6;
    const QString days = values.value(6).toString();
    if (!days.trimmed().isEmpty()) {
        const int weekdays = weekdaysFromText(days);
        if (weekdays < 0)
            throw Error(QStringLiteral("“%1”不是星期几，应写作“一二三四五”这样的字。").arg(days));
        schedule.weekdays = unsigned(weekdays);
    }
    return schedule;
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

QStringList createRuleFiles(const QString &location)
{
    QStringList made;
    for (const TableDef *def : {&tables::workRules(), &tables::calendar()}) {
        if (tableExists(location, def->fileName))
            continue;
        createTable(location, *def);
        made << tableLocation(location, def->fileName);
        if (def == &tables::workRules())
            openDeclaredTable(location, *def)->insert(scheduleRecord(Schedule()));
    }
    return made;
}

Rules readRules(const QString &location)
{
    // In a folder that cannot be written, the defaults apply to what is missing.
    if (canCreateTables(location))
        createRuleFiles(location);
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
    if (tableExists(location, tables::calendar().fileName)) {
        const auto store = openDeclaredTable(location, tables::calendar());
        for (const StoredRecord &record : allRecords(*store))
            rules.calendar << entryFromRecord(record, *store);
    }
    return rules;
}

void writeRules(const QString &location, const Rules &rules)
{
    const QString problem = rules.schedule.problem();
    if (!problem.isEmpty())
        throw Error(problem);
    for (const CalendarEntry &entry : rules.calendar) {
        const QString entryProblem = entry.problem();
        if (!entryProblem.isEmpty())
            throw Error(
                QStringLiteral("%1 %2：%3")
                    .arg(entry.first.toString(Qt::ISODate), markText(entry.mark), entryProblem));
    }
    createRuleFiles(location);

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

} // namespace attendance
