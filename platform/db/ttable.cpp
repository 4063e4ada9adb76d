#include "platform/db/ttable.h"

#include "platform/db/sqlite.h"
#include "platform/db/tablefile.h"
#include "platform/db/tablesql.h"
#include "platform/db/tfield.h"

// The statements of an open table, prepared once: reading a record costs one indexed lookup.
struct TTable::Statements
{
    TableSql sql;
    std::unique_ptr<SqliteStatement> forward, backward, insert, remove;
    QList<int> insertFields; // the fields the insert names: all but the auto-numbered
};

TTable::TTable(QObject *owner) : TDataSet(owner) {}

TTable::~TTable()
{
    Close();
}

void TTable::doOpen()
{
    FolderSession &s = session();
    m_file = s.attach(m_tableName);
    try {
        QList<FieldDef> declared;
        for (const TField *f : Fields())
            declared << f->def();
        tablefile::matchFields(declared,
                               tablefile::storedFields(s.handle(), m_file.schema, m_file.table));

        auto stmts = std::make_unique<Statements>(TableSql(m_file.schema, m_file.table, declared));
        const auto prepare = [&](const QString &sql) {
            return std::make_unique<SqliteStatement>(s.handle(), sql);
        };
        stmts->insertFields = stmts->sql.insertableFields();
        stmts->forward = prepare(stmts->sql.selectAfter());
        stmts->backward = prepare(stmts->sql.selectBefore());
        stmts->insert = prepare(stmts->sql.insert(stmts->insertFields));
        stmts->remove = prepare(stmts->sql.remove());
        m_stmts = std::move(stmts);
    } catch (const Error &e) {
        const QString path = m_file.path;
        m_stmts.reset();
        s.detach(m_file.schema);
        m_file = {};
        releaseSession();
        // Storage failures keep the storage's words; a field that does not fit is the table's.
        if (e.isStorage())
            throw tablefile::inFile(e, path);
        throw error(e.message());
    }
}

void TTable::doClose()
{
    m_stmts.reset();
    session().detach(m_file.schema);
    m_file = {};
    releaseSession();
}

QList<StoredRecord> TTable::fetchRecords(qint64 key, bool forward, int count, int skip)
{
    SqliteStatement &stmt = forward ? *m_stmts->forward : *m_stmts->backward;
    stmt.reset();
    stmt.bindInt(1, key);
    stmt.bindInt(2, count);
    stmt.bindInt(3, skip);
    QList<StoredRecord> records;
    try {
        while (stmt.step()) {
            StoredRecord &record = records.emplace_back();
            record.key = stmt.columnInt(0);
            record.invalid.fill(false, Fields().size());
            for (qsizetype i = 0; i < Fields().size(); ++i) {
                const FieldDef &def = Fields()[i]->def();
                QString problem;
                record.values << tablefile::readValue(stmt, int(i + 1), def, &problem);
                if (!problem.isEmpty())
                    record.invalid[i] = true;
                if (!problem.isEmpty() && record.problem.isEmpty())
                    record.problem =
                        tablefile::valueDoesNotFit(m_file.path, record.key, def.name, problem);
            }
        }
    } catch (const Error &e) {
        stmt.reset();
        throw tablefile::inFile(e, m_file.path);
    }
    // Reset at once: a statement left on a row would keep the file locked for reading.
    stmt.reset();
    return records;
}

void TTable::write(SqliteStatement &stmt, const QList<QVariant> &values, const QList<int> &fields)
{
    try {
        stmt.step();
        stmt.reset();
    } catch (const Error &e) {
        stmt.reset();
        fail(e, values, fields);
    }
}

void TTable::fail(const Error &e, const QList<QVariant> &values, const QList<int> &fields) const
{
    QList<const FieldDef *> defs;
    for (int i : fields)
        defs << &Fields()[i]->def();
    const int clash = tablefile::violatedKey(e, defs);
    if (clash >= 0) {
        throw Error::storage(tablefile::keyUsedInFile(m_file.path, values[fields[clash]].toString(),
                                                      defs[clash]->name),
                             e.code(), m_file.path);
    }
    throw tablefile::inFile(e, m_file.path);
}

qint64 TTable::storeNew(const QList<QVariant> &values)
{
    SqliteStatement &insert = *m_stmts->insert;
    insert.reset();
    int index = 1;
    for (int i : std::as_const(m_stmts->insertFields))
        tablefile::bindValue(insert, index++, Fields()[i]->def(), values[i]);
    // One statement outside any transaction is a transaction of its own, on disk when it returns.
    write(insert, values, m_stmts->insertFields);
    return sqlite3_last_insert_rowid(session().handle());
}

void TTable::storeChanges(qint64 key, const QList<QVariant> &values, const QList<bool> &assigned)
{
    // Only the fields that were assigned are written: a value nobody touched stays as stored,
    // even one that another program wrote outside its kind.
    QList<int> fields;
    for (int i = 0; i < assigned.size(); ++i) {
        if (assigned[i])
            fields << i;
    }
    if (fields.isEmpty())
        return;
    SqliteStatement update(session().handle(), m_stmts->sql.update(fields));
    int index = 1;
    for (int i : std::as_const(fields))
        tablefile::bindValue(update, index++, Fields()[i]->def(), values[i]);
    update.bindInt(index, key);
    write(update, values, fields);
    if (sqlite3_changes(session().handle()) == 0)
        throw error(
            QStringLiteral("The record was deleted by another program; nothing was stored"));
}

void TTable::storeDelete(qint64 key)
{
    SqliteStatement &remove = *m_stmts->remove;
    remove.reset();
    remove.bindInt(1, key);
    write(remove, {}, {});
}

void TTable::lockRecord(qint64 key)
{
    if (!session().lockRecord(m_file.schema, key)) {
        throw Error(tablefile::recordLocked(m_file.path));
    }
}

void TTable::unlockRecord(qint64 key)
{
    session().unlockRecord(m_file.schema, key);
}

int TTable::RecordCount()
{
    checkActive();
    SqliteStatement count(session().handle(), m_stmts->sql.count());
    count.step();
    return count.columnInt(0);
}
