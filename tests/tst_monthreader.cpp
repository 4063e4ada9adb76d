// Reading a month's records from the table files: punches as stored, and values that another
// program stored outside their fields listed rather than taken.
#include "attendance/monthreader.h"
#include "tests/testsupport.h"

#include <QFile>
#include <QtTest>

using namespace attendance;

class MonthReaderTest : public QObject
{
    Q_OBJECT
private slots:
    void punchesAreReadAsStoredAndMisfitsListed();
};

void MonthReaderTest::punchesAreReadAsStoredAndMisfitsListed()
{
    AttendanceFolder folder;
    // Written by another program, without the table's checks: a table file's columns take
    // values of any type; on a server, times are text there, and numbers stay numbers.
    const bool server = folder.onServer();
    if (server) {
        folder.sql("cqjl.DB", "DROP TABLE cqjl; CREATE TABLE cqjl (记录号 integer PRIMARY KEY, "
                              "员工号 smallint, 出入情况 varchar(2), 出入时间 text)");
    } else {
        QVERIFY(QFile::remove(folder.file("cqjl.DB")));
        folder.sql("cqjl.DB", "CREATE TABLE cqjl (记录号 INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "员工号 SMALLINT, 出入情况 VARCHAR(2), 出入时间 DATETIME)");
    }
    // Numbers quoted, which a table file's number columns store as numbers all the same.
    folder.sql("cqjl.DB", "INSERT INTO cqjl VALUES "
                          "(1, '101', '入', '2026-11-02 07:58:30.250'), "
                          "(2, '101', '出', '2026-11-02T17:01'), "
                          "(3, '102', 'X', '2026-11-30 23:59:59.999'), "
                          "(4, " +
                              QString(server ? "NULL" : "'abc'") +
                              ", '入', '2026-11-03 08:00:00.000'), "
                              "(5, '101', '入', '2026-11-31 08:00:00.000'), "
                              "(6, NULL, '出', NULL), "
                              "(7, '101', '出', '2026-12-01 00:00:00.000'), "
                              "(8, '101', '入', '1899-12-30 08:00:00.000'), "
                              "(9, '101', '出出', '2026-11-04 17:00:00.000'), "
                              "(10, '101', '出', '2026-10-31 23:59:59.999'), "
                              "(11, '101', '入', '45000')");

    const Records records = readRecords(folder.path(), QDate(2026, 11, 1), QDate(2026, 11, 30));
    QStringList punches;
    for (const PunchRecord &p : records.punches) {
        const char *kinds[] = {"in", "out", "other"};
        punches << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(p.record)
                       .arg(p.staff == kBlankStaff ? QStringLiteral("blank")
                                                   : QString::number(p.staff))
                       .arg(kinds[int(p.kind)])
                       .arg(p.day ? QDate::fromJulianDay(p.day).toString(Qt::ISODate)
                                  : QStringLiteral("blank"))
                       .arg(p.msOfDay);
    }
    QCOMPARE(punches,
             QStringList({"1 101 in 2026-11-02 28710250", "2 101 out 2026-11-02 61260000",
                          "3 102 other 2026-11-30 86399999", "4 blank in 2026-11-03 28800000",
                          "5 101 in blank 0", "6 blank out blank 0", "8 101 in 1899-12-30 28800000",
                          "9 101 other 2026-11-04 61200000", "11 101 in blank 0"}));
    QCOMPARE(records.otherPunchTexts, (QHash<qint64, QString>{{3, "X"}, {9, ""}}));

    QStringList problems;
    for (const Problem &p : records.readProblems)
        problems << QStringLiteral("%1 %2 %3").arg(p.table).arg(p.record).arg(p.what);
    QStringList expected; // a server's number column holds no 'abc'
    if (!server)
        expected << "cqjl.DB 4 “员工号”：'abc', which is not a whole number";
    QCOMPARE(problems,
             expected + QStringList(
                            {"cqjl.DB 5 “出入时间”：'2026-11-31 08:00:00.000', which is not a date "
                             "and time",
                             "cqjl.DB 9 “出入情况”：text of 4 bytes, longer than the field's 2",
                             "cqjl.DB 11 “出入时间”：'45000', which is not a date and time"}));
}

QTEST_GUILESS_MAIN(MonthReaderTest)
#include "tst_monthreader.moc"
