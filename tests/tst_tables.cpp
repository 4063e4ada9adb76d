// The program's five tables as data/tables declares them: each opens on the files that
// vantorel-tables makes, and the staff table keeps employee numbers unique.
#include "data/tables.h"
#include "platform/core/error.h"
#include "platform/db/ttable.h"
#include "tests/testsupport.h"

#include <QFile>
#include <QtTest>

class TablesTest : public QObject
{
    Q_OBJECT
private slots:
    void staffNumbersAreUniqueButBlankIsAllowed();
    void opensEveryTableAndNamesFilesWithoutRegardToCase();
};

void TablesTest::staffNumbersAreUniqueButBlankIsAllowed()
{
    AttendanceFolder folder;
    folder.sql("ryxx.DB", "INSERT INTO ryxx VALUES (7, 'a', NULL), (NULL, 'b', NULL), (NULL, 'c', "
                          "NULL)");
    QVERIFY_THROWS_EXCEPTION(Error,
                             folder.sql("ryxx.DB", "INSERT INTO ryxx VALUES (7, 'd', NULL)"));
}

void TablesTest::opensEveryTableAndNamesFilesWithoutRegardToCase()
{
    AttendanceFolder folder;
    QVERIFY(QFile::rename(folder.file("ryxx.DB"), folder.file("RYXX.db")));
    for (const TableDef &def : tables::all()) {
        TTable table(nullptr);
        tables::declare(table, def, QStringLiteral("t1"), folder.path());
        table.Open();
        QCOMPARE(table.State(), DataSetState::Browse);
        QVERIFY(table.CanModify());
        table.Open(); // opening an open table does nothing
        QCOMPARE(table.State(), DataSetState::Browse);
        table.Close();
        QCOMPARE(table.State(), DataSetState::Inactive);
    }
}

QTEST_GUILESS_MAIN(TablesTest)
#include "tst_tables.moc"
