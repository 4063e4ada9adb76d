#include "platform/db/tablestore.h"

#include "platform/db/foldersession.h"
#include "platform/db/pgquerystore.h"
#include "platform/db/pgsession.h"
#include "platform/db/pgtablestore.h"
#include "platform/db/querystore.h"
#include "platform/db/sqlitequerystore.h"
#include "platform/db/tabledef.h"
#include "platform/db/tablefile.h"
#include "platform/db/tablefilestore.h"
#include "platform/error.h"

#include <QFileInfo>
#include <sqlite3.h>
#include <vector>

TableStore::Loader::Loader(const QList<FieldDef> &declared, const QList<int> &fields)
{
    for (int i : fields)
        m_fields << &declared[i];
}

void TableStore::Loader::add(const QList<QVariant> &values, qint64 line)
{
    std::vector<fieldtext::StoredValue> stored(size_t(m_fields.size()));
    std::vector<QByteArray> text(size_t(m_fields.size()));
    for (qsizetype i = 0; i < m_fields.size(); ++i)
        stored[size_t(i)] = fieldtext::storedValue(*m_fields[i], values[i], &text[size_t(i)]);
    add(stored.data(), line);
}

std::unique_ptr<TableStore> openTableStore(const QString &location, const QString &tableName)
{
    if (isServerLocation(location))
        return std::make_unique<PgTableStore>(location, tableName);
    return std::make_unique<TableFileStore>(location, tableName);
}

std::unique_ptr<TableStore> openDeclaredTable(const QString &location, const TableDef &def,
                                              const QString &tableName)
{
    std::unique_ptr<TableStore> store =
        openTableStore(location, tableName.isNull() ? def.fileName : tableName);
    try {
        store->declare(def.fields);
    } catch (const Error &e) {
        if (e.isStorage())
            throw;
        throw Error(QStringLiteral("%1: %2").arg(store->location(), e.message()));
    }
    return store;
}

std::unique_ptr<QueryStore> openQueryStore(const QString &location, const QString &sql,
                                           const QList<QVariant> &parameters)
{
    if (isServerLocation(location))
        return std::make_unique<PgQueryStore>(location, sql, parameters);
    return std::make_unique<SqliteQueryStore>(location, sql, parameters);
}

std::unique_ptr<ReadSnapshot> openReadSnapshot(const QString &location)
{
    if (isServerLocation(location))
        return std::make_unique<PgReadSnapshot>(location);
    return std::make_unique<ReadSnapshot>();
}

QString tableLocation(const QString &location, const QString &tableName)
{
    if (isServerLocation(location))
        return PgTableStore::location(location, tableName);
    return FolderSession::resolveFile(location, tableName);
}

bool tableExists(const QString &location, const QString &tableName)
{
    if (isServerLocation(location))
        return PgTableStore::exists(location, tableName);
    return QFileInfo::exists(tableLocation(location, tableName));
}

void requireLocation(const QString &location)
{
    if (isServerLocation(location))
        PgSession::forServer(location);
    else if (!QFileInfo(location).isDir())
        throw Error(QStringLiteral("The folder '%1' does not exist").arg(location));
}

bool canCreateTables(const QString &location)
{
    if (isServerLocation(location))
        return PgTableStore::canCreate(location);
    return QFileInfo(location).isDir() && permitsWriting(location);
}

void createTable(const QString &location, const TableDef &def)
{
    if (isServerLocation(location)) {
        PgTableStore::create(location, def);
        return;
    }
    const QString path = tableLocation(location, def.fileName);
    if (QFileInfo(location).isDir() && !permitsWriting(location) && !QFileInfo::exists(path))
        throw Error(
            QStringLiteral("Cannot create table file '%1': the folder is read-only").arg(path));
    tablefile::create(path, def);
}

void inOneTransaction(const QString &location, const std::function<void()> &work)
{
    if (isServerLocation(location))
        PgSession::forServer(location)->inTransaction(work);
    else
        work();
}

void useStorageFromOneThread()
{
    // SQLite need not guard its connections and memory against other threads, nor count the
    // memory it takes, which costs a lock at every allocation.
    sqlite3_config(SQLITE_CONFIG_SINGLETHREAD);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}
