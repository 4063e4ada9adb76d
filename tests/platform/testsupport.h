#pragma once

#include "platform/db/localesettings.h"
#include "platform/db/tabledef.h"
#include "platform/db/ttable.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/messagebox.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

class PgSession;
class QFont;
class QHeaderView;
class QWidget;
class TDataSet;
class TField;
class TTable;

// The platform tests' own table, "items.DB", a table of no program in particular:
//   No     AutoInc    record number, read-only
//   Code   SmallInt   unique among the records, blank allowed
//   Name   String(8)  eight GBK bytes
//   Day    Date
//   Stamp  DateTime
namespace testtable {
const TableDef &def();
// The statement that makes the test table with none of the checks, as another program might.
QString uncheckedCreate();
// Declares `table` on the definition (the test table unless given): component name, table
// file, folder and one field object per field, owned by the table.
void declare(TTable &table, const QString &componentName, const QString &folder,
             const TableDef &def = testtable::def());
} // namespace testtable

// The test table opened at `folder` by a table component of its own ("items1"), as a program
// opens it: on a server, each connection string is a session, another program, of its own.
struct OpenItems
{
    explicit OpenItems(const QString &folder);
    TField *field(const char *name) const;
    TTable table;
};

// Hand-made locales with today pinned, so that two-number dates and two-digit years are fixed:
//   ymd        year-month-day, "-", 24 hours
//   dmy        day/month/year, zero-padded hours, decimal comma
//   mdy12      month/day/two-digit year, 12 hours, designator after
//   before     12 hours, the locale's own designators (上午, 下午) before the time
//   zero12     as before, with zero-padded hours
//   dots       one character separates both dates and times, decimal comma
//   dashes     day-month-year with "-", as ISO dates are written
//   packed     year, month and day side by side, a letter of the format's own after them
//   one number the day alone
//   C          the C locale's: ISO 8601
LocaleSettings testLocale(const QString &name);

// The server the tests run on as well (VANTOREL_TEST_SERVER, a connection string naming its
// maintenance database), or "" when they run on table files only.
QString testServer();

// A fresh, empty database on the test server (or on `server`, a connection string naming its
// maintenance database), dropped with the object even when a program still holds a connection
// to it.
class ServerDatabase
{
public:
    explicit ServerDatabase(const QString &server = testServer());
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase &) = delete;
    ServerDatabase &operator=(const ServerDatabase &) = delete;
    // The connection string of the database.
    const QString &conninfo() const { return m_conninfo; }

private:
    QString m_server;
    QString m_name;
    QString m_conninfo;
};

// A PostgreSQL server of the test's own in a folder under /tmp (which the server's system user
// can reach), which the test may stop and start without disturbing the other tests; stopped and
// removed with the object, also when a case fails. Asks for `password` when it is not "". The
// folder is named after the test program and `kind`, so that a server left behind by a run that
// crashed goes when the next run starts its own.
class ScratchServer
{
public:
    ScratchServer(const QString &kind, const QString &password);
    // A standby of `primary` (a server of the test's own without a password): it streams what
    // the primary writes and takes no writes itself until promote().
    ScratchServer(const QString &kind, const ScratchServer &primary);
    ~ScratchServer();
    ScratchServer(const ScratchServer &) = delete;
    ScratchServer &operator=(const ScratchServer &) = delete;

    // The connection string of its maintenance database, with the password; "" when it did not
    // start (failure() says why).
    const QString &conninfo() const { return m_conninfo; }
    const QString &failure() const { return m_failure; }
    // The folder of its socket, which a connection string's host names.
    const QString &folder() const { return m_dir; }

    // Stops it as an administrator would, ending its sessions, and starts it again as it was.
    bool halt() { return stop(QStringLiteral("halt")); }
    bool resume();
    bool restart() { return halt() && resume(); }
    // Stops it at once, as when its machine fails; resume() starts it again.
    bool crash() { return stop(QStringLiteral("crash")); }
    // Makes a standby the server that takes writes; true once it takes them.
    bool promote() { return script({QStringLiteral("promote")}); }

private:
    explicit ScratchServer(const QString &kind);
    // Stops it by the script's `action`, unless it is stopped.
    bool stop(const QString &action);
    // Runs scripts/pgserver.sh ACTION DIR ARGUMENTS...; false, with failure() saying why, when it
    // fails.
    bool script(QStringList arguments, QString *printed = nullptr);

    QString m_dir;
    QString m_conninfo;
    QString m_failure;
    bool m_running = true;
};

// Ends, from a thread of its own, the first session of the database `conninfo` names that waits
// on `waitEvent` (as pg_stat_activity calls it: "SyncRep" is a commit waiting for a synchronous
// standby, "advisory" a session waiting for an advisory lock), as an administrator's
// pg_terminate_backend does, or by `end` when given (stopping the whole server, say). Holds the
// advisory lock kHeldLock from before it starts until the session is ended, so that the server's
// own code can be made to wait for it at the moment wanted (a deferred trigger that takes it
// waits inside COMMIT). Gives up after half a minute.
class SessionEnder
{
public:
    static constexpr int kHeldLock = 1; // never a table's oid, nor a record's lock
    SessionEnder(const QString &conninfo, const QString &waitEvent, std::function<void()> end = {});
    ~SessionEnder();
    SessionEnder(const SessionEnder &) = delete;
    SessionEnder &operator=(const SessionEnder &) = delete;
    // Waits for the thread; whether it found the session and ended it.
    bool ended();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// A temporary folder for table files, removed with the object; or, when the test runs on the
// test server, a fresh database there standing in for the folder, dropped with the object.
class TableFolder
{
public:
    // Makes an empty table of each table in `defs`.
    explicit TableFolder(const QList<TableDef> &defs);
    // The same in a fresh database on `server` (a connection string naming its maintenance
    // database), or in a folder when it is "".
    TableFolder(const QList<TableDef> &defs, const QString &server);
    // Makes an empty test table unless `empty`.
    explicit TableFolder(bool empty = false);
    ~TableFolder();
    // Where the tables live: the folder, or the database's connection string.
    QString path() const;
    // A file in the folder (on a server, in a temporary folder of the test's own).
    QString file(const QString &name) const { return m_dir.filePath(name); }
    bool onServer() const { return m_server != nullptr; }

    // Makes the table read-only to the program: its file without write permission, or on a
    // server the tables opened through path() from now on by a user who may only read them.
    void makeReadOnly(const QString &fileName);

    // Runs SQL straight on a table (its file, or the database), as another program would.
    void sql(const QString &fileName, const QString &statement) const;
    // On a server, ends every other connection to the database, as a restart of the server or a
    // network fault would: their sessions, and the record locks they held, are gone.
    void endConnections() const;
    // Numbers a record of the table with the highest number there is, as another program might,
    // so that the table has no number left; `field` is its auto-numbered field. Unless `kept`,
    // the record is deleted again, its number staying given.
    void useUpNumbers(const QString &fileName, const QString &field, bool kept) const;
    // The first column of the first row a query gives, as text.
    QString scalar(const QString &fileName, const QString &query) const;
    // Every row a query gives, each value as text, a null QString for NULL.
    QList<QStringList> rows(const QString &fileName, const QString &query) const;
    // The column that numbers a table's records, in record order, for SQL on it: a table
    // file's rowid, or on a server the auto-numbered column or else the hidden key.
    QString keyColumn(const QString &fileName) const;
    // The stored values of a field in record order, joined by commas, "blank" for a blank one;
    // the first `limit` of them, all when negative.
    QString storedValues(const QString &fileName, const QString &field, int limit = -1) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ServerDatabase> m_server;
    QList<TableDef> m_defs;
    QString m_user; // on a server, the user that path() names; "" for the test server's own
    // On a server, the other program's connection, kept for the next statement (made again when
    // path() names another user).
    PgSession &otherProgram() const;
    mutable std::unique_ptr<PgSession> m_other;
    mutable QString m_otherPath;
};

// Answers message boxes instead of a person while it lives, recording what they said.
class MessageBoxRecorder
{
public:
    explicit MessageBoxRecorder(int answer = mrOk);
    ~MessageBoxRecorder();
    QList<MessageBoxRequest> boxes;
    int answer;
    // Answers given first, one per box, before `answer` answers the rest.
    QList<int> answers;

private:
    MessageBoxHandler m_previous;
};

// Answers file dialogs with the names in turn (the last one over again) while it lives,
// recording what they asked.
class FileDialogAnswer
{
public:
    explicit FileDialogAnswer(QStringList names);
    ~FileDialogAnswer();
    QList<FileDialogRequest> requests;

private:
    QStringList m_names;
    FileDialogHandler m_previous;
};

// The bytes of a file, none when it cannot be read; and a file written with `bytes`.
QByteArray fileBytes(const QString &path);
void writeBytes(const QString &path, const QByteArray &bytes);
// Every file of a folder (hidden ones too) with a digest of its bytes, by name.
QStringList folderSnapshot(const QString &dir);

// Damages a page in the middle of a table file's table, which must span several: SQLite finds it
// when it reads the page, and a record added at the end does not go near it.
void damageAMiddlePage(const TableFolder &folder, const QString &fileName);

// The message of the error the action ends with, or "" when it runs to its end.
QString errorOf(const std::function<void()> &action);

// Checks a data grid's title row: one column per field of `fields`, titled with its name, as
// wide as its number of digits in `digits` and never narrower than its title (in `font`), and
// each column movable and sized by hand.
void verifyGridColumns(const QHeaderView *titles, const QFont &font, const QList<FieldDef> &fields,
                       const QList<int> &digits);

// Runs a script of dataset operations, one letter each, the same in every test:
//   O Open     X Close    R Refresh
//   A Append   I Insert   E Edit     P Post     C Cancel   D Delete
//   F First    L Last     N Next     B Back (Prior)
//   > MoveBy(2)           < MoveBy(-2)
//   =digits   assigns the digits (none: blank) to `field` as text
// An unknown letter fails the test; an operation that throws ends the script with its error.
void runOperations(TDataSet &dataSet, const QString &script, TField *field = nullptr);

// Presses keys on a widget as a person would, written as a script, the same in every test:
// plain text types its characters one by one; a key or combination in braces presses it,
// written as QKeySequence writes it ("{Down}", "{Tab}", "{Backtab}", "{Esc}", "{F2}",
// "{Return}", "{Ins}", "{PgDown}", "{Ctrl+End}", "{Ctrl+Del}", "{Ctrl+V}"); "{ime:text}" is
// text that an input method commits; "{menu:&Paste}" picks that command of the widget's context
// menu. Any other "{name:argument}" goes to `command`, for commands of one test's own.
// Everything goes to the focus widget when it is `target` or inside it, else to `target`.
void pressKeys(
    QWidget *target, const QString &script,
    const std::function<void(const QString &name, const QString &argument)> &command = nullptr);
