#pragma once

#include <QString>
#include <QVariant>

class QDate;
class QDateTime;
class QTime;
struct LocaleSettings;

// Dates and times as the user's locale writes them: the text of a stored value, and the value of
// typed text. Values are as in fieldtext.h; stored and exchanged text is ISO (isotext.h).
namespace datetext {

QString formatDate(const QDate &date, const LocaleSettings &locale);
QString formatTime(const QTime &time, const LocaleSettings &locale);
// The date alone when the time is midnight.
QString formatDateTime(const QDateTime &value, const LocaleSettings &locale);

// The locale's own reading first, then ISO 8601 text that begins with a four-digit year. Throw
// Error when the text is not a valid date, or a valid date and time (or time alone).
QVariant dateFromText(const QString &text, const LocaleSettings &locale);
QVariant dateTimeFromText(const QString &text, const LocaleSettings &locale);

} // namespace datetext
