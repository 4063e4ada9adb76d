// Reading a month's records from the table files: punches as stored, and values that another
// program stored outside their fields listed rather than taken. The rules kept beside them:
// schedules and their assignments stored and read back, and a folder of one school day read as
// before.
#include "attendance/monthreader.h"
#include "attendance/rulefiles.h"
#include "data/tables.h"
#include "platform/db/tablestore.h"
#include "tests/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace attendance;

// Qt Test case for reading a folder's tables: each private slot below runs once as a test function
// and builds its own AttendanceFolder.
class MonthReaderTest : public QObject
{
    Q_OBJECT
private slots:
    void punchesAreReadAsStoredAndMisfitsListed();
    void schedulesAndAssignmentsReadBack();
    void oneSchoolDayReadsAsBeforeAndStaysUnwritten();
    void assignmentToNoScheduleIsNamed();
};

namespace {

// Builds a Schedule with only these fields set; lunch, grace and every other field keep Schedule's
// defaults, so a round-trip comparison covers those defaults as well.
Schedule namedSchedule(const QString &name, int start, int end, unsigned weekdays,
                       Schedule::Judging judging, Schedule::Punching punching)
{
    Schedule s;
    s.name = name;
    s.start = start;
    s.end = end;
    s.weekdays = weekdays;
    s.judging = judging;
    s.punching = punching;
    return s;
}

// The stored `columns` of a table, in record order.
QList<QStringList> storedRows(const TableFolder &folder, const QString &file,
                              const QString &columns = QStringLiteral("*"))
{
    // completeBaseName drops the extension, so "kqgz.DB" queries table kqgz; ordering by the
    // file's key column returns rows in record order, so the comparisons do not depend on how the
    // rows happen to be stored.
    const QString table = QFileInfo(file).completeBaseName();
    return folder.rows(file, QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                 .arg(columns, table, folder.keyColumn(file)));
}

// The default schedule's start, end and weekdays as kqgz.DB stores them, e.g. "08:00", "17:00" and
// one character per weekday.
const QString kSchoolDay = QStringLiteral("上班时间, 下班时间, 工作日");

} // namespace

void MonthReaderTest::schedulesAndAssignmentsReadBack()
{
    AttendanceFolder folder;
    // Staff 1 and 2, both of 后勤组; numbers 3 and 7, used below, are not in the staff table.
    folder.sql("ryxx.DB", "INSERT INTO ryxx VALUES (1, '张伟', '后勤组'), (2, '王芳', '后勤组')");
    // Starts from what the folder already holds, so only the fields set below differ from a
    // freshly read rule set.
    Rules rules = readRules(folder.path());
    // 8 * 3600 is 08:00 in seconds from midnight; weekdays 0x1f is stored as 一二三四五, as the kqgz.DB
    // check below shows.
    rules.schedule = namedSchedule("全校", 8 * 3600, 17 * 3600, 0x1f, Schedule::Judging::ByStatus,
                                   Schedule::Punching::InAndOut);
    // Three named schedules that between them use each judging and each punching value; 0x3f adds
    // the sixth weekday and 0x7f the seventh, so 门卫 works every day.
    rules.others = {namedSchedule("后勤组", 7 * 3600 + 1800, 16 * 3600 + 1800, 0x3f,
                                  Schedule::Judging::ByStatus, Schedule::Punching::InAndOut),
                    namedSchedule("门卫", 6 * 3600, 17 * 3600, 0x7f, Schedule::Judging::ByTime,
                                  Schedule::Punching::InOnly),
                    namedSchedule("校长", 8 * 3600, 17 * 3600, 0x1f, Schedule::Judging::ByStatus,
                                  Schedule::Punching::Nothing)};
    rules.departmentSchedules = {{QStringLiteral("后勤组"), QStringLiteral("后勤组")}};
    // Staff 7 is not in the staff table, yet the assignment must still be written and read back.
    rules.staffSchedules = {{2, QStringLiteral("门卫")}, {7, QStringLiteral("校长")}};
    writeRules(folder.path(), rules);

    // Reading again must return exactly what was written: the default, the named schedules in
    // their order and both assignment maps.
    Rules read = readRules(folder.path());
    QCOMPARE(read.schedule, rules.schedule);
    QCOMPARE(read.others, rules.others);
    QCOMPARE(read.departmentSchedules, rules.departmentSchedules);
    QCOMPARE(read.staffSchedules, rules.staffSchedules);
    // The department's schedule and a person's own reach the punch import's judgement.
    QCOMPARE(read.dayMiddle(1), 12 * 3600);
    // Staff 2's own 门卫 (06:00-17:00) wins over his department's: (21600 + 61200) / 2 = 41400 s,
    // 11:30.
    QCOMPARE(read.dayMiddle(2), 11 * 3600 + 1800);
    // Staff 3 is unknown, so the default 08:00-17:00 applies: (28800 + 61200) / 2 = 45000 s,
    // 12:30.
    QCOMPARE(read.dayMiddle(3), 12 * 3600 + 1800);
    // Given the department name directly, scheduleOf returns that department's schedule.
    QCOMPARE(read.scheduleOf(1, QStringLiteral("后勤组")).name, QStringLiteral("后勤组"));
    // kqgz.DB keeps the default's school day.
    QCOMPARE(storedRows(folder, "kqgz.DB", kSchoolDay),
             (QList<QStringList>{{"08:00", "17:00", "一二三四五"}}));

    // Another default, one schedule and the assignments gone: stored as they are now.
    read.others.removeAt(2);
    // After 校长 is removed the list is [后勤组, 门卫]; prepending the old default gives [全校, 后勤组, 门卫],
    // and takeAt(1) makes 后勤组 the default and leaves [全校, 门卫].
    read.others.prepend(read.schedule);
    read.schedule = read.others.takeAt(1);
    read.departmentSchedules.clear();
    // Staff 7's assignment is dropped, so the write has to delete stored rows as well as add them.
    read.staffSchedules = {{2, QStringLiteral("门卫")}};
    writeRules(folder.path(), read);
    const Rules again = readRules(folder.path());
    // Only the name is compared here; the new default's hours are checked through kqgz.DB below.
    QCOMPARE(again.schedule.name, QStringLiteral("后勤组"));
    QCOMPARE(again.others, read.others);
    QVERIFY(again.departmentSchedules.isEmpty());
    QCOMPARE(again.staffSchedules, read.staffSchedules);
    // kqgz.DB now holds the new default's 07:30-16:30 and six weekdays.
    QCOMPARE(storedRows(folder, "kqgz.DB", kSchoolDay),
             (QList<QStringList>{{"07:30", "16:30", "一二三四五六"}}));
    // One row per assignment; an assignment to a person leaves the department empty and fills the
    // staff number.
    QCOMPARE(storedRows(folder, "kqfp.DB", "部门, 员工号, 班次"),
             (QList<QStringList>{{QString(), "2", "门卫"}}));

    // Back to one school day judged as ever: kqbc.DB and kqfp.DB are emptied again.
    Rules one;
    // A Rules with no named schedules and no assignments, differing from the defaults only in its
    // 07:00 start.
    one.schedule.start = 7 * 3600;
    writeRules(folder.path(), one);
    QVERIFY(storedRows(folder, "kqbc.DB", "名称").isEmpty());
    QVERIFY(storedRows(folder, "kqfp.DB", "班次").isEmpty());
    // The start has to survive the write even though the schedule table is now empty.
    QCOMPARE(readRules(folder.path()).schedule, one.schedule);
}

void MonthReaderTest::oneSchoolDayReadsAsBeforeAndStaysUnwritten()
{
    // A folder as the program made it before schedules had names: kqgz.DB and jrap.DB alone,
    // kqgz.DB holding a six-day school day.
    AttendanceFolder folder;
    // The schedule and assignment tables are removed entirely, dropped on a server and deleted as
    // files otherwise, leaving only the older tables.
    for (const TableDef *def : {&tables::schedules(), &tables::assignments()}) {
        if (folder.onServer())
            folder.sql(def->fileName, QStringLiteral("DROP TABLE %1").arg(def->baseName()));
        else
            QVERIFY(QFile::remove(folder.file(def->fileName)));
    }
    // A 07:40 start and a sixth weekday make the result differ from Schedule's defaults.
    folder.sql("kqgz.DB", "UPDATE kqgz SET 上班时间 = '07:40', 工作日 = '一二三四五六'");
    // Every school-day column, so any write to kqgz.DB would show up as a difference.
    const QString all = QStringLiteral("上班时间, 下班时间, 午休开始, 午休结束, 迟到宽限分钟, "
                                       "早退宽限分钟, 工作日");
    const QList<QStringList> before = storedRows(folder, "kqgz.DB", all);
    // The file's modification time is a second check that nothing was written; it is only possible
    // for a local file.
    const QDateTime modified = QFileInfo(folder.file("kqgz.DB")).lastModified();

    const Rules rules = readRules(folder.path());
    // Only start and weekdays differ from a default Schedule, so the comparison below requires
    // kqgz.DB's other columns to read as the defaults; 07:40 is 27600 s.
    Schedule expected;
    expected.start = 7 * 3600 + 40 * 60;
    expected.weekdays = 0x3f;
    QCOMPARE(rules.schedule, expected);
    QVERIFY(rules.others.isEmpty());
    QVERIFY(rules.departmentSchedules.isEmpty() && rules.staffSchedules.isEmpty());
    // With no assignments, any person in any department gets the default.
    QCOMPARE(rules.scheduleOf(1, QStringLiteral("语文组")), expected);
    QCOMPARE(rules.dayMiddle(1), (expected.start + expected.end) / 2);

    // Read, not written: the school day as it was, and no new rule file.
    QCOMPARE(storedRows(folder, "kqgz.DB", all), before);
    // On a server there is no local file whose time could be compared.
    if (!folder.onServer())
        QCOMPARE(QFileInfo(folder.file("kqgz.DB")).lastModified(), modified);
    // Reading must not create the missing tables.
    QVERIFY(!tableExists(folder.path(), tables::schedules().fileName));
    QVERIFY(!tableExists(folder.path(), tables::assignments().fileName));
}

void MonthReaderTest::assignmentToNoScheduleIsNamed()
{
    AttendanceFolder folder;
    // Two named schedules: 全校 with 默认 set to '是', and 后勤组 without.
    folder.sql("kqbc.DB", "INSERT INTO kqbc (名称, 默认) VALUES ('全校', '是'), ('后勤组', NULL)");
    // The second kqfp.DB record names 夜班, which kqbc.DB does not hold.
    folder.sql("kqfp.DB", "INSERT INTO kqfp (部门, 班次) VALUES ('后勤组', '后勤组'), "
                          "('教务处', '夜班')");
    // readRules is expected to fail; errorOf returns the error text raised by the call, and that
    // text must name the table and the record's position (第 2 条).
    const QString error = errorOf([&] { readRules(folder.path()); });
    QVERIFY2(error.contains("kqfp") && error.contains("第 2 条记录，“班次”：班次“夜班”不存在"),
             qPrintable(error));
}

void MonthReaderTest::punchesAreReadAsStoredAndMisfitsListed()
{
    AttendanceFolder folder;
    // Written by another program, without the table's checks: a table file's columns take
    // values of any type; on a server, times are text there, and numbers stay numbers.
    const bool server = folder.onServer();
    // On a server the table is recreated with a text time column, so times are kept as the text
    // given.
    if (server) {
        folder.sql("cqjl.DB", "DROP TABLE cqjl; CREATE TABLE cqjl (记录号 integer PRIMARY KEY, "
                              "员工号 smallint, 出入情况 varchar(2), 出入时间 text)");
    } else {
        // Locally the file the folder started with is replaced by a table with a DATETIME time
        // column.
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

    // Reading November 1 to 30: records dated outside these days are left out, but records with no
    // readable date are kept, and so is the 1899-12-30 record 8.
    const Records records = readRecords(folder.path(), QDate(2026, 11, 1), QDate(2026, 11, 30));
    QStringList punches;
    for (const PunchRecord &p : records.punches) {
        // Indexed by int(p.kind), which assumes the order In, Out, Other.
        const char *kinds[] = {"in", "out", "other"};
        // Each punch becomes "record staff kind day ms"; day is a Julian day, with 0 meaning
        // blank.
        punches << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(p.record)
                       .arg(p.staff == kBlankStaff ? QStringLiteral("blank")
                                                   : QString::number(p.staff))
                       .arg(kinds[int(p.kind)])
                       .arg(p.day ? QDate::fromJulianDay(p.day).toString(Qt::ISODate)
                                  : QStringLiteral("blank"))
                       .arg(p.msOfDay);
    }
    // Record 1: 07:58:30.250 is 25200000 + 3480000 + 30250 = 28710250 ms; record 2's "T17:01" has
    // no seconds and gives 61260000; an unreadable date gives a blank day and 0 ms.
    QCOMPARE(punches,
             QStringList({"1 101 in 2026-11-02 28710250", "2 101 out 2026-11-02 61260000",
                          "3 102 other 2026-11-30 86399999", "4 blank in 2026-11-03 28800000",
                          "5 101 in blank 0", "6 blank out blank 0", "8 101 in 1899-12-30 28800000",
                          "9 101 other 2026-11-04 61200000", "11 101 in blank 0"}));
    // Only records of kind other carry their stored text; record 9's overlong 出出 is kept as an
    // empty string.
    QCOMPARE(records.otherPunchTexts, (QHash<qint64, QString>{{3, "X"}, {9, ""}}));

    QStringList problems;
    for (const Problem &p : records.readProblems)
        problems << QStringLiteral("%1 %2 %3").arg(p.table).arg(p.record).arg(p.what);
    QStringList expected; // a server's number column holds no 'abc'
    if (!server)
        expected << "cqjl.DB 4 “员工号”：'abc', which is not a whole number";
    // Record 6's NULL staff and NULL time are not listed, unlike the unreadable values of 4, 5, 9
    // and 11; the list follows record order.
    QCOMPARE(problems,
             expected + QStringList(
                            {"cqjl.DB 5 “出入时间”：'2026-11-31 08:00:00.000', which is not a date "
                             "and time",
                             "cqjl.DB 9 “出入情况”：text of 4 bytes, longer than the field's 2",
                             "cqjl.DB 11 “出入时间”：'45000', which is not a date and time"}));
}

// Runs the test class without a GUI application; the moc include below supplies the Q_OBJECT code
// for a class declared in a .cpp file.
QTEST_GUILESS_MAIN(MonthReaderTest)
#include "tst_monthreader.moc"
