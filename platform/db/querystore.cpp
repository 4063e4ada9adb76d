/*
 * Renames repeated result column names, ignoring letter case, by numbering each repeat from 1.
 */
#include "platform/db/querystore.h"

QStringList uniqueColumnNames(const QStringList &names)
{
    QStringList unique;
    unique.reserve(names.size());
    for (const QString &name : names) {
        QString free = name;
        // Checks against already chosen names, so "a", "A", "a" become "a", "A_1", "a_2".
        for (int n = 1; unique.contains(free, Qt::CaseInsensitive); ++n)
            free = QStringLiteral("%1_%2").arg(name).arg(n);
        unique << free;
    }
    return unique;
}
