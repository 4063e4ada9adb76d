// Statements run by a PostgreSQL server: columns, walks in batches, runs and their snapshots,
// parameters, values read as fields' values, and statements refused. Runs on the test server
// only (VANTOREL_TEST_SERVER).
#include "platform/core/error.h"
#include "platform/db/querystore.h"
#include "platform/db/storageengine.h"
#include "platform/storage/postgres/pgsession.h"
#include "tests/platform/testsupport.h"

#include <QtTest>
#include <cstdio>
#include <unistd.h>

namespace {

// What is written on standard error while it lives, by whatever writes there: libpq writes to
// the file descriptor itself.
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StandardErrorCapture() { release(); }
    StandardErrorCapture(const StandardErrorCapture &) = delete;
    StandardErrorCapture &operator=(const StandardErrorCapture &) = delete;

    // What was written; standard error is itself again.
    QByteArray text()
    {
        release();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void release()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};

const FieldDef kId{QStringLiteral("id"), FieldKind::Integer};
const FieldDef kName{QStringLiteral("name"), FieldKind::String, 8};

// A database on the test server with the table "items", as another program makes it:
//   id     integer identity    1, 2, 3, ... in the order of insert
//   code   smallint
//   name   varchar(8)
//   day    date
//   stamp  timestamp(3)
// and `rows` records in it: code n % 100, name "n<n>", day 1 January 2024 plus n % 365 days,
// stamp 8:00 that day plus n minutes.
struct Items
{
    explicit Items(int rows = 0) : sql(PgSession::connect(db.conninfo()))
    {
        sql->run(QStringLiteral(
            "CREATE TABLE items (id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
            "code smallint, name varchar(8), day date, stamp timestamp(3))"));
        if (rows > 0)
            add(rows);
    }
    // Adds `rows` records numbered on from those there are.
    void add(int rows)
    {
        sql->exec(QStringLiteral("INSERT INTO items (code, name, day, stamp) "
                                 "SELECT n % 100, 'n' || n, DATE '2024-01-01' + (n % 365)::int, "
                                 "TIMESTAMP '2024-01-01 08:00' + n * INTERVAL '1 minute' "
                                 "FROM generate_series((SELECT count(*) FROM items) + 1, "
                                 "(SELECT count(*) FROM items) + ?1::int) AS n"),
                  {QVariant(rows)});
    }
    QString scalar(const QString &query) const
    {
        return QString::fromUtf8(sql->exec(query).value(0, 0));
    }
    // The transactions left open on the database by connections other than this one.
    int openTransactions() const
    {
        return scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                     "current_database() AND pid <> pg_backend_pid() AND state "
                                     "LIKE 'idle in transaction%'"))
            .toInt();
    }
    // The database's name, as messages about its server name it.
    QString name() const { return db.conninfo().section(QStringLiteral("dbname="), -1); }

    ServerDatabase db;
    std::unique_ptr<PgSession> sql;
};

// Column 0 of each row of one run, read as `field`, as text joined by ","; "blank" for blank.
// Reads into one value throughout, as a walk does: a value unchanged from the row before is
// left as it was.
QString walk(QueryStore &store, const FieldDef &field = kId)
{
    QStringList texts;
    QVariant value;
    while (store.step()) {
        store.read(0, field, value);
        texts << (value.isNull() ? QStringLiteral("blank") : value.toString());
    }
    return texts.join(u',');
}

// "1,2,...,n".
QString numbers(int from, int to)
{
    QStringList texts;
    for (int n = from; n <= to; ++n)
        texts << QString::number(n);
    return texts.join(u',');
}

} // namespace

class PgQueryTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void columnsAndTheirKinds_data();
    void columnsAndTheirKinds();
    void walkGivesEveryRowOnceInOrder_data();
    void walkGivesEveryRowOnceInOrder();
    void restartRunsTheStatementAgain_data();
    void restartRunsTheStatementAgain();
    void countCountsWithoutHandingOut_data();
    void countCountsWithoutHandingOut();
    void parametersAreValues_data();
    void parametersAreValues();
    void unchangedValueReadsFalse_data();
    void unchangedValueReadsFalse();
    void valueThatDoesNotFitReadsBlank_data();
    void valueThatDoesNotFitReadsBlank();
    void failuresNameTheServer_data();
    void failuresNameTheServer();
    void statementThatWritesIsRefused_data();
    void statementThatWritesIsRefused();
    void runReadsOneSnapshot();
    void statementsShareASnapshot();
    void connectionFaultsEndTheRunOnly_data();
    void connectionFaultsEndTheRunOnly();
    void aTransactionsEndedConnectionSaysWhy_data();
    void aTransactionsEndedConnectionSaysWhy();
};

void PgQueryTest::initTestCase()
{
    if (testServer().isEmpty())
        QSKIP("runs on the test server only (VANTOREL_TEST_SERVER)");
}

void PgQueryTest::columnsAndTheirKinds_data()
{
    QTest::addColumn<QString>("sql");
    // Each column as "name kind declared type".
    QTest::addColumn<QStringList>("columns");

    QTest::newRow("the table") << "SELECT * FROM items"
                               << QStringList{"id Integer integer", "code SmallInt smallint",
                                              "name String varchar(8)", "day Date date",
                                              "stamp DateTime timestamp(3)"};
    QTest::newRow("repeated names numbered")
        << "SELECT code, code, code AS code_1, name AS \"CODE\" FROM items"
        << QStringList{"code SmallInt smallint", "code_1 SmallInt smallint",
                       "code_1_1 SmallInt smallint", "CODE_2 String varchar(8)"};
    QTest::newRow("other types")
        << "SELECT 1::bigint AS a, true AS b, 1.5::float8 AS c, 2.5::numeric(10,2) AS d, "
           "'x'::text AS e, now() AS f, TIME '08:30' AS g, 'x'::bytea AS h, '{}'::json AS i, "
           "'x'::char(3) AS j"
        << QStringList{"a LargeInt bigint",     "b Boolean boolean", "c Float double precision",
                       "d Float numeric(10,2)", "e String text",     "f DateTime timestamptz",
                       "g Time time",           "h Blob bytea",      "i Unknown json",
                       "j String char(3)"};
    QTest::newRow("a statement of no rows") << "SELECT FROM items" << QStringList();
}

void PgQueryTest::columnsAndTheirKinds()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, columns);
    Items items;
    const auto store = openQueryStore(items.db.conninfo(), sql);
    QStringList found;
    for (const StoredField &f : store->columns())
        found << QStringLiteral("%1 %2 %3").arg(f.name, kindName(f.kind), f.declaredType);
    QCOMPARE(found, columns);
}

void PgQueryTest::walkGivesEveryRowOnceInOrder_data()
{
    QTest::addColumn<int>("rows");

    // Batches hold 1000 rows: a result ends before, at and after their ends.
    for (const int rows : {0, 1, 999, 1000, 1001, 2500})
        QTest::addRow("%d rows", rows) << rows;
}

void PgQueryTest::walkGivesEveryRowOnceInOrder()
{
    QFETCH(int, rows);
    Items items(rows);
    const auto store = openQueryStore(items.db.conninfo(),
                                      QStringLiteral("SELECT id, name FROM items ORDER BY id"));
    QCOMPARE(walk(*store), numbers(1, rows));
    QCOMPARE(items.openTransactions(), 0);
    // Past the last row the run has ended; the next step starts a new one.
    QCOMPARE(walk(*store), numbers(1, rows));
    QCOMPARE(items.openTransactions(), 0);
}

void PgQueryTest::restartRunsTheStatementAgain_data()
{
    QTest::addColumn<int>("steps");

    QTest::newRow("before the first step") << 0;
    QTest::newRow("within the first batch") << 5;
    QTest::newRow("at the end of a batch") << 1000;
    QTest::newRow("within the second batch") << 1500;
}

void PgQueryTest::restartRunsTheStatementAgain()
{
    QFETCH(int, steps);
    Items items(2100);
    const auto store =
        openQueryStore(items.db.conninfo(), QStringLiteral("SELECT id FROM items ORDER BY id"));
    QVariant id;
    for (int i = 0; i < steps; ++i) {
        QVERIFY(store->step());
        store->read(0, kId, id);
    }
    QCOMPARE(id, steps > 0 ? QVariant(qint64(steps)) : QVariant());
    QCOMPARE(items.openTransactions(), steps > 0 ? 1 : 0);
    store->restart();
    QCOMPARE(items.openTransactions(), 0);
    QCOMPARE(walk(*store), numbers(1, 2100));
}

void PgQueryTest::countCountsWithoutHandingOut_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("parameters");
    QTest::addColumn<qint64>("count");

    QTest::newRow("all") << "SELECT * FROM items" << QVariantList() << qint64(1234);
    QTest::newRow("none") << "SELECT * FROM items WHERE id < 0" << QVariantList() << qint64(0);
    QTest::newRow("parameters") << "SELECT id FROM items WHERE code = ?1 AND id <= ?2"
                                << QVariantList{7, 1000} << qint64(10);
    QTest::newRow("closed by ;") << "SELECT id FROM items;\r\n" << QVariantList() << qint64(1234);
    QTest::newRow("ends in a comment")
        << "SELECT id FROM items -- every one" << QVariantList() << qint64(1234);
    QTest::newRow("a join") << "SELECT a.id FROM items a JOIN items b ON a.code = b.code "
                               "WHERE a.id <= 100 AND b.id <= 100"
                            << QVariantList() << qint64(100);
}

void PgQueryTest::countCountsWithoutHandingOut()
{
    QFETCH(QString, sql);
    QFETCH(QVariantList, parameters);
    QFETCH(qint64, count);
    Items items(1234);
    const auto store = openQueryStore(items.db.conninfo(), sql, parameters);
    QCOMPARE(store->count(), count);
    QCOMPARE(items.openTransactions(), 0);
    // Counted within a run, the run goes on where it was.
    int walked = 0;
    if (store->step())
        ++walked;
    QCOMPARE(store->count(), count);
    while (store->step())
        ++walked;
    QCOMPARE(walked, count);
}

void PgQueryTest::parametersAreValues_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("parameters");
    QTest::addColumn<QString>("ids");

    QTest::newRow("a whole number")
        << "SELECT id FROM items WHERE code = ?1 ORDER BY id" << QVariantList{2} << "2,5";
    QTest::newRow("two, out of order")
        << "SELECT id FROM items WHERE id >= ?2 AND code < ?1 ORDER BY id" << QVariantList{3, 2}
        << "2,3,5";
    QTest::newRow("numbered by their order")
        << "SELECT id FROM items WHERE id = ? OR id = ? ORDER BY id" << QVariantList{1, 3} << "1,3";
    QTest::newRow("text with quotes")
        << "SELECT id FROM items WHERE name = ?1" << QVariantList{"it's'"} << "2";
    QTest::newRow("text that reads as SQL")
        << "SELECT id FROM items WHERE name = ?1" << QVariantList{"x' OR '1'='1"} << "";
    QTest::newRow("a date") << "SELECT id FROM items WHERE day = ?1 ORDER BY id"
                            << QVariantList{QDate(2024, 2, 29)} << "3,5";
    QTest::newRow("a date and time")
        << "SELECT id FROM items WHERE stamp = ?1"
        << QVariantList{QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::UTC)} << "5";
    QTest::newRow("blank") << "SELECT id FROM items WHERE code IS NOT DISTINCT FROM ?1::smallint"
                           << QVariantList{QVariant()} << "4";
    QTest::newRow("a ? in quotes is text")
        << "SELECT id FROM items WHERE name = '?' OR id = ?1 ORDER BY id" << QVariantList{1}
        << "1,6";
}

void PgQueryTest::parametersAreValues()
{
    QFETCH(QString, sql);
    QFETCH(QVariantList, parameters);
    QFETCH(QString, ids);
    Items items;
    items.sql->run(QStringLiteral("INSERT INTO items (code, name, day, stamp) VALUES "
                                  "(1, 'one', '2024-03-01', '2024-03-01 08:00'), "
                                  "(2, 'it''s''', '2024-02-28', NULL), "
                                  "(0, '--x', '2024-02-29', '2024-02-29 23:59:59'), "
                                  "(NULL, NULL, NULL, NULL), "
                                  "(2, '张三', '2024-02-29', '2024-02-29 23:59:59.999'), "
                                  "(9, '?', NULL, NULL)"));
    const auto store = openQueryStore(items.db.conninfo(), sql, parameters);
    QCOMPARE(walk(*store), ids);
}

void PgQueryTest::unchangedValueReadsFalse_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("values"); // the rows' values, as SQL writes them
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("answers"); // read()'s answer on each row

    QTest::newRow("smallint") << "smallint"
                              << "(7), (7), (8), (NULL), (NULL), (7)" << int(FieldKind::SmallInt)
                              << "TFTTFT";
    QTest::newRow("varchar") << "varchar(8)"
                             << "('a'), ('a'), (''), (NULL), (''), ('A')" << int(FieldKind::String)
                             << "TFTTTT";
    QTest::newRow("date") << "date"
                          << "('2024-03-05'), ('2024-03-05'), ('2024-03-06')"
                          << int(FieldKind::Date) << "TFT";
    // The same time, written two ways: the server gives the same text.
    QTest::newRow("timestamp") << "timestamp(3)"
                               << "('2024-03-05 08:30'), ('2024-03-05 08:30:00.000'), "
                                  "('2024-03-05 08:30:00.001')"
                               << int(FieldKind::DateTime) << "TFT";
}

void PgQueryTest::unchangedValueReadsFalse()
{
    QFETCH(QString, type);
    QFETCH(QString, values);
    QFETCH(int, kind);
    QFETCH(QString, answers);
    Items items;
    items.sql->run(QStringLiteral("CREATE TABLE t (n integer GENERATED ALWAYS AS IDENTITY, v %1); "
                                  "INSERT INTO t (v) VALUES %2")
                       .arg(type, values));
    const FieldDef field{QStringLiteral("v"), FieldKind(kind), 8};
    const auto store =
        openQueryStore(items.db.conninfo(), QStringLiteral("SELECT v FROM t ORDER BY n"));
    const auto readRun = [&] {
        QString said;
        const QVariant untouched(QStringLiteral("untouched"));
        while (store->step()) {
            QVariant into = untouched;
            const bool read = store->read(0, field, into);
            said += read ? u'T' : u'F';
            // Read or not, `into` is left alone only when the answer is false.
            if (read == (into == untouched))
                return QStringLiteral("into wrong after %1").arg(said);
        }
        return said;
    };
    QCOMPARE(readRun(), answers);
    // A new run compares nothing with the run before: its first row reads again.
    QCOMPARE(readRun(), answers);
    // Nor does a value that readStored gave: the first two rows hold the same value.
    QVariant into;
    QVERIFY(store->step());
    QVERIFY(store->read(0, field, into));
    QVERIFY(store->step());
    store->readStored(0, field);
    QVERIFY(store->read(0, field, into));
    store->restart();
}

void PgQueryTest::valueThatDoesNotFitReadsBlank_data()
{
    QTest::addColumn<QString>("value"); // as SQL writes it
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("size");
    QTest::addColumn<QVariant>("read");
    QTest::addColumn<QString>("problem");

    const int smallInt = int(FieldKind::SmallInt);
    const int string = int(FieldKind::String);
    const int date = int(FieldKind::Date);
    const int dateTime = int(FieldKind::DateTime);
    QTest::newRow("smallint at its top")
        << "32767" << smallInt << 0 << QVariant(qint64(32767)) << "";
    QTest::newRow("beyond smallint")
        << "70000" << smallInt << 0 << QVariant() << "70000, which is outside -32768 to 32767";
    QTest::newRow("text for a number") << "'abc'::varchar(8)" << smallInt << 0 << QVariant()
                                       << "'abc', which is not a whole number";
    QTest::newRow("a fraction for a number")
        << "1.5::float8" << smallInt << 0 << QVariant() << "'1.5', which is not a whole number";
    QTest::newRow("text at its size")
        << "'张三王'::varchar(8)" << string << 6 << QVariant(QStringLiteral("张三王")) << "";
    QTest::newRow("text past its size in GBK bytes")
        << "'张三王'::varchar(8)" << string << 5 << QVariant()
        << "text of 6 bytes, longer than the field's 5";
    QTest::newRow("a character GBK lacks") << "'a😀'::varchar(8)" << string << 8 << QVariant()
                                           << "text with a character that is not in the GBK set";
    QTest::newRow("a number for text")
        << "5::smallint" << string << 8 << QVariant() << "a value that is not text";
    QTest::newRow("a date") << "DATE '2024-02-29'" << date << 0 << QVariant(QDate(2024, 2, 29))
                            << "";
    QTest::newRow("a date before year 1") << "DATE '0005-01-01 BC'" << date << 0 << QVariant()
                                          << "'0005-01-01 BC', which is not a date";
    QTest::newRow("a date past year 9999")
        << "DATE '10000-01-01'" << date << 0 << QVariant() << "'10000-01-01', which is not a date";
    QTest::newRow("no date at all")
        << "DATE 'infinity'" << date << 0 << QVariant() << "'infinity', which is not a date";
    QTest::newRow("a date and time for a date")
        << "TIMESTAMP '2024-03-05 08:30'" << date << 0 << QVariant()
        << "'2024-03-05 08:30:00', which is not a date";
    QTest::newRow("a date and time")
        << "TIMESTAMP(3) '2024-03-05 08:30:01.5'" << dateTime << 0
        << QVariant(QDateTime(QDate(2024, 3, 5), QTime(8, 30, 1, 500), Qt::UTC)) << "";
    QTest::newRow("a date and time with its zone")
        << "TIMESTAMPTZ '2024-03-05 08:30:00+00'" << dateTime << 0
        << QVariant(QDateTime(QDate(2024, 3, 5), QTime(8, 30), Qt::UTC)) << "";
    QTest::newRow("a date and time past year 9999")
        << "TIMESTAMP '10000-01-01 00:00'" << dateTime << 0 << QVariant()
        << "'10000-01-01 00:00:00', which is not a date and time";
    QTest::newRow("microseconds") << "TIMESTAMP '2024-03-05 08:30:00.123456'" << dateTime << 0
                                  << QVariant()
                                  << "'2024-03-05 08:30:00.123456', which is not a date and time";
    QTest::newRow("blank") << "NULL::date" << date << 0 << QVariant() << "";
}

void PgQueryTest::valueThatDoesNotFitReadsBlank()
{
    QFETCH(QString, value);
    QFETCH(int, kind);
    QFETCH(int, size);
    QFETCH(QVariant, read);
    QFETCH(QString, problem);
    Items items;
    // Times with a zone are given in the session's zone.
    items.sql->run(QStringLiteral("ALTER DATABASE %1 SET TimeZone = 'UTC'").arg(items.name()));
    const FieldDef field{QStringLiteral("v"), FieldKind(kind), size};
    const auto store = openQueryStore(items.db.conninfo(), QStringLiteral("SELECT %1 AS v, "
                                                                          "1 AS other")
                                                               .arg(value));
    QVERIFY(store->step());
    QVariant into(QStringLiteral("before"));
    QVERIFY(store->read(0, field, into));
    QCOMPARE(into, read);
    QCOMPARE(store->problem(0), problem);
    // The stored form says the same.
    const fieldtext::StoredValue stored = store->readStored(0, field);
    QCOMPARE(store->problem(0), problem);
    QByteArray buffer;
    const fieldtext::StoredValue expected = fieldtext::storedValue(field, read, &buffer);
    QCOMPARE(stored.type, expected.type);
    QCOMPARE(stored.number, expected.number);
    QCOMPARE(stored.text.toByteArray(), expected.text.toByteArray());
    // A problem is the column's own.
    QVariant other;
    store->read(1, FieldDef{QStringLiteral("other"), FieldKind::Integer}, other);
    QCOMPARE(store->problem(1), QString());
}

void PgQueryTest::failuresNameTheServer_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("atOnce"); // thrown when the store opens, rather than on a step
    QTest::addColumn<QString>("says");

    QTest::newRow("a missing table")
        << "SELECT * FROM nowhere" << true << "relation \"nowhere\" does not exist";
    QTest::newRow("a missing column")
        << "SELECT nothing FROM items" << true << "column \"nothing\" does not exist";
    QTest::newRow("a wrong word") << "SELEC id FROM items" << true << "syntax error";
    QTest::newRow("two statements") << "SELECT 1; SELECT 2" << true << "multiple commands";
    QTest::newRow("a failure on the 1500th row")
        << "SELECT 1 / (id - 1500) FROM items ORDER BY id" << false << "division by zero";
}

void PgQueryTest::failuresNameTheServer()
{
    QFETCH(QString, sql);
    QFETCH(bool, atOnce);
    QFETCH(QString, says);
    Items items(2000);
    std::unique_ptr<QueryStore> store;
    const QString opening = errorOf([&] { store = openQueryStore(items.db.conninfo(), sql); });
    const QString stepping = errorOf([&] {
        while (store && store->step()) {
        }
    });
    const QString message = atOnce ? opening : stepping;
    QVERIFY2(message.startsWith(u"PostgreSQL server \""), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("dbname=") + items.name()), qPrintable(message));
    QVERIFY2(message.contains(says), qPrintable(message));
    QCOMPARE((atOnce ? stepping : opening), QString());
    // The failed run has ended; the next fails in the same way, on its own.
    QCOMPARE(items.openTransactions(), 0);
    if (store) {
        QCOMPARE(errorOf([&] {
                     while (store->step()) {
                     }
                 }),
                 message);
    }
}

void PgQueryTest::statementThatWritesIsRefused_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("readsOnly");

    QTest::newRow("delete") << "DELETE FROM items" << false;
    QTest::newRow("update after comments")
        << "-- first\n /* a /* nested */ comment */ update items SET code = 0" << false;
    QTest::newRow("a word that starts like select") << "SELECTED" << false;
    QTest::newRow("a delete in with")
        << "WITH gone AS (DELETE FROM items RETURNING id) SELECT id FROM gone" << true;
    QTest::newRow("a function that writes") << "SELECT wipe()" << true;
    QTest::newRow("a number drawn") << "SELECT nextval('items_id_seq')" << true;
}

void PgQueryTest::statementThatWritesIsRefused()
{
    QFETCH(QString, sql);
    QFETCH(bool, readsOnly);
    Items items(3);
    items.sql->run(QStringLiteral("CREATE FUNCTION wipe() RETURNS integer LANGUAGE sql AS "
                                  "'DELETE FROM items RETURNING id'"));
    const auto fingerprint = [&] {
        return items.scalar(QStringLiteral("SELECT count(*) || ' ' || sum(code) || ' ' || "
                                           "(SELECT last_value FROM items_id_seq) FROM items"));
    };
    const QString before = fingerprint();
    std::unique_ptr<QueryStore> store;
    const QString opening = errorOf([&] { store = openQueryStore(items.db.conninfo(), sql); });
    if (!store) {
        // Refused before anything ran.
        QVERIFY2(opening.startsWith(u"PostgreSQL server \""), qPrintable(opening));
        QVERIFY(!readsOnly);
    } else {
        QCOMPARE(store->readsOnly(), readsOnly);
        const QString stepping = errorOf([&] { store->step(); });
        QVERIFY2(stepping.startsWith(u"PostgreSQL server \""), qPrintable(stepping));
        QVERIFY2(!errorOf([&] { store->count(); }).isEmpty(), "count ran the statement");
    }
    QCOMPARE(fingerprint(), before);
    QCOMPARE(items.openTransactions(), 0);
}

void PgQueryTest::runReadsOneSnapshot()
{
    Items items(1500);
    const auto store = openQueryStore(items.db.conninfo(),
                                      QStringLiteral("SELECT id, name FROM items ORDER BY id"));
    QStringList seen;
    QVariant id;
    QVariant name;
    const auto readRow = [&] {
        store->read(0, kId, id);
        store->read(1, kName, name);
        seen << id.toString() + u' ' + name.toString();
    };
    QVERIFY(store->step());
    readRow();
    // Another program changes the table while the run is under way, in rows not read yet.
    items.add(10);
    items.sql->run(QStringLiteral("UPDATE items SET name = 'new' WHERE id = 1200; "
                                  "DELETE FROM items WHERE id = 1400"));
    QCOMPARE(store->count(), 1500);
    while (store->step())
        readRow();
    QCOMPARE(seen.size(), 1500);
    QCOMPARE(seen[1199], QStringLiteral("1200 n1200"));
    QCOMPARE(seen[1399], QStringLiteral("1400 n1400"));
    // The next run sees the changes.
    QCOMPARE(store->count(), 1509);
    seen.clear();
    while (store->step())
        readRow();
    QCOMPARE(seen.size(), 1509);
    QCOMPARE(seen[1199], QStringLiteral("1200 new"));
    QCOMPARE(seen[1399], QStringLiteral("1401 n1401"));
    QCOMPARE(seen.last(), QStringLiteral("1510 n1510"));
}

void PgQueryTest::connectionFaultsEndTheRunOnly_data()
{
    QTest::addColumn<QString>("fault"); // run on another connection in the middle of a walk
    QTest::addColumn<QString>("says");
    // The server's reason, which it gives as it ends the connection: the run's cursor is gone
    // with it, and no statement on a new connection tells why.
    QTest::newRow("connection ended")
        << "SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE datname = "
           "current_database() AND pid <> pg_backend_pid()"
        << "terminating connection due to administrator command";
    QTest::newRow("statement cancelled") << "ALTER DATABASE %1 SET statement_timeout = '50ms'"
                                         << "canceling statement due to statement timeout";
}

// The server cancels a statement that runs too long, or ends the store's connection under a long
// walk: the walk fails with a message naming the server, and the next run starts afresh on a
// connection made again, from the first row.
void PgQueryTest::connectionFaultsEndTheRunOnly()
{
    QFETCH(QString, fault);
    QFETCH(QString, says);
    Items items(3000);
    const QString slow =
        QStringLiteral("SELECT id, pg_sleep(CASE WHEN id = 1500 THEN 0.2 ELSE 0 END) FROM items "
                       "ORDER BY id");
    const bool timeout = fault.contains(u"statement_timeout");
    auto store = openQueryStore(items.db.conninfo(), slow);
    QVERIFY(store->step());
    items.sql->run(fault.arg(items.name()));
    // A setting of the database reaches the connections made after it.
    if (timeout)
        store = openQueryStore(items.db.conninfo(), slow);
    StandardErrorCapture printed;
    const QString message = errorOf([&] {
        while (store->step()) {
        }
    });
    QVERIFY2(message.startsWith(u"PostgreSQL server \""), qPrintable(message));
    QVERIFY2(message.contains(says), qPrintable(message));
    // Said in the message only: libpq prints nothing of its own.
    QCOMPARE(printed.text(), QByteArray());
    if (timeout)
        items.sql->run(
            QStringLiteral("ALTER DATABASE %1 RESET statement_timeout").arg(items.name()));
    store = timeout ? openQueryStore(items.db.conninfo(), QStringLiteral("SELECT id FROM items "
                                                                         "ORDER BY id"))
                    : std::move(store);
    if (!timeout)
        store->restart();
    QCOMPARE(walk(*store).section(u',', 0, 2), QStringLiteral("1,2,3"));
}

// The server ends the connection in the middle of a transaction, between two statements, as
// when it is shut down under an import: the error says why, and libpq prints nothing itself,
// also when its reason comes while the connection is idle, as a program that listens for the
// changes of others reads it.
void PgQueryTest::aTransactionsEndedConnectionSaysWhy_data()
{
    QTest::addColumn<bool>("listening");
    QTest::newRow("read with the next statement") << false;
    QTest::newRow("read while listening") << true;
}

void PgQueryTest::aTransactionsEndedConnectionSaysWhy()
{
    QFETCH(bool, listening);
    Items items(3);
    const std::unique_ptr<PgSession> session = PgSession::connect(items.db.conninfo());
    if (listening)
        session->watch(QStringLiteral("items"), [](qint64) {});
    StandardErrorCapture printed;
    const QString message = errorOf([&] {
        session->inTransaction([&] {
            const qint64 backend =
                session->exec(QStringLiteral("SELECT pg_backend_pid()")).number(0, 0);
            session->exec(QStringLiteral("SELECT count(*) FROM items"));
            items.sql->exec(QStringLiteral("SELECT pg_terminate_backend(?1::int, 5000)"),
                            {backend});
            QCoreApplication::processEvents();
            session->exec(QStringLiteral("SELECT count(*) FROM items"));
        });
    });
    QVERIFY2(message.startsWith(describeLocation(items.db.conninfo())) &&
                 message.contains(u"terminating connection due to administrator command"),
             qPrintable(message));
    QCOMPARE(printed.text(), QByteArray());
}

// Reads that belong together, each a statement of its own, see the tables as they stood when the
// snapshot was made, whatever is written meanwhile; once it is gone, the writes show.
void PgQueryTest::statementsShareASnapshot()
{
    Items items(10);
    const auto countOf = [&] {
        const auto store =
            openQueryStore(items.db.conninfo(), QStringLiteral("SELECT count(*) FROM items"));
        QVariant n;
        store->step();
        store->read(0, kId, n);
        return n.toInt();
    };
    {
        const auto snapshot = openReadSnapshot(items.db.conninfo());
        items.add(5);
        QCOMPARE(countOf(), 10);
        items.sql->run(QStringLiteral("DELETE FROM items WHERE id <= 3"));
        QCOMPARE(countOf(), 10);
    }
    QCOMPARE(countOf(), 12);
}

QTEST_GUILESS_MAIN(PgQueryTest)
#include "tst_pgquery.moc"
