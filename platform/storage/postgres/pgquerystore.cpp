#include "platform/storage/postgres/pgquerystore.h"

#include "platform/core/error.h"
#include "platform/storage/postgres/pgtypes.h"

#include <QHash>
#include <cctype>
#include <cstring>

namespace {

// Rows fetched at a time: few enough to hold, many enough that the round trips do not count.
constexpr int kBatchRows = 1000;
const auto kCursor = QStringLiteral("vantorel_rows");

// Where the statement's first word starts, past blanks and comments (which nest on the server).
qsizetype firstWord(QStringView sql)
{
    qsizetype i = 0;
    while (i < sql.size()) {
        if (sql[i].isSpace()) {
            ++i;
        } else if (sql.mid(i, 2) == u"--") {
            while (i < sql.size() && sql[i] != u'\n')
                ++i;
        } else if (sql.mid(i, 2) == u"/*") {
            int depth = 0;
            do {
                if (sql.mid(i, 2) == u"/*") {
                    ++depth;
                    i += 2;
                } else if (sql.mid(i, 2) == u"*/") {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            } while (depth > 0 && i < sql.size());
        } else {
            break;
        }
    }
    return i;
}

// Whether the statement starts with a word that begins a statement that only reads. Whatever
// it calls, the read-only transaction of a run makes the server refuse a write.
bool startsReading(QStringView sql)
{
    QStringView rest = sql.mid(firstWord(sql));
    qsizetype end = 0;
    while (end < rest.size() && (rest[end].isLetterOrNumber() || rest[end] == u'_'))
        ++end;
    const QStringView word = rest.first(end);
    for (const char16_t *reading : {u"SELECT", u"WITH", u"VALUES", u"TABLE"}) {
        if (word.compare(QStringView(reading), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The statement without the blanks and ";" that may close it, so that it can stand inside
// another.
QString withoutClose(const QString &sql)
{
    qsizetype end = sql.size();
    while (end > 0 && (sql[end - 1].isSpace() || sql[end - 1] == u';'))
        --end;
    return sql.left(end);
}

// A time's text without the offset of its zone ("2024-03-05 08:30:00+08" or "...-03:30"): the
// server has given the time in the session's zone already.
QByteArrayView withoutZone(QByteArrayView text)
{
    // The offset's sign comes after the date's own "-" and the time.
    for (qsizetype i = text.size() - 1; i >= 19; --i) {
        if (text[i] == '+' || text[i] == '-')
            return text.first(i);
    }
    return text;
}

} // namespace

PgQueryStore::PgQueryStore(const QString &conninfo, const QString &sql,
                           const QList<QVariant> &parameters)
    : m_conninfo(conninfo), m_session(PgSession::connect(conninfo)), m_statement(withoutClose(sql)),
      m_parameters(parameters), m_readsOnly(startsReading(sql))
{
    learnColumns(m_session->describe(m_statement));
    m_memo.resize(size_t(m_columns.size()));
}

void PgQueryStore::learnColumns(const PgResult &described)
{
    QStringList names;
    for (int i = 0; i < described.columns(); ++i)
        names << described.columnName(i);
    names = uniqueColumnNames(names);
    for (int i = 0; i < described.columns(); ++i) {
        const unsigned oid = described.columnType(i);
        const int modifier = described.columnModifier(i);
        ColumnForm form;
        StoredField field{names[i], QString(), FieldKind::Unknown};
        if (const pgtypes::ServerType *type = pgtypes::serverType(oid)) {
            field.declaredType = pgtypes::declaredType(*type, modifier);
            field.kind = type->kind;
            form.cell = type->cell;
            form.boolean = type->kind == FieldKind::Boolean;
            form.zoned = oid == pgtypes::kTimestampTz;
        } else {
            // A type of no kind of field: its values are read as text, and its name is the
            // server's.
            field.declaredType = QString::fromUtf8(
                m_session
                    ->exec(QStringLiteral("SELECT format_type(?1::oid, ?2::int4)"),
                           {QVariant(oid), QVariant(modifier)})
                    .value(0, 0));
        }
        m_columns << field;
        m_forms.push_back(form);
    }
}

bool PgQueryStore::step()
{
    try {
        if (!m_running)
            begin();
        if (++m_row < m_batch.rows())
            return true;
        if (!m_lastBatch) {
            fetch();
            if (m_batch.rows() > 0)
                return true;
        }
        finish();
        return false;
    } catch (const Error &) {
        abandon();
        throw;
    }
}

namespace {

// The snapshots shared at each server, by connection string: the id the server gave each.
QHash<QString, QByteArray> &sharedSnapshots()
{
    static QHash<QString, QByteArray> snapshots;
    return snapshots;
}

} // namespace

PgReadSnapshot::PgReadSnapshot(const QString &conninfo)
    : m_conninfo(conninfo), m_session(PgSession::connect(conninfo))
{
    m_session->run(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    const QByteArray id =
        m_session->exec(QStringLiteral("SELECT pg_export_snapshot()")).value(0, 0).toByteArray();
    // Written into a statement below, so it must be what the server writes: hex digits and "-".
    for (char c : id) {
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '-')
            throw m_session->error(QStringLiteral("a snapshot of an unknown form"));
    }
    sharedSnapshots().insert(conninfo, id);
}

PgReadSnapshot::~PgReadSnapshot()
{
    sharedSnapshots().remove(m_conninfo);
}

void PgQueryStore::begin()
{
    m_session->run(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    const QByteArray snapshot = sharedSnapshots().value(m_conninfo);
    if (!snapshot.isEmpty()) {
        m_running = true;
        m_session->run(
            QStringLiteral("SET TRANSACTION SNAPSHOT '%1'").arg(QString::fromLatin1(snapshot)));
    }
    m_running = true;
    m_session->exec(QStringLiteral("DECLARE %1 NO SCROLL CURSOR FOR ").arg(kCursor) + m_statement,
                    m_parameters);
    m_batch = PgResult();
    m_row = -1;
    m_lastBatch = false;
    for (ReadMemo &memo : m_memo)
        memo.read = false;
}

void PgQueryStore::fetch()
{
    // The batch before is let go first: only one is held at a time.
    m_batch = PgResult();
    m_batch =
        m_session->execText(QStringLiteral("FETCH %1 FROM %2").arg(kBatchRows).arg(kCursor), {});
    m_row = 0;
    m_lastBatch = m_batch.rows() < kBatchRows;
}

void PgQueryStore::finish()
{
    m_batch = PgResult();
    m_session->run(QStringLiteral("CLOSE %1; COMMIT").arg(kCursor));
    m_running = false;
}

void PgQueryStore::abandon()
{
    m_batch = PgResult();
    if (m_running)
        quietly(QStringLiteral("ROLLBACK")); // a lost connection has ended the transaction
    m_running = false;
}

bool PgQueryStore::quietly(const QString &sql)
{
    try {
        m_session->run(sql);
        return true;
    } catch (const Error &) {
        return false;
    }
}

void PgQueryStore::restart()
{
    abandon();
}

qint64 PgQueryStore::count()
{
    const QString sql =
        QStringLiteral("SELECT count(*) FROM (") + m_statement + QStringLiteral("\n) AS q");
    // Read-only as a run is; within a run, in its snapshot, and a failure leaves the run as it
    // was.
    const bool inRun = m_running;
    m_session->run(inRun ? QStringLiteral("SAVEPOINT vantorel_count")
                         : QStringLiteral("BEGIN READ ONLY"));
    try {
        const qint64 rows = m_session->exec(sql, m_parameters).number(0, 0);
        m_session->run(inRun ? QStringLiteral("RELEASE SAVEPOINT vantorel_count")
                             : QStringLiteral("COMMIT"));
        return rows;
    } catch (const Error &) {
        if (!inRun)
            quietly(QStringLiteral("ROLLBACK"));
        else if (!quietly(QStringLiteral("ROLLBACK TO SAVEPOINT vantorel_count")))
            abandon();
        throw;
    }
}

StoredCell PgQueryStore::cell(int column) const
{
    StoredCell cell;
    if (m_batch.isNull(m_row, column))
        return cell;
    const ColumnForm &form = m_forms[size_t(column)];
    const QByteArrayView text = m_batch.value(m_row, column);
    cell.type = form.cell;
    cell.bytes = form.zoned ? withoutZone(text) : text;
    if (form.cell == StoredCell::Integer)
        cell.integer = form.boolean ? qint64(text == "t") : text.toLongLong();
    return cell;
}

bool PgQueryStore::read(int column, const FieldDef &field, QVariant &into)
{
    ReadMemo &memo = m_memo[size_t(column)];
    const bool null = m_batch.isNull(m_row, column);
    const QByteArrayView text = null ? QByteArrayView() : m_batch.value(m_row, column);
    if (memo.read && memo.null == null && QByteArrayView(memo.bytes) == text)
        return false;
    if (!memo.problem.isEmpty())
        memo.problem.clear();
    into = storedcell::read(cell(column), field, &memo.problem);
    memo.read = true;
    memo.null = null;
    // Kept in place: the buffer is reused from row to row.
    memo.bytes.resize(text.size());
    if (!text.isEmpty())
        std::memcpy(memo.bytes.data(), text.data(), size_t(text.size()));
    return true;
}

fieldtext::StoredValue PgQueryStore::readStored(int column, const FieldDef &field)
{
    ReadMemo &memo = m_memo[size_t(column)];
    // A read() after this one converts afresh: its value was not kept.
    memo.read = false;
    if (!memo.problem.isEmpty())
        memo.problem.clear();
    return storedcell::readStored(cell(column), field, &memo.stored, &memo.problem);
}
