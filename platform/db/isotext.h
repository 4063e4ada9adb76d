#pragma once

#include <QStringView>
#include <QVariant>

class QDate;
class QDateTime;

// ISO-8601 text, the form in which dates and times are stored and exchanged.
namespace isotext {

QString fromDate(const QDate &date);         // "2024-03-05"
QString fromDateTime(const QDateTime &time); // "2024-03-05 08:30:00.000"
// Null QVariant when the text is not of the form; DateTime takes "YYYY-MM-DD", then a blank or
// "T" and "HH:MM", ":SS" and ".fff" optional.
QVariant toDate(QStringView text);
QVariant toDateTime(QStringView text);

} // namespace isotext
