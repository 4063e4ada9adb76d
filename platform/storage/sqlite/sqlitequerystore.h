#pragma once

#include "platform/db/querystore.h"
#include "platform/storage/sqlite/foldersession.h"

#include <QStringList>
#include <vector>

class SqliteStatement;

// A statement run by SQLite on a folder's shared connection. The table files it names that the
// connection does not know yet are attached, and every attached file it reads is held, so that
// no other dataset's close detaches it while the statement lives.
class SqliteQueryStore : public QueryStore
{
public:
    SqliteQueryStore(const QString &folder, const QString &sql,
                     const QList<QVariant> &parameters = {});
    ~SqliteQueryStore() override;

    bool readsOnly() const override;
    QList<StoredField> columns() const override;
    bool step() override;
    void restart() override;
    qint64 count() override;
    bool read(int column, const FieldDef &field, QVariant &into) override;
    fieldtext::StoredValue readStored(int column, const FieldDef &field) override;
    const QString &problem(int column) const override { return m_memo[size_t(column)].problem; }

private:
    void release();
    void bindParameters(SqliteStatement &stmt) const;

    // A column's stored bytes on the row read last, and what is wrong with them.
    struct ReadMemo
    {
        int type = -1; // the SQLite type, -1 when no row was read in this run
        qint64 integer = 0;
        double real = 0;
        QByteArray bytes;
        QString problem;
        QByteArray stored; // the stored form of a date or time that readStored gave
    };

    std::shared_ptr<FolderSession> m_session;
    QString m_sql;
    QList<QVariant> m_parameters;
    QStringList m_held; // attached schemas this statement holds
    std::unique_ptr<SqliteStatement> m_stmt;
    std::vector<ReadMemo> m_memo; // per column
};
