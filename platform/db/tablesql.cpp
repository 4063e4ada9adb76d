#include "platform/db/tablesql.h"

#include "platform/db/sqlite.h"

#include <QStringList>

TableSql::TableSql(const QString &schema, const QString &table, QList<FieldDef> fields)
    : m_qualified(sqlite::quoted(schema) + u'.' + sqlite::quoted(table)),
      m_fields(std::move(fields))
{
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
        names << sqlite::quoted(m_fields[i].name);
    return names.join(QStringLiteral(", "));
}

QString TableSql::selectFrom() const
{
    QList<int> all;
    for (qsizetype i = 0; i < m_fields.size(); ++i)
        all << int(i);
    return QStringLiteral("SELECT rowid, %1 FROM %2 ").arg(names(all), m_qualified);
}

QString TableSql::selectAll() const
{
    return selectFrom() + QStringLiteral("ORDER BY rowid");
}

QString TableSql::selectAfter() const
{
    return selectFrom() + QStringLiteral("WHERE rowid > ?1 ORDER BY rowid LIMIT ?2 OFFSET ?3");
}

QString TableSql::selectBefore() const
{
    return selectFrom() + QStringLiteral("WHERE rowid < ?1 ORDER BY rowid DESC LIMIT ?2 OFFSET ?3");
}

QString TableSql::insert(const QList<int> &fields, int rows) const
{
    const QString row = u'(' + QStringList(fields.size(), QStringLiteral("?")).join(u',') + u')';
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(m_qualified, names(fields), QStringList(rows, row).join(u','));
}

QString TableSql::update(const QList<int> &fields) const
{
    QStringList sets;
    for (int i : fields)
        sets << sqlite::quoted(m_fields[i].name) + QStringLiteral(" = ?");
    return QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
        .arg(m_qualified, sets.join(QStringLiteral(", ")));
}

QString TableSql::remove() const
{
    return QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(m_qualified);
}

QString TableSql::count() const
{
    return QStringLiteral("SELECT count(*) FROM ") + m_qualified;
}
