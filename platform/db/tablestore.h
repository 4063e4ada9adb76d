#pragma once

#include "platform/db/fieldtext.h"
#include "platform/db/localesettings.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

struct FieldDef;
struct TableDef;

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
    // The record's version where the storage keeps one (a server's row version), so that a
    // write can tell whether it changed since it was read; 0 where it keeps none.
    qint64 version = 0;
};

// A condition on one declared field (an index into the declared fields): its stored value
// compared with `value`, given in the field's kind. Blank equals blank only, and is neither at
// least nor below anything.
struct FieldCondition
{
    enum Compare { Equal, AtLeast, Below };
    int field = 0;
    Compare compare = Equal;
    QVariant value;
};

// Which records a table shows: those that meet every condition, and besides them the records of
// `shownKeys` whatever the conditions say (the caller's way to keep a record in view that no
// longer meets them). Without conditions every record shows.
struct RecordFilter
{
    QList<FieldCondition> conditions;
    QList<qint64> shownKeys;

    bool isEmpty() const { return conditions.isEmpty(); }
};

// A text looked for in records: a record matches when the display text of one of `fields`
// (indexes into the declared fields; every field when empty), fieldtext::displayText in
// `locale`, contains `text`. The letters A to Z match in either case; nothing else is folded.
// A blank value, and one that does not fit its field, shows no text and matches nothing.
struct TextSearch
{
    QString text;
    QList<int> fields;
    LocaleSettings locale;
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

    // From now on fetch, count, find and countMatches see only the records that `filter`
    // shows; an empty filter shows them all again. The work runs in the storage, which reads
    // no more records than it gives. Throws the storage's message, the filter as it was.
    virtual void setFilter(const RecordFilter &filter) = 0;
    // The key of the nearest record that matches `search` after `from` and at most `to`
    // (forward), or before `from` and at least `to` (backward); none when no record between
    // them does. The storage looks at the records one by one in key order and stops at the
    // first match, so a match near `from` is found at once.
    virtual std::optional<qint64> find(const TextSearch &search, qint64 from, qint64 to,
                                       bool forward) = 0;
    // The number of records that match `search`.
    virtual int countMatches(const TextSearch &search) = 0;

    // Stores a new record and returns its key; an auto-numbered field's value is ignored.
    // Durable when it returns; throws and stores nothing when refused (a key value already
    // used, a value the storage refuses, no number left for the record, a write that fails).
    virtual qint64 insert(const QList<QVariant> &values) = 0;
    // Stores the fields marked in `assigned` of the record of `key`, leaving the others as
    // stored. Missing, storing nothing, when there is no record of `key` (deleted meanwhile);
    // Changed, storing nothing, when `version` is not 0 and the record is no longer of that
    // version (changed meanwhile, by another program or a script).
    enum class Update { Stored, Missing, Changed };
    virtual Update update(qint64 key, const QList<QVariant> &values, const QList<bool> &assigned,
                          qint64 version = 0) = 0;

    // Calls `changed` whenever another program reports a change of the table: the key of the
    // record it changed, or 0 when it may have changed any. The call comes from the event loop,
    // never from within a call of the store. Storages that hear of no changes ignore it.
    virtual void watch(std::function<void(qint64 key)> changed) { Q_UNUSED(changed); }
    // Deletes the record of `key`.
    virtual void remove(qint64 key) = 0;

    // The lock on the record of `key` against other programs, taken without waiting: throws the
    // storage's message when another program holds it. Within one program, locks of one record
    // are counted, so one holder's unlock leaves another's lock alone. Each lock needs its
    // unlock, which never fails.
    virtual void lock(qint64 key) = 0;
    virtual void unlock(qint64 key) = 0;

    // Whole-table work, as vantorel-tables does it.

    // The start of a message that says where a refused record stands ("file: line 3, field
    // 'x': "); `field` is blank when no one field is at fault.
    using RecordPlace = std::function<QString(qint64 line, const QString &field)>;
    // Takes records to be added in bulk; see load().
    class Loader
    {
    public:
        virtual ~Loader() = default;
        // Queues a record: the values of the fields given to load(), in their stored form (their
        // text is copied). Queued records are stored at the latest when the work ends. Throws why
        // a record was refused: a key value already used, a value the storage refuses or, for a
        // record without its number, none left to give it; prefixed with its place.
        virtual void add(const fieldtext::StoredValue *values, qint64 line) = 0;
        // The same for values in the fields' kinds.
        void add(const QList<QVariant> &values, qint64 line);

    protected:
        // A loader for the fields `fields` (indexes) of the declared fields `declared`.
        Loader(const QList<FieldDef> &declared, const QList<int> &fields);
        QList<const FieldDef *> m_fields;
    };
    // Runs `work` with a loader for records of `fields` (indexes of the declared fields) inside
    // one write transaction: every record is stored, or none when anything throws. Throws the
    // storage's message when the table is read-only or the transaction fails.
    virtual void load(const QList<int> &fields, const RecordPlace &place,
                      const std::function<void(Loader &)> &work) = 0;
    // The fields a new record names: all but those the storage numbers itself.
    virtual QList<int> insertableFields() const = 0;

    // Hands every stored record to `visit` in key order, its values in stored form (the text
    // stays valid during the call). Throws the message naming record and field when a stored
    // value does not fit its field, and the storage's message when reading fails.
    virtual void
    scan(const std::function<void(qint64 key, const fieldtext::StoredValue *values)> &visit) = 0;
    // What the storage's own check of the table finds wrong; empty when all is well.
    virtual QStringList integrityProblems() = 0;
};

// Opens the table `tableName` ("ryxx.DB", or "RYXX" meaning "ryxx.DB") of the storage at
// `location` (a folder of table files); declare() comes next. Throws the storage's message
// naming the table when it is missing, damaged or cannot be opened.
std::unique_ptr<TableStore> openTableStore(const QString &location, const QString &tableName);

// Opens the table `def` at `location` (under `tableName` when given, else its own file name)
// and declares its fields, as openTableStore and declare() do; the refusal of a field that does
// not fit names the table's location before the field.
std::unique_ptr<TableStore> openDeclaredTable(const QString &location, const TableDef &def,
                                              const QString &tableName = QString());

// Where the table `tableName` lives or would live at `location`, as messages name it.
QString tableLocation(const QString &location, const QString &tableName);
bool tableExists(const QString &location, const QString &tableName);
// Makes sure the tables at `location` can be reached before anything is shown or done on them:
// a server is logged in to (asking for a password when it wants one that libpq does not know),
// a folder must exist. Throws, naming the place, when the server cannot be reached or the login
// fails or is cancelled, or the folder is missing; a table missing there is not its concern.
void requireLocation(const QString &location);
// Whether new tables can be made at `location`: a folder that exists and may be written (one
// without any write permission counts as read-only, also for an administrator), a server that
// lets this user make tables. When not, `why` says so in the storage's words.
bool canCreateTables(const QString &location, QString *why = nullptr);
// Makes the empty table `def` at `location`. Refuses (Error) when it exists already or the
// location cannot take new tables.
void createTable(const QString &location, const TableDef &def);

// Runs `work` so that what it stores at `location` is stored whole or not at all. On a server
// that is one transaction of the shared session, which the loads, inserts and table creations
// inside `work` join: when `work` throws, none of them stays. A folder of table files has no
// transaction across its files, so there `work` just runs, each load keeping its own table
// whole.
void inOneTransaction(const QString &location, const std::function<void()> &work);

// Tells the storage that this program does all its storage work on one thread, before it opens
// anything: the engine then guards nothing against other threads.
void useStorageFromOneThread();
