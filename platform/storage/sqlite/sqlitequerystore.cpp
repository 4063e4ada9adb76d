#include "platform/storage/sqlite/sqlitequerystore.h"

#include "platform/core/error.h"
#include "platform/db/sqltext.h"
#include "platform/storage/sqlite/sqlite.h"
#include "platform/storage/sqlite/tablefile.h"

#include <cstring>

namespace {

// While it lives, notes the attached databases that statements being prepared read from.
class SchemaNotes
{
public:
    SchemaNotes(sqlite3 *db, QStringList *schemas) : m_db(db)
    {
        sqlite3_set_authorizer(db, note, schemas);
    }
    ~SchemaNotes() { sqlite3_set_authorizer(m_db, nullptr, nullptr); }
    SchemaNotes(const SchemaNotes &) = delete;
    SchemaNotes &operator=(const SchemaNotes &) = delete;

private:
    static int note(void *schemas, int action, const char *, const char *, const char *database,
                    const char *)
    {
        auto *list = static_cast<QStringList *>(schemas);
        const QString name = QString::fromUtf8(database);
        if (action == SQLITE_READ && database && !list->contains(name))
            list->append(name);
        return SQLITE_OK;
    }
    sqlite3 *m_db;
};

// Whether SQLite finds the table `name` ("schema.table" or a bare name) on the connection.
bool knowsTable(sqlite3 *db, const QString &name)
{
    const qsizetype dot = name.indexOf(u'.');
    const QByteArray schema = dot < 0 ? QByteArray() : name.left(dot).toUtf8();
    const QByteArray table = name.mid(dot + 1).toUtf8();
    return sqlite3_table_column_metadata(db, dot < 0 ? nullptr : schema.constData(),
                                         table.constData(), nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr) == SQLITE_OK;
}

} // namespace

SqliteQueryStore::SqliteQueryStore(const QString &folder, const QString &sql,
                                   const QList<QVariant> &parameters)
    : m_session(FolderSession::forFolder(folder)), m_sql(sql), m_parameters(parameters)
{
    sqlite3 *db = m_session->handle();
    try {
        // A table the statement names that SQLite does not find is a file of the folder; it is
        // attached before the statement is read.
        for (const QString &name : sqltext::tableNames(sql)) {
            if (!knowsTable(db, name))
                m_held << m_session->attach(name).schema;
        }
        QStringList schemas;
        {
            SchemaNotes notes(db, &schemas);
            m_stmt = std::make_unique<SqliteStatement>(db, sql);
        }
        bindParameters(*m_stmt);
        // Files that other datasets attached are read too; hold them while the statement lives.
        for (const QString &schema : std::as_const(schemas)) {
            if (!m_held.contains(schema) && m_session->retain(schema))
                m_held << schema;
        }
    } catch (const Error &) {
        release();
        throw;
    }
    m_memo.resize(size_t(m_stmt->columnCount()));
}

SqliteQueryStore::~SqliteQueryStore()
{
    release();
}

void SqliteQueryStore::release()
{
    // The statement goes first: a file still being read cannot be detached.
    m_stmt.reset();
    for (const QString &schema : std::as_const(m_held))
        m_session->detach(schema);
    m_held.clear();
}

void SqliteQueryStore::bindParameters(SqliteStatement &stmt) const
{
    // Dates and times in the form the table files store them, so that they compare as the
    // stored text does.
    for (qsizetype i = 0; i < m_parameters.size(); ++i)
        stmt.bindValue(int(i) + 1, m_parameters[i]);
}

bool SqliteQueryStore::readsOnly() const
{
    return sqlite3_stmt_readonly(m_stmt->handle()) != 0;
}

QList<StoredField> SqliteQueryStore::columns() const
{
    QStringList stored;
    for (int i = 0; i < m_stmt->columnCount(); ++i)
        stored << m_stmt->columnName(i);
    const QStringList names = uniqueColumnNames(stored);
    QList<StoredField> columns;
    for (int i = 0; i < names.size(); ++i) {
        const char *type = sqlite3_column_decltype(m_stmt->handle(), i);
        const QString declared = QString::fromUtf8(type ? type : "");
        columns << StoredField{names[i], declared, tablefile::kindOfColumn(declared, false)};
    }
    return columns;
}

bool SqliteQueryStore::step()
{
    // A failing step resets the statement itself.
    try {
        if (m_stmt->step())
            return true;
    } catch (const Error &e) {
        throw m_session->damagedAmong(e, m_held);
    }
    // Past the last row: the reset ends the read of the files, so that other programs may
    // write them.
    m_stmt->reset();
    return false;
}

void SqliteQueryStore::restart()
{
    m_stmt->reset();
    for (ReadMemo &memo : m_memo)
        memo.type = -1;
}

qint64 SqliteQueryStore::count()
{
    SqliteStatement count(m_session->handle(),
                          QStringLiteral("SELECT count(*) FROM (") + m_sql + u')');
    bindParameters(count);
    try {
        count.step();
    } catch (const Error &e) {
        throw m_session->damagedAmong(e, m_held);
    }
    return count.columnInt(0);
}

bool SqliteQueryStore::read(int column, const FieldDef &field, QVariant &into)
{
    // Only accessors that keep the stored type are used for the comparison with the row before.
    ReadMemo &memo = m_memo[size_t(column)];
    // One call on the statement; the value's own accessors need no lock of the connection.
    sqlite3_value *value = sqlite3_column_value(m_stmt->handle(), column);
    const int type = sqlite3_value_type(value);
    qint64 integer = 0;
    double real = 0;
    const char *bytes = nullptr;
    int size = 0;
    switch (type) {
    case SQLITE_INTEGER:
        integer = sqlite3_value_int64(value);
        break;
    case SQLITE_FLOAT:
        real = sqlite3_value_double(value);
        break;
    case SQLITE_TEXT:
        bytes = reinterpret_cast<const char *>(sqlite3_value_text(value));
        size = sqlite3_value_bytes(value);
        break;
    case SQLITE_BLOB:
        bytes = static_cast<const char *>(sqlite3_value_blob(value));
        size = sqlite3_value_bytes(value);
        break;
    }
    const QByteArrayView stored(bytes, size);
    if (memo.type == type && memo.integer == integer &&
        std::memcmp(&memo.real, &real, sizeof real) == 0 && memo.bytes == stored)
        return false;
    if (!memo.problem.isEmpty())
        memo.problem.clear();
    into = tablefile::readValue(*m_stmt, column, field, &memo.problem);
    memo.type = type;
    memo.integer = integer;
    memo.real = real;
    // Kept in place: the buffer is reused from row to row.
    memo.bytes.resize(size);
    if (size > 0)
        std::memcpy(memo.bytes.data(), bytes, size_t(size));
    return true;
}

fieldtext::StoredValue SqliteQueryStore::readStored(int column, const FieldDef &field)
{
    ReadMemo &memo = m_memo[size_t(column)];
    // A read() after this one converts afresh: its value was not kept.
    memo.type = -1;
    if (!memo.problem.isEmpty())
        memo.problem.clear();
    return tablefile::readStored(*m_stmt, column, field, &memo.stored, &memo.problem);
}
