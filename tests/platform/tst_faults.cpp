// Storage that fails part way through a Post or a Delete: the user hears the storage's error,
// the record stays as typed, and the table file keeps exactly what it held before.
#include "platform/db/localesettings_p.h"
#include "platform/db/tablefile.h"
#include "platform/db/tfield.h"
#include "platform/db/ttable.h"
#include "platform/error.h"
#include "tests/platform/testsupport.h"

#include <QtTest>
#include <sqlite3.h>

namespace {

// ---- a file system that fails on cue

// The operations that can be made to fail, one bit each.
enum FaultOp : unsigned {
    OpWrite = 1,
    OpSync = 2,
    OpTruncate = 4,
    OpJournalOpen = 8, // creating a rollback journal
    OpDelete = 16,     // removing a file: the journal, at the end of a transaction
    OpLock = 32,       // taking a lock, also to read
};

// Wraps the default VFS. While armed it counts the operations named by `ops` and fails the
// `failAt`-th with `code`, and every later one too when `sticky` (a disk that stays full or
// broken). Single-threaded, as the datasets are.
struct FaultVfs
{
    sqlite3_vfs vfs{};
    sqlite3_vfs *real = nullptr;
    sqlite3_io_methods methods{};
    unsigned ops = 0;
    int failAt = 0; // 0: disarmed
    bool sticky = false;
    int code = SQLITE_IOERR;
    int seen = 0;
    int failed = 0;

    void arm(unsigned which, int n, int errorCode, bool stays)
    {
        ops = which;
        failAt = n;
        code = errorCode;
        sticky = stays;
        seen = failed = 0;
    }
    void disarm() { failAt = 0; }

    // The error to give for one operation of kind `op`, or SQLITE_OK to let it through.
    int check(FaultOp op, int ioerrKind)
    {
        if (failAt == 0 || !(ops & op))
            return SQLITE_OK;
        ++seen;
        if (seen < failAt || (seen > failAt && !sticky))
            return SQLITE_OK;
        ++failed;
        return code == SQLITE_IOERR ? ioerrKind : code;
    }
};

FaultVfs g_faults;

struct ShimFile
{
    sqlite3_file base;
    sqlite3_file *real; // lives right after this struct
};

sqlite3_file *realOf(sqlite3_file *f)
{
    return reinterpret_cast<ShimFile *>(f)->real;
}

int shimClose(sqlite3_file *f)
{
    return realOf(f)->pMethods->xClose(realOf(f));
}
int shimRead(sqlite3_file *f, void *buf, int amount, sqlite3_int64 offset)
{
    return realOf(f)->pMethods->xRead(realOf(f), buf, amount, offset);
}
int shimWrite(sqlite3_file *f, const void *buf, int amount, sqlite3_int64 offset)
{
    if (const int rc = g_faults.check(OpWrite, SQLITE_IOERR_WRITE))
        return rc;
    return realOf(f)->pMethods->xWrite(realOf(f), buf, amount, offset);
}
int shimTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    if (const int rc = g_faults.check(OpTruncate, SQLITE_IOERR_TRUNCATE))
        return rc;
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int shimSync(sqlite3_file *f, int flags)
{
    if (const int rc = g_faults.check(OpSync, SQLITE_IOERR_FSYNC))
        return rc;
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int shimFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int shimLock(sqlite3_file *f, int level)
{
    if (const int rc = g_faults.check(OpLock, SQLITE_IOERR_LOCK))
        return rc;
    return realOf(f)->pMethods->xLock(realOf(f), level);
}
int shimUnlock(sqlite3_file *f, int level)
{
    return realOf(f)->pMethods->xUnlock(realOf(f), level);
}
int shimCheckReservedLock(sqlite3_file *f, int *out)
{
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int shimFileControl(sqlite3_file *f, int op, void *arg)
{
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int shimSectorSize(sqlite3_file *f)
{
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int shimDeviceCharacteristics(sqlite3_file *f)
{
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}

int shimOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *shim = reinterpret_cast<ShimFile *>(file);
    shim->base.pMethods = nullptr;
    shim->real = reinterpret_cast<sqlite3_file *>(shim + 1);
    if ((flags & SQLITE_OPEN_MAIN_JOURNAL) != 0) {
        if (const int rc = g_faults.check(OpJournalOpen, SQLITE_CANTOPEN))
            return rc;
    }
    const int rc = g_faults.real->xOpen(g_faults.real, name, shim->real, flags, outFlags);
    // SQLite calls xClose on a file whose open failed only when pMethods is set.
    if (shim->real->pMethods)
        shim->base.pMethods = &g_faults.methods;
    return rc;
}

int shimDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    if (const int rc = g_faults.check(OpDelete, SQLITE_IOERR_DELETE))
        return rc;
    return g_faults.real->xDelete(g_faults.real, name, syncDir);
}

// Everything else goes straight to the real VFS, which keeps its own state in pAppData.
int shimAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return g_faults.real->xAccess(g_faults.real, name, flags, out);
}
int shimFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return g_faults.real->xFullPathname(g_faults.real, name, size, out);
}
int shimRandomness(sqlite3_vfs *, int size, char *out)
{
    return g_faults.real->xRandomness(g_faults.real, size, out);
}
int shimSleep(sqlite3_vfs *, int microseconds)
{
    return g_faults.real->xSleep(g_faults.real, microseconds);
}
int shimCurrentTime(sqlite3_vfs *, double *out)
{
    return g_faults.real->xCurrentTime(g_faults.real, out);
}
int shimGetLastError(sqlite3_vfs *, int size, char *out)
{
    return g_faults.real->xGetLastError(g_faults.real, size, out);
}
int shimCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out)
{
    return g_faults.real->xCurrentTimeInt64(g_faults.real, out);
}

// Makes the shim the default VFS, so that the folder's connection, opened by the code under test
// as usual, goes through it.
void installFaultVfs()
{
    if (g_faults.real)
        return;
    g_faults.real = sqlite3_vfs_find(nullptr);
    sqlite3_io_methods &m = g_faults.methods;
    // Version 1: no shared memory and no memory mapping, which a rollback journal does not use.
    m.iVersion = 1;
    m.xClose = shimClose;
    m.xRead = shimRead;
    m.xWrite = shimWrite;
    m.xTruncate = shimTruncate;
    m.xSync = shimSync;
    m.xFileSize = shimFileSize;
    m.xLock = shimLock;
    m.xUnlock = shimUnlock;
    m.xCheckReservedLock = shimCheckReservedLock;
    m.xFileControl = shimFileControl;
    m.xSectorSize = shimSectorSize;
    m.xDeviceCharacteristics = shimDeviceCharacteristics;

    sqlite3_vfs &v = g_faults.vfs;
    v.iVersion = 2;
    v.szOsFile = int(sizeof(ShimFile)) + g_faults.real->szOsFile;
    v.mxPathname = g_faults.real->mxPathname;
    v.zName = "faulty";
    v.xOpen = shimOpen;
    v.xDelete = shimDelete;
    v.xAccess = shimAccess;
    v.xFullPathname = shimFullPathname;
    v.xRandomness = shimRandomness;
    v.xSleep = shimSleep;
    v.xCurrentTime = shimCurrentTime;
    v.xGetLastError = shimGetLastError;
    v.xCurrentTimeInt64 = shimCurrentTimeInt64;
    sqlite3_vfs_register(&v, 1);
}

// ---- the table file as another program sees it, on the real file system

// Every row of the staff file, "rowid|number|name|department", in rowid order; first the
// integrity check's verdict. The open plays back a journal left behind.
QStringList fileContents(const QString &path)
{
    sqlite3 *db = nullptr;
    QStringList rows;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE,
                        g_faults.real->zName) != SQLITE_OK) {
        rows << QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return rows;
    }
    const auto query = [&](const char *sql) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            rows << QString::fromUtf8(sqlite3_errmsg(db));
            return;
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            rows << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        }
        if (rc != SQLITE_DONE)
            rows << QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
    };
    query("PRAGMA integrity_check");
    query("SELECT rowid || '|' || quote(Code) || '|' || quote(Name) || '|' || quote(Day) "
          "FROM items ORDER BY rowid");
    sqlite3_close(db);
    return rows;
}

enum class Operation { PostInsert, PostEdit, Delete };

struct Items
{
    explicit Items(const QString &folder) : table(nullptr)
    {
        testtable::declare(table, QStringLiteral("items1"), folder);
        table.Open();
    }
    TField *field(const char *name) const { return table.FieldByName(QString::fromUtf8(name)); }
    TTable table;
};

constexpr int kSeedRecords = 300;
constexpr int kTarget = 150; // the record edited or deleted

} // namespace

Q_DECLARE_METATYPE(Operation)

class FaultTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void everyFaultIsReportedAndLosesNothing_data();
    void everyFaultIsReportedAndLosesNothing();
};

void FaultTest::initTestCase()
{
    installFaultVfs();
    // Dates shown as they are stored, whatever the machine's locale.
    LocaleSettings locale;
    locale.shortDateFormat = QStringLiteral("yyyy-MM-dd");
    locale.dateSeparator = u'-';
    setCurrentLocaleSettings(locale);
}

void FaultTest::cleanup()
{
    g_faults.disarm();
}

void FaultTest::everyFaultIsReportedAndLosesNothing_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<unsigned>("ops");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("sticky");
    QTest::addColumn<QString>("message");

    const QString io = QStringLiteral("could not be read or written");
    const QString full = QStringLiteral("is full; nothing was written");
    const struct
    {
        const char *name;
        Operation operation;
    } operations[] = {{"insert", Operation::PostInsert},
                      {"edit", Operation::PostEdit},
                      {"delete", Operation::Delete}};
    // One per operation; Delete is the last of the enum.
    static_assert(std::size(operations) == std::size_t(Operation::Delete) + 1);
    for (const auto &[name, operation] : operations) {
        const auto row = [&](const char *fault) -> QTestData & {
            return QTest::addRow("%s, %s", name, fault) << operation;
        };
        row("a write fails") << unsigned(OpWrite) << int(SQLITE_IOERR) << false << io;
        row("a sync fails") << unsigned(OpSync) << int(SQLITE_IOERR) << false << io;
        row("the journal cannot be made or removed")
            << unsigned(OpJournalOpen | OpDelete) << int(SQLITE_IOERR) << false
            << QStringLiteral("Table file");
        // The disk stays full: the rollback cannot write either and leaves the journal behind.
        row("the disk fills up") << unsigned(OpWrite | OpTruncate) << int(SQLITE_FULL) << true
                                 << full;
        row("the disk breaks") << unsigned(OpWrite | OpSync | OpTruncate | OpDelete)
                               << int(SQLITE_IOERR) << true << io;
        row("a lock fails") << unsigned(OpLock) << int(SQLITE_IOERR) << false << io;
    }
}

void FaultTest::everyFaultIsReportedAndLosesNothing()
{
    QFETCH(Operation, operation);
    QFETCH(unsigned, ops);
    QFETCH(int, code);
    QFETCH(bool, sticky);
    QFETCH(QString, message);

    for (int n = 1;; ++n) {
        QVERIFY2(n < 200, "the operation never ran to its end");
        TableFolder folder(true);
        const QString path = folder.file(QStringLiteral("items.DB"));
        tablefile::create(path, testtable::def());
        folder.sql(QStringLiteral("items.DB"),
                   QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                  "WHERE i < %1) INSERT INTO items (Code, Name) SELECT i, '员工' "
                                  "|| i FROM n")
                       .arg(kSeedRecords));
        const QStringList before = fileContents(path);
        QCOMPARE(before.value(0), QStringLiteral("ok"));

        Items s(folder.path());
        s.table.MoveBy(kTarget - 1);
        switch (operation) {
        case Operation::PostInsert:
            s.table.Append();
            s.field("Code")->setText(QStringLiteral("4000"));
            s.field("Name")->setText(QStringLiteral("新来的人"));
            break;
        case Operation::PostEdit:
            s.table.Edit();
            s.field("Code")->setText(QStringLiteral("-7"));
            s.field("Day")->setText(QStringLiteral("2026-12-09"));
            break;
        case Operation::Delete:
            break;
        }
        const auto run = [&] {
            if (operation == Operation::Delete)
                s.table.Delete();
            else
                s.table.Post();
        };

        g_faults.arm(ops, n, code, sticky);
        const QString error = errorOf(run);
        const bool hit = g_faults.failed > 0;
        g_faults.disarm();
        const QString at = QStringLiteral("fault at operation %1").arg(n);

        QStringList after = before;
        switch (operation) {
        case Operation::PostInsert:
            after << QStringLiteral("%1|4000|'新来的人'|NULL").arg(kSeedRecords + 1);
            break;
        case Operation::PostEdit:
            after[kTarget] = QStringLiteral("%1|-7|'员工%1'|'2026-12-09'").arg(kTarget);
            break;
        case Operation::Delete:
            after.removeAt(kTarget);
            break;
        }

        // Opened afresh, as another program would, the file holds what it held before or all of
        // the operation, never part of it.
        const QStringList stored = fileContents(path);
        const bool landed = stored == after;
        if (!landed) {
            QVERIFY2(hit && !error.isEmpty(),
                     qPrintable(at + QStringLiteral(": reported success")));
            QVERIFY2(error.contains(message) && error.contains(path),
                     qPrintable(at + QStringLiteral(": ") + error));
            QCOMPARE(stored, before);
            // The record is still there as typed, and goes in once the storage works again.
            switch (operation) {
            case Operation::PostInsert:
                QCOMPARE(s.table.State(), DataSetState::Insert);
                QCOMPARE(s.field("Code")->DisplayText(), QStringLiteral("4000"));
                QCOMPARE(s.field("Name")->DisplayText(), QStringLiteral("新来的人"));
                break;
            case Operation::PostEdit:
                QCOMPARE(s.table.State(), DataSetState::Edit);
                QCOMPARE(s.field("Code")->DisplayText(), QStringLiteral("-7"));
                QCOMPARE(s.field("Name")->DisplayText(), QStringLiteral("员工%1").arg(kTarget));
                QCOMPARE(s.field("Day")->DisplayText(), QStringLiteral("2026-12-09"));
                break;
            case Operation::Delete:
                QCOMPARE(s.table.State(), DataSetState::Browse);
                QCOMPARE(s.table.currentKey(), qint64(kTarget));
                break;
            }
            const QString retry = errorOf(run);
            QVERIFY2(retry.isEmpty(), qPrintable(at + QStringLiteral(", retried: ") + retry));
            QCOMPARE(fileContents(path), after);
        } else if (hit) {
            // Only a fault in reading back can come after the change is on disk; the message
            // then says the change is made, so that nobody makes it twice.
            QVERIFY2((ops & OpLock) != 0 && !error.isEmpty(),
                     qPrintable(at + QStringLiteral(": ") + error));
            QVERIFY2(error.contains(operation == Operation::Delete
                                        ? QStringLiteral("The record was deleted, but")
                                        : QStringLiteral("The record was stored, but")) &&
                         error.contains(path),
                     qPrintable(at + QStringLiteral(": ") + error));
        }

        QCOMPARE(s.table.State(), DataSetState::Browse);
        // The stored record (after a Delete, the one that followed) is current.
        if (operation != Operation::Delete || error.isEmpty() || !landed) {
            const qint64 current = operation == Operation::PostInsert ? kSeedRecords + 1
                                   : operation == Operation::PostEdit ? kTarget
                                                                      : kTarget + 1;
            QCOMPARE(s.table.currentKey(), current);
            const QString shown =
                QStringLiteral("%1|%2|'%3'|")
                    .arg(current)
                    .arg(s.field("Code")->DisplayText(), s.field("Name")->DisplayText());
            QVERIFY(after.value(operation == Operation::Delete ? kTarget : int(current))
                        .startsWith(shown));
        }
        if (!hit)
            break;
    }
}

QTEST_GUILESS_MAIN(FaultTest)
#include "tst_faults.moc"
