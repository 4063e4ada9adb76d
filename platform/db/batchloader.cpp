/*
 * Gathers converted rows into one flat cell list and one shared byte buffer, storing them a batch
 * at a time: a full batch goes first to storeBatch, and a short batch, or one storeBatch declines,
 * is stored row by row so that each refused row is passed to refuse alone.
 */
#include "platform/db/batchloader.h"

#include "platform/core/error.h"

BatchLoader::BatchLoader(const QList<FieldDef> &declared, const QList<int> &fields)
    : Loader(declared, fields)
{
}

void BatchLoader::add(const fieldtext::StoredValue *values, qint64 line)
{
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        const fieldtext::StoredValue &v = values[i];
        // A cell keeps its text as an offset and length into m_text, not a pointer, because
        // appending may move the buffer.
        m_cells.push_back({v.type, v.number, qsizetype(m_text.size()), v.text.size()});
        m_text.append(v.text.data(), size_t(v.text.size()));
    }
    m_lines.push_back(line);
    if (m_lines.size() == kBatch)
        flush();
}

void BatchLoader::flush()
{
    const auto rows = qsizetype(m_lines.size());
    if (rows == 0)
        return;
    if (rows == kBatch && storeBatch()) {
        clear();
        return;
    }
    for (qsizetype r = 0; r < rows; ++r) {
        try {
            storeRow(r);
        } catch (const Error &e) {
            refuse(e, r);
        }
    }
    clear();
}

fieldtext::StoredValue BatchLoader::value(qsizetype row, qsizetype field) const
{
    // Cells are row-major: with 3 fields, row 2 field 1 is cell 7.
    const Cell &c = m_cells[size_t(row * m_fields.size() + field)];
    return {c.type, c.number, QByteArrayView(m_text.data() + c.offset, c.size)};
}

QString BatchLoader::shown(qsizetype row, qsizetype field) const
{
    const fieldtext::StoredValue v = value(row, field);
    return v.type == fieldtext::StoredValue::Number ? QString::number(v.number)
                                                    : QString::fromUtf8(v.text);
}

void BatchLoader::clear()
{
    m_cells.clear();
    m_text.clear();
    m_lines.clear();
}
