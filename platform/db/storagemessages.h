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

// Each message below names where the table is as its engine does (`where`: "Table file
// '/school/ryxx.DB'", "Table ryxx on PostgreSQL server "host=office-pc dbname=attendance"").

// A stored value that does not fit its field; `problem` as storedcell::read describes it.
QString valueDoesNotFit(const QString &where, qint64 record, const QString &field,
                        const QString &problem);
// A write refused for `why`.
QString nothingStored(const QString &where, const QString &why);
// A record that another program holds locked.
QString recordLocked(const QString &where);
// A record this program had locked, whose lock another took while the connection was lost.
QString lockTakenWhileLost(const QString &where);

// What happened to a connection, said after the server's name.
QString connectionLost();
QString lostBeforeCommit();
QString commitInDoubt();

// What a dataset found when it came to write a record that another program had written.
QString changedSinceRead();
QString changedAndShown();
QString deletedMeanwhile();

} // namespace storagemessages
