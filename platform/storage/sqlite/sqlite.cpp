/*
 * Wraps SQLite's C interface. SqliteStatement prepares one statement on a connection it does not
 * own, binds values by number, steps and reads columns, and finalises the statement when
 * destroyed. The sqlite namespace runs plain statements, fetches the connection's error text and
 * opens connections with code-running features turned off. Every failure becomes Error::storage
 * with SQLite's message and result code.
 */
#include "platform/storage/sqlite/sqlite.h"

#include "platform/core/error.h"
#include "platform/db/isotext.h"
#include "platform/db/sqltext.h"

#include <QDateTime>
#include <QList>

SqliteStatement::SqliteStatement(sqlite3 *db, const QString &sql) : m_db(db)
{
    const QByteArray utf8 = sql.toUtf8();
    // The byte count spares SQLite a scan for the terminator; with a null tail pointer only the
    // first statement of the text is compiled and any later ones are ignored.
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr) != SQLITE_OK)
        throw Error::storage(sqlite::lastError(db), sqlite3_extended_errcode(db));
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The statement is reset so that its locks go at once, not when it is finalised.
    const QString message = sqlite::lastError(m_db);
    sqlite3_reset(m_stmt);
    throw Error::storage(message, rc);
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_stmt);
    // A reset keeps bound values, so they are cleared to NULL here and a rerun never reuses old
    // parameters.
    sqlite3_clear_bindings(m_stmt);
}

void SqliteStatement::bindNull(int index)
{
    sqlite3_bind_null(m_stmt, index);
}

void SqliteStatement::bindInt(int index, qint64 value)
{
    sqlite3_bind_int64(m_stmt, index, value);
}

void SqliteStatement::bindText(int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, needed because `utf8` is freed when this
    // returns.
    sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bindText(int index, const char *utf8, int bytes)
{
    sqlite3_bind_text(m_stmt, index, utf8, bytes, SQLITE_TRANSIENT);
}

void SqliteStatement::bindTextInPlace(int index, const char *utf8, int bytes)
{
    sqlite3_bind_text(m_stmt, index, utf8, bytes, SQLITE_STATIC);
}

void SqliteStatement::bindValue(int index, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        bindNull(index);
        break;
    case QMetaType::QDate:
        bindText(index, isotext::fromDate(value.toDate()));
        break;
    case QMetaType::QDateTime:
        bindText(index, isotext::fromDateTime(value.toDateTime()));
        break;
    // Only these three types bind as integers: a quint32 or a double goes to the default branch
    // and binds as its text, so 5u is bound as "5".
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        bindInt(index, value.toLongLong());
        break;
    default:
        // A null value of a known type, such as a null QString, still binds NULL.
        if (value.isNull())
            bindNull(index);
        else
            bindText(index, value.toString());
    }
}

void SqliteStatement::bind(const SqlParameters &parameters)
{
    // Numbers start at `first()`: with first 3 and two values, parameters 3 and 4 are bound.
    for (qsizetype i = 0; i < parameters.values().size(); ++i)
        bindValue(parameters.first() + int(i), parameters.values()[i]);
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString SqliteStatement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

int SqliteStatement::columnType(int column) const
{
    return sqlite3_column_type(m_stmt, column);
}

qint64 SqliteStatement::columnInt(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

QString SqliteStatement::columnText(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    // The text is fetched before its length, and the length keeps any embedded NUL bytes in the
    // result.
    return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column));
}

namespace sqlite {

void exec(sqlite3 *db, const QString &sql)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // SQLite may leave `message` null; the connection's text is used then, and freeing null
        // does nothing.
        const QString text = message ? QString::fromUtf8(message) : lastError(db);
        sqlite3_free(message);
        throw Error::storage(text, sqlite3_extended_errcode(db));
    }
}

QString lastError(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

sqlite3 *openHardened(const QString &uri, int flags)
{
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(uri.toUtf8().constData(), &db, flags | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle that holds the text and must be closed;
        // without one, only the code's generic text is known.
        const QString message = db ? lastError(db) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw Error::storage(message, rc);
    }
    // Extended codes let callers mask with 0xff to get the primary code, as the corruption checks
    // do.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // Double-quoted words are then never taken as string literals, so a misspelt column name fails
    // instead of reading as text.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    return db;
}

} // namespace sqlite
