#pragma once

#include "platform/db/fieldkind.h"
#include "platform/db/tablestore.h"

#include <QHash>
#include <QStringList>
#include <memory>

class Error;
class PgResult;
class PgSession;
class TableSql;
struct TableDef;

// A table kept in a database on a PostgreSQL server, through the program's shared session with
// it. The table bears the name of the table file it stands for, without ".DB" and folded to lower
// case ("ryxx" for "ryxx.DB"), and a column per field under the field's name (see
// TableSql::column). The record's key is its auto-numbered field, or a hidden key column
// ("_key") in a table without one. Record locks are the server's advisory locks, keyed by the
// table and the record's key, held by the session: a lost connection lets go of them.
class PgTableStore : public TableStore
{
public:
    // Finds the table of `tableName` on the server `conninfo`. Throws the server's message, or
    // one saying that the table is missing.
    PgTableStore(const QString &conninfo, const QString &tableName);
    ~PgTableStore() override;

    // The table's name on a server, for the table file name `tableName`.
    static QString tableName(const QString &fileName);
    // How messages name the table `tableName` on the server `conninfo`.
    static QString location(const QString &conninfo, const QString &tableName);
    static bool exists(const QString &conninfo, const QString &tableName);
    // Whether the server lets this user make tables (false when it cannot be reached).
    static bool canCreate(const QString &conninfo);
    // Makes the empty table `def` on the server; refuses when it exists already.
    static void create(const QString &conninfo, const TableDef &def);

    void declare(QList<FieldDef> fields) override;
    QString location() const override { return m_location; }
    bool readOnly() const override { return m_readOnly; }
    QList<StoredRecord> fetch(qint64 key, bool forward, int count, int skip) override;
    int count() override;
    void setFilter(const RecordFilter &filter) override;
    std::optional<qint64> find(const TextSearch &search, qint64 from, qint64 to,
                               bool forward) override;
    int countMatches(const TextSearch &search) override;
    qint64 insert(const QList<QVariant> &values) override;
    Update update(qint64 key, const QList<QVariant> &values, const QList<bool> &assigned,
                  qint64 version) override;
    void remove(qint64 key) override;
    void watch(std::function<void(qint64 key)> changed) override;
    void lock(qint64 key) override;
    void unlock(qint64 key) override;
    void load(const QList<int> &fields, const RecordPlace &place,
              const std::function<void(Loader &)> &work) override;
    QList<int> insertableFields() const override;
    void scan(const std::function<void(qint64 key, const fieldtext::StoredValue *values)> &visit)
        override;
    QStringList integrityProblems() override;

private:
    class ServerLoader;
    // The server's error told about this table.
    Error inTable(const Error &e) const;
    // A write the server refused: a key value used twice names its field and value.
    [[noreturn]] void fail(const Error &e, const QList<QVariant> &values,
                           const QList<int> &fields) const;
    // `statement` (an insert, update or delete of one record) that also tells the other
    // programs which record it wrote, giving that record's key.
    QString notifying(const QString &statement) const;
    // The field whose unique constraint the refusal `e` names, or -1.
    int violatedField(const Error &e) const;
    // Why a record added without a number was refused (`e`) when the auto-numbered field's
    // counter had given the highest it holds (storagemessages::numbersUsedUp); "" for other
    // refusals.
    QString numbersUsedUp(const Error &e) const;
    QList<StoredRecord> records(const PgResult &rows) const;
    // Keeps the record a write gave back for the read that follows it (see fetch).
    void remember(const PgResult &written);
    // A stored value that does not fit its field, as readers are told of it.
    QString doesNotFit(qint64 key, const FieldDef &field, const QString &problem) const;
    std::optional<qint64> number(const QString &sql, const QList<QVariant> &parameters);
    // Sets the identity counter of the auto-numbered `field` after its highest stored value.
    void countAfterHighest(int field);
    // Waits for the other programs' loads into the table to end, and keeps theirs waiting until
    // the transaction ends.
    void holdForLoad();
    // Throws when the record's lock went to another program while the connection was lost.
    void checkNotLost(qint64 key) const;

    std::shared_ptr<PgSession> m_session;
    QString m_table;
    QString m_schema; // where the server found the table
    QString m_location;
    qint32 m_lockSpace = 0; // the table's oid, the first half of its records' lock keys
    bool m_readOnly = false;
    QList<FieldDef> m_fields;
    std::unique_ptr<TableSql> m_sql;
    QHash<QString, int> m_uniqueFields; // unique constraint -> field
    RecordFilter m_filter;
    int m_watch = 0;                       // the session's watch of this table, 0 for none
    std::optional<StoredRecord> m_written; // the record the last write gave back, until a read
    QString m_forward, m_backward;         // the reading statements for the filter
    QList<QVariant> m_filterValues;        // their parameters after the third
};
