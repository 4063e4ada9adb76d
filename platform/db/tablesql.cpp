/*
 * Writes the SQL text that reads and writes one table, for either engine: the qualified name, the
 * column list with the key first, paging by key, counts, text search, insert, update and delete.
 * Filter and search values are added to a SqlParameters and appear only as numbered parameters.
 * Write statements use plain ? placeholders, bound in field order. Where the engines differ,
 * Postgres gets lower-case column names, a cast key parameter, IS NOT DISTINCT FROM, and a row
 * version read from xmin.
 */
#include "platform/db/tablesql.h"

#include "platform/db/displaytextsql.h"
#include "platform/db/sqltext.h"
#include "platform/db/tablestore.h"

#include <QStringList>
#include <algorithm>

TableSql::TableSql(const QString &schema, const QString &table, QList<FieldDef> fields,
                   SqlEngine engine, const QString &key)
    : m_qualified(sqltext::quoted(schema) + u'.' + sqltext::quoted(table)),
      m_fields(std::move(fields)), m_engine(engine), m_key(key)
{
}

QString TableSql::serverName(const QString &name)
{
    // Only ASCII A to Z is folded. For example, "EmpNo" becomes "empno", while other characters
    // stay as they are.
    QString folded = name;
    for (QChar &c : folded) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return folded;
}

QString TableSql::keyParameter(int number) const
{
    // A server takes an untyped parameter for the key column's type, which may be too narrow
    // for the bounds the program passes (the least 64-bit number, to start from the first).
    const QString parameter = u'?' + QString::number(number);
    // For example, parameter 1 is "CAST(?1 AS bigint)" on Postgres and "?1" on SQLite.
    return m_engine == SqlEngine::Postgres ? QStringLiteral("CAST(%1 AS bigint)").arg(parameter)
                                           : parameter;
}

QString TableSql::column(int field) const
{
    const QString &name = m_fields[field].name;
    return sqltext::quoted(m_engine == SqlEngine::Postgres ? serverName(name) : name);
}

QString TableSql::qualified() const
{
    return m_qualified;
}

QList<int> TableSql::insertableFields() const
{
    QList<int> fields;
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].kind != FieldKind::AutoInc && !m_fields[i].calculated)
            fields << int(i);
    }
    return fields;
}

QString TableSql::names(const QList<int> &fields) const
{
    QStringList names;
    for (int i : fields)
        names << column(i);
    return names.join(QStringLiteral(", "));
}

QString TableSql::columns() const
{
    QList<int> all;
    for (qsizetype i = 0; i < m_fields.size(); ++i)
        all << int(i);
    // A server's row version last: the transaction that wrote the row.
    const QString version = m_engine == SqlEngine::Postgres
                                ? QStringLiteral(", CAST(CAST(xmin AS text) AS bigint) AS "
                                                 "vantorel_version")
                                : QString();
    // The key comes first as vantorel_key, then the fields in declared order, then on Postgres the
    // version. Readers take column 0 as the key and column i+1 as field i.
    return QStringLiteral("%1 AS vantorel_key, %2%3").arg(m_key, names(all), version);
}

QString TableSql::selectFrom() const
{
    return QStringLiteral("SELECT %1 FROM %2 ").arg(columns(), m_qualified);
}

QString TableSql::selectAll() const
{
    return selectFrom() + QStringLiteral("ORDER BY %1").arg(m_key);
}

QString TableSql::selectAfter(const RecordFilter &filter, SqlParameters &parameters) const
{
    // ?1, ?2 and ?3 are written here literally, so the parameters that the filter adds must be
    // numbered from 4 on. Each QString::arg fills the lowest placeholder left, so the key fills
    // %1, the filter %2 and the key parameter %3.
    return selectFrom() + QStringLiteral("WHERE %1 > %3%2 ORDER BY %1 LIMIT ?2 OFFSET ?3")
                              .arg(m_key, andShown(filter, parameters), keyParameter(1));
}

QString TableSql::selectBefore(const RecordFilter &filter, SqlParameters &parameters) const
{
    return selectFrom() + QStringLiteral("WHERE %1 < %3%2 ORDER BY %1 DESC LIMIT ?2 OFFSET ?3")
                              .arg(m_key, andShown(filter, parameters), keyParameter(1));
}

QString TableSql::count(const RecordFilter &filter, SqlParameters &parameters) const
{
    // WHERE TRUE lets andShown's " AND ..." be appended whether or not there is a filter.
    return QStringLiteral("SELECT count(*) FROM %1 WHERE TRUE%2")
        .arg(m_qualified, andShown(filter, parameters));
}

QString TableSql::find(const RecordFilter &filter, const TextSearch &search, bool forward,
                       SqlParameters &parameters) const
{
    // The filter is written before the arg call because the order in which function arguments are
    // evaluated is not fixed. Writing it first numbers the filter's parameters before the
    // search's.
    const QString shown = andShown(filter, parameters);
    // Going forward, this takes keys above ?1 and up to ?2 in ascending order; going backward,
    // keys below ?1 and down to ?2 in descending order. LIMIT 1 gives the nearest matching key.
    return QStringLiteral("SELECT %7 FROM %1 WHERE %7 %2 %8 AND %7 %3 %9%4 AND %5 "
                          "ORDER BY %7 %6 LIMIT 1")
        .arg(m_qualified, forward ? QStringLiteral(">") : QStringLiteral("<"),
             forward ? QStringLiteral("<=") : QStringLiteral(">="), shown,
             matches(search, parameters), forward ? QString() : QStringLiteral("DESC"), m_key,
             keyParameter(1), keyParameter(2));
}

QString TableSql::countMatches(const RecordFilter &filter, const TextSearch &search,
                               SqlParameters &parameters) const
{
    const QString shown = andShown(filter, parameters);
    return QStringLiteral("SELECT count(*) FROM %1 WHERE TRUE%2 AND %3")
        .arg(m_qualified, shown, matches(search, parameters));
}

QString TableSql::andShown(const RecordFilter &filter, SqlParameters &parameters) const
{
    if (filter.isEmpty())
        return {};
    QStringList terms;
    for (const FieldCondition &c : filter.conditions) {
        // SQLite's IS compares blank with blank; a server says it so.
        const char *const equal =
            m_engine == SqlEngine::Postgres ? " IS NOT DISTINCT FROM " : " IS ";
        // c.compare picks the operator from this array: 0 for equal, 1 for at least, 2 for below.
        const char *const compare[] = {equal, " >= ", " < "};
        terms << column(c.field) + QLatin1String(compare[c.compare]) + parameters.add(c.value);
    }
    QString shown = u'(' + terms.join(QStringLiteral(" AND ")) + u')';
    if (!filter.shownKeys.isEmpty()) {
        // Keys are whole numbers the program made, not values of the user's.
        QStringList keys;
        for (qint64 key : filter.shownKeys)
            keys << QString::number(key);
        // Records whose keys are in shownKeys pass whatever the conditions say. For example:
        // "(("a" IS ?4) OR k IN (7,9))".
        shown = QStringLiteral("(%1 OR %2 IN (%3))").arg(shown, m_key, keys.join(u','));
    }
    return QStringLiteral(" AND ") + shown;
}

QString TableSql::matches(const TextSearch &search, SqlParameters &parameters) const
{
    QList<int> fields = search.fields;
    if (fields.isEmpty()) {
        for (qsizetype i = 0; i < m_fields.size(); ++i)
            fields << int(i);
    }
    // The cheap columns first: a record that matches in one is not looked at further.
    const auto cost = [this](int i) {
        const KindFamily family = kindFamily(m_fields[i].kind);
        return family == KindFamily::Integer ? 0 : family == KindFamily::String ? 1 : 2;
    };
    // stable_sort keeps the order the caller gave within each cost.
    std::stable_sort(fields.begin(), fields.end(), [&](int a, int b) { return cost(a) < cost(b); });
    QStringList tests;
    for (int i : std::as_const(fields)) {
        tests << displaytextsql::contains(m_fields[i], column(i), search.locale, search.text,
                                          parameters, m_engine);
    }
    // A field for which contains writes nothing is dropped. When no field is left, the search
    // matches nothing and gives FALSE.
    tests.removeAll(QString());
    return tests.isEmpty() ? QStringLiteral("FALSE")
                           : u'(' + tests.join(QStringLiteral(" OR ")) + u')';
}

QString TableSql::insert(const QList<int> &fields, int rows) const
{
    // For example, three fields and two rows give "(?,?,?),(?,?,?)", with the values bound row by
    // row in field order.
    const QString row = u'(' + QStringList(fields.size(), QStringLiteral("?")).join(u',') + u')';
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(m_qualified, names(fields), QStringList(rows, row).join(u','));
}

QString TableSql::update(const QList<int> &fields, bool ofVersion) const
{
    QStringList sets;
    for (int i : fields)
        sets << column(i) + QStringLiteral(" = ?");
    // The parameters are bound in this order: the SET values, then the key, then the version when
    // ofVersion is set. The version test makes the update touch the row only while it is still at
    // the version that was read.
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?%4")
        .arg(m_qualified, sets.join(QStringLiteral(", ")), m_key,
             ofVersion ? QStringLiteral(" AND xmin = CAST(CAST(? AS text) AS xid)") : QString());
}

QString TableSql::remove() const
{
    // ?1 is the key of the record to delete.
    return QStringLiteral("DELETE FROM %1 WHERE %2 = ?1").arg(m_qualified, m_key);
}
