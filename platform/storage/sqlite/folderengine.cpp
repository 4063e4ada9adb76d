// The engine of table files: a location is a folder, each table a SQLite database file in it.
#include "platform/core/error.h"
#include "platform/db/querystore.h"
#include "platform/db/storageengine.h"
#include "platform/db/tabledef.h"
#include "platform/storage/sqlite/foldersession.h"
#include "platform/storage/sqlite/sqlitequerystore.h"
#include "platform/storage/sqlite/tablefile.h"
#include "platform/storage/sqlite/tablefilestore.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace {

class FolderEngine : public StorageEngine
{
public:
    // Any place that no other engine claims is taken for a folder.
    bool claims(const QString &) const override { return true; }
    bool isFallback() const override { return true; }
    bool tablesAreFiles() const override { return true; }
    SqlEngine dialect() const override { return SqlEngine::Sqlite; }

    QString describe(const QString &location) const override { return location; }
    std::optional<QString> redacted(const QString &location) const override { return location; }

    std::unique_ptr<TableStore> openTable(const QString &location,
                                          const QString &tableName) override
    {
        return std::make_unique<TableFileStore>(location, tableName);
    }

    std::unique_ptr<QueryStore> openQuery(const QString &location, const QString &sql,
                                          const QList<QVariant> &parameters) override
    {
        return std::make_unique<SqliteQueryStore>(location, sql, parameters);
    }

    // Table files are written by one program at a time; each statement reads what was last
    // stored.
    std::unique_ptr<ReadSnapshot> openSnapshot(const QString &) override
    {
        return std::make_unique<ReadSnapshot>();
    }

    QString tableLocation(const QString &location, const QString &tableName) override
    {
        return FolderSession::resolveFile(location, tableName);
    }

    bool tableExists(const QString &location, const QString &tableName) override
    {
        return QFileInfo::exists(tableLocation(location, tableName));
    }

    void requireLocation(const QString &location) override
    {
        if (!QFileInfo(location).isDir())
            throw Error(QStringLiteral("The folder '%1' does not exist").arg(location));
    }

    bool canCreateTables(const QString &location, QString *) override
    {
        return QFileInfo(location).isDir() && permitsWriting(location);
    }

    void createTable(const QString &location, const TableDef &def) override
    {
        const QString path = tableLocation(location, def.fileName);
        if (QFileInfo(location).isDir() && !permitsWriting(location) && !QFileInfo::exists(path))
            throw Error(
                QStringLiteral("Cannot create table file '%1': the folder is read-only").arg(path));
        tablefile::create(path, def);
    }

    // A folder has no transaction across its files: each load keeps its own table whole.
    void inOneTransaction(const QString &, const std::function<void()> &work) override { work(); }

    void useFromOneThread() override
    {
        // SQLite need not guard its connections and memory against other threads, nor count the
        // memory it takes, which costs a lock at every allocation.
        sqlite3_config(SQLITE_CONFIG_SINGLETHREAD);
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    }
};

FolderEngine engine;
[[maybe_unused]] const bool registered = registerStorageEngine(&engine);

} // namespace
