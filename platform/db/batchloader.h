#pragma once

#include "platform/db/tablestore.h"

#include <string>
#include <vector>

class Error;

// How both storages add records in bulk, inside the transaction that load() holds: records are
// queued and stored many rows to a statement, which costs far less than a statement per row. A
// batch that the storage refuses stores nothing and is tried again row by row, to name the
// record at fault. A storage says how a batch and a row are stored and what a refusal means.
class BatchLoader : public TableStore::Loader
{
public:
    using Loader::add;
    void add(const fieldtext::StoredValue *values, qint64 line) final;
    // Stores the queued records; throws as add() does.
    void flush();

protected:
    static constexpr qsizetype kBatch = 128;

    BatchLoader(const QList<FieldDef> &declared, const QList<int> &fields);

    // Queued record `row`'s value of its `field`-th loaded field, its text valid until the next
    // record is queued or the queue is stored.
    fieldtext::StoredValue value(qsizetype row, qsizetype field) const;
    // The same as a message shows it: the number, or the text.
    QString shown(qsizetype row, qsizetype field) const;
    // The line of queued record `row`.
    qint64 line(qsizetype row) const { return m_lines[size_t(row)]; }

    // Stores the kBatch queued records in one statement. False, having stored none of them, when
    // the storage refused one; throws when it failed otherwise.
    virtual bool storeBatch() = 0;
    // Stores queued record `row` alone; throws the storage's error when it is refused.
    virtual void storeRow(qsizetype row) = 0;
    // Throws why queued record `row` was refused with `e`: its place and the reason, or `e` as the
    // storage's failure when it was not a refusal.
    [[noreturn]] virtual void refuse(const Error &e, qsizetype row) const = 0;

private:
    // A queued value, its text kept in m_text.
    struct Cell
    {
        fieldtext::StoredValue::Type type;
        qint64 number;
        qsizetype offset;
        qsizetype size;
    };
    void clear();

    std::vector<Cell> m_cells;   // the values of the queued records, record by record
    std::string m_text;          // stays put while a batch is stored: bound in place
    std::vector<qint64> m_lines; // the line of each queued record
};
