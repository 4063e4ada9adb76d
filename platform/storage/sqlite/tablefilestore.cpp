/*
 * Serves one table file of a folder as a TableStore: the file is attached on the folder's shared
 * SQLite connection, declare() checks the declared fields against the stored columns and prepares
 * the reading, inserting and removing statements, and the other methods bind and step them.
 * declare() must run before any other method, since they use the statements it makes. Writes check
 * the file is intact first and translate SQLite errors through fail() into messages naming the
 * file, the clashing key or used-up numbers. load() wraps a FileLoader in one immediate
 * transaction that adds queued rows in batches, and scan() and integrityProblems() walk the whole
 * file.
 */
#include "platform/storage/sqlite/tablefilestore.h"

#include "platform/core/error.h"
#include "platform/db/batchloader.h"
#include "platform/db/sqltext.h"
#include "platform/db/storagemessages.h"
#include "platform/db/storedcell.h"
#include "platform/db/tablesql.h"
#include "platform/storage/sqlite/sqlite.h"
#include "platform/storage/sqlite/tablefile.h"

#include <vector>

struct TableFileStore::Statements
{
    // Made by a constructor: clang 14, which builds the fuzz targets, makes no aggregate from
    // parentheses.
    explicit Statements(TableSql s) : sql(std::move(s)) {}
    TableSql sql;
    std::unique_ptr<SqliteStatement> forward, backward, insert, remove;
    // The insert's parameters follow this list in order, and insert() and fail() map a parameter
    // back to its field through it.
    QList<int> insertFields;       // the fields the insert names: all but the auto-numbered
    SqlParameters filterValues{4}; // the filter's values in forward and backward
};

TableFileStore::TableFileStore(const QString &folder, const QString &tableName)
    : m_session(FolderSession::forFolder(folder)), m_file(m_session->attach(tableName))
{
}

void TableFileStore::declare(QList<FieldDef> fields)
{
    // The statements are built into a local and moved into m_stmts only once all four are
    // prepared, so a failure leaves the earlier ones in place.
    m_fields = std::move(fields);
    try {
        sqlite3 *db = m_session->handle();
        // Any Error thrown while checking the stored columns against the declared fields reaches
        // the caller as an error about this file.
        matchFields(m_fields, tablefile::storedFields(db, m_file.schema, m_file.table));
        auto stmts = std::make_unique<Statements>(TableSql(m_file.schema, m_file.table, m_fields));
        const auto prepare = [&](const QString &sql) {
            return std::make_unique<SqliteStatement>(db, sql);
        };
        stmts->insertFields = stmts->sql.insertableFields();
        stmts->forward = prepare(stmts->sql.selectAfter(m_filter, stmts->filterValues));
        stmts->backward = prepare(stmts->sql.selectBefore(m_filter, stmts->filterValues));
        stmts->insert = prepare(stmts->sql.insert(stmts->insertFields));
        stmts->remove = prepare(stmts->sql.remove());
        m_stmts = std::move(stmts);
    } catch (const Error &e) {
        throw tablefile::inFile(e, m_file.path);
    }
}

TableFileStore::~TableFileStore()
{
    // The statements go first so that none of this store still uses the schema when the session
    // detaches it.
    m_stmts.reset();
    m_session->detach(m_file.schema);
}

QList<StoredRecord> TableFileStore::fetch(qint64 key, bool forward, int count, int skip)
{
    SqliteStatement &stmt = forward ? *m_stmts->forward : *m_stmts->backward;
    stmt.reset();
    // Parameters 1 to 3 are bound by hand, and the filter's values were collected into a list made
    // with 4 to follow them.
    stmt.bindInt(1, key);
    stmt.bindInt(2, count);
    stmt.bindInt(3, skip);
    stmt.bind(m_stmts->filterValues);
    QList<StoredRecord> records;
    try {
        while (stmt.step()) {
            StoredRecord &record = records.emplace_back();
            // Column 0 holds the key, so field i is read from column i + 1.
            record.key = stmt.columnInt(0);
            record.invalid.fill(false, m_fields.size());
            for (qsizetype i = 0; i < m_fields.size(); ++i) {
                const FieldDef &def = m_fields[i];
                QString problem;
                record.values << tablefile::readValue(stmt, int(i + 1), def, &problem);
                // A value that does not fit marks its field invalid and reads as null, while only
                // the first such value of the record gives the record's problem.
                if (!problem.isEmpty())
                    record.invalid[i] = true;
                if (!problem.isEmpty() && record.problem.isEmpty())
                    record.problem = storagemessages::valueDoesNotFit(
                        tablefile::named(m_file.path), record.key, def.name, problem);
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

void TableFileStore::write(SqliteStatement &stmt, const QList<QVariant> &values,
                           const QList<int> &fields)
{
    try {
        // The statement is reset even when step succeeds, so it holds no lock on the file
        // afterwards.
        stmt.step();
        stmt.reset();
    } catch (const Error &e) {
        // Reset before fail, which always throws and so would otherwise leave the statement
        // unreset.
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
    // For a remove the field lists are empty, so no clash is found and the error is told of as a
    // file error.
    const int clash = tablefile::violatedKey(e, defs);
    if (clash >= 0) {
        throw Error::storage(
            storagemessages::nothingStored(
                tablefile::named(m_file.path),
                storagemessages::keyUsed(values[fields[clash]].toString(), defs[clash]->name)),
            e.code(), m_file.path);
    }
    throw tablefile::inFile(e, m_file.path);
}

qint64 TableFileStore::insert(const QList<QVariant> &values)
{
    // Checked before binding, so nothing is written to a file the session holds damaged.
    m_session->requireIntact(m_file.schema);
    SqliteStatement &insert = *m_stmts->insert;
    insert.reset();
    int index = 1;
    for (int i : std::as_const(m_stmts->insertFields))
        tablefile::bindValue(insert, index++, m_fields[i], values[i]);
    // One statement outside any transaction is a transaction of its own, on disk when it returns.
    try {
        write(insert, values, m_stmts->insertFields);
    } catch (const Error &e) {
        // Only a constraint failure is checked for used-up numbers; when they are not the cause
        // the error from write(), already told of by fail(), is rethrown as it is.
        const QString usedUp = (e.code() & 0xff) == SQLITE_CONSTRAINT ? numbersUsedUp() : QString();
        if (usedUp.isEmpty())
            throw;
        throw Error::storage(storagemessages::nothingStored(tablefile::named(m_file.path), usedUp),
                             e.code(), m_file.path);
    }
    // The rowid of the last insert on the shared connection, read at once after this insert.
    return sqlite3_last_insert_rowid(m_session->handle());
}

QString TableFileStore::numbersUsedUp() const
{
    const int field = autoNumberedField(m_fields);
    if (field < 0)
        return {};
    sqlite3 *db = m_session->handle();
    // SQLite numbers a record after the highest number stored and, in a table that counts its
    // numbers (AUTOINCREMENT, which keeps sqlite_sequence), after the highest it ever gave.
    const QByteArray schema = m_file.schema.toUtf8();
    // The call succeeds only when this schema has a sqlite_sequence table with a seq column, which
    // SQLite makes for a table with an AUTOINCREMENT column.
    const bool counted =
        sqlite3_table_column_metadata(db, schema.constData(), "sqlite_sequence", "seq", nullptr,
                                      nullptr, nullptr, nullptr, nullptr) == SQLITE_OK;
    try {
        // The highest of the largest stored key and, when counted, the sequence's value: a table
        // whose largest key is 100 but whose seq reached kHighestAutoNumber still reports its
        // numbers as used up.
        SqliteStatement highest(
            db, QStringLiteral("SELECT max(coalesce((SELECT max(%1) FROM %2), 0), %3)")
                    .arg(m_stmts->sql.key(), m_stmts->sql.qualified(),
                         counted ? QStringLiteral("coalesce((SELECT seq FROM %1.sqlite_sequence "
                                                  "WHERE name = ?1), 0)")
                                       .arg(sqltext::quoted(m_file.schema))
                                 : QStringLiteral("0")));
        if (counted)
            highest.bindText(1, m_file.table);
        highest.step();
        if (highest.columnInt(0) >= kHighestAutoNumber)
            return storagemessages::numbersUsedUp(m_fields[field].name);
    } catch (const Error &) {
        // A table that cannot be looked at is told of by the failure that led here.
    }
    return {};
}

TableStore::Update TableFileStore::update(qint64 key, const QList<QVariant> &values,
                                          const QList<bool> &assigned, qint64)
{
    // A table file keeps no versions: the record lock and the comparison at Edit serve.
    QList<int> fields;
    // Only assigned fields are set: assigned [false, true, true] gives fields [1, 2], bound to
    // parameters 1 and 2, with the key at 3.
    for (int i = 0; i < assigned.size(); ++i) {
        if (assigned[i])
            fields << i;
    }
    // Nothing assigned means nothing is written, not even the intact check.
    if (fields.isEmpty())
        return Update::Stored;
    m_session->requireIntact(m_file.schema);
    // Prepared on each call, because the set of assigned fields changes the SQL.
    SqliteStatement update(m_session->handle(), m_stmts->sql.update(fields));
    int index = 1;
    for (int i : std::as_const(fields))
        tablefile::bindValue(update, index++, m_fields[i], values[i]);
    update.bindInt(index, key);
    write(update, values, fields);
    // No row changed means no record with this key is left, which is reported as Missing rather
    // than as an error.
    return sqlite3_changes(m_session->handle()) != 0 ? Update::Stored : Update::Missing;
}

void TableFileStore::remove(qint64 key)
{
    m_session->requireIntact(m_file.schema);
    SqliteStatement &remove = *m_stmts->remove;
    remove.reset();
    remove.bindInt(1, key);
    write(remove, {}, {});
}

void TableFileStore::lock(qint64 key)
{
    // The session keeps the record locks; false means the record is locked already.
    if (!m_session->lockRecord(m_file.schema, key))
        throw Error(storagemessages::recordLocked(tablefile::named(m_file.path)));
}

void TableFileStore::unlock(qint64 key)
{
    m_session->unlockRecord(m_file.schema, key);
}

int TableFileStore::count()
{
    SqlParameters parameters;
    // A statement that gives no row counts as 0.
    return int(number(m_stmts->sql.count(m_filter, parameters), parameters).value_or(0));
}

void TableFileStore::setFilter(const RecordFilter &filter)
{
    // The reading statements are made anew for the filter; the old ones serve until they are.
    SqlParameters values(4);
    std::unique_ptr<SqliteStatement> forward, backward;
    try {
        sqlite3 *db = m_session->handle();
        // Both are prepared before anything is replaced, so a filter that fails to prepare leaves
        // the old statements and filter in use.
        forward = std::make_unique<SqliteStatement>(db, m_stmts->sql.selectAfter(filter, values));
        SqlParameters again(4);
        // The backward statement collects its values into a separate list that is dropped; fetch
        // binds the forward list's values to both statements.
        backward = std::make_unique<SqliteStatement>(db, m_stmts->sql.selectBefore(filter, again));
    } catch (const Error &e) {
        throw tablefile::inFile(e, m_file.path);
    }
    m_stmts->forward = std::move(forward);
    m_stmts->backward = std::move(backward);
    m_stmts->filterValues = values;
    m_filter = filter;
}

std::optional<qint64> TableFileStore::find(const TextSearch &search, qint64 from, qint64 to,
                                           bool forward)
{
    SqlParameters parameters(3);
    // The lambda puts from and to into parameters 1 and 2, before the collected parameters are
    // bound.
    return number(m_stmts->sql.find(m_filter, search, forward, parameters), parameters,
                  [&](SqliteStatement &stmt) {
                      stmt.bindInt(1, from);
                      stmt.bindInt(2, to);
                  });
}

int TableFileStore::countMatches(const TextSearch &search)
{
    SqlParameters parameters;
    return int(
        number(m_stmts->sql.countMatches(m_filter, search, parameters), parameters).value_or(0));
}

std::optional<qint64> TableFileStore::number(const QString &sql, const SqlParameters &parameters,
                                             const std::function<void(SqliteStatement &)> &bind)
{
    try {
        SqliteStatement stmt(m_session->handle(), sql);
        if (bind)
            bind(stmt);
        stmt.bind(parameters);
        // No row gives nullopt; otherwise the first column of the first row.
        if (!stmt.step())
            return std::nullopt;
        return stmt.columnInt(0);
    } catch (const Error &e) {
        throw tablefile::inFile(e, m_file.path);
    }
}

QList<int> TableFileStore::insertableFields() const
{
    return m_stmts->sql.insertableFields();
}

// Adds records inside the transaction that load() holds. A batch that SQLite refuses is rolled
// back as a whole by its statement.
class TableFileStore::FileLoader : public BatchLoader
{
public:
    FileLoader(const TableFileStore &store, const QList<int> &fields, const RecordPlace &place)
        : BatchLoader(store.m_fields, fields), m_store(store), m_place(place),
          m_single(prepare(fields, 1)), m_full(prepare(fields, kBatch))
    {
    }

private:
    std::unique_ptr<SqliteStatement> prepare(const QList<int> &fields, int rows) const
    {
        // The connection is the store's shared one, and the insert names the fields being loaded,
        // repeated for the given number of rows.
        return std::make_unique<SqliteStatement>(m_store.m_session->handle(),
                                                 m_store.m_stmts->sql.insert(fields, rows));
    }

    bool storeBatch() override
    {
        try {
            // All kBatch queued rows go in one statement, which SQLite runs or refuses as a whole.
            run(*m_full, 0, kBatch);
            return true;
        } catch (const Error &e) {
            // A constraint failure returns false and leaves the batch to BatchLoader; any other
            // failure stops the load as a file error.
            if ((e.code() & 0xff) != SQLITE_CONSTRAINT)
                throw tablefile::inFile(e, m_store.m_file.path);
            return false;
        }
    }

    void storeRow(qsizetype row) override { run(*m_single, row, 1); }

    void run(SqliteStatement &stmt, qsizetype first, qsizetype count)
    {
        stmt.reset();
        int index = 1;
        // Parameters run row by row and, in each row, field by field: with 3 fields, row first + 1
        // starts at parameter 4.
        for (qsizetype r = first; r < first + count; ++r) {
            for (qsizetype i = 0; i < m_fields.size(); ++i)
                tablefile::bindStored(stmt, index++, value(r, i), false);
        }
        stmt.step();
    }

    [[noreturn]] void refuse(const Error &e, qsizetype row) const override
    {
        // Here m_fields is the loaded fields, so the clash's index picks the field in the row
        // shown to the user.
        const int clash = tablefile::violatedKey(e, m_fields);
        if (clash >= 0)
            throw Error(m_place(line(row), m_fields[clash]->name) +
                        storagemessages::keyUsed(shown(row, clash)));
        if ((e.code() & 0xff) == SQLITE_CONSTRAINT) {
            // A row that gave its own number did not take the next one, so used-up numbers are not
            // looked for.
            const QString usedUp = numbered(row) ? QString() : m_store.numbersUsedUp();
            throw Error(m_place(line(row), QString()) + (usedUp.isEmpty() ? e.message() : usedUp));
        }
        throw tablefile::inFile(e, m_store.m_file.path);
    }

    // Whether queued record `row` gives its number rather than taking the next.
    bool numbered(qsizetype row) const
    {
        for (qsizetype i = 0; i < m_fields.size(); ++i) {
            // Only the first AutoInc field decides; a blank value there means the file numbers the
            // row.
            if (m_fields[i]->kind == FieldKind::AutoInc)
                return value(row, i).type != fieldtext::StoredValue::Blank;
        }
        return false;
    }

    const TableFileStore &m_store;
    const RecordPlace &m_place;
    std::unique_ptr<SqliteStatement> m_single;
    std::unique_ptr<SqliteStatement> m_full;
};

void TableFileStore::load(const QList<int> &fields, const RecordPlace &place,
                          const std::function<void(Loader &)> &work)
{
    sqlite3 *db = m_session->handle();
    // Refused before the transaction, so nothing is begun for a file that can only be read.
    if (m_file.readOnly)
        throw Error(tablefile::storageMessage(SQLITE_READONLY, m_file.path, QString()));
    m_session->requireIntact(m_file.schema);
    try {
        // IMMEDIATE takes the write lock at once, so a file another program is writing fails here
        // rather than partway through the rows.
        sqlite::exec(db, QStringLiteral("BEGIN IMMEDIATE"));
    } catch (const Error &e) {
        throw tablefile::inFile(e, m_file.path);
    }
    try {
        FileLoader loader(*this, fields, place);
        work(loader);
        loader.flush();
        sqlite::exec(db, QStringLiteral("COMMIT"));
    } catch (const Error &e) {
        // The rollback's own result is ignored; the error that led here is the one reported.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        // Constraint failures and errors that are not the storage's are rethrown as they are,
        // since refuse() has already placed them in the input.
        if (e.isStorage() && (e.code() & 0xff) != SQLITE_CONSTRAINT)
            throw tablefile::inFile(e, m_file.path);
        throw;
    }
}

void TableFileStore::scan(
    const std::function<void(qint64 key, const fieldtext::StoredValue *values)> &visit)
{
    // values and buffers are reused for every row, so the pointer given to visit holds the current
    // row only until the next step.
    std::vector<fieldtext::StoredValue> values(size_t(m_fields.size()));
    std::vector<QByteArray> buffers(size_t(m_fields.size()));
    try {
        SqliteStatement rows(m_session->handle(), m_stmts->sql.selectAll());
        while (rows.step()) {
            const qint64 key = rows.columnInt(0);
            QString problem;
            const int bad = storedcell::readRecord(
                m_fields, [&](int field) { return tablefile::cellOf(rows, field + 1); },
                values.data(), buffers.data(), &problem);
            // Unlike fetch, one value that does not fit ends the whole scan with an error naming
            // the record and field.
            if (bad >= 0) {
                throw Error(storagemessages::valueDoesNotFit(tablefile::named(m_file.path), key,
                                                             m_fields[bad].name, problem));
            }
            visit(key, values.data());
        }
    } catch (const Error &e) {
        throw tablefile::inFile(e, m_file.path);
    }
}

QStringList TableFileStore::integrityProblems()
{
    SqliteStatement integrity(
        m_session->handle(),
        QStringLiteral("PRAGMA %1.integrity_check").arg(sqltext::quoted(m_file.schema)));
    QStringList problems;
    while (integrity.step()) {
        // SQLite gives a single row "ok" for an intact file, so an intact file yields an empty
        // list.
        if (integrity.columnText(0) != u"ok")
            problems << integrity.columnText(0);
    }
    return problems;
}
