#pragma once

#include "platform/db/fieldkind.h"
#include "platform/db/fieldtext.h"
#include "platform/db/tabledef.h"

#include <QList>
#include <QString>
#include <sqlite3.h>

class Error;

class SqliteStatement;
struct StoredCell;

// The on-disk form of a table: one SQLite database file holding one table named after the file,
// with the declared fields as columns in declared order. Kinds are kept by the declared column
// types and by CHECK constraints; an AutoInc field is an INTEGER PRIMARY KEY AUTOINCREMENT, so
// its numbers are never handed out twice. See docs/table-files.md.
namespace tablefile {

// The SQL that creates the table and its unique indexes.
QStringList createStatements(const TableDef &def);

// Makes a new, empty table file. Refuses (Error) when the file exists already.
void create(const QString &path, const TableDef &def);

FieldKind kindOfColumn(const QString &declaredType, bool autoIncrement);

// The columns of table `table` in attached database `schema`.
QList<StoredField> storedFields(sqlite3 *db, const QString &schema, const QString &table);

// Throws unless the database holds the table `table` (any letter case) and nothing that could
// run or stand in for it: no trigger, no view, no virtual table, no other table of its own.
// Returns the table's name as stored.
QString checkSchema(sqlite3 *db, const QString &schema, const QString &table, const QString &path);

// Binds a field's value in its stored form (integers, UTF-8 text, ISO dates) to a parameter.
void bindValue(SqliteStatement &stmt, int index, const FieldDef &field, const QVariant &value);
// Binds a value already in its stored form. Unless `copy`, its text must stay in place until the
// statement has been stepped.
void bindStored(SqliteStatement &stmt, int index, const fieldtext::StoredValue &value,
                bool copy = true);

// The value of a column of the current row as SQLite keeps it, for storedcell to read.
StoredCell cellOf(const SqliteStatement &stmt, int column);

// Reads a stored value. When it does not fit the field (another tool wrote it), returns a null
// QVariant and sets *problem to a description of what is there.
QVariant readValue(const SqliteStatement &stmt, int column, const FieldDef &field,
                   QString *problem);
// readValue without the QVariant, for walks over many rows: the value in its stored form
// (blank, the whole number, or the UTF-8 text; a date or time in the form isotext writes, into
// `buffer`, whatever form of it is stored). Its text lies in the statement's row or in `buffer`.
// The same values fit, and one that does not reads as blank with the same *problem.
fieldtext::StoredValue readStored(const SqliteStatement &stmt, int column, const FieldDef &field,
                                  QByteArray *buffer, QString *problem);

// When a write failed because a key value is taken already, the index in `fields` of the
// field whose value clashed; otherwise -1.
int violatedKey(const Error &e, const QList<const FieldDef *> &fields);

// A table file found damaged: what SQLite says of it, whether a write was refused for it, and
// what can still be done.
QString damaged(const QString &path, const QString &problem, bool writeRefused = false);

// The storage's message for a failed SQLite call on the file at `path`.
QString storageMessage(int resultCode, const QString &path, const QString &sqliteText);

// A storage error told about the file at `path`, the storage's words made the program's; any
// other error, or one that names its file already, as it is.
Error inFile(const Error &e, const QString &path);

// Messages about a table file, in the words the program shows.
// How the catalogue's messages (storagemessages.h) name the table file at `path`.
QString named(const QString &path);
// The lock file of a table file cannot serve; `what` says why.
QString lockFileFails(const QString &lockPath, const QString &what);

} // namespace tablefile
