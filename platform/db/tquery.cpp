#include "platform/db/tquery.h"

#include "platform/db/tfield.h"

#include <algorithm>
#include <limits>

TQuery::TQuery(QObject *owner) : TDataSet(owner) {}

TQuery::~TQuery()
{
    Close();
}

QString TQuery::text() const
{
    QString joined;
    for (const QString &line : m_sql)
        joined += line + QStringLiteral("\r\n");
    return joined;
}

void TQuery::doOpen()
{
    m_running = text();
    try {
        m_cursor = openQueryStore(location(), m_running);
        // Stepping a statement that writes would change the tables: a query only reads.
        if (!m_cursor->readsOnly() || m_cursor->columns().isEmpty())
            throw error(QStringLiteral("The statement of a query must read records only"));
        bindFields();
    } catch (const Error &) {
        doClose();
        throw;
    }
}

void TQuery::doClose()
{
    m_cursor.reset();
    m_columns.clear();
    m_lastRead.reset();
    m_row = 0;
    m_rowCount = -1;
}

void TQuery::bindFields()
{
    const QList<StoredField> columns = m_cursor->columns();
    QList<FieldDef> declared;
    QList<int> dataFields;
    for (qsizetype i = 0; i < Fields().size(); ++i) {
        if (!Fields()[i]->Calculated()) {
            declared << Fields()[i]->def();
            dataFields << int(i);
        }
    }
    QList<int> bound;
    try {
        bound = matchFields(declared, columns);
    } catch (const Error &e) {
        throw error(e.message());
    }
    m_columns = QList<int>(Fields().size(), -1);
    for (qsizetype i = 0; i < bound.size(); ++i)
        m_columns[dataFields[i]] = bound[i];
}

QList<StoredRecord> TQuery::fetchRecords(qint64 key, bool forward, int count, int skip)
{
    // Row numbers fit an int; a key outside means before the first row or after the last.
    constexpr qint64 kBeyond = qint64(std::numeric_limits<int>::max()) + 1;
    key = std::clamp<qint64>(key, 0, kBeyond);
    QList<StoredRecord> records;
    if (forward) {
        for (qint64 row = key + 1 + skip; records.size() < count && moveTo(row); ++row)
            records << currentRecord();
        return records;
    }
    qint64 last = key - 1 - skip;
    // Rows up to the cursor's are known to exist; beyond it only the count tells.
    if (last > m_row)
        last = std::min<qint64>(last, RecordCount());
    // A walk that has just passed the end comes back to the last row: it was read a moment ago,
    // and running the statement again to reach it would cost as much as the whole walk.
    if (count == 1 && m_row == 0 && m_lastRead && m_lastRead->key == last && last == m_rowCount)
        return {*m_lastRead};
    // Read in result order, the nearest row last, so that only the first read may run again.
    for (qint64 row = std::max<qint64>(1, last - count + 1); row <= last && moveTo(row); ++row)
        records.prepend(currentRecord());
    return records;
}

int TQuery::RecordCount()
{
    checkActive();
    if (m_rowCount < 0) {
        m_rowCount = m_cursor->count();
    }
    return int(m_rowCount);
}

bool TQuery::moveTo(qint64 row)
{
    if (row < 1 || (m_rowCount >= 0 && row > m_rowCount))
        return false;
    if (row < m_row) {
        // Behind the cursor: the statement runs again, and the tables may have changed since.
        m_cursor->restart();
        m_row = 0;
        m_rowCount = -1;
        m_lastRead.reset();
    }
    while (m_row < row) {
        if (!step())
            return false;
    }
    return true;
}

bool TQuery::step()
{
    bool onRow = false;
    try {
        onRow = m_cursor->step();
    } catch (const Error &) {
        m_row = 0; // the statement has reset itself
        throw;
    }
    if (!onRow) {
        // Past the last row: the count is known, and the run has ended.
        m_rowCount = m_row;
        m_row = 0;
        return false;
    }
    ++m_row;
    return true;
}

bool TQuery::fetchNextInto(StoredRecord &record)
{
    // Measured on a walk over a join of a million rows: a third less time than making each row
    // a record of its own, since a join repeats most columns from one row to the next.
    if (m_row == 0 || record.key != m_row || !m_lastRead ||
        !record.values.isSharedWith(m_lastRead->values))
        return TDataSet::fetchNextInto(record);
    if (!step())
        return false; // m_lastRead stays the last row, for a move back to it
    // Let go of the shared values first, so that writing them does not copy them.
    m_lastRead.reset();
    record.key = m_row;
    readRow(record, nullptr);
    m_lastRead = record;
    return true;
}

StoredRecord TQuery::currentRecord()
{
    StoredRecord record;
    record.values.resize(Fields().size());
    record.invalid.fill(false, Fields().size());
    record.key = m_row;
    readRow(record, m_lastRead ? &*m_lastRead : nullptr);
    m_lastRead = record;
    return record;
}

void TQuery::readRow(StoredRecord &record, const StoredRecord *before)
{
    record.problem.clear();
    for (qsizetype i = 0; i < Fields().size(); ++i) {
        if (m_columns[i] < 0)
            continue; // calculated: always empty
        const int column = m_columns[i];
        if (!m_cursor->read(column, Fields()[i]->def(), record.values[i]) && before)
            record.values[i] = before->values[i];
        const QString &problem = m_cursor->problem(column);
        record.invalid[i] = !problem.isEmpty();
        if (record.invalid[i] && record.problem.isEmpty()) {
            record.problem = error(QStringLiteral("row %1: field '%2' holds %3")
                                       .arg(m_row)
                                       .arg(Fields()[i]->def().name, problem))
                                 .message();
        }
    }
}
