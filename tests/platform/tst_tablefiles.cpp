// The table files: what the storage lets in, and how a table opens on a file that another
// program may have made or changed.
#include "platform/core/error.h"
#include "platform/db/querystore.h"
#include "platform/db/tfield.h"
#include "platform/db/ttable.h"
#include "tests/platform/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>
#include <sqlite3.h>

namespace {

// A table component on the test table of `folder`.
struct Table
{
    // The table is built from nullptr, then testtable::declare names it t1 and points it at
    // folder; t1 is the prefix that the field errors below start with.
    explicit Table(const QString &folder) : table(nullptr)
    {
        testtable::declare(table, QStringLiteral("t1"), folder);
    }
    TTable table;
};

// Returns the text errorOf gets from running Open; the tests expect an empty string when Open
// succeeds, as the same-families row shows.
QString openError(TTable &table)
{
    return errorOf([&] { table.Open(); });
}

} // namespace

// QtTest runs each private slot as a test, and each _data slot supplies the rows that its namesake
// fetches with QFETCH.
class TableFilesTest : public QObject
{
    Q_OBJECT
private slots:
    void storageRefusesValuesOutsideTheirKind_data();
    void storageRefusesValuesOutsideTheirKind();
    void uniqueValuesAreUniqueButBlankIsAllowed();
    void recordNumbersAreNeverReused();
    void opensAndNamesFilesWithoutRegardToCase();
    void openRefusesFieldsThatDoNotFit_data();
    void openRefusesFieldsThatDoNotFit();
    void openRefusesFilesThatHoldMoreThanTheirTable_data();
    void openRefusesFilesThatHoldMoreThanTheirTable();
    void storageFailuresNameTheFile();
    void readOnlyFileOpensForReadingOnly();
    void queryParametersAreValuesNotText();
    void storedFormsFitWhereValuesFit();
};

// Each row is the rest of an INSERT after "INSERT INTO items " and whether storage must take it.
// The rows mark the limits: Code takes -32768 but not 70000, Name takes 8 letters but not 9, Day
// must be a real YYYY-MM-DD date (29 February only in 2024), and Stamp needs milliseconds and an
// hour below 24.
void TableFilesTest::storageRefusesValuesOutsideTheirKind_data()
{
    QTest::addColumn<QString>("insert");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("smallint in range") << "(Code) VALUES (-32768)" << true;
    QTest::newRow("smallint too big") << "(Code) VALUES (70000)" << false;
    QTest::newRow("text in smallint") << "(Code) VALUES ('abc')" << false;
    QTest::newRow("name at its size") << "(Name) VALUES ('abcdefgh')" << true;
    QTest::newRow("name past its size") << "(Name) VALUES ('abcdefghi')" << false;
    QTest::newRow("number in a name") << "(Name) VALUES (x'00')" << false;
    QTest::newRow("date") << "(Day) VALUES ('2024-02-29')" << true;
    QTest::newRow("30 February") << "(Day) VALUES ('2024-02-30')" << false;
    QTest::newRow("29 February 2023") << "(Day) VALUES ('2023-02-29')" << false;
    QTest::newRow("date of another shape") << "(Day) VALUES ('2024-3-5')" << false;
    QTest::newRow("year 0") << "(Day) VALUES ('0000-01-01')" << false;
    QTest::newRow("date and time") << "(Stamp) VALUES ('2024-03-05 08:30:00.000')" << true;
    QTest::newRow("time without ms") << "(Stamp) VALUES ('2024-03-05 08:30:00')" << false;
    QTest::newRow("hour 24") << "(Stamp) VALUES ('2024-03-05 24:00:00.000')" << false;
    QTest::newRow("number as date") << "(Stamp) VALUES (45000)" << false;
}

// Each row gets a fresh folder, and any Error counts as refused, so the test shows only that some
// check refused the row, not which one.
void TableFilesTest::storageRefusesValuesOutsideTheirKind()
{
    QFETCH(QString, insert);
    QFETCH(bool, accepted);
    TableFolder folder;
    bool stored = true;
    try {
        folder.sql("items.DB", "INSERT INTO items " + insert);
    } catch (const Error &) {
        stored = false;
    }
    QCOMPARE(stored, accepted);
}

// Both NULL codes go in beside 7, so blank is not treated as a value that repeats; only the second
// 7 must throw.
void TableFilesTest::uniqueValuesAreUniqueButBlankIsAllowed()
{
    TableFolder folder;
    folder.sql("items.DB",
               "INSERT INTO items (Code, Name) VALUES (7, 'a'), (NULL, 'b'), (NULL, 'c')");
    QVERIFY_THROWS_EXCEPTION(
        Error, folder.sql("items.DB", "INSERT INTO items (Code, Name) VALUES (7, 'd')"));
}

// After 1 and 2 go in and 2 is deleted, the next insert gets 3, not 2, so the list of numbers
// reads "1,3".
void TableFilesTest::recordNumbersAreNeverReused()
{
    TableFolder folder;
    folder.sql("items.DB", "INSERT INTO items (Code) VALUES (1), (2)");
    folder.sql("items.DB", "DELETE FROM items WHERE No = 2");
    folder.sql("items.DB", "INSERT INTO items (Code) VALUES (3)");
    // The deleted record's number 2 does not come back.
    QCOMPARE(folder.scalar("items.DB", "SELECT group_concat(No) FROM items"),
             QStringLiteral("1,3"));
}

// The file is renamed to ITEMS.db while the table looks for items.DB (the name the errors below
// give), so a successful Open shows the lookup ignores case.
void TableFilesTest::opensAndNamesFilesWithoutRegardToCase()
{
    TableFolder folder;
    QVERIFY(QFile::rename(folder.file("items.DB"), folder.file("ITEMS.db")));
    Table t(folder.path());
    t.table.Open();
    QCOMPARE(t.table.State(), DataSetState::Browse);
    QVERIFY(t.table.CanModify());
    t.table.Open(); // opening an open table does nothing
    QCOMPARE(t.table.State(), DataSetState::Browse);
    t.table.Close();
    QCOMPARE(t.table.State(), DataSetState::Inactive);
}

// An empty message means Open must succeed and leave the table active.
void TableFilesTest::openRefusesFieldsThatDoNotFit_data()
{
    QTest::addColumn<QString>("create");
    QTest::addColumn<QString>("message");

    QTest::newRow("field missing")
        << "CREATE TABLE items (No INTEGER, Code SMALLINT, Name VARCHAR(8), Day DATE)"
        << "t1: Field 'Stamp' not found";
    QTest::newRow("string for an integer")
        << "CREATE TABLE items (No INTEGER, Code VARCHAR(5), Name VARCHAR(8), Day DATE, "
           "Stamp DATETIME)"
        << "t1: Type mismatch for field 'Code', expecting: SmallInt actual: String";
    QTest::newRow("date for a string")
        << "CREATE TABLE items (No INTEGER, Code SMALLINT, Name DATE, Day DATE, Stamp DATETIME)"
        << "t1: Type mismatch for field 'Name', expecting: String actual: Date";
    // Kinds of one family fit; string sizes and extra columns do not matter.
    QTest::newRow("same families") << "CREATE TABLE items (Stamp DATE, Name TEXT, Code INTEGER, "
                                      "Day TIMESTAMP, No BIGINT, Note BLOB)"
                                   << "";
}

// TableFolder(true) gives a folder with no items.DB (see storageFailuresNameTheFile), so the
// create statement alone decides the file's columns.
void TableFilesTest::openRefusesFieldsThatDoNotFit()
{
    QFETCH(QString, create);
    QFETCH(QString, message);
    TableFolder folder(true);
    folder.sql("items.DB", create);
    Table t(folder.path());
    QCOMPARE(openError(t.table), message);
    QCOMPARE(t.table.Active(), message.isEmpty());
}

// Each statement runs in a file that already holds items; Open's message must contain the says
// text and the file's path.
void TableFilesTest::openRefusesFilesThatHoldMoreThanTheirTable_data()
{
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("says");

    QTest::newRow("trigger")
        << "CREATE TRIGGER t AFTER INSERT ON items BEGIN DELETE FROM items; END"
        << "holds a trigger";
    QTest::newRow("view") << "CREATE VIEW v AS SELECT 1"
                          << "holds a view";
    QTest::newRow("another table") << "CREATE TABLE extra (x)"
                                   << "holds the table 'extra'";
    QTest::newRow("its table missing") << "DROP TABLE items; CREATE TABLE other (x)"
                                       << "holds the table 'other'";
}

void TableFilesTest::openRefusesFilesThatHoldMoreThanTheirTable()
{
    QFETCH(QString, extra);
    QFETCH(QString, says);
    TableFolder folder;
    folder.sql("items.DB", extra);
    Table t(folder.path());
    const QString message = openError(t.table);
    QVERIFY2(message.contains(says) && message.contains(folder.file("items.DB")),
             qPrintable(message));
    QVERIFY(!t.table.Active());
}

// The same Table is opened again after each failure, so a failed Open must leave it able to try
// once more.
void TableFilesTest::storageFailuresNameTheFile()
{
    TableFolder folder(true);
    Table missing(folder.path());
    QCOMPARE(openError(missing.table),
             QStringLiteral("Table file '%1' does not exist").arg(folder.file("items.DB")));

    QFile junk(folder.file("items.DB"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' make a file that exists but holds no table.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    QCOMPARE(openError(missing.table),
             QStringLiteral("Table file '%1' is damaged or is not a table file")
                 .arg(folder.file("items.DB")));
    QVERIFY(!missing.table.Active());

    // Another program holds the file locked: the open waits a moment, then says so.
    TableFolder locked;
    // A separate SQLite connection takes an exclusive lock on the file, so the table's Open cannot
    // read it.
    sqlite3 *other = nullptr;
    sqlite3_open(locked.file("items.DB").toUtf8().constData(), &other);
    sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    Table blocked(locked.path());
    QCOMPARE(
        openError(blocked.table),
        QStringLiteral("Table file '%1' is locked by another program; try again when it is free")
            .arg(locked.file("items.DB")));
    // COMMIT ends the exclusive transaction and closing the connection releases the file, after
    // which the same Table must open.
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    blocked.table.Open();
    QVERIFY(blocked.table.Active());
}

// With only read permissions set, Open still reaches Browse but CanModify must be false.
void TableFilesTest::readOnlyFileOpensForReadingOnly()
{
    TableFolder folder;
    const QString path = folder.file("items.DB");
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    Table t(folder.path());
    t.table.Open();
    QCOMPARE(t.table.State(), DataSetState::Browse);
    QVERIFY(!t.table.CanModify());
    // Comparing QFileInfo objects checks that both name the same file even if the path strings are
    // spelled differently.
    QCOMPARE(QFileInfo(t.table.tableLocation()), QFileInfo(path));
}

void TableFilesTest::queryParametersAreValuesNotText()
{
    TableFolder folder;
    folder.sql("items.DB", "INSERT INTO items (Code, Name, Day, Stamp) VALUES "
                           "(1, 'a', '2026-10-31', '2026-10-31 23:59:59.999'), "
                           "(2, 'b''); --', '2026-11-01', '2026-11-01 00:00:00.000'), "
                           "(3, 'c', '2026-11-30', '2026-11-30 08:00:00.000'), "
                           "(4, NULL, NULL, NULL)");
    // Runs sql with its parameters, reads column 0 as the Code field, and returns the codes joined
    // by commas, then '/' and the store's count, such as "2,3/2".
    const auto codes = [&](const QString &sql, const QList<QVariant> &parameters) {
        auto store = openQueryStore(folder.path(), sql, parameters);
        const FieldDef code = testtable::def().fields[1];
        QStringList found;
        QVariant value;
        while (store->step()) {
            store->read(0, code, value);
            found << value.toString();
        }
        return found.join(u',') + u'/' + QString::number(store->count());
    };
    // first is 2026-11-01 and first.addMonths(1) is 2026-12-01, so the day range keeps rows 2 and
    // 3 and leaves out row 1's 2026-10-31. For the stamp, only row 1's 23:59:59.999 lies before
    // midnight; row 2's stamp is exactly midnight, so it is not less.
    const QDate first(2026, 11, 1);
    // Dates and times compare as the stored values do.
    QCOMPARE(codes("SELECT Code FROM items WHERE Day >= ?1 AND Day < ?2 ORDER BY Code",
                   {first, first.addMonths(1)}),
             QStringLiteral("2,3/2"));
    QCOMPARE(codes("SELECT Code FROM items WHERE Stamp < ?1 ORDER BY Code",
                   {QDateTime(first, QTime(0, 0), Qt::UTC)}),
             QStringLiteral("1/1"));
    // A quote in a value is a value, not the end of one; blank is NULL.
    QCOMPARE(codes("SELECT Code FROM items WHERE Name = ?1", {QStringLiteral("b'); --")}),
             QStringLiteral("2/1"));
    // Code = 1 finds row 1, and the invalid QVariant binds as NULL, so Name IS ?2 finds row 4,
    // giving "1,4/2".
    QCOMPARE(codes("SELECT Code FROM items WHERE Code = ?1 OR Name IS ?2", {qint64(1), QVariant()}),
             QStringLiteral("1,4/2"));
}

void TableFilesTest::storedFormsFitWhereValuesFit()
{
    // Values another program stored, read in their stored form and as values: each row gives
    // Code|Name|Day|Stamp, "?" for a value that does not fit its field (and reads as blank).
    TableFolder folder(true);
    // The rows below, such as 70000 and '2024-02-30', are ones that
    // storageRefusesValuesOutsideTheirKind expects storage to refuse; here the inserts must still
    // go in.
    folder.sql("items.DB", testtable::uncheckedCreate());
    folder.sql("items.DB", "INSERT INTO items (No, Code, Name, Day, Stamp) VALUES "
                           "(1, 7, '汉字ab', '2024-02-29', '2024-03-05 08:30:00.000'), "
                           "(2, 70000, 'abcdefghi', '2024-02-30', '2024-03-05T08:30'), "
                           "(3, 'x', x'00', 20240305, '2024-03-05 24:00:00.000'), "
                           "(4, NULL, '！😀', NULL, NULL), "
                           "(5, -32768, '！！', '2024-3-5', 45000)");
    // mid(1) drops field 0 (Code is fields[1] above), so fields[c] lines up with column c of the
    // SELECT.
    const QList<FieldDef> fields = testtable::def().fields.mid(1);
    // With stored true, each cell comes from readStored; otherwise it is read as a value and
    // turned back into its stored form with storedValue. Either way, a cell with a problem prints
    // as "?" when it reads as blank, and as "?" plus its text otherwise.
    const auto walk = [&](bool stored, QStringList *problems) {
        auto store =
            openQueryStore(folder.path(), QStringLiteral("SELECT Code, Name, Day, Stamp FROM items "
                                                         "ORDER BY No"));
        QStringList rows;
        // values has one slot per column and is reused for every row, and buffer is handed to
        // storedValue for every cell.
        QList<QVariant> values(fields.size());
        QByteArray buffer;
        while (store->step()) {
            QStringList row;
            for (int c = 0; c < fields.size(); ++c) {
                fieldtext::StoredValue v;
                if (stored) {
                    v = store->readStored(c, fields[c]);
                } else {
                    store->read(c, fields[c], values[c]);
                    v = fieldtext::storedValue(fields[c], values[c], &buffer);
                }
                const QString text =
                    v.type == fieldtext::StoredValue::Blank    ? QStringLiteral("blank")
                    : v.type == fieldtext::StoredValue::Number ? QString::number(v.number)
                                                               : QString::fromUtf8(v.text);
                *problems << store->problem(c);
                row << (problems->last().isEmpty() ? text
                        : text == u"blank"         ? QStringLiteral("?")
                                                   : QStringLiteral("?") + text);
            }
            rows << row.join(u'|');
        }
        return rows;
    };
    QStringList storedProblems, valueProblems;
    // Row 2 shows that the stamp '2024-03-05T08:30' reads without a problem, in the same form as
    // row 1's stamp, while its three other cells read as blank with a problem.
    const QStringList stored = walk(true, &storedProblems);
    QCOMPARE(stored, QStringList({"7|汉字ab|2024-02-29|2024-03-05 08:30:00.000",
                                  "?|?|?|2024-03-05 08:30:00.000", "?|?|?|?", "blank|?|blank|blank",
                                  "-32768|！！|?|?"}));
    // Reading as values and converting back must give exactly the rows that the stored reads gave.
    QCOMPARE(walk(false, &valueProblems), stored);
    // The same reasons, word for word.
    QCOMPARE(storedProblems, valueProblems);
}

// QTEST_GUILESS_MAIN runs the tests without a GUI application, and the moc include is needed
// because the Q_OBJECT class is declared in this file.
QTEST_GUILESS_MAIN(TableFilesTest)
#include "tst_tablefiles.moc"
