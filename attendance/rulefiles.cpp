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

int timeField(const QList<QVariant> &values, int index, int fallback)
{
    const QString text = values.value(index).toString();
    if (text.trimmed().isEmpty())
        return fallback;
    const int seconds = timeFromText(text);
    if (seconds < 0) {
        throw Error(QStringLiteral("“%1”：“%2”不是时刻，应写作 08:00 或 08:00:30。")
                        .arg(tables::workRules().fields[index].name, text));
    }
    return seconds;
}

int minutesField(const QList<QVariant> &values, int index, int fallback)
{
    const QVariant value = values.value(index);
    return value.isNull() ? fallback : int(value.toLongLong());
}

CalendarEntry entryFromRecord(const StoredRecord &record, const TableStore &store)
{
    CalendarEntry entry;
    entry.record = record.key;
    entry.first = record.values[1].toDate();
    entry.last = record.values[2].isNull() ? entry.first : record.values[2].toDate();
    const QString mark = record.values[3].toString();
    if (mark == markText(CalendarEntry::Mark::DayOff))
        entry.mark = CalendarEntry::Mark::DayOff;
    else if (mark == markText(CalendarEntry::Mark::WorkingDay))
        entry.mark = CalendarEntry::Mark::WorkingDay;
    else
        throw Error(QStringLiteral("%1：类型“%2”不是“休”或“班”。")
                        .arg(recordPlace(store, record.key), mark));
    entry.note = record.values[4].toString();
    const QString problem = entry.problem();
    if (!problem.isEmpty())
        throw Error(QStringLiteral("%1：%2").arg(recordPlace(store, record.key), problem));
    return entry;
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
    return {timeText(schedule.start),          timeText(schedule.end),
            timeText(schedule.lunchStart),     timeText(schedule.lunchEnd),
            qint64(schedule.lateGraceMinutes), qint64(schedule.earlyGraceMinutes),
            weekdaysText(schedule.weekdays)};
}

Schedule scheduleFromRecord(const QList<QVariant> &values)
{
    const Schedule defaults;
    Schedule schedule;
    schedule.start = timeField(values, 0, defaults.start);
    schedule.end = timeField(values, 1, defaults.end);
    schedule.lunchStart = timeField(values, 2, defaults.lunchStart);
    schedule.lunchEnd = timeField(values, 3, defaults.lunchEnd);
    schedule.lateGraceMinutes = minutesField(values, 4, defaults.lateGraceMinutes);
    schedule.earlyGraceMinutes = minutesField(values, 5, defaults.earlyGraceMinutes);
    const QString days = values.value(6).toString();
    if (!days.trimmed().isEmpty()) {
        const int weekdays = weekdaysFromText(days);
        if (weekdays < 0) {
            throw Error(QStringLiteral("“%1”：“%2”不是星期几，应写作“一二三四五”这样的字。")
                            .arg(tables::workRules().fields[6].name, days));
        }
        schedule.weekdays = unsigned(weekdays);
    }
    return schedule;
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
