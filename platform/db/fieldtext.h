#pragma once

#include "platform/db/fieldkind.h"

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
// strictly: text beyond a String field's size is refused rather than cut, and a record number
// must be 1 or more, so that nothing converted here reads back as damaged. Empty text is blank.
// Throws Error with the reason.
QVariant strictValueFromText(const FieldDef &field, const QString &text);

} // namespace fieldtext
