// The storage seam's whole-table work, the same on table files and on a server.
#include "tests/platform/testsupport.h"

#include "platform/core/error.h"
#include "platform/db/querystore.h"
#include "platform/db/tablestore.h"

#include <QtTest>

class TableStoreTest : public QObject
{
    Q_OBJECT
private slots:
    void loadKeepsRecordNumbers_data();
    void loadKeepsRecordNumbers();
    void oneTransaction_data();
    void oneTransaction();
    void addingWithoutNumbersLeft_data();
    void addingWithoutNumbersLeft();
    void tableFilesLoadNoServerClient();
};

namespace {

// Loads records named by their numbers, or `count` records without numbers when `numbers` is
// empty.
void load(TableStore &store, const QList<int> &numbers, int count)
{
    const bool numbered = !numbers.isEmpty();
    QList<int> fields = store.insertableFields();
    if (numbered)
        fields.prepend(0);
    store.load(
        fields, [](qint64, const QString &) { return QString(); },
        [&](TableStore::Loader &loader) {
            for (int i = 0; i < (numbered ? numbers.size() : count); ++i) {
                QList<QVariant> values{QVariant(), QStringLiteral("x"), QVariant(), QVariant()};
                if (numbered)
                    values.prepend(numbers[i]);
                loader.add(values, i + 1);
            }
        });
}

} // namespace

void TableStoreTest::loadKeepsRecordNumbers_data()
{
    QTest::addColumn<int>("inserted");          // records the program adds first
    QTest::addColumn<QList<qint64>>("removed"); // and then deletes
    QTest::addColumn<QList<int>>("numbers");    // the numbers loaded; none: loaded without them
    QTest::addColumn<QString>("stored");        // the record numbers then stored
    QTest::addColumn<qint64>("next");           // the number of the next record the program adds

    QTest::newRow("into an empty table")
        << 0 << QList<qint64>() << QList<int>{3, 7} << "3,7" << qint64(8);
    QTest::newRow("after records added")
        << 2 << QList<qint64>() << QList<int>{5} << "1,2,5" << qint64(6);
    // Numbers once given are not given again, though their records are gone.
    QTest::newRow("below the highest number given")
        << 3 << QList<qint64>{2, 3} << QList<int>{2} << "1,2" << qint64(4);
    QTest::newRow("without numbers")
        << 1 << QList<qint64>() << QList<int>() << "1,2,3" << qint64(4);
}

void TableStoreTest::loadKeepsRecordNumbers()
{
    QFETCH(int, inserted);
    QFETCH(QList<qint64>, removed);
    QFETCH(QList<int>, numbers);
    QFETCH(QString, stored);
    QFETCH(qint64, next);
    TableFolder folder;
    const auto store = openDeclaredTable(folder.path(), testtable::def());
    for (int i = 0; i < inserted; ++i)
        store->insert(QList<QVariant>(5));
    for (qint64 key : removed)
        store->remove(key);
    load(*store, numbers, 2);
    QCOMPARE(folder.storedValues("items.DB", "No"), stored);
    QCOMPARE(store->insert(QList<QVariant>(5)), next);
}

void TableStoreTest::oneTransaction_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("work done") << false;
    QTest::newRow("work failing at its end") << true;
}

void TableStoreTest::oneTransaction()
{
    QFETCH(bool, fails);
    TableFolder folder(true);
    const QString error = errorOf([&] {
        inOneTransaction(folder.path(), [&] {
            createTable(folder.path(), testtable::def());
            const auto store = openDeclaredTable(folder.path(), testtable::def());
            load(*store, {4, 5}, 0);
            store->insert(QList<QVariant>(5));
            if (fails)
                throw Error(QStringLiteral("stopped"));
        });
    });
    QCOMPARE(error, fails ? QStringLiteral("stopped") : QString());
    // A server undoes all of it; a folder keeps what each step stored.
    const bool kept = !fails || !folder.onServer();
    QCOMPARE(tableExists(folder.path(), "items.DB"), kept);
    if (kept) {
        QStringList numbers;
        for (const StoredRecord &r :
             openDeclaredTable(folder.path(), testtable::def())->fetch(0, true, 10, 0))
            numbers << r.values[0].toString();
        QCOMPARE(numbers.join(u','), QStringLiteral("4,5,6"));
    }
}

void TableStoreTest::addingWithoutNumbersLeft_data()
{
    QTest::addColumn<bool>("kept"); // whether the record numbered last is still there
    QTest::addColumn<bool>("load"); // records loaded, or one inserted
    QTest::newRow("inserted, the last number's record there") << true << false;
    QTest::newRow("inserted, the last number's record deleted") << false << false;
    QTest::newRow("loaded, the last number's record there") << true << true;
    QTest::newRow("loaded, the last number's record deleted") << false << true;
}

void TableStoreTest::addingWithoutNumbersLeft()
{
    QFETCH(bool, kept);
    QFETCH(bool, load);
    TableFolder folder;
    folder.useUpNumbers("items.DB", "No", kept);
    const QString before = folder.storedValues("items.DB", "No");
    const auto store = openDeclaredTable(folder.path(), testtable::def());

    const QString error = errorOf([&] {
        if (!load) {
            store->insert(QList<QVariant>(5));
            return;
        }
        store->load(
            store->insertableFields(),
            [](qint64 line, const QString &) { return QStringLiteral("line %1: ").arg(line); },
            [&](TableStore::Loader &loader) {
                for (int i = 1; i <= 200; ++i)
                    loader.add(QList<QVariant>{i, QVariant(), QVariant(), QVariant()}, i);
            });
    });
    // Said in words, rather than as the check that the number beyond the highest fails.
    const QString usedUp = QStringLiteral("记录号已用尽: the field 'No' has reached 2147483647");
    QVERIFY2(error.contains(usedUp), qPrintable(error));
    QVERIFY2(error.contains(load ? QStringLiteral("line 1: ") + usedUp : store->location()),
             qPrintable(error));
    QCOMPARE(folder.storedValues("items.DB", "No"), before);
}

// A program that keeps its tables in files never loads the server's client library, nor what
// it pulls in: the server engine loads it when a server is first named.
void TableStoreTest::tableFilesLoadNoServerClient()
{
    if (!testServer().isEmpty())
        QSKIP("the tables are on a server here");
    TableFolder folder;
    const auto store = openDeclaredTable(folder.path(), testtable::def());
    store->insert({QVariant(), QVariant(), QStringLiteral("x"), QVariant(), QVariant()});
    QCOMPARE(store->count(), 1);
    const auto query = openQueryStore(folder.path(), QStringLiteral("SELECT * FROM items"));
    QVERIFY(query->step());
    QVERIFY(tableExists(folder.path(), testtable::def().fileName));
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY2(!mapped.contains("libpq.so"), "libpq is loaded");
}

QTEST_MAIN(TableStoreTest)
#include "tst_tablestore.moc"
