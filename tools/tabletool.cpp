#include "tools/tabletool.h"

#include "data/tables.h"
#include "platform/db/fieldkind.h"
#include "platform/db/fieldtext.h"
#include "platform/db/foldersession.h"
#include "platform/db/sqlite.h"
#include "platform/db/tablefile.h"
#include "platform/db/tablesql.h"
#include "platform/error.h"
#include "tools/csv.h"
#include "tools/sampledata.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace tabletool {

namespace {

// A table file attached for the tool's work, checked against its declaration.
class OpenTable
{
public:
    explicit OpenTable(const QString &path)
    {
        m_def = tables::byFileName(path);
        if (!m_def) {
            throw Error(QStringLiteral("'%1' is not one of the table files (%2)")
                            .arg(path, fileNames().join(QStringLiteral(", "))));
        }
        const QFileInfo info(path);
        m_session = FolderSession::forFolder(info.absolutePath());
        m_table = m_session->attach(info.fileName());
        m_sql = std::make_unique<TableSql>(m_table.schema, m_table.table, m_def->fields);
        try {
            m_columns = tablefile::matchFields(
                m_def->fields, tablefile::storedFields(db(), m_table.schema, m_table.table));
        } catch (const Error &e) {
            m_session->detach(m_table.schema);
            throw Error(QStringLiteral("%1: %2").arg(m_table.path, e.message()));
        }
    }
    ~OpenTable() { m_session->detach(m_table.schema); }

    static QStringList fileNames()
    {
        QStringList names;
        for (const TableDef &def : tables::all())
            names << def.fileName;
        return names;
    }

    sqlite3 *db() const { return m_session->handle(); }
    const TableDef &def() const { return *m_def; }
    const FolderSession::Table &file() const { return m_table; }
    const TableSql &sql() const { return *m_sql; }
    // Throws the storage's message for a failure on this file.
    [[noreturn]] void fail(const Error &e) const { throw tablefile::inFile(e, m_table.path); }
    // Throws unless the value in `column` of a record read by sql().selectAll() fits `field`.
    void checkValue(const SqliteStatement &rows, int column, const FieldDef &field,
                    QVariant *value = nullptr) const
    {
        QString problem;
        const QVariant v = tablefile::readValue(rows, column, field, &problem);
        if (!problem.isEmpty()) {
            throw Error(
                tablefile::valueDoesNotFit(m_table.path, rows.columnInt(0), field.name, problem));
        }
        if (value)
            *value = v;
    }

private:
    const TableDef *m_def = nullptr;
    std::shared_ptr<FolderSession> m_session;
    FolderSession::Table m_table;
    std::unique_ptr<TableSql> m_sql;
    QList<int> m_columns;
};

// Where a refused value stands, as the start of a message: "file: line 3, field 'x': ".
using Where = std::function<QString(qint64 line, const QString &field)>;

// Adds records to an open table inside one transaction that the caller commits. Records go in
// batches of many rows per statement, which costs SQLite far less than a statement per row; a
// batch that fails is rolled back as a whole and tried row by row to find the record at fault.
class Inserter
{
public:
    // `fields` index the table's declared fields, in the order of the values added.
    Inserter(const OpenTable &table, const QList<int> &fields, Where where)
        : m_table(table), m_where(std::move(where))
    {
        for (int i : fields)
            m_fields << &table.def().fields[i];
        m_single = prepare(fields, 1);
        m_full = prepare(fields, kBatch);
    }

    // Queues one record, stored at the latest by finish(); throws why a record was refused.
    // The values are in their stored form, one for each field; their text is copied.
    void add(const fieldtext::StoredValue *values, qint64 line)
    {
        for (qsizetype i = 0; i < m_fields.size(); ++i) {
            const fieldtext::StoredValue &v = values[i];
            m_cells.push_back({v.type, v.number, qsizetype(m_text.size()), v.text.size()});
            m_text.append(v.text.data(), size_t(v.text.size()));
        }
        m_lines.push_back(line);
        if (m_lines.size() == kBatch)
            flush();
    }
    void add(const QList<QVariant> &values, qint64 line)
    {
        std::vector<fieldtext::StoredValue> stored(m_fields.size());
        std::vector<QByteArray> text(m_fields.size());
        for (qsizetype i = 0; i < m_fields.size(); ++i)
            stored[i] = fieldtext::storedValue(*m_fields[i], values[i], &text[i]);
        add(stored.data(), line);
    }
    void finish() { flush(); }

private:
    static constexpr qsizetype kBatch = 128;
    // A queued value, its text kept in m_text.
    struct Cell
    {
        fieldtext::StoredValue::Type type;
        qint64 number;
        qsizetype offset;
        qsizetype size;
    };

    std::unique_ptr<SqliteStatement> prepare(const QList<int> &fields, int rows) const
    {
        return std::make_unique<SqliteStatement>(m_table.db(), m_table.sql().insert(fields, rows));
    }

    fieldtext::StoredValue value(qsizetype row, qsizetype field) const
    {
        const Cell &c = m_cells[size_t(row * m_fields.size() + field)];
        return {c.type, c.number, QByteArrayView(m_text.data() + c.offset, c.size)};
    }

    void flush()
    {
        const auto rows = qsizetype(m_lines.size());
        if (rows == 0)
            return;
        if (rows == kBatch) {
            try {
                run(*m_full, 0, kBatch);
                clear();
                return;
            } catch (const Error &e) {
                if ((e.code() & 0xff) != SQLITE_CONSTRAINT)
                    m_table.fail(e);
            }
        }
        for (qsizetype r = 0; r < rows; ++r) {
            try {
                run(*m_single, r, 1);
            } catch (const Error &e) {
                refuse(e, r);
            }
        }
        clear();
    }

    void clear()
    {
        m_cells.clear();
        m_text.clear();
        m_lines.clear();
    }

    void run(SqliteStatement &stmt, qsizetype first, qsizetype count)
    {
        stmt.reset();
        int index = 1;
        for (qsizetype r = first; r < first + count; ++r) {
            for (qsizetype i = 0; i < m_fields.size(); ++i)
                tablefile::bindStored(stmt, index++, value(r, i), false);
        }
        stmt.step();
    }

    [[noreturn]] void refuse(const Error &e, qsizetype row) const
    {
        const qint64 line = m_lines[size_t(row)];
        const int clash = tablefile::violatedKey(e, m_fields);
        if (clash >= 0) {
            const fieldtext::StoredValue v = value(row, clash);
            throw Error(m_where(line, m_fields[clash]->name) +
                        tablefile::keyUsed(v.type == fieldtext::StoredValue::Number
                                               ? QString::number(v.number)
                                               : QString::fromUtf8(v.text)));
        }
        if ((e.code() & 0xff) == SQLITE_CONSTRAINT)
            throw Error(m_where(line, QString()) + e.message());
        m_table.fail(e);
    }

    const OpenTable &m_table;
    QList<const FieldDef *> m_fields;
    Where m_where;
    std::unique_ptr<SqliteStatement> m_single;
    std::unique_ptr<SqliteStatement> m_full;
    std::vector<Cell> m_cells;   // the values of the queued records, record by record
    std::string m_text;          // bound in place: it stays put while a batch is stored
    std::vector<qint64> m_lines; // the line of each queued record
};

// Runs `work` inside one write transaction on the table: all of it is stored, or none.
void inTransaction(const OpenTable &table, const std::function<void()> &work)
{
    if (table.file().readOnly)
        throw Error(tablefile::storageMessage(SQLITE_READONLY, table.file().path, QString()));
    try {
        sqlite::exec(table.db(), QStringLiteral("BEGIN IMMEDIATE"));
    } catch (const Error &e) {
        table.fail(e);
    }
    try {
        work();
        sqlite::exec(table.db(), QStringLiteral("COMMIT"));
    } catch (const Error &e) {
        sqlite3_exec(table.db(), "ROLLBACK", nullptr, nullptr, nullptr);
        if (e.isStorage() && (e.code() & 0xff) != SQLITE_CONSTRAINT)
            table.fail(e);
        throw;
    }
}

} // namespace

void createTables(const QString &dir)
{
    if (!QFileInfo(dir).isDir())
        throw Error(QStringLiteral("The folder '%1' does not exist").arg(dir));
    QStringList existing;
    for (const TableDef &def : tables::all()) {
        const QString path = FolderSession::resolveFile(dir, def.fileName);
        if (QFileInfo::exists(path)) {
            existing << path;
            continue;
        }
        tablefile::create(path, def);
    }
    if (!existing.isEmpty()) {
        throw Error(QStringLiteral("These table files exist already and were left untouched: %1")
                        .arg(existing.join(QStringLiteral(", "))));
    }
}

void createSample(const QString &dir)
{
    if (!QFileInfo(dir).isDir())
        throw Error(QStringLiteral("The folder '%1' does not exist").arg(dir));
    for (const TableDef &def : tables::all()) {
        const QString path = FolderSession::resolveFile(dir, def.fileName);
        if (QFileInfo::exists(path))
            throw Error(
                QStringLiteral("Table file '%1' exists already; nothing was written").arg(path));
    }
    createTables(dir);
    for (const TableDef &def : tables::all()) {
        OpenTable table(QDir(dir).filePath(def.fileName));
        Inserter inserter(table, table.sql().insertableFields(),
                          [](qint64, const QString &) { return QString(); });
        inTransaction(table, [&] {
            for (const QList<QVariant> &record : sampledata::records(def))
                inserter.add(record, 0);
            inserter.finish();
        });
    }
}

qint64 importCsv(const QString &tableFile, QIODevice &csv)
{
    const QString where0 = tableFile + QStringLiteral(": ");
    OpenTable table(tableFile);
    CsvReader reader(csv);
    std::vector<std::string> raw;
    if (!reader.next(raw))
        throw Error(where0 +
                    QStringLiteral("the CSV file is empty; it needs a header row of field names"));

    QList<const FieldDef *> fields;
    QList<int> indexes;
    for (const std::string &name : raw) {
        const FieldDef *f =
            table.def().field(QString::fromUtf8(name.data(), qsizetype(name.size())));
        if (!f) {
            throw Error(where0 + QStringLiteral("line 1: '%1' is not a field of the table; its "
                                                "fields are %2")
                                     .arg(QString::fromStdString(name), [&] {
                                         QStringList n;
                                         for (const FieldDef &d : table.def().fields)
                                             n << d.name;
                                         return n.join(QStringLiteral(", "));
                                     }()));
        }
        if (fields.contains(f))
            throw Error(where0 +
                        QStringLiteral("line 1: the field '%1' is named twice").arg(f->name));
        fields << f;
        indexes << int(f - table.def().fields.data());
    }

    const Where where = [&](qint64 line, const QString &field) {
        return field.isEmpty()
                   ? where0 + QStringLiteral("line %1: ").arg(line)
                   : where0 + QStringLiteral("line %1, field '%2': ").arg(line).arg(field);
    };
    qint64 count = 0;
    Inserter inserter(table, indexes, where);
    inTransaction(table, [&] {
        std::vector<fieldtext::StoredValue> values(size_t(fields.size()));
        std::vector<QByteArray> buffers(size_t(fields.size()));
        while (reader.next(raw)) {
            const qint64 line = reader.line();
            if (raw.size() == 1 && raw[0].empty())
                continue; // an empty line
            if (raw.size() != size_t(fields.size())) {
                throw Error(where(line, QString()) +
                            QStringLiteral("%1 values where the header names %2 fields")
                                .arg(raw.size())
                                .arg(fields.size()));
            }
            for (qsizetype i = 0; i < fields.size(); ++i) {
                const std::string &text = raw[size_t(i)];
                try {
                    values[size_t(i)] = fieldtext::strictStoredValue(
                        *fields[i], QByteArrayView(text.data(), qsizetype(text.size())),
                        &buffers[size_t(i)]);
                } catch (const Error &e) {
                    throw Error(where(line, fields[i]->name) + e.message());
                }
            }
            inserter.add(values.data(), line);
            ++count;
        }
        inserter.finish();
    });
    return count;
}

void exportCsv(const QString &tableFile, QIODevice &out)
{
    OpenTable table(tableFile);
    std::string line;
    for (const FieldDef &f : table.def().fields) {
        if (!line.empty())
            line.push_back(',');
        appendCsvField(line, f.name.toStdString());
    }
    line.push_back('\n');
    try {
        SqliteStatement rows(table.db(), table.sql().selectAll());
        while (rows.step()) {
            for (qsizetype i = 0; i < table.def().fields.size(); ++i) {
                QVariant v;
                table.checkValue(rows, int(i + 1), table.def().fields[i], &v);
                if (i > 0)
                    line.push_back(',');
                if (!v.isNull())
                    appendCsvField(line, rows.columnText(int(i + 1)).toStdString());
            }
            line.push_back('\n');
            if (line.size() > (1u << 16)) {
                out.write(line.data(), qint64(line.size()));
                line.clear();
            }
        }
    } catch (const Error &e) {
        table.fail(e);
    }
    out.write(line.data(), qint64(line.size()));
}

bool check(const QString &dir, QTextStream &out)
{
    bool allGood = true;
    for (const TableDef &def : tables::all()) {
        const QString path = FolderSession::resolveFile(dir, def.fileName);
        out << def.fileName << ": ";
        if (!QFileInfo::exists(path)) {
            out << "missing (" << path << ")\n";
            allGood = false;
            continue;
        }
        try {
            OpenTable table(path);
            // Values first, so that one outside its kind is named by record and field rather
            // than by the constraint the integrity check finds broken.
            qint64 records = 0;
            SqliteStatement rows(table.db(), table.sql().selectAll());
            while (rows.step()) {
                ++records;
                for (qsizetype i = 0; i < def.fields.size(); ++i)
                    table.checkValue(rows, int(i + 1), def.fields[i]);
            }
            SqliteStatement integrity(table.db(), QStringLiteral("PRAGMA %1.integrity_check")
                                                      .arg(sqlite::quoted(table.file().schema)));
            QStringList problems;
            while (integrity.step()) {
                if (integrity.columnText(0) != u"ok")
                    problems << integrity.columnText(0);
            }
            if (!problems.isEmpty())
                throw Error(
                    QStringLiteral("fails the integrity check: %1").arg(problems.join(u"; ")));
            out << "ok, " << records << (records == 1 ? " record" : " records")
                << (table.file().readOnly ? ", read-only" : "") << '\n';
        } catch (const Error &e) {
            out << e.message() << '\n';
            allGood = false;
        }
    }
    return allGood;
}

} // namespace tabletool
