/*
 * Keeps one table's current record, read through virtual fetch and store hooks, plus a pending
 * copy of the values while a record is edited or inserted. Each public operation that moves or
 * changes the record first settles any pending one, either posting it or cancelling it. It ends by
 * checking the state invariants, also when it throws. An edit holds a lock on the record from Edit
 * to Post, Cancel or Delete. Each change is announced to the bound data sources through notify.
 * m_version counts changes so that cached record ends can be discarded, and the default store and
 * filter hooks throw, so a dataset that does not override them only reads.
 */
#include "platform/db/tdataset.h"

#include "platform/db/storagemessages.h"
#include "platform/db/tdatasource.h"
#include "platform/db/tfield.h"

#include <QDir>
#include <algorithm>
#include <utility>

// Checks the invariants when a public operation ends, by return or by throw.
class TDataSet::InvariantCheck
{
public:
    explicit InvariantCheck(const TDataSet *dataSet) : m_dataSet(dataSet) {}
    // Runs during stack unwinding too, so each operation must leave the invariants true on its
    // error paths as well.
    ~InvariantCheck() { m_dataSet->checkInvariants(); }
    InvariantCheck(const InvariantCheck &) = delete;
    InvariantCheck &operator=(const InvariantCheck &) = delete;

private:
    const TDataSet *m_dataSet;
};

TDataSet::TDataSet(QObject *owner) : QObject(owner) {}

TDataSet::~TDataSet()
{
    // Iterates a copy of the sources, so the loop is unaffected if a source's detaching changes
    // m_sources.
    for (TField *f : std::as_const(m_fields))
        f->detachFromDataSet();
    const QList<TDataSource *> sources = m_sources;
    for (TDataSource *source : sources)
        source->setDataSet(nullptr);
}

// ---- opening and closing

void TDataSet::Open()
{
    const InvariantCheck check(this);
    if (Active())
        return;
    doOpen();
    try {
        // The storage is already open here; if its first record cannot be read, it is closed again
        // before rethrowing.
        m_current = fetchFirst();
    } catch (const Error &) {
        // Opened storage that cannot give its first record is let go again: the dataset stays
        // closed.
        doClose();
        throw;
    }
    m_bof = true;
    // A table with no records opens with both BOF and EOF set.
    m_eof = IsEmpty();
    m_state = DataSetState::Browse;
    ++m_version;
    notify(DataEvent::ActiveChanged);
    // The dataset stays open and controls have been told before a stored value that does not fit
    // is reported.
    if (m_current && !m_current->problem.isEmpty())
        throw Error(m_current->problem);
}

void TDataSet::Close()
{
    const InvariantCheck check(this);
    if (!Active())
        return;
    // The lock goes before the record does, so no lock outlives the edit it belonged to.
    releaseRecord();
    m_pending.clear();
    m_assigned.clear();
    m_modified = false;
    m_current.reset();
    doClose();
    m_state = DataSetState::Inactive;
    m_bof = m_eof = true;
    m_filter = {};
    ++m_version;
    notify(DataEvent::ActiveChanged);
}

// ---- the pending record

void TDataSet::settle()
{
    const InvariantCheck check(this);
    checkActive();
    if (!isEditing())
        return;
    // UpdateData makes controls write their pending text, and it may throw; in that case the
    // record stays pending. If no field was assigned, the record is cancelled instead of stored.
    updateRecord();
    if (m_modified)
        Post();
    else
        Cancel();
}

void TDataSet::Append()
{
    const InvariantCheck check(this);
    settle();
    checkCanModify();
    // Append starts an insert with insertBefore 0 and EOF set, while Insert passes the current
    // record's key.
    m_eof = true;
    startPending(DataSetState::Insert, 0);
}

void TDataSet::Insert()
{
    const InvariantCheck check(this);
    settle();
    checkCanModify();
    startPending(DataSetState::Insert, currentKey());
}

void TDataSet::Edit()
{
    const InvariantCheck check(this);
    if (isEditing())
        return;
    checkActive();
    // Editing an empty dataset starts an insert instead, because there is no record to lock.
    if (IsEmpty()) {
        Insert();
        return;
    }
    settle();
    checkCanModify();
    // This locks the record and reads it again before the pending copy is taken from m_current.
    holdCurrentAsShown();
    startPending(DataSetState::Edit, 0);
}

void TDataSet::Post()
{
    const InvariantCheck check(this);
    checkActive();
    if (!isEditing())
        throw error(QStringLiteral("Dataset not in edit or insert mode"));
    updateRecord();
    qint64 key = currentKey();
    // An insert gets its key from the storage. For an edit, a false result means the stored
    // version no longer matches m_current's.
    if (m_state == DataSetState::Insert) {
        key = storeNew(m_pending);
    } else if (!storeChanges(key, m_current->version, m_pending, m_assigned)) {
        // Changed meanwhile by someone who took no lock. What was typed stays pending; the
        // record is read again, so that a second Post stores it over the other change.
        if (std::optional<StoredRecord> stored = fetchKey(key))
            m_current = std::move(stored);
        throw error(storagemessages::changedSinceRead());
    }
    // Stored: the record is pending no more, even when reading it back fails.
    StoredRecord stored{key, m_pending, {}, QList<bool>(m_pending.size(), false)};
    if (m_state == DataSetState::Edit && m_current) {
        for (qsizetype i = 0; i < stored.invalid.size(); ++i)
            stored.invalid[i] = !m_assigned[i] && m_current->invalid.value(i);
    }
    releaseRecord();
    m_pending.clear();
    m_assigned.clear();
    m_modified = false;
    m_bof = m_eof = false;
    ++m_version;
    setState(DataSetState::Browse);
    try {
        // The stored record may not meet the filter's conditions; adding its key to shownKeys
        // keeps it in view.
        if (!m_filter.isEmpty() && !m_filter.shownKeys.contains(key)) {
            RecordFilter kept = m_filter;
            kept.shownKeys << key;
            changeFilter(kept);
        }
        resync(key);
    } catch (const Error &e) {
        m_current = std::move(stored);
        notify(DataEvent::RecordChanged);
        throw e.rephrased(QStringLiteral("The record was stored, but reading it back failed: ") +
                          e.message());
    }
}

void TDataSet::Cancel()
{
    const InvariantCheck check(this);
    if (!isEditing())
        return;
    releaseRecord();
    m_pending.clear();
    m_assigned.clear();
    m_modified = false;
    setState(DataSetState::Browse);
    // In Insert this returns to the record that was current before the insert started.
    resync(currentKey());
}

void TDataSet::Delete()
{
    const InvariantCheck check(this);
    checkActive();
    // Deleting an unposted insert just discards it.
    if (m_state == DataSetState::Insert) {
        Cancel();
        return;
    }
    checkCanModify();
    if (IsEmpty())
        throw error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    const qint64 key = currentKey();
    // Held since Edit, or locked for the delete alone: then only as the user sees it, lest a
    // record that another program changed (or whose number came back for another record) go
    // unseen.
    const bool held = m_locked.has_value();
    // Without a lock held since Edit, the record is locked and compared for this delete alone.
    // That comparison throws if another program changed or removed it.
    if (!held)
        holdCurrentAsShown();
    try {
        storeDelete(key);
    } catch (const Error &) {
        if (!held)
            releaseRecord();
        throw;
    }
    // Releasing after a successful delete is safe when held is true: the lock was taken in Edit
    // and ends here.
    releaseRecord();
    m_pending.clear();
    m_assigned.clear();
    m_modified = false;
    ++m_version;
    if (m_state != DataSetState::Browse)
        setState(DataSetState::Browse);
    // The following record becomes current, the preceding one when the last was deleted.
    std::optional<StoredRecord> next;
    try {
        next = fetchAfter(key);
        if (!next)
            next = fetchBefore(key);
    } catch (const Error &e) {
        // The deleted record's key still marks the place for the next move.
        throw e.rephrased(
            QStringLiteral("The record was deleted, but reading the next one failed: ") +
            e.message());
    }
    // The flags are set only when no record is left in the view.
    m_bof = m_eof = !next;
    setCurrent(std::move(next));
}

// ---- moving

void TDataSet::First()
{
    const InvariantCheck check(this);
    settle();
    std::optional<StoredRecord> first = fetchFirst();
    m_bof = true;
    // An empty view gives a missing first record, which sets EOF as well.
    m_eof = !first;
    setCurrent(std::move(first));
}

void TDataSet::Last()
{
    const InvariantCheck check(this);
    settle();
    std::optional<StoredRecord> last = fetchLast();
    m_eof = true;
    m_bof = !last;
    setCurrent(std::move(last));
}

void TDataSet::Next()
{
    MoveBy(1);
}

void TDataSet::Prior()
{
    MoveBy(-1);
}

void TDataSet::Refresh()
{
    const InvariantCheck check(this);
    settle();
    // This drops the keys kept in view by earlier Posts, so those records no longer meeting the
    // conditions disappear.
    if (!m_filter.shownKeys.isEmpty()) {
        RecordFilter met = m_filter;
        met.shownKeys.clear();
        changeFilter(met);
    }
    ++m_version;
    showNearest();
}

void TDataSet::setFilter(const RecordFilter &filter)
{
    const InvariantCheck check(this);
    settle();
    // The storage applies the filter before m_filter changes; if it throws, the dataset keeps the
    // old filter as the storage does.
    changeFilter(filter);
    ++m_version;
    showNearest();
}

TDataSet::FindResult TDataSet::Find(const TextSearch &search, bool forward)
{
    const InvariantCheck check(this);
    settle();
    if (IsEmpty())
        return FindResult::NotFound;
    const qint64 from = currentKey();
    FindResult result = FindResult::Found;
    // The first pass looks from the current record to the far end.
    std::optional<qint64> key = findKey(search, from, forward ? kNoKeyAbove : kNoKeyBelow, forward);
    if (!key) {
        // On from the other end, up to the current record: each record is looked at once.
        key = findKey(search, forward ? kNoKeyBelow : kNoKeyAbove, from, forward);
        result = FindResult::FoundFromStart;
    }
    if (!key)
        return FindResult::NotFound;
    GotoKey(*key);
    return result;
}

int TDataSet::MatchCount(const TextSearch &search)
{
    // MatchCount only counts: it neither settles a pending record nor moves.
    checkActive();
    return countMatches(search);
}

void TDataSet::showNearest()
{
    // The current record is kept if still shown; otherwise its nearest neighbour is used, or else
    // the first record.
    std::optional<StoredRecord> record = nearest(currentKey());
    if (!record)
        record = fetchFirst();
    m_bof = m_eof = !record;
    setCurrent(std::move(record));
}

void TDataSet::changeFilter(const RecordFilter &filter)
{
    applyFilter(filter);
    m_filter = filter;
}

void TDataSet::MoveBy(int distance)
{
    const InvariantCheck check(this);
    settle();
    if (distance == 0)
        return;
    const bool forward = distance > 0;
    const qint64 from = currentKey();
    // For example, with three records after the current one, MoveBy(5) finds nothing in moveWithin
    // and falls back to the last record, setting EOF.
    if (!IsEmpty() && moveWithin(distance))
        return;
    std::optional<StoredRecord> target;
    // Fewer records than asked for: the move stops at the end and sets its flag.
    if (!IsEmpty())
        target = forward ? fetchLast() : fetchFirst();
    (forward ? m_eof : m_bof) = true;
    // Already at that end, or the view is empty: only the flag changes, and controls are told so
    // they repaint.
    if (!target || target->key == from) {
        notify(DataEvent::RecordChanged);
        return;
    }
    (forward ? m_bof : m_eof) = false;
    setCurrent(std::move(target));
}

bool TDataSet::moveWithin(int distance)
{
    if (distance == 1) {
        // A step of one goes through fetchNextInto, which a storage may override to refill the
        // record in place.
        if (!fetchNextInto(*m_current))
            return false;
    } else {
        std::optional<StoredRecord> target =
            fetchOne(currentKey(), distance > 0, std::abs(distance) - 1);
        if (!target)
            return false;
        m_current = std::move(target);
    }
    m_bof = m_eof = false;
    // The record is current before showCurrent may throw a stored value's problem.
    showCurrent();
    return true;
}

void TDataSet::GotoKey(qint64 key)
{
    const InvariantCheck check(this);
    settle();
    if (key == currentKey())
        return;
    // This lands on `key`, or else the next record, or else the previous one.
    std::optional<StoredRecord> target = nearest(key);
    m_bof = m_eof = !target;
    setCurrent(std::move(target));
}

QList<StoredRecord> TDataSet::recordsFrom(qint64 key, int count)
{
    checkActive();
    // Fetching after key - 1 makes the record of `key` itself the first one returned. kNoKeyBelow
    // is passed as it stands, not lowered.
    return fetchRecords(key == kNoKeyBelow ? key : key - 1, true, count, 0);
}

QList<StoredRecord> TDataSet::recordsBefore(qint64 key, int count)
{
    checkActive();
    QList<StoredRecord> records = fetchRecords(key, false, count, 0);
    // A backward fetch returns the nearest record first; reversing the list puts it in key order.
    std::reverse(records.begin(), records.end());
    return records;
}

double TDataSet::approximatePosition()
{
    checkActive();
    // Without a filter the ends are two lookups; a filter's may cost a scan each, so they are
    // kept until the records change.
    if (!m_ends || m_filter.isEmpty() || m_endsVersion != m_version) {
        const std::optional<StoredRecord> first = fetchFirst(), last = fetchLast();
        m_ends = {first ? first->key : 0, last ? last->key : 0};
        m_endsVersion = m_version;
    }
    const auto [first, last] = *m_ends;
    // The result is based on keys, not counts: first 10, last 110 and current 35 give 0.25,
    // whatever gaps the keys have.
    if (last == first || IsEmpty())
        return 0;
    return double(currentKey() - first) / double(last - first);
}

// ---- fields

QVariant TDataSet::fieldValue(const TField *field) const
{
    const int i = fieldIndex(field);
    // Calculated fields and fields of another dataset have no value here.
    if (i < 0 || field->Calculated())
        return {};
    if (isEditing())
        return m_pending.value(i);
    return m_current ? m_current->values.value(i) : QVariant();
}

void TDataSet::setFieldValue(TField *field, const QVariant &value)
{
    const InvariantCheck check(this);
    if (!isEditing())
        throw error(QStringLiteral("Dataset not in edit or insert mode"));
    const int i = fieldIndex(field);
    // CanModify is checked too, so a read-only dataset refuses the assignment here rather than at
    // Post.
    if (i < 0 || field->ReadOnly() || field->Calculated() || !CanModify())
        throw Error(QStringLiteral("Field '%1' cannot be modified").arg(field->FieldName()));
    m_pending[i] = value;
    // m_assigned tells storeChanges which fields to write, leaving the others as stored.
    m_assigned[i] = true;
    m_modified = true;
    notify(DataEvent::FieldChanged, field);
}

// ---- storage defaults: a dataset that only reads

qint64 TDataSet::storeNew(const QList<QVariant> &)
{
    throw error(QStringLiteral("Cannot modify a read-only dataset"));
}

bool TDataSet::storeChanges(qint64, qint64, const QList<QVariant> &, const QList<bool> &)
{
    throw error(QStringLiteral("Cannot modify a read-only dataset"));
}

void TDataSet::storeDelete(qint64)
{
    throw error(QStringLiteral("Cannot modify a read-only dataset"));
}

void TDataSet::applyFilter(const RecordFilter &)
{
    throw error(QStringLiteral("Cannot filter or search this dataset"));
}

std::optional<qint64> TDataSet::findKey(const TextSearch &, qint64, qint64, bool)
{
    throw error(QStringLiteral("Cannot filter or search this dataset"));
}

int TDataSet::countMatches(const TextSearch &)
{
    throw error(QStringLiteral("Cannot filter or search this dataset"));
}

// This default reads the next record as a new lookup, and returns false at the end of the view.
bool TDataSet::fetchNextInto(StoredRecord &record)
{
    std::optional<StoredRecord> next = fetchAfter(record.key);
    if (!next)
        return false;
    record = std::move(*next);
    return true;
}

// ---- helpers

std::optional<StoredRecord> TDataSet::fetchOne(qint64 key, bool forward, int skip)
{
    QList<StoredRecord> records = fetchRecords(key, forward, 1, skip);
    if (records.isEmpty())
        return std::nullopt;
    return std::move(records.first());
}

std::optional<StoredRecord> TDataSet::nearest(qint64 key)
{
    // Key 0 means there is no current record, so there is nothing to be near.
    if (key == 0)
        return std::nullopt;
    std::optional<StoredRecord> record = fetchKey(key);
    if (!record)
        record = fetchAfter(key);
    if (!record)
        record = fetchBefore(key);
    return record;
}

std::optional<StoredRecord> TDataSet::fetchKey(qint64 key)
{
    std::optional<StoredRecord> record =
        key == kNoKeyBelow ? std::nullopt : fetchOne(key - 1, true);
    if (record && record->key != key)
        return std::nullopt;
    return record;
}

void TDataSet::checkActive() const
{
    if (!Active())
        throw error(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::checkCanModify() const
{
    if (!CanModify())
        throw error(QStringLiteral("Cannot modify a read-only dataset"));
}

void TDataSet::holdCurrentAsShown()
{
    const qint64 key = currentKey();
    // The lock comes before the read, so the values compared below cannot change between the two.
    holdRecord(key);
    std::optional<StoredRecord> stored;
    try {
        stored = fetchKey(key);
    } catch (const Error &) {
        releaseRecord();
        throw;
    }
    // The record was deleted by another program: its neighbour is shown and the edit is refused.
    if (!stored) {
        releaseRecord();
        resync(key);
        throw error(QStringLiteral("The record was deleted by another program"));
    }
    // The stored values differ from the shown ones, so the record is shown as stored and the edit
    // is refused.
    if (stored->values != m_current->values) {
        // Another program changed it since it was shown: the user sees the stored values first,
        // so that what starts the edit (a keystroke) is not applied to values never seen.
        releaseRecord();
        m_current = std::move(stored);
        notify(DataEvent::RecordChanged);
        throw error(storagemessages::changedAndShown());
    }
    // Start from what is stored now, not from what was read when the record became current.
    m_current = std::move(stored);
}

void TDataSet::holdRecord(qint64 key)
{
    lockRecord(key);
    m_locked = key;
}

void TDataSet::releaseRecord()
{
    if (m_locked)
        unlockRecord(*std::exchange(m_locked, std::nullopt));
}

void TDataSet::updateRecord()
{
    notify(DataEvent::UpdateData);
}

void TDataSet::startPending(DataSetState state, qint64 insertBefore)
{
    // An edit starts from the current values; an insert starts from a list of blank values, one
    // per field.
    m_pending = state == DataSetState::Edit && m_current ? m_current->values
                                                         : QList<QVariant>(m_fields.size());
    m_assigned = QList<bool>(m_fields.size(), false);
    m_modified = false;
    m_insertBefore = insertBefore;
    setState(state);
    notify(DataEvent::RecordChanged);
}

void TDataSet::setCurrent(std::optional<StoredRecord> record)
{
    m_current = std::move(record);
    showCurrent();
}

void TDataSet::showCurrent()
{
    notify(DataEvent::RecordChanged);
    // Controls are told before the throw, so the record shows with its unfit value blank.
    if (m_current && !m_current->problem.isEmpty())
        throw Error(m_current->problem);
}

void TDataSet::resync(qint64 key)
{
    // The record just stored or left is read again; its values were shown before, so a value
    // that does not fit was reported already and is not raised once more.
    std::optional<StoredRecord> record = nearest(key);
    if (!record)
        record = fetchLast();
    m_bof = m_eof = !record;
    m_current = std::move(record);
    notify(DataEvent::RecordChanged);
}

void TDataSet::checkInvariants() const
{
    const qsizetype fieldCount = m_fields.size();
    switch (m_state) {
    case DataSetState::Inactive:
        Q_ASSERT(!m_current);
        Q_ASSERT(m_bof && m_eof);
        // An inactive dataset must also meet Browse's rules: no pending values and no lock.
        [[fallthrough]];
    case DataSetState::Browse:
        Q_ASSERT(m_pending.isEmpty() && m_assigned.isEmpty() && !m_modified);
        Q_ASSERT(!m_locked);
        break;
    case DataSetState::Edit:
        Q_ASSERT(m_current);
        // In Edit, the lock is held on exactly the current record.
        Q_ASSERT(m_locked && *m_locked == m_current->key);
        Q_ASSERT(m_pending.size() == fieldCount && m_assigned.size() == fieldCount);
        break;
    case DataSetState::Insert:
        Q_ASSERT(!m_locked);
        Q_ASSERT(m_pending.size() == fieldCount && m_assigned.size() == fieldCount);
        break;
    }
    Q_ASSERT(m_current || (m_bof && m_eof));
}

void TDataSet::setState(DataSetState state)
{
    // No StateChanged event is sent when the state is unchanged.
    if (m_state == state)
        return;
    m_state = state;
    notify(DataEvent::StateChanged);
}

void TDataSet::storedElsewhere(qint64 key)
{
    if (!Active())
        return;
    ++m_version;
    try {
        // A change reported while browsing on the affected record rereads it in place. A record
        // being edited or inserted is left alone, and other changes only ask controls to repaint
        // their rows.
        if (m_state == DataSetState::Browse && m_current && (key == 0 || key == m_current->key)) {
            if (std::optional<StoredRecord> again = fetchKey(m_current->key)) {
                m_current = std::move(again);
                notify(DataEvent::RecordChanged);
            } else {
                showNearest();
            }
            return;
        }
        notify(DataEvent::RowsChanged);
    } catch (const Error &) {
    }
}

void TDataSet::notify(DataEvent event, TField *field)
{
    const QList<TDataSource *> sources = m_sources;
    for (TDataSource *source : sources) {
        // A source removed while an earlier one was being notified is skipped.
        if (m_sources.contains(source))
            source->notify(event, field);
    }
}

int TDataSet::fieldIndex(const TField *field) const
{
    // This returns -1 when the field is not one of this dataset's.
    return int(m_fields.indexOf(const_cast<TField *>(field)));
}

void TDataSet::setDatabaseName(const QString &location)
{
    m_databaseName = location;
}

TField *TDataSet::FindField(const QString &fieldName) const
{
    for (TField *f : m_fields) {
        // Names match ignoring case, and the first match wins.
        if (f->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return f;
    }
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &fieldName) const
{
    if (TField *f = FindField(fieldName))
        return f;
    throw error(QStringLiteral("Field '%1' not found").arg(fieldName));
}

void TDataSet::addField(TField *field)
{
    m_fields.append(field);
}

void TDataSet::removeField(TField *field)
{
    m_fields.removeAll(field);
}

void TDataSet::addDataSource(TDataSource *source)
{
    m_sources.append(source);
}

void TDataSet::removeDataSource(TDataSource *source)
{
    m_sources.removeAll(source);
}

QString TDataSet::location() const
{
    // With no database name set, tables are looked for in the current directory.
    return m_databaseName.isEmpty() ? QDir::currentPath() : m_databaseName;
}
