#pragma once

#include "platform/db/sqltext.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class QueryStore;
class ReadSnapshot;
class TableStore;
struct TableDef;

// One way of keeping tables: a folder of table files, a database server. Each engine registers
// itself once (registerStorageEngine), and the seam's functions (tablestore.h, querystore.h) ask
// the engine that claims a location to do the work: nothing above the seam knows which engines
// there are. A location is the text the user gives for where the tables are: a folder's path, a
// server's connection string.
class StorageEngine
{
public:
    virtual ~StorageEngine() = default;

    // Whether `location` is one of this engine's places. The fallback engine is asked last and
    // takes whatever no other engine claims.
    virtual bool claims(const QString &location) const = 0;
    virtual bool isFallback() const { return false; }

    // Whether each table at this engine's places is a file of its own, named by its path (the
    // tool then names files, and guards them against being overwritten by its output).
    virtual bool tablesAreFiles() const = 0;
    // The dialect of SQL in which statements for this engine's tables are written.
    virtual SqlEngine dialect() const = 0;

    // How messages name the place `location` ("PostgreSQL server "host=office-pc
    // dbname=attendance"", a folder's path), without what must not be shown (a password).
    virtual QString describe(const QString &location) const = 0;
    // `location` without what must not be shown or kept beside it (a password), as the user
    // may see it; none when it does not read. A location that holds nothing secret is itself.
    virtual std::optional<QString> redacted(const QString &location) const = 0;

    // The seam's operations, for a location this engine claims (see tablestore.h and
    // querystore.h for what each does).
    virtual std::unique_ptr<TableStore> openTable(const QString &location,
                                                  const QString &tableName) = 0;
    virtual std::unique_ptr<QueryStore> openQuery(const QString &location, const QString &sql,
                                                  const QList<QVariant> &parameters) = 0;
    virtual std::unique_ptr<ReadSnapshot> openSnapshot(const QString &location) = 0;
    virtual QString tableLocation(const QString &location, const QString &tableName) = 0;
    virtual bool tableExists(const QString &location, const QString &tableName) = 0;
    virtual void requireLocation(const QString &location) = 0;
    // Whether tables may be made at `location`; when not, why (for the error the caller gives).
    virtual bool canCreateTables(const QString &location, QString *why = nullptr) = 0;
    virtual void createTable(const QString &location, const TableDef &def) = 0;
    virtual void inOneTransaction(const QString &location, const std::function<void()> &work) = 0;

    // The program does all its storage work on one thread (see useStorageFromOneThread).
    virtual void useFromOneThread() {}
};

// Adds `engine`, which lives as long as the program, to the engines the seam asks. Returns true,
// so that an engine can register itself in the initialisation of a static variable.
bool registerStorageEngine(StorageEngine *engine);
// The engine that claims `location`.
StorageEngine &engineFor(const QString &location);

// How messages name the place `location`, and the place without its secrets (see
// StorageEngine::describe and redacted).
QString describeLocation(const QString &location);
std::optional<QString> redactedLocation(const QString &location);
// Whether the tables at `location` are files of their own (see StorageEngine::tablesAreFiles).
bool tablesAreFiles(const QString &location);

// Asks the user for what a place wants before it lets the program in (a server's password) and
// that the storage does not know: `place` is the location without its secrets. Nothing when the
// user declines. The program sets the prompt; without one, an engine that needs it fails with its
// own message. Gives the prompt it replaces.
using CredentialPrompt = std::function<std::optional<QString>(const QString &place)>;
CredentialPrompt setCredentialPrompt(CredentialPrompt prompt);
// Whether a prompt is set, and what it answers (nothing when none is set).
bool canAskCredentials();
std::optional<QString> askCredential(const QString &place);
