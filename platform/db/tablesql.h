#pragma once

#include "platform/db/fieldkind.h"

#include <QList>
#include <QString>

// The statements that read and write one table of a table file, built from its declared fields:
// the one place that writes SQL for a table, so that the program and vantorel-tables store and
// read alike. A field is named by its declared name; the first column of every SELECT is the
// row number (rowid), which is the record's key. Fields are passed as indexes into the list
// given to the constructor.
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
    // Up to ?2 records after key ?1 in key order, skipping ?3; before it, nearest first.
    QString selectAfter() const;
    QString selectBefore() const;
    // `rows` records of `fields` at once, their values bound row by row.
    QString insert(const QList<int> &fields, int rows = 1) const;
    // Sets `fields` of the record whose key is bound after their values.
    QString update(const QList<int> &fields) const;
    // Removes the record whose key is ?1.
    QString remove() const;
    QString count() const;

private:
    QString selectFrom() const;
    QString names(const QList<int> &fields) const;

    QString m_qualified;
    QList<FieldDef> m_fields;
};
