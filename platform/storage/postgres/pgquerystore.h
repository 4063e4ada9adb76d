#pragma once

#include "platform/db/querystore.h"
#include "platform/db/storedcell.h"
#include "platform/storage/postgres/pgsession.h"

#include <memory>
#include <vector>

// A statement run by a PostgreSQL server, on a connection of the store's own so that a long walk
// holds no other work of the program up.
//
// A run is one read-only transaction (REPEATABLE READ, so every row of it comes from one
// snapshot of the tables) with a cursor over the statement, read in batches: at most one batch
// of rows is held at a time, however long the result. The states:
//   idle     no transaction; the first step() begins one and declares the cursor (begin)
//   running  m_batch holds the rows fetched last, m_row the current one; step() fetches the next
//            batch when the batch is used up (fetch), and past the last row commits (finish)
// restart(), and any failure of a run, roll the transaction back (abandon) and go back to idle.
class PgQueryStore : public QueryStore
{
public:
    // Prepares `sql` on a new connection to the server `conninfo` and learns its columns. Throws
    // the server's message, naming it, when it cannot be reached or the statement is wrong (a
    // missing table, a word out of place).
    PgQueryStore(const QString &conninfo, const QString &sql,
                 const QList<QVariant> &parameters = {});

    bool readsOnly() const override { return m_readsOnly; }
    QList<StoredField> columns() const override { return m_columns; }
    bool step() override;
    void restart() override;
    qint64 count() override;
    bool read(int column, const FieldDef &field, QVariant &into) override;
    fieldtext::StoredValue readStored(int column, const FieldDef &field) override;
    const QString &problem(int column) const override { return m_memo[size_t(column)].problem; }

private:
    // How the values of a column arrive: which storage class their text stands for.
    struct ColumnForm
    {
        StoredCell::Type cell = StoredCell::Text;
        bool boolean = false; // "t" or "f", read as 1 or 0
        bool zoned = false;   // a time with its zone's offset after it, which is left off
    };
    // A column's text on the row read last, and what is wrong with it.
    struct ReadMemo
    {
        bool read = false; // whether a row was read in this run
        bool null = false;
        QByteArray bytes;
        QString problem;
        QByteArray stored; // the stored form of a date or time that readStored gave
    };

    void learnColumns(const PgResult &described);
    void begin();
    void fetch();
    void finish();
    void abandon();
    // Runs `sql` and says whether the server took it, throwing nothing.
    bool quietly(const QString &sql);
    StoredCell cell(int column) const;

    QString m_conninfo;
    std::unique_ptr<PgSession> m_session;
    QString m_statement; // the statement without a closing ";", to be run inside another
    QList<QVariant> m_parameters;
    bool m_readsOnly = false;
    QList<StoredField> m_columns;
    std::vector<ColumnForm> m_forms; // per column
    std::vector<ReadMemo> m_memo;    // per column
    bool m_running = false;
    PgResult m_batch;
    int m_row = -1;           // in m_batch
    bool m_lastBatch = false; // the cursor has no rows beyond m_batch
};

// The snapshot of a read-only transaction on a connection of its own, exported while the object
// lives: each run of a PgQueryStore on the same server begins in it (see openReadSnapshot).
class PgReadSnapshot : public ReadSnapshot
{
public:
    explicit PgReadSnapshot(const QString &conninfo);
    ~PgReadSnapshot() override;

private:
    QString m_conninfo;
    std::unique_ptr<PgSession> m_session;
};
