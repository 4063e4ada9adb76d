// The report query: the join of the five table files run by SQLite, its fields, its walk and
// count, its failures, fresh runs after Close and Open, and refused changes.
#include "data/unit6.h"
#include "platform/core/error.h"
#include "platform/db/sqltext.h"
#include "platform/db/storageengine.h"
#include "platform/db/tfield.h"
#include "platform/db/tquery.h"
#include "platform/db/ttable.h"
#include "platform/storage/sqlite/sqlite.h"
#include "tests/testsupport.h"

#include <QtTest>
#include <functional>

namespace {

// One member of staff and his records: {number, has a staff record, trips, clock records,
// overtime records, leave records}. Number 0 stands for a blank number.
using People = QList<QList<int>>;
using Change = std::function<void(TData1 &)>;
using Action = std::function<void(TQuery &)>;

// Turns a staff number into SQL text; 0 becomes the bare word NULL, so the INSERTs in fill store a
// real NULL number rather than text. For example, number(7) gives "7" and number(0) gives "NULL".
QString number(int n)
{
    return n ? QString::number(n) : QStringLiteral("NULL");
}

// Writes the people's records straight into the table files. Record i of each kind carries i
// where a row's text can show it: the trip's start day, the clock record's minute, the
// overtime's "o<i>" and the leave reason "l<i>".
void fill(const AttendanceFolder &folder, const People &people)
{
    for (const QList<int> &p : people) {
        const QString n = number(p[0]);
        // A zero in p[1] writes no staff row, so that number's trips and other records find no
        // partner in the join.
        if (p[1]) {
            folder.sql("ryxx.DB", QStringLiteral("INSERT INTO ryxx VALUES (%1, '员工%2', '部门%2')")
                                      .arg(n)
                                      .arg(p[0]));
        }
        // Trip i starts on day i and ends on day 10 + i. For example, i = 2 stores '2024-03-02' to
        // '2024-03-12'. The day is one digit, so the counts stay at 9 or below.
        for (int i = 1; i <= p[2]; ++i) {
            folder.sql("ccjl.DB", QStringLiteral("INSERT INTO ccjl (员工号, 出差开始时间, "
                                                 "出差结束时间) VALUES (%1, '2024-03-0%2', "
                                                 "'2024-03-1%2')")
                                      .arg(n)
                                      .arg(i));
        }
        // Clock record i is stamped at minute i past eight, for example '08:03:00.000' for i = 3,
        // which rowOf reads back as c3.
        for (int i = 1; i <= p[3]; ++i) {
            folder.sql("cqjl.DB", QStringLiteral("INSERT INTO cqjl (员工号, 出入情况, 出入时间) "
                                                 "VALUES (%1, '入', '2024-03-01 08:0%2:00.000')")
                                      .arg(n)
                                      .arg(i));
        }
        // The overtime text is only 'o' plus the record's index; all of them share one date.
        for (int i = 1; i <= p[4]; ++i) {
            folder.sql("jbjl.DB", QStringLiteral("INSERT INTO jbjl (员工号, 加班时间, 加班日期) "
                                                 "VALUES (%1, 'o%2', '2024-03-05')")
                                      .arg(n)
                                      .arg(i));
        }
        // Every leave has the same start and end; only the reason 'l<i>' tells one from another.
        for (int i = 1; i <= p[5]; ++i) {
            folder.sql("qjjl.DB",
                       QStringLiteral("INSERT INTO qjjl (员工号, 请假开始时间, 请假结束时间, "
                                      "请假原因) VALUES (%1, '2024-03-02 09:00:00.000', "
                                      "'2024-03-02 17:00:00.000', 'l%2')")
                           .arg(n)
                           .arg(i));
        }
    }
}

// Builds the space-separated key that both the expected list and rowOf produce. For example, ("1",
// "员工1", "部门1", 2, 3, "o1", "l2") gives "1 员工1 部门1 t2 c3 o1 l2". Field 1 after a split on spaces
// is the name, which the later tests read with section.
QString rowKey(const QString &number, const QString &name, const QString &department, int trip,
               int clock, const QString &overtime, const QString &leave)
{
    return QStringLiteral("%1 %2 %3 t%4 c%5 %6 %7")
        .arg(number, name, department)
        .arg(trip)
        .arg(clock)
        .arg(overtime, leave);
}

// The current row of the report query as a key, after checking that every data field holds a
// value and every calculated one is empty.
QString rowOf(TQuery &q)
{
    // A data field that is null, or a calculated field that holds a value, yields a message naming
    // the field instead of a key. The comparison then fails with readable text.
    for (TField *f : q.Fields()) {
        if (f->Calculated() != f->IsNull())
            return QStringLiteral("field %1 is %2").arg(f->FieldName(), f->DisplayText());
    }
    // Text fields are read through their display text; the trip and clock fields are reduced below
    // to the day and minute that fill encoded.
    const auto text = [&](const char *name) { return q.FieldByName(name)->DisplayText(); };
    return rowKey(text("员工号"), text("姓名"), text("部门"),
                  q.FieldByName("出差开始时间")->Value().toDate().day(),
                  q.FieldByName("出入时间")->Value().toDateTime().time().minute(), text("加班时间"),
                  text("请假原因"));
}

QStringList walk(TQuery &q)
{
    QStringList keys;
    // Starts from the first row and steps until Eof, so the query is left past its last row.
    for (q.First(); !q.Eof(); q.Next())
        keys << rowOf(q);
    return keys;
}

void bind(TData1 &data, const QString &folder)
{
    // Points every dataset of the data module, both the tables and Query1, at the test folder
    // before any of them opens.
    for (QObject *c : data.Components()) {
        if (auto *dataset = qobject_cast<TDataSet *>(c))
            dataset->setDatabaseName(folder);
    }
}

void setValue(TTable *table, const char *field, const QVariant &value)
{
    table->FieldByName(field)->setValue(value);
}

} // namespace

// The std::function types need these declarations to be used as QTest data columns.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Action)

class QueryTest : public QObject
{
    Q_OBJECT
private slots:
    void tableNamesOfAStatement_data();
    void tableNamesOfAStatement();
    void joinsTheFiveTables_data();
    void joinsTheFiveTables();
    void repeatedColumnNamesAreNumbered_data();
    void repeatedColumnNamesAreNumbered();
    void walksBothWays();
    void aStepShowsWhatAFreshReadShows_data();
    void aStepShowsWhatAFreshReadShows();
    void aStepAfterAnotherRunReadsThatRun();
    void openingFails_data();
    void openingFails();
    void eachRunShowsTheTablesAsTheyAreThen_data();
    void eachRunShowsTheTablesAsTheyAreThen();
    void changesAreRefused_data();
    void changesAreRefused();
};

void QueryTest::joinsTheFiveTables_data()
{
    QTest::addColumn<People>("people");
    QTest::addColumn<QStringList>("renames");
    QTest::addColumn<int>("rows");

    // Rows are the product of trips × clock × overtime × leave for each person who has both a
    // number and a staff record. For full that is 2 × 3 × 1 × 2 = 12.
    const QList<int> full{1, 1, 2, 3, 1, 2};
    QTest::newRow("2 trips, 3 clock, 1 overtime, 2 leave") << People{full} << QStringList() << 12;
    // The second person has no overtime, so the product for them is 0 and the total stays 12.
    QTest::newRow("one without overtime")
        << People{full, {2, 1, 2, 1, 0, 1}} << QStringList() << 12;
    // Neither person has leave, so every product is 0 and the query is empty.
    QTest::newRow("empty leave table")
        << People{{1, 1, 1, 1, 1, 0}, {2, 1, 2, 2, 2, 0}} << QStringList() << 0;
    // Number 9 has no staff record and adds no rows.
    QTest::newRow("records of no staff member")
        << People{full, {9, 0, 1, 1, 1, 1}} << QStringList() << 12;
    // A NULL number never equals another, so the blank person adds nothing.
    QTest::newRow("blank numbers") << People{full, {0, 1, 1, 1, 1, 1}} << QStringList() << 12;
    // 12 for the first person plus 1 × 2 × 2 × 1 = 4 for the second gives 16.
    QTest::newRow("two people") << People{full, {2, 1, 1, 2, 2, 1}} << QStringList() << 16;
    QTest::newRow("file names in another case")
        << People{full} << QStringList{"cqjl.DB", "CQJL.db", "ryxx.DB", "Ryxx.Db"} << 12;
}

void QueryTest::joinsTheFiveTables()
{
    QFETCH(People, people);
    QFETCH(QStringList, renames);
    QFETCH(int, rows);

    AttendanceFolder folder;
    if (!renames.isEmpty() && folder.onServer())
        QSKIP("a server's tables have no file names");
    fill(folder, people);
    // Steps by two because each pair of entries is one rename.
    for (qsizetype i = 0; i < renames.size(); i += 2)
        QVERIFY(QFile::rename(folder.file(renames[i]), folder.file(renames[i + 1])));
    QStringList expected;
    for (const QList<int> &p : people) {
        // Skips the same people the join drops: a blank number or no staff record.
        if (!p[0] || !p[1])
            continue;
        const QString n = QString::number(p[0]);
        for (int t = 1; t <= p[2]; ++t)
            for (int c = 1; c <= p[3]; ++c)
                for (int o = 1; o <= p[4]; ++o)
                    for (int l = 1; l <= p[5]; ++l)
                        expected << rowKey(n, "员工" + n, "部门" + n, t, c, QString("o%1").arg(o),
                                           QString("l%1").arg(l));
    }
    // Checks the data row's count against the list built from the people, so a wrong row count in
    // the table fails here rather than in the walk.
    QCOMPARE(expected.size(), rows);

    TData1 data;
    bind(data, folder.path());
    data.Query1->Open();
    QVERIFY(data.Query1->Active());
    // Directly after Open, Eof is true only for an empty result.
    QCOMPARE(data.Query1->Eof(), rows == 0);
    QCOMPARE(data.Query1->RecordCount(), rows);
    QStringList keys = walk(*data.Query1);
    // Both lists are sorted because the test does not depend on the join's row order.
    keys.sort();
    expected.sort();
    QCOMPARE(keys, expected);
}

void QueryTest::repeatedColumnNamesAreNumbered_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("values");

    // Joins the trip table with itself under aliases a and b, picking record 1 and record 2, so
    // each column name occurs twice.
    const QString twoTrips =
        QStringLiteral(" from CCJL a, CCJL b where a.记录号 = 1 and b.记录号 = 2");
    QTest::newRow("second of a name")
        << "Select *" + twoTrips << QStringList{"员工号", "员工号_1"} << QStringList{"7", "8"};
    QTest::newRow("first free name")
        << "Select a.员工号, a.员工号 AS 员工号_1, b.员工号" + twoTrips
        << QStringList{"员工号", "员工号_1", "员工号_2"} << QStringList{"7", "7", "8"};
}

void QueryTest::repeatedColumnNamesAreNumbered()
{
    QFETCH(QString, statement);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, values);

    AttendanceFolder folder;
    folder.sql("ccjl.DB", "INSERT INTO ccjl (员工号) VALUES (7), (8)");
    // A bare query with only the fields under test, all declared as SmallInt before Open, so the
    // numbered names must match them.
    TQuery query(nullptr);
    query.setObjectName("q");
    query.setDatabaseName(folder.path());
    query.setSQL({statement});
    for (const QString &name : fields)
        new TField({name, FieldKind::SmallInt}, &query, &query);
    query.Open();
    QStringList read;
    for (const QString &name : fields)
        read << query.FieldByName(name)->DisplayText();
    QCOMPARE(read, values);
}

void QueryTest::walksBothWays()
{
    AttendanceFolder folder;
    // 12 rows for the first person plus 1 × 2 × 2 × 1 = 4 for the second, making 16.
    fill(folder, {{1, 1, 2, 3, 1, 2}, {2, 1, 1, 2, 2, 1}});
    TData1 data;
    bind(data, folder.path());
    TQuery &q = *data.Query1;
    data.chucai->Open();
    q.Open();
    const QStringList forward = walk(q);
    QCOMPARE(forward.size(), 16);
    // A table whose file the query reads closes meanwhile; going back runs the statement again.
    data.chucai->Close();
    // The count survives the other table's Close.
    QCOMPARE(q.RecordCount(), 16);
    // A Next past the last row keeps Eof.
    q.Next();
    QVERIFY(q.Eof());

    QStringList backward;
    // Walks from the last row back to Bof, prepending, so the list should equal the forward walk
    // row for row.
    for (q.Last(); !q.Bof(); q.Prior())
        backward.prepend(rowOf(q));
    QCOMPARE(backward, forward);
    // After the backward walk the cursor rests on key 1, the first row; keys count from 1.
    QCOMPARE(q.currentKey(), qint64(1));

    // From key 1, MoveBy(5) lands on key 6, which is forward[5]; MoveBy(-2) then reaches key 4,
    // which is forward[3].
    q.MoveBy(5);
    QCOMPARE(rowOf(q), forward[5]);
    q.MoveBy(-2);
    QCOMPARE(rowOf(q), forward[3]);
    // A move past the end stops on the last row and sets Eof.
    q.MoveBy(100);
    QVERIFY(q.Eof());
    QCOMPARE(rowOf(q), forward.last());
    QStringList before;
    // The three records before key 6 are keys 3, 4 and 5, in ascending order.
    for (const StoredRecord &r : q.recordsBefore(6, 3))
        before << QString::number(r.key);
    QCOMPARE(before, QStringList({"3", "4", "5"}));
    // From key 15, only keys 15 and 16 exist among the 16 rows, so 2 records come back.
    QCOMPARE(q.recordsFrom(15, 5).size(), 2);
}

// A step forward rewrites the current record with the values that changed; every row must
// still read as it does on its own: its values, and the problem of a value that does not fit,
// named with its own row.
void QueryTest::aStepShowsWhatAFreshReadShows_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("update"); // stored past the checks, as another program might
    QTest::addColumn<int>("badRows");

    // The people in the test give 2 × 2 × 1 × 2 = 8 rows for person 1 and 1 row for person 2, 9 in
    // all.
    QTest::newRow("every value fits") << "ryxx.DB" << QString() << 0;
    // Person 1's name is on each of that person's 8 rows.
    QTest::newRow("a name too long, on all of one person's rows")
        << "ryxx.DB"
        << "UPDATE ryxx SET 姓名 = '一二三四五六七八九' WHERE 员工号 = 1" << 8;
    // Record 2 is person 1's second trip, because fill writes person 1 first; it appears on 1 × 2
    // × 1 × 2 = 4 rows.
    QTest::newRow("a trip's start that is no date")
        << "ccjl.DB"
        << "UPDATE ccjl SET 出差开始时间 = '2026-02-30' WHERE 记录号 = 2" << 4;
    // Leave record 1 is person 1's first leave. It alternates with the second leave across person
    // 1's 8 rows, so it shows on 4 of them.
    QTest::newRow("a leave's start that is no date, on every other row")
        << "qjjl.DB"
        << "UPDATE qjjl SET 请假开始时间 = '2026-02-30 09:00:00.000' WHERE 记录号 = 1" << 4;
    QTest::newRow("a leave's start in full-width digits")
        << "qjjl.DB"
        << "UPDATE qjjl SET 请假开始时间 = '２０２４-03-02 09:00:00.000' WHERE 记录号 = 2" << 4;
}

void QueryTest::aStepShowsWhatAFreshReadShows()
{
    QFETCH(QString, file);
    QFETCH(QString, update);
    QFETCH(int, badRows);

    AttendanceFolder folder;
    if (!update.isEmpty() && folder.onServer())
        QSKIP("a server's columns hold values of their types only");
    fill(folder, {{1, 1, 2, 2, 1, 2}, {2, 1, 1, 1, 1, 1}});
    if (!update.isEmpty())
        folder.sql(file, "PRAGMA ignore_check_constraints=ON; " + update);
    TData1 data;
    bind(data, folder.path());
    TQuery &q = *data.Query1;
    QList<StoredRecord> walked;
    // Captures the error of Open, then of each Next, as that step's problem. Each row therefore
    // keeps the values and the problem that the step itself produced.
    for (QString problem = errorOf([&] { q.Open(); }); !q.Eof();
         problem = errorOf([&] { q.Next(); })) {
        StoredRecord row{q.currentKey(), {}, problem, {}};
        for (const TField *f : q.Fields())
            row.values << f->Value();
        walked << row;
    }
    // Reads all rows anew from key 1; 100 is only a ceiling above the 9 rows.
    const QList<StoredRecord> fresh = q.recordsFrom(1, 100);
    QCOMPARE(fresh.size(), 9);
    QCOMPARE(walked.size(), fresh.size());
    int bad = 0;
    for (qsizetype i = 0; i < fresh.size(); ++i) {
        QCOMPARE(walked[i].key, fresh[i].key);
        QCOMPARE(walked[i].values, fresh[i].values);
        QCOMPARE(walked[i].problem, fresh[i].problem);
        if (!fresh[i].problem.isEmpty()) {
            ++bad;
            // A problem must name its own row as "row <key>: ", not the row the step came from.
            QVERIFY2(fresh[i].problem.contains(QStringLiteral("row %1: ").arg(fresh[i].key)),
                     qPrintable(fresh[i].problem));
        }
    }
    QCOMPARE(bad, badRows);
}

// Rows read around the current one (as a grid reads them) may run the statement again after a
// table changed; the next step then shows the row of that run, not the row before it patched.
void QueryTest::aStepAfterAnotherRunReadsThatRun()
{
    AttendanceFolder folder;
    fill(folder, {{1, 1, 2, 3, 1, 2}});
    TData1 data;
    bind(data, folder.path());
    TQuery &q = *data.Query1;
    // Key 1, then MoveBy(4) reaches key 5 and Next reaches key 6, all before the name changes.
    q.Open();
    q.MoveBy(4);
    q.Next();
    data.renyuan1->Open();
    data.renyuan1->Edit();
    setValue(data.renyuan1, "姓名", "新名");
    data.renyuan1->Post();
    // These neighbour reads may run the statement again and see the new name.
    QCOMPARE(q.recordsBefore(5, 1).size(), 1);
    QCOMPARE(q.recordsFrom(6, 1).size(), 1);
    // The current row, key 6, still shows the name it was read with.
    QCOMPARE(rowOf(q).section(' ', 1, 1), "员工1");
    q.Next();
    // The step to key 7 shows the new name from the later run.
    QCOMPARE(q.currentKey(), qint64(7));
    QCOMPARE(rowOf(q).section(' ', 1, 1), "新名");
}

void QueryTest::openingFails_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("message");

    // %1 stands for the folder.
    QTest::newRow("missing file") << "qjjl.DB" << QString()
                                  << "Table file '%1/QJJL.DB' does not exist";
    // 4096 bytes of 'x' are written below in place of the file.
    QTest::newRow("not a table file")
        << "jbjl.DB"
        << "garbage"
        << "Table file '%1/jbjl.DB' is damaged or is not a table file";
    // The table lacks 加班日期, which the query's fields expect.
    QTest::newRow("field missing")
        << "jbjl.DB"
        << "CREATE TABLE jbjl (记录号 INTEGER PRIMARY KEY AUTOINCREMENT, 员工号 SMALLINT, "
           "加班时间 VARCHAR(6))"
        << "Query1: Field '加班日期' not found";
    QTest::newRow("number for a name")
        << "ryxx.DB"
        << "CREATE TABLE ryxx (员工号 SMALLINT, 姓名 INTEGER, 部门 VARCHAR(10))"
        << "Query1: Type mismatch for field '姓名', expecting: String actual: Integer";
    QTest::newRow("text for a time")
        << "cqjl.DB"
        << "CREATE TABLE cqjl (记录号 INTEGER PRIMARY KEY AUTOINCREMENT, 员工号 SMALLINT, "
           "出入情况 VARCHAR(2), 出入时间 VARCHAR(23))"
        << "Query1: Type mismatch for field '出入时间', expecting: DateTime actual: String";
    // String sizes are not compared, and a date fits a date-and-time field.
    QTest::newRow("other size and kind of one family")
        << "ccjl.DB"
        << "CREATE TABLE ccjl (记录号 INTEGER PRIMARY KEY AUTOINCREMENT, 员工号 INTEGER, "
           "出差开始时间 DATETIME, 出差结束时间 DATE)"
        << QString();
}

void QueryTest::openingFails()
{
    QFETCH(QString, file);
    QFETCH(QString, content);
    QFETCH(QString, message);

    AttendanceFolder folder;
    if (content == "garbage" && folder.onServer())
        QSKIP("a server's tables have no bytes of their own to damage");
    // The table is removed first, so the missing-file case stays missing and the others are
    // created anew from their content.
    if (folder.onServer())
        folder.sql(file, "DROP TABLE " + QFileInfo(file).completeBaseName());
    else
        QVERIFY(QFile::remove(folder.file(file)));
    if (content == "garbage") {
        QFile f(folder.file(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    } else if (!content.isEmpty()) {
        // On a server, the same table in its words.
        folder.sql(file, !folder.onServer()
                             ? content
                             : QString(content)
                                   .replace("INTEGER PRIMARY KEY AUTOINCREMENT",
                                            "integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                                   .replace("DATETIME", "timestamp(3)"));
    }
    TData1 data;
    bind(data, folder.path());
    // A table the query also reads is open already.
    data.chucai->Open();
    // A server names a missing table its own way.
    if (folder.onServer() && content.isEmpty() && !message.isEmpty())
        message =
            describeLocation(folder.path()) + QStringLiteral(": relation \"%1\" does not exist")
                                                  .arg(QFileInfo(file).completeBaseName());
    // errorOf gives the failure's text, or an empty string when Open succeeds, as in the last data
    // row. %1 is filled with the folder.
    QCOMPARE(errorOf([&] { data.Query1->Open(); }), QString(message).replace("%1", folder.path()));
    // The query is active only when no error was expected.
    QCOMPARE(data.Query1->Active(), message.isEmpty());
    // A failed Open leaves the table that was already open in Browse.
    QCOMPARE(data.chucai->State(), DataSetState::Browse);
}

void QueryTest::eachRunShowsTheTablesAsTheyAreThen_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("name");

    // A third leave for person 1 raises the rows to 2 × 3 × 1 × 3 = 18, and the file now holds 3
    // leaves.
    QTest::newRow("leave added") << Change([](TData1 &d) {
        d.qinjia->Open();
        d.qinjia->Append();
        setValue(d.qinjia, "员工号", 1);
        // The leave starts at 09:00 UTC and ends an hour later.
        const QDateTime start(QDate(2024, 3, 4), QTime(9, 0), Qt::UTC);
        setValue(d.qinjia, "请假开始时间", start);
        setValue(d.qinjia, "请假结束时间", start.addSecs(3600));
        setValue(d.qinjia, "请假原因", "l3");
        d.qinjia->Post();
    }) << "qjjl.DB"
                                 << "SELECT count(*) FROM qjjl"
                                 << "3" << 18 << "员工1";
    // Delete removes the trip at chucai's current record, leaving one trip and 1 × 3 × 1 × 2 = 6
    // rows.
    QTest::newRow("trip deleted") << Change([](TData1 &d) {
        d.chucai->Open();
        d.chucai->Delete();
    }) << "ccjl.DB"
                                  << "SELECT count(*) FROM ccjl"
                                  << "1" << 6 << "员工1";
    // Only the name changes, so the row count stays 12 and every row carries 新名.
    QTest::newRow("name changed") << Change([](TData1 &d) {
        d.renyuan1->Open();
        d.renyuan1->Edit();
        setValue(d.renyuan1, "姓名", "新名");
        d.renyuan1->Post();
    }) << "ryxx.DB"
                                  << "SELECT 姓名 FROM ryxx"
                                  << "新名" << 12 << "新名";
}

void QueryTest::eachRunShowsTheTablesAsTheyAreThen()
{
    QFETCH(Change, change);
    QFETCH(QString, file);
    QFETCH(QString, probe);
    QFETCH(QString, stored);
    QFETCH(int, rows);
    QFETCH(QString, name);

    AttendanceFolder folder;
    fill(folder, {{1, 1, 2, 3, 1, 2}});
    TData1 data;
    bind(data, folder.path());
    data.Query1->Open();
    QCOMPARE(data.Query1->RecordCount(), 12);
    // The query stands on its first row while a table posts on the same connection: the
    // change is in the file at once.
    change(data);
    // Reads the table file directly, showing that the change was stored while the query stayed
    // open.
    QCOMPARE(folder.scalar(file, probe), stored);

    // Closing and opening runs the statement again against the tables as they stand now.
    data.Query1->Close();
    data.Query1->Open();
    const QStringList keys = walk(*data.Query1);
    // Both the walk and RecordCount must match the new run.
    QCOMPARE(keys.size(), rows);
    QCOMPARE(data.Query1->RecordCount(), rows);
    for (const QString &key : keys)
        QCOMPARE(key.section(' ', 1, 1), name);
}

void QueryTest::changesAreRefused_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("message");

    const QString readOnly = QStringLiteral("Query1: Cannot modify a read-only dataset");
    // Each way of starting a change is refused because the query is read-only.
    QTest::newRow("edit") << Action([](TQuery &q) { q.Edit(); }) << readOnly;
    QTest::newRow("append") << Action([](TQuery &q) { q.Append(); }) << readOnly;
    QTest::newRow("insert") << Action([](TQuery &q) { q.Insert(); }) << readOnly;
    QTest::newRow("delete") << Action([](TQuery &q) { q.Delete(); }) << readOnly;
    // Setting a field is refused for the state, not for read-only, and a calculated field is
    // refused the same way.
    QTest::newRow("set a field") << Action([](TQuery &q) { q.FieldByName("姓名")->setText("x"); })
                                 << "Query1: Dataset not in edit or insert mode";
    QTest::newRow("set a calculated field")
        << Action([](TQuery &q) { q.FieldByName("旷工次数")->setValue(1); })
        << "Query1: Dataset not in edit or insert mode";
}

void QueryTest::changesAreRefused()
{
    QFETCH(Action, action);
    QFETCH(QString, message);

    AttendanceFolder folder;
    fill(folder, {{1, 1, 2, 3, 1, 2}});
    TData1 data;
    bind(data, folder.path());
    TQuery &q = *data.Query1;
    q.Open();
    // Moves to the second row so that the check below would notice a jump back to the first.
    q.Next();
    const QString before = rowOf(q);
    QCOMPARE(errorOf([&] { action(q); }), message);
    // After the refusal the state, the current row and the count are all as before.
    QCOMPARE(q.State(), DataSetState::Browse);
    QCOMPARE(rowOf(q), before);
    QCOMPARE(q.RecordCount(), 12);
    QVERIFY(!q.CanModify());
    QVERIFY(!q.FieldByName("姓名")->CanModify());
}

// The table files a statement needs are attached by the names it gives where tables stand.
void QueryTest::tableNamesOfAStatement_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("names");
    const auto row = [](const char *name, const char *sql, const QStringList &names) {
        QTest::newRow(name) << QString::fromUtf8(sql) << names;
    };
    row("one table", "SELECT * FROM ryxx", {"ryxx"});
    row("columns are no tables", "SELECT a, b, c FROM ryxx", {"ryxx"});
    row("a list with aliases", "select a.x from ryxx a, ccjl AS b where a.k = b.k",
        {"ryxx", "ccjl"});
    row("joins", "SELECT * FROM ryxx JOIN ccjl ON 1 LEFT JOIN qjjl USING (k)",
        {"ryxx", "ccjl", "qjjl"});
    // A name is listed once, in its first spelling, whatever its letter case in later occurrences.
    row("each once, letter case not minded", "SELECT * FROM ryxx JOIN RYXX r2 ON 1", {"ryxx"});
    // A schema prefix is kept as part of the name.
    row("qualified", "SELECT * FROM main.ryxx", {"main.ryxx"});
    row("quoted", "SELECT * FROM \"ryxx\" JOIN [ccjl] ON 1", {"ryxx", "ccjl"});
    row("Chinese names", "SELECT 员工号 FROM 人员 WHERE 员工号 > 1", {"人员"});
    // Tables named inside a subquery in FROM are listed, in order of appearance.
    row("a subquery in FROM", "SELECT * FROM (SELECT * FROM ccjl), ryxx", {"ccjl", "ryxx"});
    row("commas after the FROM clause", "SELECT * FROM ryxx WHERE k IN (1, 2) ORDER BY a, b",
        {"ryxx"});
    // The name of a common table expression is not a table file, so only jbjl is listed.
    row("a common table expression", "WITH t AS (SELECT 1) SELECT * FROM t, jbjl", {"jbjl"});
    // A table-valued function names no table.
    row("a table-valued function", "SELECT * FROM json_each('[1]')", {});
    // Text inside a string literal is not read as a FROM clause.
    row("FROM inside a string", "SELECT 'from x' FROM cqjl", {"cqjl"});
    row("insert", "INSERT INTO jbjl (k) VALUES (1)", {"jbjl"});
    row("update", "UPDATE cqjl SET k = 1", {"cqjl"});
}

void QueryTest::tableNamesOfAStatement()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, names);
    // The names must come back in the order the statement gives them.
    QCOMPARE(sqltext::tableNames(sql), names);
}

QTEST_MAIN(QueryTest)
#include "tst_query.moc"
