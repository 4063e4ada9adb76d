// The engine of a PostgreSQL server: a location is a libpq connection string, each table a
// table of that database.
#include "platform/db/storageengine.h"
#include "platform/storage/postgres/pgquerystore.h"
#include "platform/storage/postgres/pgsession.h"
#include "platform/storage/postgres/pgtablestore.h"

namespace {

class ServerEngine : public StorageEngine
{
public:
    bool claims(const QString &location) const override { return isServerLocation(location); }
    bool tablesAreFiles() const override { return false; }
    SqlEngine dialect() const override { return SqlEngine::Postgres; }

    QString describe(const QString &location) const override { return PgSession::named(location); }
    std::optional<QString> redacted(const QString &location) const override
    {
        const std::optional<QString> without = PgSession::withoutPassword(location);
        if (without && !PgSession::holdsPassword(location))
            return location;
        return without;
    }

    std::unique_ptr<TableStore> openTable(const QString &location,
                                          const QString &tableName) override
    {
        return std::make_unique<PgTableStore>(location, tableName);
    }

    std::unique_ptr<QueryStore> openQuery(const QString &location, const QString &sql,
                                          const QList<QVariant> &parameters) override
    {
        return std::make_unique<PgQueryStore>(location, sql, parameters);
    }

    std::unique_ptr<ReadSnapshot> openSnapshot(const QString &location) override
    {
        return std::make_unique<PgReadSnapshot>(location);
    }

    QString tableLocation(const QString &location, const QString &tableName) override
    {
        return PgTableStore::location(location, tableName);
    }

    bool tableExists(const QString &location, const QString &tableName) override
    {
        return PgTableStore::exists(location, tableName);
    }

    // Logs in, asking for a password when the server wants one that libpq does not know.
    void requireLocation(const QString &location) override { PgSession::forServer(location); }

    bool canCreateTables(const QString &location, QString *why) override
    {
        if (PgTableStore::canCreate(location))
            return true;
        if (why)
            *why = PgSession::forServer(location)->message(
                QStringLiteral("this user may not make tables in the database"));
        return false;
    }

    void createTable(const QString &location, const TableDef &def) override
    {
        PgTableStore::create(location, def);
    }

    // One transaction of the server's shared session, which the work's loads, inserts and table
    // creations join.
    void inOneTransaction(const QString &location, const std::function<void()> &work) override
    {
        PgSession::forServer(location)->inTransaction(work);
    }
};

ServerEngine engine;
[[maybe_unused]] const bool registered = registerStorageEngine(&engine);

} // namespace
