#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

struct FieldDef;

// One stored record as the storage gives it: its key in the storage's order and its values in
// the order of the declared fields.
struct StoredRecord
{
    qint64 key = 0;
    QList<QVariant> values;
    // Set when a stored value does not fit its field: what is wrong, naming table, record and
    // field. The value itself reads as blank, and its field is marked in `invalid`.
    QString problem;
    QList<bool> invalid;
};

// The records of one table in its storage, read and written in the declared fields' terms: the
// seam between a table dataset and the engine that keeps its records (today a table file in
// a folder). Every error it throws is the storage's message, naming where the table lives;
// values are passed as lists indexed by the declared fields.
class TableStore
{
public:
    virtual ~TableStore() = default;

    // Checks that what is stored fits the declared `fields` and gets ready to read and write
    // them; called once, before anything else. Throws the storage's message when it cannot
    // look, and an Error of kind Refused naming the field ("Field 'x' not found", the type
    // mismatch) when a field does not fit.
    virtual void declare(QList<FieldDef> fields) = 0;

    // Where the table lives, as messages name it (the table file's path).
    virtual QString location() const = 0;
    // Whether writing is refused (a read-only file); reading still works.
    virtual bool readOnly() const = 0;

    // Up to `count` records whose keys come after `key` (forward, in key order) or before it
    // (backward, nearest first), passing over the first `skip` of them.
    virtual QList<StoredRecord> fetch(qint64 key, bool forward, int count, int skip) = 0;
    // The number of stored records.
    virtual int count() = 0;

    // Stores a new record and returns its key; an auto-numbered field's value is ignored.
    // Durable when it returns; throws and stores nothing when refused (a key value already
    // used, a value the storage refuses, a write that fails).
    virtual qint64 insert(const QList<QVariant> &values) = 0;
    // Stores the fields marked in `assigned` of the record of `key`, leaving the others as
    // stored. False, storing nothing, when there is no record of `key` (deleted meanwhile).
    virtual bool update(qint64 key, const QList<QVariant> &values, const QList<bool> &assigned) = 0;
    // Deletes the record of `key`.
    virtual void remove(qint64 key) = 0;

    // The lock on the record of `key` against other programs, taken without waiting: throws the
    // storage's message when another program holds it. Within one program, locks of one record
    // are counted, so one holder's unlock leaves another's lock alone. Each lock needs its
    // unlock, which never fails.
    virtual void lock(qint64 key) = 0;
    virtual void unlock(qint64 key) = 0;
};

// Opens the table `tableName` ("ryxx.DB", or "RYXX" meaning "ryxx.DB") of the storage at
// `location` (a folder of table files); declare() comes next. Throws the storage's message
// naming the table when it is missing, damaged or cannot be opened.
std::unique_ptr<TableStore> openTableStore(const QString &location, const QString &tableName);
