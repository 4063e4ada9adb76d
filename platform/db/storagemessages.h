#pragma once

#include <QString>

// The words in which the storage engines tell the user what went wrong, one text per fault
// whichever engine met it.
namespace storagemessages {

// A key value taken already: "the value 5 of field '员工号' is already used by another record",
// the field left out when the words around name it.
QString keyUsed(const QString &value, const QString &field = QString());

// A record added without a number to a table whose auto-numbered field `field` has given the
// highest number it holds (kHighestAutoNumber): there is none left for it.
QString numbersUsedUp(const QString &field);

} // namespace storagemessages
