#pragma once

#include <QByteArrayView>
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

// The text of the value that toDate or toDateTime reads from UTF-8 text, written in the stored
// form to `out` (10 bytes for a date, 23 for a date and time) without making the value itself.
// Returns the number of bytes written, 0 when the text is not of the form.
int storedDate(QByteArrayView text, char *out);
int storedDateTime(QByteArrayView text, char *out);

} // namespace isotext
