#include "attendance/monthreader.h"

#include "data/tables.h"
#include "platform/db/querystore.h"
#include "platform/db/tabledef.h"

#include <array>

namespace attendance {

namespace {

// A column of the current row read as a QVariant, or in its stored form where a table has many
// rows: that reads a million punches without a QVariant, QString or QDateTime each.
void readValue(QueryStore &store, int column, const FieldDef &field, QVariant &into)
{
    store.read(column, field, into);
}
void readValue(QueryStore &store, int column, const FieldDef &field, fieldtext::StoredValue &into)
{
    into = store.readStored(column, field);
}

qint64 recordNumber(const QVariant &value)
{
    return value.toLongLong();
}
qint64 recordNumber(const fieldtext::StoredValue &value)
{
    return value.number;
}

// Runs `sql` over the tables at `location` and hands each row's values, in the order of
// `fields`, to `row`. A value that does not fit its field reads as blank and is listed in
// `problems`, named by the table `def` and the row's record number (the first value when it is
// 记录号).
template <typename Value = QVariant, size_t N, typename Row>
void readRows(const QString &location, const TableDef &def, const QString &sql,
              const QList<QVariant> &parameters, const std::array<int, N> &fields,
              QList<Problem> &problems, Row row)
{
    const auto store = openQueryStore(location, sql, parameters);
    std::array<Value, N> values;
    const bool numbered = def.fields.first().kind == FieldKind::AutoInc;
    while (store->step()) {
        for (size_t i = 0; i < N; ++i) {
            readValue(*store, int(i), def.fields[fields[i]], values[i]);
            const QString &problem = store->problem(int(i));
            if (!problem.isEmpty()) {
                problems << Problem{
                    def.fileName, numbered ? recordNumber(values[0]) : 0,
                    QStringLiteral("“%1”：%2").arg(def.fields[fields[i]].name, problem)};
            }
        }
        row(values);
    }
}

int staffNumber(const QVariant &value)
{
    return value.isNull() ? kBlankStaff : int(value.toLongLong());
}
int staffNumber(const fieldtext::StoredValue &value)
{
    return value.type == fieldtext::StoredValue::Blank ? kBlankStaff : int(value.number);
}

// The digits of "YYYY-MM-DD HH:MM:SS.fff" from `at` on.
int digits(QByteArrayView text, qsizetype at, qsizetype count)
{
    int n = 0;
    for (qsizetype i = at; i < at + count; ++i)
        n = n * 10 + (text[i] - '0');
    return n;
}

} // namespace

Records readRecords(const QString &location, const QDate &firstMonth, const QDate &lastMonth)
{
    // The five tables as they stood at one moment, whatever other clerks store meanwhile.
    const std::unique_ptr<ReadSnapshot> snapshot = openReadSnapshot(location);
    const QDate from(firstMonth.year(), firstMonth.month(), 1);
    const QDate until = QDate(lastMonth.year(), lastMonth.month(), 1).addMonths(1);
    // ?1 the first day, ?2 the day after the last, ?3 the first day that can be meant. Dates
    // and times compare as their ISO text, which sorts as they do, on every engine: under a
    // date column's numeric affinity SQLite would try every stored value as a number first (a
    // month's read of a million punches took a third longer with it, measured).
    const QList<QVariant> range{from, until, QDate(1900, 1, 1)};
    Records records;

    readRows(location, tables::staff(), QStringLiteral("SELECT 员工号, 姓名, 部门 FROM ryxx"), {},
             std::array{0, 1, 2}, records.readProblems, [&](const auto &v) {
                 records.staff << StaffRecord{staffNumber(v[0]), v[1].toString(), v[2].toString()};
             });
    // The text of date column `c`, and the condition under which its value needs a look: blank,
    // before ?3, or of another shape.
    const auto text = [](const char16_t *c) { return QStringLiteral("CAST(%1 AS TEXT)").arg(c); };
    const auto odd = [&](const char16_t *c) {
        return QStringLiteral("%1 IS NULL OR %2 < ?3 OR %2 NOT LIKE '____-__-__%'")
            .arg(QString::fromUtf16(c), text(c));
    };
    readRows(location, tables::trips(),
             QStringLiteral("SELECT 记录号, 员工号, 出差开始时间, 出差结束时间 FROM ccjl"
                            " WHERE (%1 < ?2 AND %2 >= ?1) OR %3 OR %4 OR %2 < %1")
                 .arg(text(u"出差开始时间"), text(u"出差结束时间"), odd(u"出差开始时间"),
                      odd(u"出差结束时间")),
             range, std::array{0, 1, 2, 3}, records.readProblems, [&](const auto &v) {
                 records.trips << TripRecord{v[0].toLongLong(), staffNumber(v[1]), v[2].toDate(),
                                             v[3].toDate()};
             });
    readRows(location, tables::leave(),
             QStringLiteral("SELECT 记录号, 员工号, 请假开始时间, 请假结束时间, 请假原因 FROM qjjl"
                            " WHERE (%1 < ?2 AND %2 >= ?1) OR %3 OR %4 OR %2 < %1")
                 .arg(text(u"请假开始时间"), text(u"请假结束时间"), odd(u"请假开始时间"),
                      odd(u"请假结束时间")),
             range, std::array{0, 1, 2, 3, 4}, records.readProblems, [&](const auto &v) {
                 records.leave << LeaveRecord{v[0].toLongLong(), staffNumber(v[1]),
                                              v[2].toDateTime(), v[3].toDateTime(),
                                              v[4].toString()};
             });
    readRows(location, tables::overtime(),
             QStringLiteral("SELECT 记录号, 员工号, 加班时间, 加班日期 FROM jbjl"
                            " WHERE (%1 >= ?1 AND %1 < ?2) OR %2")
                 .arg(text(u"加班日期"), odd(u"加班日期")),
             range, std::array{0, 1, 2, 3}, records.readProblems, [&](const auto &v) {
                 records.overtime << OvertimeRecord{v[0].toLongLong(), staffNumber(v[1]),
                                                    v[2].toString(), v[3].toDate()};
             });
    readRows<fieldtext::StoredValue>(
        location, tables::attendance(),
        QStringLiteral("SELECT 记录号, 员工号, 出入情况, 出入时间 FROM cqjl"
                       " WHERE (%1 >= ?1 AND %1 < ?2) OR %2")
            .arg(text(u"出入时间"), odd(u"出入时间")),
        range, std::array{0, 1, 2, 3}, records.readProblems, [&](const auto &v) {
            PunchRecord &punch = records.punches.emplace_back();
            punch.record = v[0].number;
            punch.staff = staffNumber(v[1]);
            const QByteArrayView kind = v[2].text;
            if (kind == QByteArrayView("入")) {
                punch.kind = PunchRecord::Kind::In;
            } else if (kind == QByteArrayView("出")) {
                punch.kind = PunchRecord::Kind::Out;
            } else {
                punch.kind = PunchRecord::Kind::Other;
                records.otherPunchTexts.insert(punch.record, QString::fromUtf8(kind));
            }
            // A stored date and time that fits is "YYYY-MM-DD HH:MM:SS.fff", a day that exists.
            const QByteArrayView at = v[3].text;
            if (at.size() == 23) {
                punch.day =
                    QDate(digits(at, 0, 4), digits(at, 5, 2), digits(at, 8, 2)).toJulianDay();
                punch.msOfDay =
                    ((digits(at, 11, 2) * 60 + digits(at, 14, 2)) * 60 + digits(at, 17, 2)) * 1000 +
                    digits(at, 20, 3);
            }
        });
    return records;
}

} // namespace attendance
