/*
 * Gives one table in a folder of SQLite table files the seam's record operations: paging by key,
 * insert, update, delete, count and record locks. On construction the store attaches its file to
 * the folder's shared session, and on destruction it detaches it. declare must run before any
 * other call, because it checks the stored columns against the fields and prepares the statements
 * that the other calls reuse. SQLite errors become Error naming the file. A write that breaks a
 * unique key is reported with its field and value instead.
 */
#include "platform/db/tablefilestore.h"

#include "platform/db/sqlite.h"
#include "platform/db/tablefile.h"
#include "platform/db/tablesql.h"
#include "platform/error.h"

struct TableFileStore::Statements
{
    TableSql sql;
    std::unique_ptr<SqliteStatement> forward, backward, insert, remove;
    QList<int> insertFields; // the fields the insert names: all but the auto-numbered
};

TableFileStore::TableFileStore(const QString &folder, const QString &tableName)
    : m_session(FolderSession::forFolder(folder)), m_file(m_session->attach(tableName))
{
}

void TableFileStore::declare(QList<FieldDef> fields)
{
    m_fields = std::move(fields);
    try {
        sqlite3 *db = m_session->handle();
        tablefile::matchFields(m_fields, tablefile::storedFields(db, m_file.schema, m_file.table));
        // The statements are built in a local and moved in only at the end, so an Error midway
        // leaves any statements prepared earlier in place.
        auto stmts = std::make_unique<Statements>(TableSql(m_file.schema, m_file.table, m_fields));
        const auto prepare = [&](const QString &sql) {
            return std::make_unique<SqliteStatement>(db, sql);
        };
        stmts->insertFields = stmts->sql.insertableFields();
        stmts->forward = prepare(stmts->sql.selectAfter());
        stmts->backward = prepare(stmts->sql.selectBefore());
        stmts->insert = prepare(stmts->sql.insert(stmts->insertFields));
        stmts->remove = prepare(stmts->sql.remove());
        m_stmts = std::move(stmts);
    } catch (const Error &e) {
        // An Error from matching or preparing is thrown again, naming the file's path.
        throw tablefile::inFile(e, m_file.path);
    }
}

TableFileStore::~TableFileStore()
{
    // The statements prepared against the attached file are finalised first, so none of them still
    // refers to the file when it is detached.
    m_stmts.reset();
    m_session->detach(m_file.schema);
}

QList<StoredRecord> TableFileStore::fetch(qint64 key, bool forward, int count, int skip)
{
    // In the statement ?1 is the key, ?2 the count (LIMIT) and ?3 the skip (OFFSET). Forward reads
    // keys above `key` in ascending order, and backward reads keys below it in descending order.
    // For example, key 10, count 5 and skip 0 going forward give the first five records after key
    // 10.
    SqliteStatement &stmt = forward ? *m_stmts->forward : *m_stmts->backward;
    stmt.reset();
    stmt.bindInt(1, key);
    stmt.bindInt(2, count);
    stmt.bindInt(3, skip);
    QList<StoredRecord> records;
    try {
        while (stmt.step()) {
            StoredRecord &record = records.emplace_back();
            // Column 0 is the key, and field i is read from column i+1, in the order
            // TableSql::columns writes them.
            record.key = stmt.columnInt(0);
            record.invalid.fill(false, m_fields.size());
            for (qsizetype i = 0; i < m_fields.size(); ++i) {
                const FieldDef &def = m_fields[i];
                QString problem;
                record.values << tablefile::readValue(stmt, int(i + 1), def, &problem);
                // A value that does not fit marks its field as invalid, and the record is still
                // returned. Only the first such field's message becomes the record's problem.
                if (!problem.isEmpty())
                    record.invalid[i] = true;
                if (!problem.isEmpty() && record.problem.isEmpty())
                    record.problem =
                        tablefile::valueDoesNotFit(m_file.path, record.key, def.name, problem);
            }
        }
    } catch (const Error &e) {
        // The statement is reset before the Error is thrown again, so it does not stay on a row
        // and hold the file.
        stmt.reset();
        throw tablefile::inFile(e, m_file.path);
    }
    // Reset at once: a statement left on a row would keep the file locked for reading.
    stmt.reset();
    return records;
}

void TableFileStore::write(SqliteStatement &stmt, const QList<QVariant> &values,
                           const QList<int> &fields)
{
    try {
        stmt.step();
        stmt.reset();
    } catch (const Error &e) {
        // The statement is reset before fail throws, so the next call finds it ready to be bound
        // again.
        stmt.reset();
        fail(e, values, fields);
    }
}

void TableFileStore::fail(const Error &e, const QList<QVariant> &values,
                          const QList<int> &fields) const
{
    QList<const FieldDef *> defs;
    for (int i : fields)
        defs << &m_fields[i];
    // violatedKey gives the index in `defs` (and so in `fields`) of the field whose unique key was
    // broken, or a negative number. fields[clash] maps that index back to the position of the
    // value in the whole record.
    const int clash = tablefile::violatedKey(e, defs);
    if (clash >= 0) {
        throw Error::storage(tablefile::keyUsedInFile(m_file.path, values[fields[clash]].toString(),
                                                      defs[clash]->name),
                             e.code(), m_file.path);
    }
    throw tablefile::inFile(e, m_file.path);
}

qint64 TableFileStore::insert(const QList<QVariant> &values)
{
    SqliteStatement &insert = *m_stmts->insert;
    insert.reset();
    int index = 1;
    for (int i : std::as_const(m_stmts->insertFields))
        tablefile::bindValue(insert, index++, m_fields[i], values[i]);
    // One statement outside any transaction is a transaction of its own, on disk when it returns.
    write(insert, values, m_stmts->insertFields);
    // sqlite3_last_insert_rowid is the connection's latest insert, which is the new record's key
    // when it is read straight after this statement.
    return sqlite3_last_insert_rowid(m_session->handle());
}

bool TableFileStore::update(qint64 key, const QList<QVariant> &values, const QList<bool> &assigned)
{
    QList<int> fields;
    for (int i = 0; i < assigned.size(); ++i) {
        if (assigned[i])
            fields << i;
    }
    // When no field is assigned, no statement runs and the update counts as done.
    if (fields.isEmpty())
        return true;
    // The SET list depends on which fields are assigned, so this statement is prepared on each
    // call instead of once in declare.
    SqliteStatement update(m_session->handle(), m_stmts->sql.update(fields));
    int index = 1;
    for (int i : std::as_const(fields))
        tablefile::bindValue(update, index++, m_fields[i], values[i]);
    // The key is bound last, after the assigned values, to match the final ? of the UPDATE.
    update.bindInt(index, key);
    write(update, values, fields);
    // Zero changed rows means that no record has this key, and the update reports false.
    return sqlite3_changes(m_session->handle()) != 0;
}

void TableFileStore::remove(qint64 key)
{
    SqliteStatement &remove = *m_stmts->remove;
    remove.reset();
    remove.bindInt(1, key);
    // A delete writes no field values, so no values or fields are passed on for reporting a key
    // clash.
    write(remove, {}, {});
}

void TableFileStore::lock(qint64 key)
{
    // lockRecord answers false when another holder already has the record locked.
    if (!m_session->lockRecord(m_file.schema, key))
        throw Error(tablefile::recordLocked(m_file.path));
}

void TableFileStore::unlock(qint64 key)
{
    m_session->unlockRecord(m_file.schema, key);
}

int TableFileStore::count()
{
    SqliteStatement count(m_session->handle(), m_stmts->sql.count());
    count.step();
    return count.columnInt(0);
}
