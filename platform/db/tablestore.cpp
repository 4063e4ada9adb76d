/*
 * Provides the shared parts of the table-store interface: a loader that turns values given in the
 * fields' kinds into stored form before handing them to the storage's own add, and an opener that
 * opens a table and declares its fields in one step.
 */
#include "platform/db/tablestore.h"

#include "platform/core/error.h"
#include "platform/db/tabledef.h"

#include <vector>

TableStore::Loader::Loader(const QList<FieldDef> &declared, const QList<int> &fields)
{
    for (int i : fields)
        m_fields << &declared[i];
}

void TableStore::Loader::add(const QList<QVariant> &values, qint64 line)
{
    // `text` gives each storedValue call a buffer to write into; it stays alive until the
    // pointer-based add() below returns.
    std::vector<fieldtext::StoredValue> stored(size_t(m_fields.size()));
    std::vector<QByteArray> text(size_t(m_fields.size()));
    for (qsizetype i = 0; i < m_fields.size(); ++i)
        stored[size_t(i)] = fieldtext::storedValue(*m_fields[i], values[i], &text[size_t(i)]);
    add(stored.data(), line);
}

std::unique_ptr<TableStore> openDeclaredTable(const QString &location, const TableDef &def,
                                              const QString &tableName)
{
    std::unique_ptr<TableStore> store =
        openTableStore(location, tableName.isNull() ? def.fileName : tableName);
    try {
        store->declare(def.fields);
    } catch (const Error &e) {
        // Storage errors already name where the table lives, so only a field refusal gets the
        // location put before it.
        if (e.isStorage())
            throw;
        throw Error(QStringLiteral("%1: %2").arg(store->location(), e.message()));
    }
    return store;
}
