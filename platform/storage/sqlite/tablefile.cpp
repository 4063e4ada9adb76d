/*
 * Builds and reads the SQLite form of a table file: columnDefinition and createStatements turn a
 * TableDef into CREATE statements that create() runs in one transaction on a new file, while
 * storedFields, kindOfColumn and checkSchema turn an attached file back into fields and refuse
 * anything beyond its single table. bindValue and bindStored put values in their stored form into
 * statement parameters, and cellOf, readValue and readStored take a column of the current row back
 * through storedcell. violatedKey, storageMessage, inFile and the message helpers turn SQLite's
 * failures into the program's words, naming the file at the given path.
 */
#include "platform/storage/sqlite/tablefile.h"

#include "platform/core/error.h"
#include "platform/db/sqltext.h"
#include "platform/db/storagemessages.h"
#include "platform/db/storedcell.h"
#include "platform/storage/sqlite/sqlite.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace tablefile {

namespace {

// The column definition of one field: type, key and the CHECK that keeps its values in kind.
QString columnDefinition(const FieldDef &f)
{
    // Each CHECK below tests typeof as well as the range, because a column's type affinity stores
    // what it cannot convert as it came: 1.5 put into an INTEGER column stays a real, fails
    // typeof(...) = 'integer', and the row is refused.
    const QString c = sqltext::quoted(f.name);
    switch (f.kind) {
    case FieldKind::AutoInc:
        // The key's CHECK has no IS NULL branch; SQLite gives an INTEGER PRIMARY KEY a number when
        // NULL is inserted, so the check sees that number, from 1 up to the largest 32-bit signed
        // value.
        return QStringLiteral("%1 INTEGER PRIMARY KEY AUTOINCREMENT CHECK (%1 BETWEEN 1 AND "
                              "2147483647)")
            .arg(c);
    case FieldKind::SmallInt:
        return QStringLiteral("%1 SMALLINT CHECK (%1 IS NULL OR (typeof(%1) = 'integer' AND %1 "
                              "BETWEEN -32768 AND 32767))")
            .arg(c);
    case FieldKind::Integer:
        return QStringLiteral("%1 INTEGER CHECK (%1 IS NULL OR (typeof(%1) = 'integer' AND %1 "
                              "BETWEEN -2147483648 AND 2147483647))")
            .arg(c);
    case FieldKind::String:
        // Sizes count GBK bytes, which SQL cannot measure; every character takes at least one
        // byte, so the length in characters is a bound the file itself keeps.
        return QStringLiteral("%1 VARCHAR(%2) CHECK (%1 IS NULL OR (typeof(%1) = 'text' AND "
                              "length(%1) <= %2))")
            .arg(c)
            .arg(f.size);
    // A date must read back as itself through a Julian day number, which rolls a day that does
    // not exist (30 February) into the next month and so tells it apart.
    case FieldKind::Date:
        // IS rather than = makes text that is no date fail: date(julianday('abc')) is NULL, and
        // 'abc' IS NULL is false. The lower bound is a text comparison, so '0000-12-31' falls
        // below it.
        return QStringLiteral("%1 DATE CHECK (%1 IS NULL OR (typeof(%1) = 'text' AND %1 >= "
                              "'0001-01-01' AND date(julianday(%1)) IS %1))")
            .arg(c);
    case FieldKind::DateTime:
        // The stored text must carry milliseconds to read back as itself: '2020-01-01
        // 10:00:00.000' passes, while '2020-01-01 10:00:00' comes back with '.000' added and is
        // refused.
        return QStringLiteral(
                   "%1 DATETIME CHECK (%1 IS NULL OR (typeof(%1) = 'text' AND %1 >= "
                   "'0001-01-01' AND strftime('%Y-%m-%d %H:%M:%f', julianday(%1)) IS %1))")
            .arg(c);
    // Only the five kinds above can be created; every other kind, such as LargeInt, Memo or Float,
    // stops the whole create before any SQL is run.
    default:
        throw Error(QStringLiteral("Field '%1' is of kind %2, which a table file cannot hold")
                        .arg(f.name, kindName(f.kind)));
    }
}

} // namespace

// The first statement is always CREATE TABLE, with columns in the order of def.fields; each unique
// field adds an index named after the table and the field, so table staff with unique field code
// gets the index staff_code.
QStringList createStatements(const TableDef &def)
{
    QStringList columns;
    for (const FieldDef &f : def.fields)
        columns << columnDefinition(f);
    const QString table = sqltext::quoted(def.baseName());
    QStringList statements{QStringLiteral("CREATE TABLE %1 (\n  %2\n)")
                               .arg(table, columns.join(QStringLiteral(",\n  ")))};
    for (const QString &unique : def.uniqueFields) {
        statements << QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3)")
                          .arg(sqltext::quoted(def.baseName() + u'_' + unique), table,
                               sqltext::quoted(unique));
    }
    return statements;
}

void create(const QString &path, const TableDef &def)
{
    // Checked before opening, because mode=rwc would open an existing file and the CREATE TABLE
    // would then run against whatever it holds.
    if (QFileInfo::exists(path))
        throw Error(
            QStringLiteral("Table file '%1' exists already; it was left untouched").arg(path));
    sqlite3 *db = nullptr;
    try {
        // The path goes into a file: URI percent-encoded except for '/', so characters such as '?'
        // or '#' in it stay part of the name instead of starting the query or fragment.
        db = sqlite::openHardened(QStringLiteral("file:%1?mode=rwc")
                                      .arg(QString::fromUtf8(QUrl::toPercentEncoding(path, "/"))),
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        sqlite::exec(db, QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL"));
        // Table and indexes are made in one transaction, so the file never holds the table without
        // its unique indexes.
        sqlite::exec(db, QStringLiteral("BEGIN; %1; COMMIT").arg(createStatements(def).join(u';')));
    } catch (const Error &e) {
        // db is still null when the open itself failed; sqlite3_close on a null pointer does
        // nothing.
        sqlite3_close(db);
        throw Error(QStringLiteral("Cannot create table file '%1': %2").arg(path, e.message()));
    }
    sqlite3_close(db);
}

FieldKind kindOfColumn(const QString &declaredType, bool autoIncrement)
{
    // The declared type's first word decides; sizes in brackets do not matter.
    static const QRegularExpression word(QStringLiteral("^\\s*([A-Za-z]+)"));
    // A declared type with no leading letters, such as an empty one, captures nothing and ends as
    // Unknown; "VARCHAR(20)" gives VARCHAR and so String, and "UNSIGNED BIG INT" gives UNSIGNED
    // and so Unknown.
    const QString type = word.match(declaredType).captured(1).toUpper();
    // INTEGER means AutoInc only when SQLite reports the column as AUTOINCREMENT; a plain INTEGER
    // PRIMARY KEY is read as Integer.
    if (type == u"INTEGER" && autoIncrement)
        return FieldKind::AutoInc;
    if (type == u"SMALLINT" || type == u"TINYINT")
        return FieldKind::SmallInt;
    if (type == u"INTEGER" || type == u"INT" || type == u"MEDIUMINT")
        return FieldKind::Integer;
    if (type == u"BIGINT")
        return FieldKind::LargeInt;
    if (type == u"VARCHAR" || type == u"CHAR" || type == u"CHARACTER" || type == u"NVARCHAR" ||
        type == u"NCHAR" || type == u"VARYING")
        return FieldKind::String;
    if (type == u"TEXT" || type == u"CLOB")
        return FieldKind::Memo;
    if (type == u"DATE")
        return FieldKind::Date;
    if (type == u"DATETIME" || type == u"TIMESTAMP")
        return FieldKind::DateTime;
    if (type == u"TIME")
        return FieldKind::Time;
    if (type == u"REAL" || type == u"FLOAT" || type == u"DOUBLE" || type == u"NUMERIC" ||
        type == u"DECIMAL")
        return FieldKind::Float;
    if (type == u"BOOLEAN" || type == u"BOOL")
        return FieldKind::Boolean;
    if (type == u"BLOB")
        return FieldKind::Blob;
    return FieldKind::Unknown;
}

QList<StoredField> storedFields(sqlite3 *db, const QString &schema, const QString &table)
{
    QList<StoredField> fields;
    SqliteStatement info(db, QStringLiteral("PRAGMA %1.table_info(%2)")
                                 .arg(sqltext::quoted(schema), sqltext::quoted(table)));
    // table_info gives one row per column in stored order; its column 1 is the name and column 2
    // the declared type as written.
    while (info.step()) {
        StoredField f;
        f.name = info.columnText(1);
        f.declaredType = info.columnText(2);
        int autoinc = 0;
        // The result is not checked; autoinc stays 0 when the call fails, so the column is then
        // read as not auto-numbered.
        sqlite3_table_column_metadata(db, schema.toUtf8().constData(), table.toUtf8().constData(),
                                      f.name.toUtf8().constData(), nullptr, nullptr, nullptr,
                                      nullptr, &autoinc);
        f.kind = kindOfColumn(f.declaredType, autoinc != 0);
        fields << f;
    }
    return fields;
}

QString checkSchema(sqlite3 *db, const QString &schema, const QString &table, const QString &path)
{
    SqliteStatement objects(db,
                            QStringLiteral("SELECT type, name, tbl_name, sql FROM %1.sqlite_schema")
                                .arg(sqltext::quoted(schema)));
    QString found;
    // All objects are walked, so a trigger or view anywhere in the file refuses it even after the
    // table was found.
    while (objects.step()) {
        const QString type = objects.columnText(0);
        const QString name = objects.columnText(1);
        const QString sql = objects.columnText(3);
        if (type == u"trigger" || type == u"view") {
            throw Error(QStringLiteral("Table file '%1' holds a %2 ('%3'); a table file may hold "
                                       "only its table, and this one is refused")
                            .arg(path, type, name));
        }
        // Indexes and SQLite's own tables, such as sqlite_sequence that AUTOINCREMENT keeps, are
        // allowed and skipped.
        if (type != u"table" || name.startsWith(u"sqlite_", Qt::CaseInsensitive))
            continue;
        if (name.compare(table, Qt::CaseInsensitive) != 0 ||
            sql.contains(QStringLiteral("VIRTUAL"), Qt::CaseInsensitive) ||
            sql.contains(QStringLiteral("WITHOUT ROWID"), Qt::CaseInsensitive)) {
            throw Error(QStringLiteral("Table file '%1' holds the table '%2' besides or instead "
                                       "of '%3'; it is refused")
                            .arg(path, name, table));
        }
        // The name as stored is kept, so asking for staff in a file that holds Staff returns
        // Staff.
        found = name;
    }
    if (found.isEmpty())
        throw Error(QStringLiteral("Table file '%1' holds no table '%2'").arg(path, table));
    return found;
}

void bindValue(SqliteStatement &stmt, int index, const FieldDef &field, const QVariant &value)
{
    QByteArray text;
    // copy stays true, so SQLite takes its own copy of the text before the local buffer goes away.
    bindStored(stmt, index, fieldtext::storedValue(field, value, &text));
}

void bindStored(SqliteStatement &stmt, int index, const fieldtext::StoredValue &value, bool copy)
{
    switch (value.type) {
    case fieldtext::StoredValue::Blank:
        stmt.bindNull(index);
        break;
    case fieldtext::StoredValue::Number:
        stmt.bindInt(index, value.number);
        break;
    case fieldtext::StoredValue::Text:
        // Without copy SQLite points at value.text, which must outlive the step, as the header
        // asks.
        if (copy)
            stmt.bindText(index, value.text.data(), int(value.text.size()));
        else
            stmt.bindTextInPlace(index, value.text.data(), int(value.text.size()));
        break;
    }
}

StoredCell cellOf(const SqliteStatement &stmt, int column)
{
    sqlite3_stmt *h = stmt.handle();
    StoredCell cell;
    switch (sqlite3_column_type(h, column)) {
    case SQLITE_INTEGER:
        cell.type = StoredCell::Integer;
        cell.integer = sqlite3_column_int64(h, column);
        break;
    case SQLITE_FLOAT:
    // sqlite3_column_text is called before sqlite3_column_bytes, so the byte count is that of the
    // text just produced; for a real it is the real converted to text.
    case SQLITE_TEXT:
        // A real's text is only ever shown; SQLite writes it as it prints real numbers.
        cell.type =
            sqlite3_column_type(h, column) == SQLITE_FLOAT ? StoredCell::Real : StoredCell::Text;
        cell.bytes = QByteArrayView(reinterpret_cast<const char *>(sqlite3_column_text(h, column)),
                                    sqlite3_column_bytes(h, column));
        break;
    case SQLITE_BLOB:
        cell.type = StoredCell::Blob;
        cell.bytes = QByteArrayView(static_cast<const char *>(sqlite3_column_blob(h, column)),
                                    sqlite3_column_bytes(h, column));
        break;
    // SQL NULL, and any other type, leaves the cell as StoredCell makes it by default.
    default:
        break;
    }
    return cell;
}

QVariant readValue(const SqliteStatement &stmt, int column, const FieldDef &field, QString *problem)
{
    return storedcell::read(cellOf(stmt, column), field, problem);
}

fieldtext::StoredValue readStored(const SqliteStatement &stmt, int column, const FieldDef &field,
                                  QByteArray *buffer, QString *problem)
{
    return storedcell::readStored(cellOf(stmt, column), field, buffer, problem);
}

int violatedKey(const Error &e, const QList<const FieldDef *> &fields)
{
    // Extended result codes are compared, so other constraint failures such as a CHECK or NOT NULL
    // give -1.
    if (e.code() != SQLITE_CONSTRAINT_UNIQUE && e.code() != SQLITE_CONSTRAINT_PRIMARYKEY)
        return -1;
    // SQLite names the clashing column: "UNIQUE constraint failed: ryxx.员工号".
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // The leading '.' keeps a field from matching by the end of another's name: for "UNIQUE
        // constraint failed: staff.code" and fields [name, code] the result is 1, and a field
        // named ode does not match.
        if (e.message().endsWith(u'.' + fields[i]->name))
            return int(i);
    }
    return -1;
}

QString damaged(const QString &path, const QString &problem, bool writeRefused)
{
    return QStringLiteral("Table file '%1' is damaged (%2)%3. What can still be read is saved by "
                          "\"vantorel-tables export %1 FILE.csv\"; \"vantorel-tables check\" on "
                          "its folder names every damaged table")
        .arg(path, problem,
             writeRefused ? QStringLiteral("; nothing was written to it") : QString());
}

QString storageMessage(int resultCode, const QString &path, const QString &sqliteText)
{
    // Masking with 0xff turns an extended result code into its primary one, so
    // SQLITE_BUSY_SNAPSHOT is told of as SQLITE_BUSY.
    switch (resultCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("Table file '%1' is locked by another program; try again when it "
                              "is free")
            .arg(path);
    case SQLITE_NOTADB:
        return QStringLiteral("Table file '%1' is damaged or is not a table file").arg(path);
    case SQLITE_CORRUPT:
        return damaged(path, sqliteText);
    case SQLITE_READONLY:
        return QStringLiteral("Table file '%1' can only be read; nothing was written").arg(path);
    case SQLITE_FULL:
        return QStringLiteral("The disk that holds table file '%1' is full; nothing was written")
            .arg(path);
    case SQLITE_CANTOPEN:
        return QStringLiteral("Table file '%1' cannot be opened (%2)").arg(path, sqliteText);
    case SQLITE_IOERR:
        return QStringLiteral("Table file '%1' could not be read or written (%2)")
            .arg(path, sqliteText);
    default:
        return QStringLiteral("Table file '%1': %2").arg(path, sqliteText);
    }
}

Error inFile(const Error &e, const QString &path)
{
    // An error that names its place already passes unchanged, so calling inFile on an error twice
    // leaves it as the first call made it.
    if (!e.isStorage() || !e.where().isEmpty())
        return e;
    Error named = Error::storage(storageMessage(e.code(), path, e.reason()), e.code(), path);
    // SQLite's own text moves into the detail, while the message becomes the storage's words for
    // the file.
    return named.withDetail(e.reason());
}

QString named(const QString &path)
{
    return QStringLiteral("Table file '%1'").arg(path);
}

QString lockFileFails(const QString &lockPath, const QString &what)
{
    return QStringLiteral("The record cannot be locked: lock file '%1' %2").arg(lockPath, what);
}

} // namespace tablefile
