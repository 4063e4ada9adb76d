#pragma once

#include "platform/db/fieldkind.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVariant>
#include <Qt>

struct LocaleSettings;

// Values: a null QVariant is blank. SmallInt, AutoInc, Integer and LargeInt hold qint64,
// String a QString, Date a QDate, DateTime a QDateTime in UTC (wall-clock time, no zone).
namespace fieldtext {

// Text of a stored value for grids and edit boxes; blank gives empty text.
QString displayText(const FieldDef &field, const QVariant &value, const LocaleSettings &locale);

// The value typed text stands for. Throws Error with the field's message (without any
// component prefix) when the text does not convert. String text longer than the field's size
// is cut at a character boundary; a character GBK cannot encode is refused with an error.
QVariant valueFromText(const FieldDef &field, const QString &text, const LocaleSettings &locale);

// Whether a typed character may enter the field's text.
bool acceptsChar(const FieldDef &field, char32_t ch);

// Bytes of text the field takes, 0 for no limit.
int textLimit(const FieldDef &field);

Qt::Alignment alignment(const FieldDef &field);
int defaultDisplayWidth(const FieldDef &field);

// The value of text written in the form that values are stored and exchanged in (whole numbers,
// text, ISO dates and times as isotext reads them), converted by the rules of valueFromText but
// strictly: text beyond a String field's size is refused rather than cut, a NUL character is
// refused, and a record number must be 1 or more, so that nothing converted here reads back as
// damaged, and below the highest (kHighestAutoNumber), so that the table keeps a number for its
// next record. Blanks around a whole number are passed over, as other programs write them there.
// Empty text is blank. Throws Error with the reason.
QVariant strictValueFromText(const FieldDef &field, const QString &text);

// A value in the form a table file stores it and CSV exchanges it: blank, a whole number (the
// integer kinds), or UTF-8 text (String and Memo text as it is, dates and times in the ISO form
// of isotext::fromDate and isotext::fromDateTime).
struct StoredValue
{
    enum Type { Blank, Number, Text };
    Type type = Blank;
    qint64 number = 0;
    QByteArrayView text;
};

// How a message quotes text that may come from a file of anything: at most kExcerptLength
// characters of it, cut with "…", control characters shown as U+FFFD.
constexpr qsizetype kExcerptLength = 80;
QString excerpt(QStringView text);

// The stored form of a value. Its text lies in `buffer` (or in the value's own text).
StoredValue storedValue(const FieldDef &field, const QVariant &value, QByteArray *buffer);
// The value of the field that a stored form stands for, as storedValue gives it: the way back.
QVariant valueOf(const FieldDef &field, const StoredValue &stored);

// strictValueFromText for UTF-8 text, giving straight away the stored form of the value that it
// gives, or throwing the same Error: the same values are refused with the same reasons. Made for
// reading many values at once, it takes the common forms without making a QString or a QVariant.
// The result's text lies in `utf8` or in `buffer`.
StoredValue strictStoredValue(const FieldDef &field, QByteArrayView utf8, QByteArray *buffer);

} // namespace fieldtext
