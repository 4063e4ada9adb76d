#pragma once

#include "platform/db/fieldtext.h"
#include "platform/db/tabledef.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

struct FieldDef;

// The result of one read-only SQL statement in its storage, walked forward row by row: the seam
// between a query dataset and the engine that runs the statement (SQLite over the table files of
// a folder, or a PostgreSQL server). The result is never held; going back means running the
// statement again.
// Errors are the storage's messages.
class QueryStore
{
public:
    virtual ~QueryStore() = default;

    // Whether the statement only reads (a statement that writes must not be stepped).
    virtual bool readsOnly() const = 0;
    // The result's columns in order, each named uniquely (a repeated name numbered "%s_%d" from 1
    // up to the first free name) with the kind its declared type stands for.
    virtual QList<StoredField> columns() const = 0;

    // Moves to the next row of the run; false past the last row, which ends the run (the files
    // are free for other programs again), and the next step starts a new one. A run that fails
    // ends as well.
    virtual bool step() = 0;
    // Ends the run: the next step runs the statement again from the first row.
    virtual void restart() = 0;
    // The number of rows of the result, counted by the storage without handing them out.
    virtual qint64 count() = 0;

    // Reads column `column` of the current row as a value of `field` into `into`, unless its
    // stored bytes are those this column held on the row read before in this run: then `into`
    // is left alone and the answer is false. Rows of a join repeat the values of the outer
    // tables, so a walk converts each of them once.
    virtual bool read(int column, const FieldDef &field, QVariant &into) = 0;
    // Reads column `column` of the current row in its stored form (see
    // tablefile::readStored): blank, the whole number, or the UTF-8 text, a date or time in the
    // form isotext writes. The text stays valid until the next step or read of the column. A
    // value that does not fit `field` reads as blank and problem() says why, as after read().
    // For walks over many rows that want no QVariant and no QString per value.
    virtual fieldtext::StoredValue readStored(int column, const FieldDef &field) = 0;
    // What is wrong with column `column`'s stored value as last read ("" when nothing).
    virtual const QString &problem(int column) const = 0;
};

// Prepares the read-only statement `sql` over the storage at `location`: a folder of table files
// (a table the statement names is that table's file, opened for the statement's life), or a
// database on a PostgreSQL server named by a connection string, which runs the statement as it
// is written for the server; the engine that claims the location (engineFor) does the work.
// `parameters` are the values of its parameters ?1, ?2 and so on, each in a field kind's form
// (a null QVariant for blank): values never enter the statement's text. Throws the storage's
// message when a table cannot be opened or the statement is wrong.
std::unique_ptr<QueryStore> openQueryStore(const QString &location, const QString &sql,
                                           const QList<QVariant> &parameters = {});

// The names of a result's columns as columns() gives them: a name used before (in any letter
// case) numbered by "%s_%d" from 1 up to the first free name, so that every column can be
// found by name.
QStringList uniqueColumnNames(const QStringList &names);

// One view of the stored tables for several statements: while it lives, the statements run at
// its location read the tables as they stood when it was made, whatever other programs write
// meanwhile, so that reads that belong together agree. On a server it is the server's snapshot
// of a read-only transaction, shared by the statements' own transactions; table files are
// written by one program at a time, and each statement there reads what was last stored.
class ReadSnapshot
{
public:
    virtual ~ReadSnapshot() = default;
};
std::unique_ptr<ReadSnapshot> openReadSnapshot(const QString &location);
