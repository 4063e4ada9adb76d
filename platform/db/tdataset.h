#pragma once

#include "platform/core/error.h"
#include "platform/db/tablestore.h"
#include "platform/db/tdatalink.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <limits>
#include <memory>
#include <optional>

class TDataSource;
class TField;

// The states of a dataset, and the function that makes each transition:
//
//   Inactive      -> Browse          Open
//   Browse        -> Edit            Edit (on an empty dataset: Insert instead)
//   Browse        -> Insert          Append, Insert
//   Edit, Insert  -> Browse          Post, Cancel, Delete; settle() (a move, Refresh, GotoKey,
//                                    setFilter, Find)
//   any           -> Inactive        Close
//
// Inactive:
//   * No storage is open; there is no current record; Bof and Eof are both set.
//   * Nothing is pending and no record is locked.
//
// Browse:
//   * The current record is the one last read, or none when the dataset holds no record.
//   * Nothing is pending: no pending values, no assigned flags, the changed flag clear.
//   * No record is locked.
//
// Edit:
//   * There is a current record, and the pending values start as its stored values.
//   * Every field has its pending value and its assigned flag.
//   * The current record's lock is held, and no other.
//
// Insert:
//   * Every field has its pending value (blank at first) and its assigned flag.
//   * No record is locked. The current record, if any, is the one current when it began.
//
// In every state: with no current record, both Bof and Eof are set.
// TDataSet::checkInvariants() asserts these after every public operation.
enum class DataSetState { Inactive, Browse, Edit, Insert };

// A dataset: a named component that opens on a database folder, offers declared fields, and
// moves through its records one at a time, reading each from the storage when it becomes
// current (no copy of the records is kept). A table dataset also edits: a pending record in
// edit or insert state is stored by Post and dropped by Cancel, and every move first settles a
// pending record (see settle()). The states and their invariants are listed above
// DataSetState.
//
// Unless a contract says otherwise, an operation that throws leaves the state it found, and
// the invariants hold after every operation, whether it returns or throws.
class TDataSet : public QObject
{
    Q_OBJECT
public:
    explicit TDataSet(QObject *owner);
    ~TDataSet() override;

    DataSetState State() const { return m_state; }
    bool Active() const { return m_state != DataSetState::Inactive; }
    // Whether a record is pending: edit or insert state.
    bool isEditing() const
    {
        return m_state == DataSetState::Edit || m_state == DataSetState::Insert;
    }
    // Beginning and end flags: where the last move left the dataset.
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    // Whether the dataset holds no stored record.
    bool IsEmpty() const { return !m_current.has_value(); }
    // The changed flag of the pending record.
    bool Modified() const { return m_modified; }

    // Inactive: opens the storage and makes the first record current, Bof set (Eof too when
    // there is none); the dataset is in browse state. When the storage cannot be opened or
    // give its first record, throws and stays inactive. When the first record holds a value
    // that does not fit, the dataset is open on it and the problem is thrown.
    // Any other state: does nothing at all.
    void Open();
    // Drops a pending record without storing it and without a question (closing is the end of
    // the program), lets go of its lock and of the storage: the dataset becomes inactive.
    // Inactive: does nothing.
    void Close();

    // Browse: settles nothing, starts a blank pending record after the last one (Eof set);
    // insert state. Edit or insert: first settles the pending record (see settle()), then
    // starts the new one. Throws the closed-dataset error on an inactive dataset and the
    // read-only error on a dataset that cannot modify; if settling throws, no new record is
    // started.
    void Append();
    // As Append, but the new record stands before the current one (after the last one when
    // there is none): insertBeforeKey() names it.
    void Insert();
    // Browse: locks the current record and reads it again, then starts a pending record with
    // its stored values; edit state. On an empty dataset, does Insert instead. Edit or insert:
    // does nothing. Throws the closed-dataset and the read-only errors, the storage's message
    // when another program holds the lock; when the record was deleted by another program
    // throws after the nearest record became current; when another program changed it throws
    // after the stored values became current, so that what starts the edit (a keystroke) is
    // not applied to values never seen. On every failure the dataset stays in browse state,
    // locking nothing.
    void Edit();
    // Edit or insert: every bound control writes its changed text into its field, then the
    // pending record is stored (changed or not), its lock given back, and the stored record,
    // read again, becomes current; browse state. A field's error or a failing store leaves
    // the record pending exactly as it was. When reading the stored record back fails, the
    // dataset is in browse state on the values just stored and throws a message saying it was
    // stored, lest it be typed in twice. Throws the closed-dataset error on an inactive
    // dataset and "not in edit or insert mode" in browse state.
    void Post();
    // Edit or insert: drops the pending record and its lock, and reads the current record
    // again; browse state. Any other state: does nothing. When the reading fails, throws in
    // browse state, the current record as it was.
    void Cancel();
    // Insert: the same as Cancel. Browse or edit: deletes the current record (locking it for
    // the delete alone in browse state; another program may be editing it), drops what was
    // pending and makes the following record current, the preceding one when the last was
    // deleted; browse state. Throws the closed-dataset and the read-only errors, and on an
    // empty dataset; a failing delete leaves everything as it was. In browse state a record
    // that another program deleted or changed since it was shown is not deleted: it throws as
    // Edit does, the nearest or the stored record current. When reading the next record
    // fails, throws in browse state, the deleted record's key still marking the place.
    void Delete();
    // The moves first settle a pending record (see settle(); if that throws, nothing moves),
    // then make another record current. First sets Bof, Last sets Eof (both with no records).
    // Next and Prior are MoveBy(1) and MoveBy(-1). A move to a record holding a value that
    // does not fit makes it current, then throws the problem. Throw the closed-dataset error
    // on an inactive dataset, and the storage's error with the current record unchanged.
    void First();
    void Prior();
    void Next();
    void Last();
    // Settles a pending record, then reads the current record again (the nearest one when it
    // is gone, the first when there is none): what other programs changed shows. Records kept
    // in view by the filter (see setFilter) show only when they meet it. Fails as the moves do.
    void Refresh();

    // The filter in force (its fields are indexes into Fields()): the moves, the record count,
    // the rows a grid reads and the searches see only the records it shows.
    const RecordFilter &Filter() const { return m_filter; }
    // Settles a pending record, then shows only the records that `filter` shows, or all again
    // when it is empty; the current record stays where it shows, else the nearest one that
    // does becomes current. A record stored while a filter is on stays in view whatever its
    // values until Refresh or another filter, so that it never disappears under the user's
    // hands. Closing drops the filter. Throws the closed-dataset error on an inactive dataset,
    // and fails as the moves do; a filter the storage refuses leaves the one in force.
    void setFilter(const RecordFilter &filter);

    enum class FindResult { Found, FoundFromStart, NotFound };
    // Settles a pending record (if that throws, nothing moves), then makes current the nearest
    // record after the current one (before it when not `forward`) that matches `search` (see
    // TextSearch; its fields are indexes into Fields()). When none follows (precedes), the
    // search goes on from the first (last) record up to the current one, which may itself be
    // the one found: FoundFromStart. NotFound, nothing moved, when no record matches. Fails as
    // the moves do.
    FindResult Find(const TextSearch &search, bool forward);
    // The number of records that match `search`. Throws on a closed dataset.
    int MatchCount(const TextSearch &search);
    // Changes whenever the records the dataset shows may have changed: a record stored or
    // deleted, a refresh, another filter, opening or closing. Moves leave it as it is.
    quint64 version() const { return m_version; }

    // Edit or insert: every bound control writes its changed text into its field (throws the
    // field's error, the record still pending); then Post when the changed flag is set, Cancel
    // otherwise. Browse: does nothing. Throws the closed-dataset error on an inactive dataset.
    void settle();

    // Where the tables are ("" until set): a folder of table files or a server's connection
    // string, as the storage's engines take it; setting it on a closed dataset only records it.
    const QString &DatabaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &location);
    // Where the tables are: DatabaseName, or the current folder when that is blank.
    QString location() const;

    const QList<TField *> &Fields() const { return m_fields; }
    TField *FindField(const QString &fieldName) const;
    // As FindField, but a missing field is an error.
    TField *FieldByName(const QString &fieldName) const;

    // Whether the open dataset lets its records be changed.
    virtual bool CanModify() const { return false; }
    // The number of stored records (rows of a query's result). Throws on a closed dataset.
    virtual int RecordCount() = 0;

    // The value of a field in the current or pending record.
    QVariant fieldValue(const TField *field) const;
    // Assigns a field of the pending record and sets the changed flag.
    void setFieldValue(TField *field, const QVariant &value);
    // The key of the current stored record (0 when there is none) and, in insert state, of the
    // record the new one stands before (0: after the last).
    qint64 currentKey() const { return m_current ? m_current->key : 0; }
    qint64 insertBeforeKey() const { return m_insertBefore; }

    // Makes the record of `key` current after settling a pending record (the nearest following
    // one when it is gone, else the nearest before). Fails as the moves do.
    void GotoKey(qint64 key);
    // Moves `distance` records forward (or back when negative) after settling a pending record.
    // With fewer records than asked for, stops at the last (or first) and sets Eof (or Bof);
    // a move within the records clears both. Fails as the moves do.
    void MoveBy(int distance);
    // Stored records for display, read without moving: up to `count` records from `key` on
    // (inclusive), or the `count` records before `key` in order. No copy is kept.
    QList<StoredRecord> recordsFrom(qint64 key, int count);
    QList<StoredRecord> recordsBefore(qint64 key, int count);
    // Where the current record stands between the first and the last, from 0 to 1, judged by
    // keys: cheap on any size of table, and exact enough for a scroll bar. Under a filter the
    // ends are read once for each version of the records.
    double approximatePosition();

    void addField(TField *field);
    void removeField(TField *field);
    void addDataSource(TDataSource *source);
    void removeDataSource(TDataSource *source);

    // An error the dataset raises about itself: "name: message".
    Error error(const QString &message) const
    {
        return Error::fromComponent(objectName(), message);
    }

protected:
    // The storage under the dataset. fetchRecords gives up to `count` stored records whose keys
    // come after `key` (forward, in order) or before it (backward, nearest first), passing over
    // the first `skip` of them.
    virtual void doOpen() = 0;
    virtual void doClose() = 0;
    virtual QList<StoredRecord> fetchRecords(qint64 key, bool forward, int count, int skip) = 0;
    // The step of a walk (Next, MoveBy(1)) in browse state: reads the record after `record`,
    // which is the current one, into `record` itself and returns true; returns false past the
    // last, and throws as fetchRecords, leaving `record` as it was either way. This is the one
    // read that may reuse the current record: the default fetches the next record through
    // fetchRecords; a storage that steps forward cheaply rewrites in place only the values
    // that differ, so that a walk does not make and free a whole record per row. The state
    // rules are those of any move; a pending record is settled before.
    virtual bool fetchNextInto(StoredRecord &record);
    // Stores a new record and returns its key; stores the assigned fields of an edited record
    // (false, storing nothing, when it is no longer of `version`: see TableStore::update);
    // deletes a record. Each is durable when it returns, or throws and changes nothing.
    virtual qint64 storeNew(const QList<QVariant> &values);
    virtual bool storeChanges(qint64 key, qint64 version, const QList<QVariant> &values,
                              const QList<bool> &assigned);
    virtual void storeDelete(qint64 key);
    // The storage's lock on one record against other programs, taken without waiting: throws
    // the storage's message when another program holds it. Each lock needs its unlock, which
    // never fails. A dataset that only reads locks nothing.
    virtual void lockRecord(qint64 key) { Q_UNUSED(key); }
    virtual void unlockRecord(qint64 key) { Q_UNUSED(key); }
    // The storage's filter and search (see TableStore::setFilter, find and countMatches). A
    // dataset whose storage cannot filter or search throws.
    virtual void applyFilter(const RecordFilter &filter);
    virtual std::optional<qint64> findKey(const TextSearch &search, qint64 from, qint64 to,
                                          bool forward);
    virtual int countMatches(const TextSearch &search);

    // Throws the closed-dataset error on an inactive dataset.
    void checkActive() const;

    // Another program changed the stored record of `key` (0: any records). What shows is read
    // again: the current record in browse state (the nearest one when it is gone), the others
    // by the controls. A pending record, and which record is current, stay as they are. Throws
    // nothing: a read that fails here fails again at the user's next step, where it is shown.
    void storedElsewhere(qint64 key);

private:
    std::optional<StoredRecord> fetchOne(qint64 key, bool forward, int skip = 0);
    std::optional<StoredRecord> fetchFirst() { return fetchOne(kNoKeyBelow, true); }
    std::optional<StoredRecord> fetchLast() { return fetchOne(kNoKeyAbove, false); }
    std::optional<StoredRecord> fetchAfter(qint64 key) { return fetchOne(key, true); }
    std::optional<StoredRecord> fetchBefore(qint64 key) { return fetchOne(key, false); }
    std::optional<StoredRecord> fetchKey(qint64 key);
    // The record of `key`, else the nearest one after it, else the nearest before; none for 0.
    std::optional<StoredRecord> nearest(qint64 key);
    static constexpr qint64 kNoKeyBelow = std::numeric_limits<qint64>::min();
    static constexpr qint64 kNoKeyAbove = std::numeric_limits<qint64>::max();

    void checkCanModify() const;
    // Locks the record of `key`, or gives back the lock held, if any.
    void holdRecord(qint64 key);
    // Locks the current record and reads it again. Throws with nothing locked when it is gone
    // (the nearest record current) or when another program changed it (its stored values
    // current), else the record as stored is current and held.
    void holdCurrentAsShown();
    void releaseRecord();
    void updateRecord();
    void startPending(DataSetState state, qint64 insertBefore);
    // Makes `record` current (or none), tells the controls, then raises its problem, if any.
    void setCurrent(std::optional<StoredRecord> record);
    // Tells the controls that the current record changed, then raises its problem, if any.
    void showCurrent();
    // Makes the record `distance` away from the current one current, Bof and Eof cleared, when
    // there is one (a step forward reads it over the current one: fetchNextInto); false, with
    // nothing changed, when there are fewer records. Needs a current record.
    bool moveWithin(int distance);
    // After a change of the stored records: the record of `key`, else the one after it, else
    // the one before it becomes current.
    void resync(qint64 key);
    // The current record read again, else the nearest one, else the first; Bof and Eof cleared
    // unless there is none.
    void showNearest();
    // The filter in force and `filter` from now on; throws and keeps the old one when the
    // storage refuses.
    void changeFilter(const RecordFilter &filter);
    void setState(DataSetState state);
    // Asserts the invariants of the current state (see DataSetState).
    void checkInvariants() const;
    class InvariantCheck;
    void notify(DataEvent event, TField *field = nullptr);
    int fieldIndex(const TField *field) const;

    DataSetState m_state = DataSetState::Inactive;
    QString m_databaseName;
    QList<TField *> m_fields;
    QList<TDataSource *> m_sources; // each unregisters itself before it goes

    std::optional<StoredRecord> m_current;
    std::optional<qint64> m_locked; // the key of the record this dataset holds locked
    QList<QVariant> m_pending;
    QList<bool> m_assigned;
    bool m_modified = false;
    qint64 m_insertBefore = 0;
    bool m_bof = true;
    bool m_eof = true;
    RecordFilter m_filter;
    quint64 m_version = 0;
    // The keys of the first and the last record as approximatePosition last read them, and the
    // version they were read at.
    std::optional<std::pair<qint64, qint64>> m_ends;
    quint64 m_endsVersion = 0;
};
