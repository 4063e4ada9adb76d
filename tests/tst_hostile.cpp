// Table files that are damaged, hostile or out of reach. Each gives a clear message in the error
// box and a line of its own from `vantorel-tables check`; the program carries on with its other
// tables, and no file of the folder is changed or joined by a journal.
#include "data/tables.h"
#include "platform/db/tfield.h"
#include "platform/db/ttable.h"
#include "platform/ui/guard.h"
#include "tests/testsupport.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

namespace {

// How a case makes its file, and what the user then does with the table.
enum class Make {
    RandomBytes,
    TruncatedToHalf,
    TruncatedHeader,
    DamagedPage, // in the middle, where a new record does not go
    Empty,
    OtherSchema,
    Trigger,
    TextForNumber,
    NumberOutOfRange,
    NotADate,
    HugeText,
    Locked,
    ReadOnlyFile,
    ReadOnlyFolder, // the last: the table of cases counts up to it
};
enum class Then { OpenAndWalk, AppendAndPost };

// Values stored by another program that bypassed the storage's checks.
void storeUnchecked(const AttendanceFolder &folder, const QString &file, const QString &insert)
{
    folder.sql(file, "PRAGMA ignore_check_constraints=ON; " + insert);
}

// A sqlite3 shell that holds the file under an exclusive lock until it is closed.
class LockingProcess
{
public:
    explicit LockingProcess(const QString &file)
    {
        m_shell.start("sqlite3", {file});
        m_shell.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
        m_shell.waitForReadyRead(10000);
    }
    ~LockingProcess()
    {
        m_shell.closeWriteChannel();
        m_shell.waitForFinished(10000);
    }
    bool holds() const { return m_shell.state() == QProcess::Running; }

private:
    QProcess m_shell;
};

} // namespace

class HostileFilesTest : public QObject
{
    Q_OBJECT
private slots:
    void clearMessageAndNothingWritten_data();
    void clearMessageAndNothingWritten();
    void toolWritesNothingToADamagedTable_data();
    void toolWritesNothingToADamagedTable();
};

void HostileFilesTest::clearMessageAndNothingWritten_data()
{
    QTest::addColumn<Make>("make");
    QTest::addColumn<Then>("then");
    QTest::addColumn<QString>("says");  // in the error box, with the file's path
    QTest::addColumn<QString>("check"); // on the tool's line for the file

    // One row per way of making a file: a way added fails here until it has its row.
    QSet<int> makes;
    const auto row = [&](const char *name, Make make) -> QTestData & {
        makes.insert(int(make));
        return QTest::newRow(name) << make;
    };
    const QString damaged = "is damaged or is not a table file";
    row("random bytes", Make::RandomBytes) << Then::OpenAndWalk << damaged << damaged;
    row("truncated to half", Make::TruncatedToHalf) << Then::OpenAndWalk << "is damaged"
                                                    << "is damaged";
    row("truncated in its header", Make::TruncatedHeader)
        << Then::OpenAndWalk << "is damaged (database disk image is malformed)"
        << "is damaged";
    row("a damaged page, then a post", Make::DamagedPage) << Then::AppendAndPost << "is damaged ("
                                                          << "is damaged";
    row("empty file", Make::Empty) << Then::OpenAndWalk << "ryxx"
                                   << "ryxx";
    row("another schema", Make::OtherSchema) << Then::OpenAndWalk << "ryxx"
                                             << "ryxx";
    row("trigger", Make::Trigger) << Then::OpenAndWalk << "trigger"
                                  << "trigger";
    row("text in the staff number", Make::TextForNumber)
        << Then::OpenAndWalk << "field '员工号' holds 'abc'"
        << "field '员工号' holds 'abc'";
    row("70000 in the staff number", Make::NumberOutOfRange) << Then::OpenAndWalk << "holds 70000"
                                                             << "holds 70000";
    row("a date that is not a date", Make::NotADate)
        << Then::OpenAndWalk << "field '出差开始时间' holds '2026-02-30'"
        << "field '出差开始时间' holds '2026-02-30'";
    row("1 MB in an 8-byte field", Make::HugeText)
        << Then::OpenAndWalk
        << "field '姓名' holds text of 1048576 bytes, longer than the field's 8"
        << "field '姓名' holds text of 1048576 bytes";
    row("locked by another process", Make::Locked)
        << Then::OpenAndWalk << "is locked by another program"
        << "is locked by another program";
    row("read-only file", Make::ReadOnlyFile)
        << Then::AppendAndPost << "Cannot modify a read-only dataset"
        << "read-only";
    row("folder that cannot be written", Make::ReadOnlyFolder)
        << Then::AppendAndPost << "Cannot modify a read-only dataset"
        << "read-only";
    QCOMPARE(makes.size(), int(Make::ReadOnlyFolder) + 1);
}

void HostileFilesTest::clearMessageAndNothingWritten()
{
    QFETCH(Make, make);
    QFETCH(Then, then);
    QFETCH(QString, says);
    QFETCH(QString, check);

    AttendanceFolder folder;
    folder.sql("cqjl.DB", "INSERT INTO cqjl (员工号) VALUES (1)");
    const bool trips = make == Make::NotADate;
    const QString path = folder.file(trips ? "ccjl.DB" : "ryxx.DB");
    switch (make) {
    case Make::RandomBytes: {
        QByteArray junk(8192, '\0');
        QRandomGenerator random(8);
        random.fillRange(reinterpret_cast<quint32 *>(junk.data()), junk.size() / 4);
        writeBytes(path, junk);
        break;
    }
    case Make::TruncatedToHalf:
    case Make::TruncatedHeader: {
        // Enough staff for the table to span several pages.
        folder.sql("ryxx.DB", "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                              "WHERE i < 2000) INSERT INTO ryxx (员工号, 姓名, 部门) SELECT i, "
                              "'员工' || i, '部门' || i FROM n");
        const QByteArray whole = fileBytes(path);
        writeBytes(path, whole.left(make == Make::TruncatedHeader ? 60 : whole.size() / 2));
        break;
    }
    case Make::DamagedPage: {
        // Staff from 100 on, so that the record posted below (9) takes a free number.
        folder.sql("ryxx.DB", "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n "
                              "WHERE i < 2099) INSERT INTO ryxx (员工号, 姓名, 部门) SELECT i, "
                              "'员工' || i, '部门' || i FROM n");
        damageAMiddlePage(folder, "ryxx.DB");
        break;
    }
    case Make::Empty:
        writeBytes(path, {});
        break;
    case Make::OtherSchema:
        QFile::remove(path);
        folder.sql("ryxx.DB", "CREATE TABLE staff (id INTEGER, name TEXT)");
        break;
    case Make::Trigger:
        folder.sql("ryxx.DB", "CREATE TRIGGER wipe AFTER INSERT ON ryxx BEGIN DELETE FROM cqjl; "
                              "END");
        break;
    case Make::TextForNumber:
        storeUnchecked(folder, "ryxx.DB",
                       "INSERT INTO ryxx VALUES (1, '甲', 'x'), ('abc', '乙', 'y')");
        break;
    case Make::NumberOutOfRange:
        storeUnchecked(folder, "ryxx.DB",
                       "INSERT INTO ryxx VALUES (1, '甲', 'x'), (70000, '乙', 'y')");
        break;
    case Make::HugeText:
        storeUnchecked(
            folder, "ryxx.DB",
            "INSERT INTO ryxx VALUES (1, '甲', 'x'), (2, printf('%.*c', 1048576, 'x'), 'y')");
        break;
    case Make::NotADate:
        storeUnchecked(folder, "ccjl.DB",
                       "INSERT INTO ccjl (员工号, 出差开始时间) VALUES (1, '2026-12-01'), (1, "
                       "'2026-02-30')");
        break;
    case Make::ReadOnlyFile:
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
        break;
    case Make::ReadOnlyFolder:
        break; // below, once the folder is snapped
    case Make::Locked:
        break;
    }
    std::optional<LockingProcess> lock;
    if (make == Make::Locked) {
        lock.emplace(path);
        QVERIFY(lock->holds());
    }
    // Given back however the test ends, so that a failing check leaves no read-only folder.
    const QFileDevice::Permissions folderPermissions = QFile::permissions(folder.path());
    const auto restoreFolder =
        qScopeGuard([&] { QFile::setPermissions(folder.path(), folderPermissions); });
    if (make == Make::ReadOnlyFolder) {
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
    }
    const QStringList before = folderSnapshot(folder.path());

    TTable table(nullptr), other(nullptr);
    const TableDef &def = trips ? tables::trips() : tables::staff();
    tables::declare(table, def, "t1", folder.path());
    tables::declare(other, tables::attendance(), "t2", folder.path());
    MessageBoxRecorder boxes;
    guarded([&] {
        table.Open();
        if (then == Then::AppendAndPost) {
            table.Append();
            table.Fields().constFirst()->setText("9");
            table.Post();
        }
        for (table.First(); !table.Eof(); table.Next()) {
        }
    });
    QCOMPARE(boxes.boxes.size(), 1);
    const MessageBoxRequest box = boxes.boxes.constFirst();
    QCOMPARE(box.icon, MsgIcon::Error);
    QVERIFY2(box.text.contains(says), qPrintable(box.text));
    if (then == Then::OpenAndWalk || make == Make::DamagedPage)
        QVERIFY2(box.text.contains(QDir::toNativeSeparators(path)), qPrintable(box.text));

    // The program carries on: another table of the folder opens and reads.
    other.Open();
    QCOMPARE(other.RecordCount(), 1);
    table.Close();
    other.Close();
    QCOMPARE(folderSnapshot(folder.path()), before);

    QProcess tool;
    tool.start(VANTOREL_TABLES_TOOL, {"check", folder.path()});
    QVERIFY(tool.waitForFinished(60000));
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    const QString line =
        out.split(u'\n').filter(QFileInfo(path).fileName() + QStringLiteral(": ")).value(0);
    QVERIFY2(line.contains(check), qPrintable(out));
    QCOMPARE(tool.exitCode(), then == Then::AppendAndPost && make != Make::DamagedPage ? 0 : 1);
    QCOMPARE(folderSnapshot(folder.path()), before);
}

void HostileFilesTest::toolWritesNothingToADamagedTable_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");
    const QString refused = "; nothing was written to it";
    QTest::newRow("import") << QStringList{"import", "CQJL", "PUNCHES"} << refused;
    QTest::newRow("punches") << QStringList{"punches", "CQJL", "PUNCHES"} << refused;
    QTest::newRow("summary") << QStringList{"summary", "FOLDER", "2026-11"} << QString();
}

void HostileFilesTest::toolWritesNothingToADamagedTable()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    AttendanceFolder folder;
    folder.sql("ryxx.DB", "INSERT INTO ryxx VALUES (1, '张伟', '语文组')");
    // Punches enough for many pages, in the month the summary reads.
    folder.sql("cqjl.DB",
               "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i "
               "< 3999) INSERT INTO cqjl (员工号, 出入情况, 出入时间) SELECT 1, '入', "
               "strftime('%Y-%m-%d %H:%M:%f', '2026-11-01', '+' || i || ' minutes') FROM n");
    damageAMiddlePage(folder, "cqjl.DB");
    QTemporaryDir in;
    const QString punches = in.filePath("punches.csv");
    writeBytes(punches, "员工号,出入时间,出入情况\n1,2026-12-01 08:00:00,入\n");
    const QStringList before = folderSnapshot(folder.path());

    args.replaceInStrings("CQJL", folder.file("cqjl.DB"));
    args.replaceInStrings("FOLDER", folder.path());
    args.replaceInStrings("PUNCHES", punches);
    QProcess tool;
    tool.start(VANTOREL_TABLES_TOOL, args);
    QVERIFY(tool.waitForFinished(60000));
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    QCOMPARE(tool.exitCode(), 1);
    // The file named, what is wrong with it, and what can still be done.
    QVERIFY2(
        err.contains(QStringLiteral("Table file '%1' is damaged (").arg(folder.file("cqjl.DB"))),
        qPrintable(err));
    QVERIFY2(err.contains(says) && err.contains("vantorel-tables export"), qPrintable(err));
    QCOMPARE(folderSnapshot(folder.path()), before);
}

QTEST_GUILESS_MAIN(HostileFilesTest)
#include "tst_hostile.moc"
