/*
 * Reads, checks and writes the clock-number table at a location, and parses clock numbers from a
 * CSV file. Reads scan the declared table, skip records with a blank number and sort by clock
 * number. Checks read the staff table's numbers once and stop at the first fault. Writes check
 * first, then bring the stored records to the wanted set inside one transaction. The CSV parser
 * finds its two columns by their header names and reports each fault with its line.
 */
#include "attendance/clocknumbers.h"

#include "attendance/punchfile.h"
#include "data/tables.h"
#include "platform/core/error.h"
#include "platform/db/csv.h"
#include "platform/db/fieldtext.h"
#include "platform/db/tablestore.h"
#include "platform/db/textreader.h"

#include <QSet>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace attendance {

namespace {

// A whole number as stored (a storage gives it as a number or as its text); none when blank.
std::optional<int> number(const FieldDef &field, const fieldtext::StoredValue &value)
{
    const QVariant v = fieldtext::valueOf(field, value);
    return v.isNull() ? std::nullopt : std::optional<int>(v.toInt());
}

} // namespace

QList<ClockNumber> readClockNumbers(const QString &location)
{
    QList<ClockNumber> numbers;
    // A missing table reads as no clock numbers, not as an error.
    if (!tableExists(location, tables::clockNumbers().fileName))
        return numbers;
    const TableDef &def = tables::clockNumbers();
    const auto store = openDeclaredTable(location, def);
    store->scan([&](qint64, const fieldtext::StoredValue *values) {
        // A record with a blank number maps nothing.
        const std::optional<int> clock = number(def.fields[0], values[0]);
        const std::optional<int> staff = number(def.fields[1], values[1]);
        if (clock && staff)
            numbers << ClockNumber{*clock, *staff};
    });
    std::sort(numbers.begin(), numbers.end(),
              [](const ClockNumber &a, const ClockNumber &b) { return a.clock < b.clock; });
    return numbers;
}

QHash<int, int> clockNumberMap(const QString &location)
{
    QHash<int, int> map;
    for (const ClockNumber &n : readClockNumbers(location))
        map.insert(n.clock, n.staff);
    return map;
}

QSet<int> staffNumbers(const QString &location)
{
    QSet<int> numbers;
    const TableDef &def = tables::staff();
    const auto store = openDeclaredTable(location, def);
    store->scan([&](qint64, const fieldtext::StoredValue *values) {
        if (const std::optional<int> n = number(def.fields[0], values[0]))
            numbers.insert(*n);
    });
    return numbers;
}

std::optional<RuleProblem> clockNumberProblem(const ClockNumber &n, const QSet<int> &staff)
{
    // The range is tested before the staff, so a number failing both is reported for field 0 only.
    if (n.clock < 1 || n.clock > kMostClockNumber) {
        return RuleProblem{
            0, QStringLiteral("考勤号 %1 不是 1 到 %2 的整数").arg(n.clock).arg(kMostClockNumber)};
    }
    if (!staff.contains(n.staff)) {
        return RuleProblem{1, QStringLiteral("考勤号 %1 的员工号 %2 在员工表 ryxx.DB 中没有记录")
                                  .arg(n.clock)
                                  .arg(n.staff)};
    }
    return std::nullopt;
}

QString clockNumbersProblem(const QString &location, const QList<ClockNumber> &numbers)
{
    const QSet<int> staff = staffNumbers(location);
    QSet<int> seen;
    for (const ClockNumber &n : numbers) {
        // A repeat is caught before the range test, and the first problem in list order is the one
        // returned.
        if (seen.contains(n.clock))
            return QStringLiteral("考勤号 %1 出现了两次").arg(n.clock);
        seen.insert(n.clock);
        if (const std::optional<RuleProblem> problem = clockNumberProblem(n, staff))
            return problem->what;
    }
    return QString();
}

void writeClockNumbers(const QString &location, const QList<ClockNumber> &numbers)
{
    // Checked before the transaction opens, so a refused list changes nothing and does not even
    // create kqhm.DB.
    const QString problem = clockNumbersProblem(location, numbers);
    if (!problem.isEmpty())
        throw Error(problem);
    QHash<int, int> wanted;
    for (const ClockNumber &n : numbers)
        wanted.insert(n.clock, n.staff);
    inOneTransaction(location, [&] {
        const TableDef &def = tables::clockNumbers();
        if (!tableExists(location, def.fileName))
            createTable(location, def);
        const auto store = openDeclaredTable(location, def);
        // Keys and values first: the store is not changed while it is scanned.
        struct Stored
        {
            qint64 key;
            std::optional<int> clock;
            std::optional<int> staff;
        };
        std::vector<Stored> stored;
        store->scan([&](qint64 key, const fieldtext::StoredValue *values) {
            stored.push_back(
                {key, number(def.fields[0], values[0]), number(def.fields[1], values[1])});
        });
        QSet<int> kept;
        for (const Stored &s : stored) {
            // Records with a blank clock number, or one no longer wanted, are deleted. Example:
            // stored 5→10 and 7→11, wanted 7→12 and 9→13. Then 5 is deleted, 7 is rewritten to 12,
            // and 9 is inserted below.
            if (!s.clock || !wanted.contains(*s.clock)) {
                store->remove(s.key);
                continue;
            }
            kept.insert(*s.clock);
            // Rewritten only when the staff number differs. The comparison is against the
            // optional, so a blank stored staff number also counts as different.
            if (wanted[*s.clock] != s.staff)
                store->update(s.key, {*s.clock, wanted[*s.clock]}, {false, true});
        }
        for (const ClockNumber &n : numbers) {
            // Clock numbers met in the scan are not inserted again; the rest are added in the
            // order of numbers.
            if (!kept.contains(n.clock))
                store->insert({n.clock, n.staff});
        }
    });
}

QList<ClockNumber> clockNumbersFromCsv(QIODevice &csv)
{
    TextReader text(csv, detectEncoding(csv, TextLanguage::Chinese), TextReader::Bad::Refuse,
                    TextLanguage::Chinese);
    CsvReader reader(text);
    std::vector<std::string> fields;
    if (!reader.next(fields))
        throw Error(QStringLiteral("文件是空的，第一行应是标题：考勤号,员工号"));
    int clockColumn = -1;
    int staffColumn = -1;
    for (size_t i = 0; i < fields.size(); ++i) {
        const QString name = QString::fromUtf8(fields[i].data(), qsizetype(fields[i].size()));
        // The first column with each name wins, and names are compared after trimming.
        if (name.trimmed() == u"考勤号" && clockColumn < 0)
            clockColumn = int(i);
        else if (name.trimmed() == u"员工号" && staffColumn < 0)
            staffColumn = int(i);
    }
    if (clockColumn < 0 || staffColumn < 0)
        throw Error(QStringLiteral("第 1 行：标题中要有考勤号和员工号两列"));
    const FieldDef &staffField = tables::clockNumbers().fields[1];
    QList<ClockNumber> numbers;
    QHash<int, qint64> lineOf;
    QByteArray buffer;
    while (reader.next(fields)) {
        const qint64 line = reader.line();
        // A blank line reads as one empty field and is skipped rather than reported.
        if (fields.size() == 1 && QByteArrayView(fields[0]).trimmed().isEmpty())
            continue;
        const auto at = [&](int column) {
            // A row shorter than the header gives an empty value for a column it lacks, which then
            // fails as a bad number.
            return size_t(column) < fields.size() ? QByteArrayView(fields[size_t(column)]).trimmed()
                                                  : QByteArrayView();
        };
        const int clock = clockNumberFromText(at(clockColumn));
        // Any result below 1 is refused, and the message quotes an excerpt of the text as found.
        if (clock < 1) {
            throw Error(QStringLiteral("第 %1 行：考勤号“%2”不是 1 到 %3 的整数")
                            .arg(line)
                            .arg(fieldtext::excerpt(QString::fromUtf8(at(clockColumn))))
                            .arg(kMostClockNumber));
        }
        int staff = 0;
        try {
            // A blank staff number throws an empty Error, so it reaches the same message as a
            // value strictStoredValue refuses.
            if (at(staffColumn).isEmpty())
                throw Error(QString());
            staff = int(fieldtext::strictStoredValue(staffField, at(staffColumn), &buffer).number);
        } catch (const Error &) {
            throw Error(QStringLiteral("第 %1 行：员工号“%2”不是 -32768 到 32767 的整数")
                            .arg(line)
                            .arg(fieldtext::excerpt(QString::fromUtf8(at(staffColumn)))));
        }
        if (lineOf.contains(clock)) {
            throw Error(QStringLiteral("第 %1 行：考勤号 %2 在第 %3 行已经有了")
                            .arg(line)
                            .arg(clock)
                            .arg(lineOf[clock]));
        }
        lineOf.insert(clock, line);
        numbers << ClockNumber{clock, staff};
    }
    return numbers;
}

} // namespace attendance
