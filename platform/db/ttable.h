#pragma once

#include "platform/db/tablestore.h"
#include "platform/db/tdataset.h"

#include <memory>

// A table: one table of the database folder, opened by its file name. Records come in the
// order of their row numbers (the record number where the table has one), read one at a time
// from the table's store (see TableStore), which knows the engine that keeps them.
class TTable : public TDataSet
{
    Q_OBJECT
public:
    explicit TTable(QObject *owner);
    ~TTable() override;

    const QString &TableName() const { return m_tableName; }
    void setTableName(const QString &name) { m_tableName = name; }

    bool CanModify() const override { return Active() && !m_store->readOnly(); }
    int RecordCount() override;
    // Where the open table lives, as messages name it ("" when closed).
    QString tableLocation() const { return m_store ? m_store->location() : QString(); }

protected:
    void doOpen() override;
    void doClose() override;
    QList<StoredRecord> fetchRecords(qint64 key, bool forward, int count, int skip) override;
    qint64 storeNew(const QList<QVariant> &values) override;
    bool storeChanges(qint64 key, qint64 version, const QList<QVariant> &values,
                      const QList<bool> &assigned) override;
    void storeDelete(qint64 key) override;
    void lockRecord(qint64 key) override;
    void unlockRecord(qint64 key) override;
    void applyFilter(const RecordFilter &filter) override;
    std::optional<qint64> findKey(const TextSearch &search, qint64 from, qint64 to,
                                  bool forward) override;
    int countMatches(const TextSearch &search) override;

private:
    QString m_tableName;
    std::unique_ptr<TableStore> m_store;
};
