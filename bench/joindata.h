#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Table files whose report join has 10,000 rows per person: each of `people` members of staff
// has 10 records in each of the four record tables.
void generateJoin(const QString &dir, int people);

// Arguments for the sqlite3 shell that run the report's statement over the table files in
// `dir`, attached under their table names.
QStringList reportQueryShellArgs(const QString &dir);

// The join sizes a benchmark is asked for: its arguments as row counts, by default a million and
// ten million.
QList<qint64> joinSizes(const QStringList &args);
