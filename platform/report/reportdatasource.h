#pragma once

#include <QString>

// The rows a report lays out. The engine reads its data through this and nothing else, so that
// a report can print the rows of a query as well as figures computed in memory. A layout run
// asks for the count, then walks the rows once from the first, in order, reading the fields
// its data texts name on each row. Errors of the source propagate to the run's caller.
class ReportDataSource
{
public:
    virtual ~ReportDataSource() = default;

    // The number of rows.
    virtual qint64 recordCount() = 0;
    // Moves to the first row; at the end at once when there is none.
    virtual void first() = 0;
    // Moves to the row after the current one; past the last, the source is at its end.
    virtual void next() = 0;
    // Whether the walk has passed the last row (or there is none).
    virtual bool atEnd() const = 0;
    // The display text of the named field on the current row; a name the source does not know
    // is an error.
    virtual QString fieldText(const QString &field) const = 0;
};
