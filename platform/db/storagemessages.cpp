/*
 * Builds the texts with which storage faults are shown to the user, so that every engine reports
 * the same fault in the same words. Each function fills its arguments into one fixed sentence.
 * Callers pass the place (`where`) as their own engine names it. Nothing here keeps state or
 * throws.
 */
#include "platform/db/storagemessages.h"

#include "platform/db/fieldkind.h"

namespace storagemessages {

QString keyUsed(const QString &value, const QString &field)
{
    // With no field the value stands alone. For example, keyUsed("5") gives "the value 5 is
    // already used by another record", and with field "id" it gives "the value 5 of field 'id' is
    // already used by another record".
    const QString which =
        field.isEmpty() ? value : QStringLiteral("%1 of field '%2'").arg(value, field);
    return QStringLiteral("the value %1 is already used by another record").arg(which);
}

QString numbersUsedUp(const QString &field)
{
    // The two arg calls are chained: the field fills %1, then kHighestAutoNumber fills %2 as a
    // number.
    return QStringLiteral("记录号已用尽: the field '%1' has reached %2, the highest record number "
                          "there is, so the table can take no more records")
        .arg(field)
        .arg(kHighestAutoNumber);
}

QString valueDoesNotFit(const QString &where, qint64 record, const QString &field,
                        const QString &problem)
{
    // The arg calls are chained because the record is a qint64. For example, where "Table file
    // 'a.DB'", record 7, field "age" and problem "70000, which is outside -32768 to 32767" give
    // "Table file 'a.DB', record 7: field 'age' holds 70000, which is outside -32768 to 32767".
    return QStringLiteral("%1, record %2: field '%3' holds %4")
        .arg(where)
        .arg(record)
        .arg(field, problem);
}

QString nothingStored(const QString &where, const QString &why)
{
    // Used as "<where>: <why>; nothing was stored", with `why` naming the refusal.
    return QStringLiteral("%1: %2; nothing was stored").arg(where, why);
}

QString recordLocked(const QString &where)
{
    return QStringLiteral("%1: record locked by another user; try again when it is free")
        .arg(where);
}

QString lockTakenWhileLost(const QString &where)
{
    return QStringLiteral("%1: the connection was lost, and another user locked the record "
                          "meanwhile; nothing was stored. Cancel, and edit it again when it is "
                          "free")
        .arg(where);
}

QString connectionLost()
{
    return QStringLiteral("the connection is lost");
}

QString lostBeforeCommit()
{
    return QStringLiteral("the connection was lost before the changes were committed, and the "
                          "server undid them; nothing was stored");
}

QString commitInDoubt()
{
    return QStringLiteral("the connection was lost while the changes were being committed, and "
                          "whether they were stored cannot be told; look at the stored records "
                          "before saving again");
}

QString changedSinceRead()
{
    return QStringLiteral("The record was changed by another user since it was read; nothing was "
                          "stored. What you typed is still pending: post again to store it over "
                          "the other change, or cancel to see the stored values");
}

QString changedAndShown()
{
    return QStringLiteral("The record was changed by another user; it now shows the stored values");
}

QString deletedMeanwhile()
{
    return QStringLiteral("The record was deleted by another program; nothing was stored");
}

} // namespace storagemessages
