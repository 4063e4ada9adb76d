// Storage that fails part way through a Post or a Delete: the user hears the storage's error,
// the record stays as typed, and the storage keeps exactly what it held before. On table files
// the file system fails; on a server the connection does: the server stops and starts again, or
// asks for a password. Servers that the cases stop are the test's own (scripts/pgserver.sh),
// not the shared test server.
#include "platform/core/error.h"
#include "platform/core/lazylibrary.h"
#include "platform/db/localesettings_p.h"
#include "platform/db/storageengine.h"
#include "platform/db/tablestore.h"
#include "platform/db/tfield.h"
#include "platform/db/ttable.h"
#include "platform/storage/postgres/pgsession.h"
#include "platform/storage/sqlite/tablefile.h"
#include "tests/platform/testsupport.h"

#include <QScopeGuard>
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

constexpr int kSeedRecords = 300;
constexpr int kTarget = 150; // the record edited or deleted

const QString kPassword = QStringLiteral("s3cret pw");

// The record numbers locked on `folder`'s database (by the program: the test's own connections
// lock none), joined by commas; "" for none.
QString heldLocks(const TableFolder &folder)
{
    return folder.scalar(
        QStringLiteral("items.DB"),
        QStringLiteral("SELECT string_agg(CAST(objid AS text), ',' ORDER BY objid) FROM pg_locks "
                       "WHERE locktype = 'advisory' AND granted AND database = (SELECT oid FROM "
                       "pg_database WHERE datname = current_database())"));
}

// A record pending when the server goes away, and how it goes.
enum class Pending { Edit, Append, Insert };
enum class Outage { Restart, DownAtPost };

// What the program writes when its connection is lost at the commit, and where the commit is
// then.
enum class Write { Post, Delete, Transaction };
enum class AtCommit {
    Committed, // committed, waiting for a synchronous standby that never answers
    Undone,    // in a deferred trigger, before anything is committed
    Unreached, // as Undone, and the server stops: nobody can be asked
    Before,    // the session ended while the transaction waited for its COMMIT
};

} // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Pending)
Q_DECLARE_METATYPE(Outage)
Q_DECLARE_METATYPE(Write)
Q_DECLARE_METATYPE(AtCommit)

class FaultTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void everyFaultIsReportedAndLosesNothing_data();
    void everyFaultIsReportedAndLosesNothing();
    void postAcrossAServerRestart_data();
    void postAcrossAServerRestart();
    void serverThatAsksForAPassword_data();
    void serverThatAsksForAPassword();
    void loadShowsInAnotherProgram_data();
    void loadShowsInAnotherProgram();
    void changesWhileDisconnectedShowOnceConnected();
    void commitWhoseConnectionIsLost_data();
    void commitWhoseConnectionIsLost();
    void everyRecordHasALockOfItsOwn();
    void libraryThatIsNotThere_data();
    void libraryThatIsNotThere();

private:
    // The test's own server of its kind (one that asks for a password, or one that does not),
    // started on first use and shared by the cases; null, failing the test, when it did not
    // start.
    ScratchServer *scratchServer(bool password);

    std::unique_ptr<ScratchServer> m_plainServer;
    std::unique_ptr<ScratchServer> m_passwordServer;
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

void FaultTest::cleanupTestCase()
{
    m_plainServer.reset();
    m_passwordServer.reset();
}

ScratchServer *FaultTest::scratchServer(bool password)
{
    std::unique_ptr<ScratchServer> &server = password ? m_passwordServer : m_plainServer;
    if (!server) {
        server = std::make_unique<ScratchServer>(password ? QStringLiteral("password")
                                                          : QStringLiteral("plain"),
                                                 password ? kPassword : QString());
    }
    if (server->conninfo().isEmpty()) {
        QTest::qFail(qPrintable(server->failure()), __FILE__, __LINE__);
        return nullptr;
    }
    return server.get();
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
    if (!testServer().isEmpty())
        QSKIP("a table file's own storage");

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

        OpenItems s(folder.path());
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

void FaultTest::postAcrossAServerRestart_data()
{
    QTest::addColumn<Pending>("pending");
    QTest::addColumn<Outage>("outage");
    // Whether the program reads from the table before the Post, connecting again then.
    QTest::addColumn<bool>("readFirst");

    const struct
    {
        const char *name;
        Pending pending;
    } pendings[] = {
        {"edit", Pending::Edit}, {"append", Pending::Append}, {"insert", Pending::Insert}};
    for (const auto &[name, pending] : pendings) {
        QTest::addRow("%s, restarted", name) << pending << Outage::Restart << false;
        QTest::addRow("%s, down at Post", name) << pending << Outage::DownAtPost << false;
    }
    // Reading first shows the record lock taken again by the new connection.
    QTest::newRow("edit, restarted, read first") << Pending::Edit << Outage::Restart << true;
    QTest::newRow("edit, down at Post, read first") << Pending::Edit << Outage::DownAtPost << true;
}

// The server stops between the start of an edit and its Post, as when it restarts or its machine
// goes down: the Post stores the record on a new connection, under the record lock taken again;
// a server still down fails the Post, the record stays pending as typed, and the next Post
// stores it.
void FaultTest::postAcrossAServerRestart()
{
    QFETCH(Pending, pending);
    QFETCH(Outage, outage);
    QFETCH(bool, readFirst);
    if (testServer().isEmpty())
        QSKIP("a server's connection");
    ScratchServer *server = scratchServer(false);
    if (!server)
        return;
    TableFolder folder({testtable::def()}, server->conninfo());
    folder.sql(
        QStringLiteral("items.DB"),
        QStringLiteral("INSERT INTO items (Code, Name) VALUES (1, 'a'), (2, 'b'), (3, 'c')"));
    const auto stored = [&] {
        return folder.rows(QStringLiteral("items.DB"),
                           QStringLiteral("SELECT no, code, name, day FROM items ORDER BY no"));
    };
    const QList<QStringList> before = stored();
    QList<QStringList> after = before;

    OpenItems s(folder.path());
    s.table.Next();
    const bool editing = pending == Pending::Edit;
    if (editing) {
        s.table.Edit();
        after[1] = QStringList{"2", "2", "typed", "2026-12-09"};
    } else {
        if (pending == Pending::Append)
            s.table.Append();
        else
            s.table.Insert();
        s.field("Code")->setText(QStringLiteral("4"));
        after << QStringList{"4", "4", "typed", "2026-12-09"};
    }
    s.field("Name")->setText(QStringLiteral("typed"));
    s.field("Day")->setText(QStringLiteral("2026-12-09"));
    QCOMPARE(heldLocks(folder), editing ? QStringLiteral("2") : QString());
    const auto post = [&] { s.table.Post(); };
    // Up again for the next case whatever happens to this one.
    const auto up = qScopeGuard([&] { server->resume(); });

    if (outage == Outage::Restart) {
        QVERIFY2(server->restart(), qPrintable(server->failure()));
    } else {
        QVERIFY2(server->halt(), qPrintable(server->failure()));
        const QString error = errorOf(post);
        QVERIFY2(error.contains(describeLocation(folder.path()) +
                                QStringLiteral(": the connection was lost, and connecting again "
                                               "failed: ")),
                 qPrintable(error));
        QCOMPARE(s.table.State(), editing ? DataSetState::Edit : DataSetState::Insert);
        QCOMPARE(s.field("Name")->DisplayText(), QStringLiteral("typed"));
        QCOMPARE(s.field("Day")->DisplayText(), QStringLiteral("2026-12-09"));
        QCOMPARE(s.field("Code")->DisplayText(),
                 editing ? QStringLiteral("2") : QStringLiteral("4"));
        QVERIFY2(server->resume(), qPrintable(server->failure()));
        QCOMPARE(stored(), before);
    }
    // The server has let go of the lock with the old connection.
    QCOMPARE(heldLocks(folder), QString());
    if (readFirst) {
        QCOMPARE(s.table.RecordCount(), 3);
        QCOMPARE(heldLocks(folder), QStringLiteral("2"));
    }

    QCOMPARE(errorOf(post), QString());
    QCOMPARE(s.table.State(), DataSetState::Browse);
    QCOMPARE(stored(), after);
    QCOMPARE(heldLocks(folder), QString());
    QCOMPARE(s.field("Name")->DisplayText(), QStringLiteral("typed"));
}

void FaultTest::serverThatAsksForAPassword_data()
{
    QTest::addColumn<bool>("prompt");    // whether the program asks the user
    QTest::addColumn<QString>("answer"); // the user's answer; null: cancelled
    QTest::addColumn<QString>("says");   // the message; "": the table opens

    QTest::newRow("no prompt") << false << QString()
                               << "the server asks for a password, and none is known";
    QTest::newRow("wrong answer") << true << QStringLiteral("not it")
                                  << "password authentication failed for user \"vantorel\"";
    QTest::newRow("right answer") << true << kPassword << "";
    QTest::newRow("cancelled") << true << QString()
                               << "the server asks for a password, and the login was cancelled";
}

// A server that wants a password the connection string does not hold: the program asks the user
// once, and the answer serves the program's later connections to the server too.
void FaultTest::serverThatAsksForAPassword()
{
    QFETCH(bool, prompt);
    QFETCH(QString, answer);
    QFETCH(QString, says);
    if (testServer().isEmpty())
        QSKIP("a server's login");
    ScratchServer *server = scratchServer(true);
    if (!server)
        return;
    TableFolder folder({testtable::def()}, server->conninfo());
    folder.sql(QStringLiteral("items.DB"),
               QStringLiteral("INSERT INTO items (Code, Name) VALUES (1, 'a')"));
    const QString location = *redactedLocation(folder.path());

    QStringList asked;
    const CredentialPrompt previous = setCredentialPrompt(
        prompt ? CredentialPrompt([&](const QString &server) -> std::optional<QString> {
            asked << server;
            if (answer.isNull())
                return std::nullopt;
            return answer;
        })
               : nullptr);
    const auto restore = qScopeGuard([&] { setCredentialPrompt(previous); });

    TTable table(nullptr);
    testtable::declare(table, QStringLiteral("items1"), location);
    const QString error = errorOf([&] { table.Open(); });
    QCOMPARE(asked, prompt ? QStringList{location} : QStringList());
    if (says.isEmpty()) {
        QCOMPARE(error, QString());
        // The server ends the session; the next read connects again with the password given.
        folder.endConnections();
        QCOMPARE(table.RecordCount(), 1);
        QCOMPARE(table.FieldByName(QStringLiteral("Name"))->DisplayText(), QStringLiteral("a"));
        // Another connection to the server, as a query makes its own, is not asked again.
        QCOMPARE(PgSession::connect(location)->exec(QStringLiteral("SELECT 1")).number(0, 0), 1);
        QCOMPARE(asked.size(), 1);
        return;
    }
    QVERIFY2(error.contains(describeLocation(location) + QStringLiteral(": ")) &&
                 error.contains(says),
             qPrintable(error));
    QVERIFY2(!error.contains(kPassword) && (answer.isEmpty() || !error.contains(answer)),
             qPrintable(error));
    QVERIFY(!table.Active());
}

void FaultTest::loadShowsInAnotherProgram_data()
{
    QTest::addColumn<bool>("editing"); // whether the other program has a record pending
    QTest::newRow("browsing") << false;
    QTest::newRow("a pending edit") << true;
}

// Records loaded in bulk (as vantorel-tables import loads them) tell the other programs once, of
// any records: their datasets read the table again, keep their current record where it is, and
// leave a record being edited as typed.
void FaultTest::loadShowsInAnotherProgram()
{
    QFETCH(bool, editing);
    TableFolder folder;
    if (!folder.onServer())
        QSKIP("table files tell no one of their changes");
    folder.sql(
        QStringLiteral("items.DB"),
        QStringLiteral("INSERT INTO items (Code, Name) VALUES (1, 'a'), (2, 'b'), (3, 'c')"));
    // Another connection string is another session: another program to the server.
    const QString elsewhere = folder.path() + QStringLiteral(" application_name=other");
    OpenItems other(elsewhere);
    other.table.Next();
    if (editing) {
        other.table.Edit();
        other.field("Name")->setText(QStringLiteral("typed"));
    }
    // What the other program hears, beside its dataset.
    QList<qint64> told;
    const auto heard = openDeclaredTable(elsewhere, testtable::def());
    heard->watch([&](qint64 key) { told << key; });
    const quint64 version = other.table.version();

    constexpr int kLoaded = 300; // more than one statement's worth
    const auto store = openDeclaredTable(folder.path(), testtable::def());
    store->load(
        store->insertableFields(), [](qint64, const QString &) { return QString(); },
        [&](TableStore::Loader &loader) {
            for (int i = 0; i < kLoaded; ++i)
                loader.add({QVariant(), QStringLiteral("载入"), QVariant(), QVariant()}, i + 1);
        });
    // A record added after the load tells its own number: when it is heard, every notice of the
    // load has been heard before it.
    const qint64 added = store->insert(QList<QVariant>(5));
    QTRY_COMPARE(told, (QList<qint64>{0, added}));
    QCOMPARE(other.table.version(), version + 2);

    QCOMPARE(other.table.currentKey(), 2);
    QCOMPARE(other.table.State(), editing ? DataSetState::Edit : DataSetState::Browse);
    QCOMPARE(other.field("Name")->DisplayText(), editing ? "typed" : QStringLiteral("b"));
    if (editing)
        other.table.Cancel();
    QCOMPARE(other.table.RecordCount(), 3 + kLoaded + 1);
    other.table.MoveBy(2);
    QCOMPARE(other.field("Name")->DisplayText(), QStringLiteral("载入"));
    other.table.Last();
    QCOMPARE(other.table.currentKey(), added);
}

// What the others stored while this program's connection was down went unheard: once a
// statement has connected again, its datasets read the table again.
void FaultTest::changesWhileDisconnectedShowOnceConnected()
{
    TableFolder folder;
    if (!folder.onServer())
        QSKIP("table files tell no one of their changes");
    const QString items = QStringLiteral("items.DB");
    folder.sql(items, QStringLiteral("INSERT INTO items (Code, Name) VALUES (1, 'a'), (2, 'b')"));
    const QString elsewhere = folder.path() + QStringLiteral(" application_name=other");
    OpenItems other(elsewhere);
    QList<qint64> told;
    const auto heard = openDeclaredTable(elsewhere, testtable::def());
    heard->watch([&](qint64 key) { told << key; });

    folder.endConnections();
    folder.sql(items, QStringLiteral("UPDATE items SET Name = 'changed' WHERE Code = 2"));
    QCoreApplication::processEvents(); // the lost connection shows
    QVERIFY(told.isEmpty());
    // Any statement connects again: here the lock an edit takes.
    other.table.Edit();
    other.table.Cancel();
    QTRY_COMPARE(told, QList<qint64>{0});
    QCOMPARE(other.table.currentKey(), 1);
}

void FaultTest::commitWhoseConnectionIsLost_data()
{
    QTest::addColumn<Write>("write");
    QTest::addColumn<AtCommit>("at");
    QTest::addColumn<QString>("says"); // "" for success
    QTest::addColumn<bool>("stored");

    const QString inDoubt = QStringLiteral("whether they were stored cannot be told");
    QTest::newRow("post, committed") << Write::Post << AtCommit::Committed << "" << true;
    QTest::newRow("delete, committed") << Write::Delete << AtCommit::Committed << "" << true;
    QTest::newRow("transaction, committed")
        << Write::Transaction << AtCommit::Committed << "" << true;
    // A lone statement the server undid runs once more, as after a connection lost while idle.
    QTest::newRow("post, undone") << Write::Post << AtCommit::Undone << "" << true;
    QTest::newRow("delete, undone") << Write::Delete << AtCommit::Undone << "" << true;
    QTest::newRow("transaction, undone")
        << Write::Transaction << AtCommit::Undone << QStringLiteral("nothing was stored") << false;
    QTest::newRow("transaction, ended before its commit")
        << Write::Transaction << AtCommit::Before << QStringLiteral("nothing was stored") << false;
    QTest::newRow("post, server gone") << Write::Post << AtCommit::Unreached << inDoubt << false;
    QTest::newRow("transaction, server gone")
        << Write::Transaction << AtCommit::Unreached << inDoubt << false;
}

// The server ends the program's session while it commits, at a moment the test sets up on the
// server: a commit that waits for a synchronous standby has committed; one held in a deferred
// trigger has not. The outcome the program reports is the one the server has, asked on a new
// connection, and a write is never stored twice.
void FaultTest::commitWhoseConnectionIsLost()
{
    QFETCH(Write, write);
    QFETCH(AtCommit, at);
    QFETCH(QString, says);
    QFETCH(bool, stored);
    if (testServer().isEmpty())
        QSKIP("a server's commit");
    ScratchServer *server = scratchServer(false);
    if (!server)
        return;
    TableFolder folder({testtable::def()}, server->conninfo());
    const QString items = QStringLiteral("items.DB");
    folder.sql(items, QStringLiteral("INSERT INTO items (Code, Name) VALUES (1, 'a'), (2, 'b')"));
    // Up again, and no standby waited for, for the next case whatever happens to this one.
    const auto up = qScopeGuard([&] {
        server->resume();
        errorOf([&] {
            folder.sql(items, QStringLiteral("ALTER SYSTEM RESET synchronous_standby_names"));
            folder.sql(items, QStringLiteral("SELECT pg_reload_conf()"));
        });
    });
    QString location = folder.path();
    if (at == AtCommit::Committed) {
        // Only this program's session waits for the standby; the test's own commit at once.
        folder.sql(items, QStringLiteral("ALTER SYSTEM SET synchronous_standby_names = 'absent'"));
        folder.sql(items, QStringLiteral("SELECT pg_reload_conf()"));
        location += QStringLiteral(" options='-c synchronous_commit=on'");
    } else {
        // Held until the ender lets go of its lock, so that a write run once more goes through;
        // with the server stopping, asleep instead, since the ender's lock goes before the
        // program's session might.
        const QString wait = at == AtCommit::Unreached
                                 ? QStringLiteral("pg_sleep(60)")
                                 : QStringLiteral("pg_advisory_lock(%1); PERFORM "
                                                  "pg_advisory_unlock(%1)")
                                       .arg(SessionEnder::kHeldLock);
        folder.sql(items, QStringLiteral("CREATE FUNCTION wait_at_commit() RETURNS trigger "
                                         "LANGUAGE plpgsql AS $$ BEGIN PERFORM %1; RETURN NULL; "
                                         "END $$")
                              .arg(wait));
        folder.sql(items, QStringLiteral("CREATE CONSTRAINT TRIGGER wait_at_commit AFTER INSERT OR "
                                         "UPDATE OR DELETE ON items DEFERRABLE INITIALLY DEFERRED "
                                         "FOR EACH ROW EXECUTE FUNCTION wait_at_commit()"));
    }
    const auto rows = [&] {
        return folder.scalar(items, QStringLiteral("SELECT string_agg(Code || ' ' || Name, ',' "
                                                   "ORDER BY No) FROM items"));
    };
    const QString before = rows();

    OpenItems s(location);
    QString written;
    std::function<void()> action;
    switch (write) {
    case Write::Post:
        s.table.Append();
        s.field("Code")->setText(QStringLiteral("3"));
        s.field("Name")->setText(QStringLiteral("typed"));
        action = [&] { s.table.Post(); };
        written = before + QStringLiteral(",3 typed");
        break;
    case Write::Delete:
        action = [&] { s.table.Delete(); };
        written = QStringLiteral("2 b");
        break;
    case Write::Transaction:
        action = [&] {
            inOneTransaction(location, [&] {
                for (const char *code : {"3", "4"}) {
                    s.table.Append();
                    s.field("Code")->setText(QString::fromUtf8(code));
                    s.field("Name")->setText(QStringLiteral("typed"));
                    s.table.Post();
                }
                if (at == AtCommit::Before)
                    folder.endConnections();
            });
        };
        written = before + QStringLiteral(",3 typed,4 typed");
        break;
    }

    std::function<void()> end;
    if (at == AtCommit::Unreached)
        end = [&] { server->halt(); };
    std::optional<SessionEnder> ender;
    if (at != AtCommit::Before) {
        ender.emplace(folder.path(),
                      at == AtCommit::Committed   ? QStringLiteral("SyncRep")
                      : at == AtCommit::Unreached ? QStringLiteral("PgSleep")
                                                  : QStringLiteral("advisory"),
                      end);
    }
    const QString error = errorOf(action);
    QVERIFY(!ender || ender->ended());
    if (says.isEmpty())
        QCOMPARE(error, QString());
    else
        QVERIFY2(error.contains(describeLocation(location) + QStringLiteral(": ")) &&
                     error.contains(says),
                 qPrintable(error));
    QVERIFY2(server->resume(), qPrintable(server->failure()));
    QCOMPARE(rows(), stored ? written : before);
    if (write == Write::Post) {
        // What was typed stays when it is not known to be stored.
        QCOMPARE(s.table.State(), stored ? DataSetState::Browse : DataSetState::Insert);
        QCOMPARE(s.field("Name")->DisplayText(), QStringLiteral("typed"));
    }
}

// Records whose keys differ by 2^32 (the hidden key of a table without record numbers runs on
// past it) are locked each on its own; a key past what a lock can name is refused, not shared.
void FaultTest::everyRecordHasALockOfItsOwn()
{
    if (testServer().isEmpty())
        QSKIP("a server's record locks");
    TableFolder folder;
    const auto one = PgSession::connect(folder.path());
    const auto other = PgSession::connect(folder.path());
    const qint32 table = 16385;
    const qint64 wide = qint64(1) << 32;
    for (const qint64 key : {qint64(5), wide + 5, 2 * wide + 5, wide - 1})
        QVERIFY(one->tryLock(table, key));
    for (const qint64 key : {qint64(5), wide + 5, 2 * wide + 5, wide - 1})
        QVERIFY(!other->tryLock(table, key));
    for (const qint64 key : {qint64(6), wide + 6, 3 * wide + 5, qint64(1) << 39})
        QVERIFY(other->tryLock(table, key));
    // Another table's record of the same key is another record.
    QVERIFY(other->tryLock(table + 1, wide + 5));
    one->unlock(table, wide + 5);
    QVERIFY(other->tryLock(table, wide + 5));
    const QString error = errorOf([&] { one->tryLock(table, qint64(1) << 40); });
    QVERIFY2(error.contains(QStringLiteral("cannot be locked")), qPrintable(error));
}

QTEST_GUILESS_MAIN(FaultTest)
// A library loaded when first needed that is missing, or older than the program wants: the
// action that needed it fails with a message naming the library and what to install, and the
// program goes on (a second call says the same, rather than crashing on a half-made load).
void FaultTest::libraryThatIsNotThere_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QStringList>("said");
    QTest::newRow("library missing")
        << "libvantorel-absent.so.1"
        << "PQconnectdbParams"
        << QStringList{"libvantorel-absent.so.1", "cannot be loaded", "vantorel-absent1"};
    QTest::newRow("function missing")
        << "libc.so.6"
        << "PQconnectdbParams"
        << QStringList{"libc.so.6", "lacks PQconnectdbParams", "older than the program needs"};
}

void FaultTest::libraryThatIsNotThere()
{
    QFETCH(QString, library);
    QFETCH(QString, function);
    QFETCH(QStringList, said);
    const QByteArray file = library.toUtf8(), name = function.toUtf8();
    LazyLibrary lazy(file.constData(), "vantorel-absent1");
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString error = errorOf([&] { lazy.resolve(name.constData()); });
        for (const QString &part : said)
            QVERIFY2(error.contains(part), qPrintable(error));
    }
}

#include "tst_faults.moc"
