#pragma once

#include "platform/db/tabledef.h"
#include "platform/db/tablestore.h"
#include "platform/storage/sqlite/foldersession.h"

class Error;
class SqliteStatement;
class SqlParameters;

// A table kept in a table file of a folder (see docs/table-files.md), through the folder's
// shared connection: the file is attached while the store is open, and the statements that
// read it are prepared once, so reading a record costs one indexed lookup.
class TableFileStore : public TableStore
{
public:
    // Attaches the file of `tableName` in `folder`.
    TableFileStore(const QString &folder, const QString &tableName);
    ~TableFileStore() override;

    void declare(QList<FieldDef> fields) override;
    QString location() const override { return m_file.path; }
    bool readOnly() const override { return m_file.readOnly; }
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
    void lock(qint64 key) override;
    void unlock(qint64 key) override;
    void load(const QList<int> &fields, const RecordPlace &place,
              const std::function<void(Loader &)> &work) override;
    QList<int> insertableFields() const override;
    void scan(const std::function<void(qint64 key, const fieldtext::StoredValue *values)> &visit)
        override;
    QStringList integrityProblems() override;

private:
    struct Statements;
    class FileLoader;
    // Runs a statement that writes; the storage's message when it fails.
    void write(SqliteStatement &stmt, const QList<QVariant> &values, const QList<int> &fields);
    [[noreturn]] void fail(const Error &e, const QList<QVariant> &values,
                           const QList<int> &fields) const;
    // Why a record added without a number finds none, when the auto-numbered field has given the
    // highest it holds (tablefile::numbersUsedUp); "" when it has not.
    QString numbersUsedUp() const;
    // Runs a statement that gives one whole number, or none when it gives no row.
    std::optional<qint64> number(const QString &sql, const SqlParameters &parameters,
                                 const std::function<void(SqliteStatement &)> &bind = {});

    std::shared_ptr<FolderSession> m_session;
    FolderSession::Table m_file;
    QList<FieldDef> m_fields;
    std::unique_ptr<Statements> m_stmts;
    RecordFilter m_filter;
};
