/*
 * TTable fulfils TDataSet's storage operations by passing each one to a TableStore opened for
 * location() and m_tableName. doOpen creates the store, declares the dataset's field definitions
 * to it and subscribes to its change notices; only when all of that succeeds is the store kept in
 * m_store, which doClose empties again. Every forwarding method dereferences m_store, so it must
 * only be called while the table is open.
 */
#include "platform/db/ttable.h"

#include "platform/db/storagemessages.h"
#include "platform/db/tfield.h"

TTable::TTable(QObject *owner) : TDataSet(owner) {}

TTable::~TTable()
{
    Close();
}

void TTable::doOpen()
{
    // The definitions are collected in Fields() order, which is the order the store is told about
    // the columns.
    QList<FieldDef> declared;
    for (const TField *f : Fields())
        declared << f->def();
    // The store stays in a local until declare and watch have both succeeded, so a failure leaves
    // m_store empty and the half-opened store is destroyed when it goes out of scope.
    std::unique_ptr<TableStore> store = openTableStore(location(), m_tableName);
    try {
        store->declare(declared);
        // The callback captures this; it lives only as long as the store, which m_store owns.
        store->watch([this](qint64 key) { storedElsewhere(key); });
        m_store = std::move(store);
    } catch (const Error &e) {
        // Storage failures keep the storage's words; a field that does not fit is the table's.
        if (e.isStorage())
            throw;
        // Any other error is thrown again as the table's own error, keeping only its message.
        throw error(e.message());
    }
}

void TTable::doClose()
{
    m_store.reset();
}

QList<StoredRecord> TTable::fetchRecords(qint64 key, bool forward, int count, int skip)
{
    return m_store->fetch(key, forward, count, skip);
}

qint64 TTable::storeNew(const QList<QVariant> &values)
{
    return m_store->insert(values);
}

bool TTable::storeChanges(qint64 key, qint64 version, const QList<QVariant> &values,
                          const QList<bool> &assigned)
{
    // Only the fields that were assigned are written: a value nobody touched stays as stored,
    // even one that another program wrote outside its kind.
    const TableStore::Update result = m_store->update(key, values, assigned, version);
    // Missing becomes the "deleted meanwhile" error; any result other than Missing or Stored is
    // reported to the caller as false.
    if (result == TableStore::Update::Missing)
        throw error(storagemessages::deletedMeanwhile());
    return result == TableStore::Update::Stored;
}

void TTable::storeDelete(qint64 key)
{
    m_store->remove(key);
}

void TTable::lockRecord(qint64 key)
{
    m_store->lock(key);
}

void TTable::unlockRecord(qint64 key)
{
    m_store->unlock(key);
}

void TTable::applyFilter(const RecordFilter &filter)
{
    m_store->setFilter(filter);
}

std::optional<qint64> TTable::findKey(const TextSearch &search, qint64 from, qint64 to,
                                      bool forward)
{
    return m_store->find(search, from, to, forward);
}

int TTable::countMatches(const TextSearch &search)
{
    return m_store->countMatches(search);
}

int TTable::RecordCount()
{
    // checkActive comes before the store is touched, because m_store is empty while the table is
    // closed.
    checkActive();
    return m_store->count();
}
