#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <sqlite3.h>

class SqlParameters;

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
    // Binds the values of `parameters` to their numbers.
    void bind(const SqlParameters &parameters);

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

namespace sqlite {

// Runs statements that return no rows. Throws Error with SQLite's text.
void exec(sqlite3 *db, const QString &sql);

// SQLite's text for the last failure on the connection.
QString lastError(sqlite3 *db);

// Opens a connection for storage work: URI names, extended result codes, nothing from a file
// can run code (defensive mode, untrusted schema, no triggers, views or extensions).
sqlite3 *openHardened(const QString &uri, int flags);

} // namespace sqlite
