#include "attendance/monthreader.h"

#include "data/tables.h"
#include "platform/db/querystore.h"
#include "platform/db/tabledef.h"

#include <array>

namespace attendance {

namespace {

// Runs `sql` over the tables at `location` and hands each row's values, in the order of
// `fields`, to `row`. A value that does not fit its field reads as blank and is listed in
// `problems`, named by the table `def` and the row's record number (the first value when it is
// 记录号).
template <size_t N, typename Row>
void readRows(const QString &location, const TableDef &def, const QString &sql,
              const QList<QVariant> &parameters, const std::array<int, N> &fields,
              QList<Problem> &problems, Row row)
{
    const auto store = openQueryStore(location, sql, parameters);
    std::array<QVariant, N> values;
    const bool numbered = def.fields.first().kind == FieldKind::AutoInc;
    while (store->step()) {
        for (size_t i = 0; i < N; ++i) {
            store->read(int(i), def.fields[fields[i]], values[i]);
            const QString &problem = store->problem(int(i));
            if (!problem.isEmpty()) {
                problems << Problem{
                    def.fileName, numbered ? values[0].toLongLong() : 0,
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

} // namespace

Records readRecords(const QString &location, const QDate &firstMonth, const QDate &lastMonth)
{
    const QDate from(firstMonth.year(), firstMonth.month(), 1);
    const QDate until = QDate(lastMonth.year(), lastMonth.month(), 1).addMonths(1);
    // ?1 the first day, ?2 the day after the last, ?3 the first day that can be meant.
    const QList<QVariant> range{from, until, QDate(1900, 1, 1)};
    Records records;

    readRows(location, tables::staff(), QStringLiteral("SELECT 员工号, 姓名, 部门 FROM ryxx"), {},
             std::array{0, 1, 2}, records.readProblems, [&](const auto &v) {
                 records.staff << StaffRecord{staffNumber(v[0]), v[1].toString(), v[2].toString()};
             });
    readRows(location, tables::trips(),
             QStringLiteral("SELECT 记录号, 员工号, 出差开始时间, 出差结束时间 FROM ccjl"
                            " WHERE (出差开始时间 < ?2 AND 出差结束时间 >= ?1)"
                            " OR 出差开始时间 IS NULL OR 出差结束时间 IS NULL"
                            " OR 出差开始时间 < ?3 OR 出差结束时间 < 出差开始时间"),
             range, std::array{0, 1, 2, 3}, records.readProblems, [&](const auto &v) {
                 records.trips << TripRecord{v[0].toLongLong(), staffNumber(v[1]), v[2].toDate(),
                                             v[3].toDate()};
             });
    readRows(location, tables::leave(),
             QStringLiteral("SELECT 记录号, 员工号, 请假开始时间, 请假结束时间, 请假原因 FROM qjjl"
                            " WHERE (请假开始时间 < ?2 AND 请假结束时间 >= ?1)"
                            " OR 请假开始时间 IS NULL OR 请假结束时间 IS NULL"
                            " OR 请假开始时间 < ?3 OR 请假结束时间 < 请假开始时间"),
             range, std::array{0, 1, 2, 3, 4}, records.readProblems, [&](const auto &v) {
                 records.leave << LeaveRecord{v[0].toLongLong(), staffNumber(v[1]),
                                              v[2].toDateTime(), v[3].toDateTime(),
                                              v[4].toString()};
             });
    readRows(location, tables::overtime(),
             QStringLiteral("SELECT 记录号, 员工号, 加班时间, 加班日期 FROM jbjl"
                            " WHERE (加班日期 >= ?1 AND 加班日期 < ?2)"
                            " OR 加班日期 IS NULL OR 加班日期 < ?3"),
             range, std::array{0, 1, 2, 3}, records.readProblems, [&](const auto &v) {
                 records.overtime << OvertimeRecord{v[0].toLongLong(), staffNumber(v[1]),
                                                    v[2].toString(), v[3].toDate()};
             });
    const QString in = QStringLiteral("入");
    const QString out = QStringLiteral("出");
    readRows(location, tables::attendance(),
             QStringLiteral("SELECT 记录号, 员工号, 出入情况, 出入时间 FROM cqjl"
                            " WHERE (出入时间 >= ?1 AND 出入时间 < ?2)"
                            " OR 出入时间 IS NULL OR 出入时间 < ?3"),
             range, std::array{0, 1, 2, 3}, records.readProblems, [&](const auto &v) {
                 PunchRecord &punch = records.punches.emplace_back();
                 punch.record = v[0].toLongLong();
                 punch.staff = staffNumber(v[1]);
                 const QString kind = v[2].toString();
                 if (kind == in) {
                     punch.kind = PunchRecord::Kind::In;
                 } else if (kind == out) {
                     punch.kind = PunchRecord::Kind::Out;
                 } else {
                     punch.kind = PunchRecord::Kind::Other;
                     punch.otherText = kind;
                 }
                 if (!v[3].isNull()) {
                     const QDateTime at = v[3].toDateTime();
                     punch.day = at.date().toJulianDay();
                     punch.msOfDay = at.time().msecsSinceStartOfDay();
                 }
             });
    return records;
}

} // namespace attendance
