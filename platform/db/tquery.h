#pragma once

#include "platform/db/querystore.h"
#include "platform/db/tdataset.h"

#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// A read-only SQL query over the tables of the database folder. Its storage runs the statement
// as written (see QueryStore; over table files, a table the statement names is that table's
// file). The result is never held: one statement steps forward through it, so a walk
// from the first row to the last costs one step a row whatever the size, and memory stays
// bounded. The key of a record is its row number, from 1. Going back or jumping before the
// current row runs the statement again from the start.
class TQuery : public TDataSet
{
    Q_OBJECT
public:
    explicit TQuery(QObject *owner);
    ~TQuery() override;

    // The statement as stored, line by line; the text run is the lines each ended by CR LF.
    const QStringList &SQL() const { return m_sql; }
    void setSQL(const QStringList &lines) { m_sql = lines; }
    QString text() const;

    // The number of rows of the result, counted by SQLite without reading them out (known for
    // free once a walk has passed the last row). Throws on a closed query.
    int RecordCount() override;

protected:
    void doOpen() override;
    void doClose() override;
    QList<StoredRecord> fetchRecords(qint64 key, bool forward, int count, int skip) override;
    // Steps the cursor and rewrites in place the values that changed, when `record` is the row
    // the cursor stands on as it was last read (it shares its values with m_lastRead); any
    // other record is fetched anew.
    bool fetchNextInto(StoredRecord &record) override;

private:
    // Binds each declared data field to a result column by name. Throws the field's message
    // when one has no fitting column.
    void bindFields();
    // Puts the cursor on `row`; false when the result has fewer rows.
    bool moveTo(qint64 row);
    // Steps the cursor; false past the last row, which leaves it reset and the count known.
    bool step();
    // The cursor's row as a record; it becomes m_lastRead.
    StoredRecord currentRecord();
    // Reads the cursor's row into `record`, which holds a value per field. A value whose stored
    // bytes are those of the row read before is copied from `before`, that row; with none,
    // `record` is that row itself and keeps it.
    void readRow(StoredRecord &record, const StoredRecord *before);

    QStringList m_sql;
    QString m_running;                    // the text the open query runs
    QList<int> m_columns;                 // per field: its result column, -1 for none
    std::unique_ptr<QueryStore> m_cursor; // stands on row m_row (0: before the first)
    qint64 m_row = 0;
    qint64 m_rowCount = -1;                 // -1 until known for the current run
    std::optional<StoredRecord> m_lastRead; // the row last read, while the run lasts
};
