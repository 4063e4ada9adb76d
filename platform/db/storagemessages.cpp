#include "platform/db/storagemessages.h"

#include "platform/db/fieldkind.h"

namespace storagemessages {

QString keyUsed(const QString &value, const QString &field)
{
    const QString which =
        field.isEmpty() ? value : QStringLiteral("%1 of field '%2'").arg(value, field);
    return QStringLiteral("the value %1 is already used by another record").arg(which);
}

QString numbersUsedUp(const QString &field)
{
    return QStringLiteral("记录号已用尽: the field '%1' has reached %2, the highest record number "
                          "there is, so the table can take no more records")
        .arg(field)
        .arg(kHighestAutoNumber);
}

} // namespace storagemessages
