#pragma once

#include "platform/db/displaytextsql.h"
#include "platform/db/fieldkind.h"

#include <QList>
#include <QString>

class SqlParameters;
struct RecordFilter;
struct TextSearch;

// The statements that read and write one table, built from its declared fields: the one place
// that writes SQL for a table, so that the program and vantorel-tables store and read alike, on
// either engine. A field is named by its column (see column()); the first column of every
// SELECT is the record's key: the row number (rowid) of a table file, the key column on a
// server. Fields are passed as indexes into the list given to the constructor. A filter's and a
// search's values are bound, never written into the statement: they go to the SqlParameters
// given, whose numbers follow the statement's own (SQLite's "?N", which a server session turns
// into its own).
class TableSql
{
public:
    // `schema` is the name the file is attached under (the server's schema), `table` the table's
    // name in it; `key` the column that holds the record's key ("rowid" in a table file).
    TableSql(const QString &schema, const QString &table, QList<FieldDef> fields,
             SqlEngine engine = SqlEngine::Sqlite, const QString &key = QStringLiteral("rowid"));

    QString qualified() const;
    // The column that holds the record's key.
    const QString &key() const { return m_key; }
    // What every SELECT reads of a record, in order: the key (as "vantorel_key"), the fields,
    // and on a server the version (as "vantorel_version").
    QString columns() const;
    // The column of field `field`, quoted: its declared name, on a server in lower case where it
    // is made of the letters A to Z (as an unquoted name folds), so that statements written
    // with unquoted names find it.
    QString column(int field) const;
    // The name a server keeps for a field or table named `name`.
    static QString serverName(const QString &name);
    // The fields that an insert names: all but those the file numbers or computes itself.
    QList<int> insertableFields() const;

    // Every record in key order. On a server, the record's version (see StoredRecord) follows
    // the fields.
    QString selectAll() const;
    // Up to ?2 records after key ?1 in key order, skipping ?3; before it, nearest first. Only
    // those that `filter` shows; its parameters number from ?4.
    QString selectAfter(const RecordFilter &filter, SqlParameters &parameters) const;
    QString selectBefore(const RecordFilter &filter, SqlParameters &parameters) const;
    // The number of records that `filter` shows; its parameters number from ?1.
    QString count(const RecordFilter &filter, SqlParameters &parameters) const;
    // The key of the first record after ?1 and at most ?2 (forward), or of the last before ?1
    // and at least ?2, that `filter` shows and that matches `search` (see TextSearch); the
    // parameters number from ?3.
    QString find(const RecordFilter &filter, const TextSearch &search, bool forward,
                 SqlParameters &parameters) const;
    // The number of records that `filter` shows and that match `search`; parameters from ?1.
    QString countMatches(const RecordFilter &filter, const TextSearch &search,
                         SqlParameters &parameters) const;
    // `rows` records of `fields` at once, their values bound row by row.
    QString insert(const QList<int> &fields, int rows = 1) const;
    // Sets `fields` of the record whose key is bound after their values; when `ofVersion` (on a
    // server), only while the record is of the version bound after the key.
    QString update(const QList<int> &fields, bool ofVersion = false) const;
    // Removes the record whose key is ?1.
    QString remove() const;

private:
    QString selectFrom() const;
    // The parameter ?`number` that a key is compared with.
    QString keyParameter(int number) const;
    QString names(const QList<int> &fields) const;
    // " AND " and the condition that `filter` puts on a record; "" when it shows every record.
    QString andShown(const RecordFilter &filter, SqlParameters &parameters) const;
    // The condition that a record matches `search`.
    QString matches(const TextSearch &search, SqlParameters &parameters) const;

    QString m_qualified;
    QList<FieldDef> m_fields;
    SqlEngine m_engine;
    QString m_key;
};
