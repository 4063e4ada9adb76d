#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <sqlite3.h>

// Thin owners of SQLite handles. Every failure becomes an Error carrying SQLite's own text.

class SqliteStatement
{
public:
    SqliteStatement(sqlite3 *db, const QString &sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // Steps once: true while a row is there, false when done. Throws on failure.
    bool step();
    void reset();

    void bindNull(int index);
    void bindInt(int index, qint64 value);
    void bindText(int index, const QString &text);
    void bindText(int index, const char *utf8, int bytes);
    // Binds text without a copy: it must stay in place until the statement has been stepped.
    void bindTextInPlace(int index, const char *utf8, int bytes);
    // Binds a value in a field kind's form (see fieldtext.h): blank as NULL, whole numbers as
    // integers, dates and times as the ISO text the table files store, so that they compare as
    // the stored text does, anything else as its text.
    void bindValue(int index, const QVariant &value);

    int columnCount() const;
    QString columnName(int column) const;
    bool isNull(int column) const;
    int columnType(int column) const;
    qint64 columnInt(int column) const;
    QString columnText(int column) const;

    sqlite3_stmt *handle() const { return m_stmt; }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

// The values of a statement's numbered parameters from ?first on, in the order they were added,
// each in a field kind's form (see SqliteStatement::bindValue): values never enter the text.
class SqlParameters
{
public:
    explicit SqlParameters(int first = 1) : m_first(first) {}
    // Adds a value; returns the parameter that stands for it in the statement ("?4").
    QString add(const QVariant &value);
    void bind(SqliteStatement &stmt) const;
    const QList<QVariant> &values() const { return m_values; }

private:
    int m_first;
    QList<QVariant> m_values;
};

namespace sqlite {

// Runs statements that return no rows. Throws Error with SQLite's text.
void exec(sqlite3 *db, const QString &sql);

// An identifier quoted for SQL ("name" with inner quotes doubled).
QString quoted(const QString &identifier);

// A string quoted as an SQL literal.
QString literal(const QString &text);

// The tables that a statement names where tables stand (after FROM, JOIN, INTO or UPDATE, and
// after a comma of a FROM clause), unquoted, "schema.table" when qualified, each once; not the
// names of its common table expressions nor table-valued functions.
QStringList tableNames(const QString &sql);

// SQLite's text for the last failure on the connection.
QString lastError(sqlite3 *db);

// Opens a connection for storage work: URI names, extended result codes, nothing from a file
// can run code (defensive mode, untrusted schema, no triggers, views or extensions).
sqlite3 *openHardened(const QString &uri, int flags);

} // namespace sqlite
