#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// SQL text that every engine writes alike.

// The engines whose SQL differs where TableSql and displaytextsql write it.
enum class SqlEngine {
    Sqlite,   // table files: untyped columns, the row number as key
    Postgres, // a PostgreSQL server: typed columns, names folded to lower case
};

// The values of a statement's numbered parameters from ?first on, in the order they were added,
// each in a field kind's form (see fieldtext.h; an engine binds each as its own type): values never
// enter the text.
class SqlParameters
{
public:
    explicit SqlParameters(int first = 1) : m_first(first) {}
    // Adds a value; returns the parameter that stands for it in the statement ("?4").
    QString add(const QVariant &value);
    int first() const { return m_first; }
    const QList<QVariant> &values() const { return m_values; }

private:
    int m_first;
    QList<QVariant> m_values;
};

namespace sqltext {

// An identifier quoted for SQL ("name" with inner quotes doubled).
QString quoted(const QString &identifier);

// A string quoted as an SQL literal.
QString literal(const QString &text);

// The tables that a statement names where tables stand (after FROM, JOIN, INTO or UPDATE, and
// after a comma of a FROM clause), unquoted, "schema.table" when qualified, each once; not the
// names of its common table expressions nor table-valued functions.
QStringList tableNames(const QString &sql);

} // namespace sqltext
