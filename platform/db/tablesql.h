#pragma once

#include "platform/db/fieldkind.h"

#include <QList>
#include <QString>

class SqlParameters;
struct RecordFilter;
struct TextSearch;

// The statements that read and write one table of a table file, built from its declared fields:
// the one place that writes SQL for a table, so that the program and vantorel-tables store and
// read alike. A field is named by its declared name; the first column of every SELECT is the
// row number (rowid), which is the record's key. Fields are passed as indexes into the list
// given to the constructor. A filter's and a search's values are bound, never written into the
// statement: they go to the SqlParameters given, whose numbers follow the statement's own.
class TableSql
{
public:
    // `schema` is the name the file is attached under, `table` the table's name inside it.
    TableSql(const QString &schema, const QString &table, QList<FieldDef> fields);

    QString qualified() const;
    // The fields that an insert names: all but those the file numbers or computes itself.
    QList<int> insertableFields() const;

    // Every record in key order.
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
    // Sets `fields` of the record whose key is bound after their values.
    QString update(const QList<int> &fields) const;
    // Removes the record whose key is ?1.
    QString remove() const;

private:
    QString selectFrom() const;
    QString names(const QList<int> &fields) const;
    // " AND " and the condition that `filter` puts on a record; "" when it shows every record.
    QString andShown(const RecordFilter &filter, SqlParameters &parameters) const;
    // The condition that a record matches `search`.
    QString matches(const TextSearch &search, SqlParameters &parameters) const;

    QString m_qualified;
    QList<FieldDef> m_fields;
};
