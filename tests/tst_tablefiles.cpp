// The table files: what the storage lets in, and how a table opens on a file that another
// program may have made or changed.
#include "data/tables.h"
#include "platform/db/tfield.h"
#include "platform/db/ttable.h"
#include "platform/error.h"
#include "tests/testsupport.h"

#include <QFile>
#include <QtTest>
#include <sqlite3.h>

namespace {

// A table component declared like the program's, working on `folder`.
struct Table
{
    // Passes nullptr to TTable's constructor, then lets tables::declare bind the definition, the
    // component name and the folder. The name defaults to "t1", which is why the expected Open
    // messages begin with "t1: ". Nothing is opened here, so each test calls Open itself and sees
    // its errors.
    Table(const TableDef &def, const QString &folder, const QString &name = QStringLiteral("t1"))
        : table(nullptr)
    {
        tables::declare(table, def, name, folder);
    }
    TTable table;
};

// Gives the text of what Open throws, as errorOf reports it. The tests take an empty result to
// mean Open went through, and then expect the table to be active.
QString openError(TTable &table)
{
    return errorOf([&] { table.Open(); });
}

} // namespace

// Each slot builds its own folder, so no test sees another's files. Each _data slot feeds its rows
// to the slot of the same name, which reads them with QFETCH.
class TableFilesTest : public QObject
{
    Q_OBJECT
private slots:
    void storageRefusesValuesOutsideTheirKind_data();
    void storageRefusesValuesOutsideTheirKind();
    void staffNumbersAreUniqueButBlankIsAllowed();
    void recordNumbersAreNeverReused();
    void opensEveryTableAndNamesFilesWithoutRegardToCase();
    void openRefusesFieldsThatDoNotFit_data();
    void openRefusesFieldsThatDoNotFit();
    void openRefusesFilesThatHoldMoreThanTheirTable_data();
    void openRefusesFilesThatHoldMoreThanTheirTable();
    void storageFailuresNameTheFile();
    void readOnlyFileOpensForReadingOnly();
};

// Each row names the file, the tail of an INSERT into that file's table, and whether the storage
// must accept it. The rows sit on the edges: -32768 is the smallest SMALLINT and 70000 is past the
// largest. Eight single-byte characters fill 姓名 while nine overflow it. 2024 is a leap year and
// 2023 is not. The date-and-time column takes only the form with milliseconds.
void TableFilesTest::storageRefusesValuesOutsideTheirKind_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("insert");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("smallint in range") << "ryxx.DB"
                                       << "(员工号) VALUES (-32768)" << true;
    QTest::newRow("smallint too big") << "ryxx.DB"
                                      << "(员工号) VALUES (70000)" << false;
    QTest::newRow("text in smallint") << "ryxx.DB"
                                      << "(员工号) VALUES ('abc')" << false;
    QTest::newRow("name at its size") << "ryxx.DB"
                                      << "(姓名) VALUES ('abcdefgh')" << true;
    QTest::newRow("name past its size") << "ryxx.DB"
                                        << "(姓名) VALUES ('abcdefghi')" << false;
    QTest::newRow("number in a name") << "ryxx.DB"
                                      << "(姓名) VALUES (x'00')" << false;
    QTest::newRow("date") << "ccjl.DB"
                          << "(出差开始时间) VALUES ('2024-02-29')" << true;
    QTest::newRow("30 February") << "ccjl.DB"
                                 << "(出差开始时间) VALUES ('2024-02-30')" << false;
    QTest::newRow("29 February 2023") << "ccjl.DB"
                                      << "(出差开始时间) VALUES ('2023-02-29')" << false;
    QTest::newRow("date of another shape") << "ccjl.DB"
                                           << "(出差开始时间) VALUES ('2024-3-5')" << false;
    QTest::newRow("year 0") << "ccjl.DB"
                            << "(出差开始时间) VALUES ('0000-01-01')" << false;
    QTest::newRow("date and time") << "cqjl.DB"
                                   << "(出入时间) VALUES ('2024-03-05 08:30:00.000')" << true;
    QTest::newRow("time without ms") << "cqjl.DB"
                                     << "(出入时间) VALUES ('2024-03-05 08:30:00')" << false;
    QTest::newRow("hour 24") << "cqjl.DB"
                             << "(出入时间) VALUES ('2024-03-05 24:00:00.000')" << false;
    QTest::newRow("number as date") << "cqjl.DB"
                                    << "(出入时间) VALUES (45000)" << false;
}

void TableFilesTest::storageRefusesValuesOutsideTheirKind()
{
    QFETCH(QString, file);
    QFETCH(QString, insert);
    QFETCH(bool, accepted);
    TableFolder folder;
    // completeBaseName turns "ryxx.DB" into "ryxx", the table inside the file, so a statement
    // reads INSERT INTO ryxx (员工号) VALUES (-32768).
    const QString table = QFileInfo(file).completeBaseName();
    bool stored = true;
    // Any Error from sql counts as a refusal. An exception of another type is not caught here, so
    // it fails the test instead of counting as a refusal.
    try {
        folder.sql(file, QStringLiteral("INSERT INTO %1 %2").arg(table, insert));
    } catch (const Error &) {
        stored = false;
    }
    QCOMPARE(stored, accepted);
}

void TableFilesTest::staffNumbersAreUniqueButBlankIsAllowed()
{
    TableFolder folder;
    // Three rows holding one 7 and two NULL 员工号 must all be stored, so blanks never clash with
    // each other. Only the second 7, in the next statement, must raise an Error.
    folder.sql("ryxx.DB", "INSERT INTO ryxx VALUES (7, 'a', NULL), (NULL, 'b', NULL), (NULL, 'c', "
                          "NULL)");
    QVERIFY_THROWS_EXCEPTION(Error,
                             folder.sql("ryxx.DB", "INSERT INTO ryxx VALUES (7, 'd', NULL)"));
}

void TableFilesTest::recordNumbersAreNeverReused()
{
    TableFolder folder;
    folder.sql("jbjl.DB", "INSERT INTO jbjl (员工号) VALUES (1), (2)");
    // Record 2 is the highest when it is deleted, so a storage that handed out the highest stored
    // number plus one would give 2 again. The expected "1,3" shows that the next number comes from
    // past every number ever used.
    folder.sql("jbjl.DB", "DELETE FROM jbjl WHERE 记录号 = 2");
    folder.sql("jbjl.DB", "INSERT INTO jbjl (员工号) VALUES (3)");
    // The deleted record's number 2 does not come back.
    QCOMPARE(folder.scalar("jbjl.DB", "SELECT group_concat(记录号) FROM jbjl"),
             QStringLiteral("1,3"));
}

void TableFilesTest::opensEveryTableAndNamesFilesWithoutRegardToCase()
{
    TableFolder folder;
    // With the staff file renamed RYXX.db, opening it as ryxx.DB works only if file names are
    // matched without regard to case. The other four files keep their usual names.
    QVERIFY(QFile::rename(folder.file("ryxx.DB"), folder.file("RYXX.db")));
    for (const TableDef &def : tables::all()) {
        Table t(def, folder.path());
        t.table.Open();
        QCOMPARE(t.table.State(), DataSetState::Browse);
        // The files are writable here, so CanModify must be true; readOnlyFileOpensForReadingOnly
        // checks the opposite case.
        QVERIFY(t.table.CanModify());
        t.table.Open(); // opening an open table does nothing
        QCOMPARE(t.table.State(), DataSetState::Browse);
        t.table.Close();
        QCOMPARE(t.table.State(), DataSetState::Inactive);
    }
}

// message is empty for a row whose Open must succeed. Otherwise it is the exact text Open must
// give, led by the component name t1.
void TableFilesTest::openRefusesFieldsThatDoNotFit_data()
{
    QTest::addColumn<QString>("create");
    QTest::addColumn<QString>("message");

    QTest::newRow("field missing") << "CREATE TABLE ryxx (员工号 SMALLINT, 姓名 VARCHAR(8))"
                                   << "t1: Field '部门' not found";
    QTest::newRow("string for an integer")
        << "CREATE TABLE ryxx (员工号 VARCHAR(5), 姓名 VARCHAR(8), 部门 VARCHAR(10))"
        << "t1: Type mismatch for field '员工号', expecting: SmallInt actual: String";
    QTest::newRow("date for a string")
        << "CREATE TABLE ryxx (员工号 SMALLINT, 姓名 DATE, 部门 VARCHAR(10))"
        << "t1: Type mismatch for field '姓名', expecting: String actual: Date";
    // Kinds of one family fit; string sizes and extra columns do not matter.
    QTest::newRow("same families")
        << "CREATE TABLE ryxx (部门 TEXT, 员工号 INTEGER, 姓名 CHAR(2), 备注 BLOB)"
        << "";
}

void TableFilesTest::openRefusesFieldsThatDoNotFit()
{
    QFETCH(QString, create);
    QFETCH(QString, message);
    // The test relies on a folder made with true holding no ryxx table. The row's CREATE then
    // makes ryxx.DB with only the columns that row lists.
    TableFolder folder(true);
    folder.sql("ryxx.DB", create);
    Table t(tables::staff(), folder.path());
    QCOMPARE(openError(t.table), message);
    // Active must be true exactly when no message came back, so a refused Open must also leave the
    // table closed.
    QCOMPARE(t.table.Active(), message.isEmpty());
}

// Each row puts something into ryxx.DB beside, or in place of, its ryxx table, and says holds the
// part of the message that names it. In the last row ryxx is dropped and other added, so the file
// holds only a table that is not its own.
void TableFilesTest::openRefusesFilesThatHoldMoreThanTheirTable_data()
{
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("says");

    QTest::newRow("trigger") << "CREATE TRIGGER t AFTER INSERT ON ryxx BEGIN DELETE FROM ryxx; END"
                             << "holds a trigger";
    QTest::newRow("view") << "CREATE VIEW v AS SELECT 1"
                          << "holds a view";
    QTest::newRow("another table") << "CREATE TABLE cqjl (x)"
                                   << "holds the table 'cqjl'";
    QTest::newRow("its table missing") << "DROP TABLE ryxx; CREATE TABLE other (x)"
                                       << "holds the table 'other'";
}

void TableFilesTest::openRefusesFilesThatHoldMoreThanTheirTable()
{
    QFETCH(QString, extra);
    QFETCH(QString, says);
    TableFolder folder;
    folder.sql("ryxx.DB", extra);
    Table t(tables::staff(), folder.path());
    const QString message = openError(t.table);
    // The message must both name what was found and give the file's full path, so a user can tell
    // which file to look at.
    QVERIFY2(message.contains(says) && message.contains(folder.file("ryxx.DB")),
             qPrintable(message));
    QVERIFY(!t.table.Active());
}

void TableFilesTest::storageFailuresNameTheFile()
{
    TableFolder folder(true);
    // The first Open finds no ccjl.DB in the folder. The second Open, on the same component, finds
    // 4096 bytes of 'x' that SQLite cannot read as a database. Both messages carry the file's full
    // path.
    Table missing(tables::trips(), folder.path());
    QCOMPARE(openError(missing.table),
             QStringLiteral("Table file '%1' does not exist").arg(folder.file("ccjl.DB")));

    QFile junk(folder.file("ccjl.DB"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    QCOMPARE(openError(missing.table),
             QStringLiteral("Table file '%1' is damaged or is not a table file")
                 .arg(folder.file("ccjl.DB")));
    QVERIFY(!missing.table.Active());

    // Another program holds the file locked: the open waits a moment, then says so.
    TableFolder locked;
    sqlite3 *other = nullptr;
    // A separate SQLite connection takes BEGIN EXCLUSIVE on jbjl.DB, which keeps every other
    // connection out of the file until COMMIT. Open on the overtime table must then end with the
    // lock message rather than wait for the lock.
    sqlite3_open(locked.file("jbjl.DB").toUtf8().constData(), &other);
    sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    Table blocked(tables::overtime(), locked.path());
    QCOMPARE(
        openError(blocked.table),
        QStringLiteral("Table file '%1' is locked by another program; try again when it is free")
            .arg(locked.file("jbjl.DB")));
    // After COMMIT and close release the lock, the same component opens. This shows that a failed
    // Open leaves the component ready to be tried again.
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    blocked.table.Open();
    QVERIFY(blocked.table.Active());
}

void TableFilesTest::readOnlyFileOpensForReadingOnly()
{
    TableFolder folder;
    const QString path = folder.file("qjjl.DB");
    // Only read bits are left for owner, group and others. Open must still succeed and reach
    // Browse, but CanModify must report false.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    Table t(tables::leave(), folder.path());
    t.table.Open();
    QCOMPARE(t.table.State(), DataSetState::Browse);
    QVERIFY(!t.table.CanModify());
    // Comparing QFileInfo objects compares the files they name rather than the spelling of their
    // paths.
    QCOMPARE(QFileInfo(t.table.location()), QFileInfo(path));
}

QTEST_GUILESS_MAIN(TableFilesTest)
#include "tst_tablefiles.moc"
