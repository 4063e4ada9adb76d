/*
 * Converts field values between three forms: text that a user types or reads, the QVariant values
 * the program holds, and StoredValue records written to storage. displayText and valueFromText go
 * between text and held values, with the locale shaping dates and decimals. valueOf and
 * storedValue go between stored and held values; stored dates are ISO text in UTF-8. The strict
 * functions take ISO text for imports: strictStoredValue first tries a quick path straight from
 * UTF-8, and on any refusal falls back to strictValueFromText, whose thrown Error carries the
 * message. A caller-supplied buffer receives the bytes of text that had to be converted.
 */
#include "platform/db/fieldtext.h"

#include "platform/core/error.h"
#include "platform/db/datetext.h"
#include "platform/db/gbk.h"
#include "platform/db/isotext.h"
#include "platform/db/localesettings.h"

#include <limits>

namespace {

bool isIntegerKind(FieldKind kind)
{
    return kindFamily(kind) == KindFamily::Integer;
}

// ---- typed integers

[[noreturn]] void throwInvalidInteger(const FieldDef &field, const QString &text)
{
    throw Error(QStringLiteral("'%1' is not a valid integer value for field '%2'")
                    .arg(fieldtext::excerpt(text), field.name));
}

// Lets the templates below compare QString and UTF-8 units alike.
char16_t unit(QChar c)
{
    return c.unicode();
}
char16_t unit(char c)
{
    // Goes through unsigned char, so bytes of 0x80 and above become 0x80 to 0xFF and never match a
    // blank, sign or digit.
    return char16_t(static_cast<unsigned char>(c));
}

// The text without the blanks (spaces and tabs) around it; reads UTF-16 and UTF-8 alike.
template <typename View> View blanksTrimmed(View text)
{
    const auto blank = [](auto c) { return unit(c) == u' ' || unit(c) == u'\t'; };
    while (!text.isEmpty() && blank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    return text;
}

// Blanks, an optional sign, then digits to the very end. The number must fit the kind's storage
// (32 bits, or 64 for LargeInt); the narrower SmallInt range is a separate message. False when
// the text is not such a number. Reads UTF-16 and UTF-8 text alike.
template <typename View> bool readInteger(const FieldDef &field, View text, qint64 *value)
{
    const bool wide = field.kind == FieldKind::LargeInt;
    qsizetype i = 0;
    // Only spaces are skipped here, not tabs, and trailing blanks fail the digit loop, so callers
    // trim with blanksTrimmed first.
    while (i < text.size() && unit(text[i]) == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (unit(text[i]) == u'+' || unit(text[i]) == u'-'))
        negative = unit(text[i++]) == u'-';
    // Empty text, or a sign alone, is no number.
    if (i == text.size())
        return false;
    const quint64 positiveMax =
        wide ? quint64(std::numeric_limits<qint64>::max()) : quint64(0x7FFFFFFF);
    // A negative number may reach one past the positive maximum, so "-2147483648" fits 32 bits
    // while "2147483648" does not.
    const quint64 limit = positiveMax + (negative ? 1 : 0);
    quint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = unit(text[i]);
        if (c < u'0' || c > u'9')
            return false;
        const unsigned digit = c - u'0';
        // Tests magnitude*10+digit > limit without overflowing: with limit 2147483647 and
        // magnitude 214748364, digit 8 gives (2147483639)/10 = 214748363 and fails, while digit 7
        // gives 214748364 and passes.
        if (magnitude > (limit - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    // -limit without overflow: the most negative value has no positive twin.
    *value = negative ? qint64(0 - magnitude) : qint64(magnitude);
    return true;
}

qint64 parseInteger(const FieldDef &field, const QString &text)
{
    qint64 value = 0;
    if (!readInteger(field, QStringView(text), &value))
        throwInvalidInteger(field, text);
    return value;
}

QVariant integerFromText(const FieldDef &field, const QString &text)
{
    const qint64 value = parseInteger(field, text);
    // SmallInt is parsed with the 32-bit limit first, so "40000" gets this range message rather
    // than the invalid-integer one.
    if (field.kind == FieldKind::SmallInt && (value < -32768 || value > 32767))
        throw Error(QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is "
                                   "%3 to %4")
                        .arg(QString::number(value), field.name, QString::number(-32768),
                             QString::number(32767)));
    return value;
}

QVariant stringFromText(const FieldDef &field, const QString &text)
{
    // A nonzero result is the first character GBK cannot encode.
    if (const char32_t bad = gbk::firstUnencodable(text))
        throw Error(
            QStringLiteral("Field '%1' cannot hold the character '%2': it is not in the GBK "
                           "character set")
                .arg(field.name, QString::fromUcs4(&bad, 1)));
    if (field.kind == FieldKind::String && field.size > 0) {
        // Text cut to nothing is blank, as empty text is: its edit text must read back the same.
        const QString cut = gbk::cutToBytes(text, field.size);
        return cut.isEmpty() ? QVariant() : QVariant(cut);
    }
    return text;
}

} // namespace

namespace fieldtext {

QString displayText(const FieldDef &field, const QVariant &value, const LocaleSettings &locale)
{
    // A blank value shows as empty text for every kind.
    if (value.isNull())
        return QString();
    switch (field.kind) {
    case FieldKind::SmallInt:
    case FieldKind::AutoInc:
    case FieldKind::Integer:
    case FieldKind::LargeInt:
        return QString::number(value.toLongLong());
    case FieldKind::Date:
        return datetext::formatDate(value.toDate(), locale);
    case FieldKind::DateTime:
        return datetext::formatDateTime(value.toDateTime(), locale);
    case FieldKind::Time:
        return datetext::formatTime(value.toTime(), locale);
    case FieldKind::Float:
        // Keeps 15 significant digits and then swaps the point for the locale's separator, so
        // 1234.5 with ',' reads "1234,5".
        return QString::number(value.toDouble(), 'g', 15).replace(u'.', locale.decimalSeparator);
    case FieldKind::Boolean:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldKind::Blob:
        return QStringLiteral("(Blob)");
    case FieldKind::String:
    case FieldKind::Memo:
    case FieldKind::Unknown:
        break;
    }
    // String, Memo and Unknown values show as their text.
    return value.toString();
}

QVariant valueOf(const FieldDef &field, const StoredValue &stored)
{
    // A stored number becomes a qint64 whatever the field's kind; a value that is neither number
    // nor text reads as blank.
    if (stored.type != StoredValue::Text)
        return stored.type == StoredValue::Number ? QVariant(stored.number) : QVariant();
    const QString text = QString::fromUtf8(stored.text);
    switch (field.kind) {
    case FieldKind::Date:
        // Stored dates and date-times are ISO text, parsed here by isotext.
        return isotext::toDate(text);
    case FieldKind::DateTime:
        return isotext::toDateTime(text);
    default:
        return text;
    }
}

QVariant valueFromText(const FieldDef &field, const QString &text, const LocaleSettings &locale)
{
    // Empty text is blank for every kind, checked before the kind, so even kinds refused below
    // accept it.
    if (text.isEmpty())
        return QVariant();
    switch (field.kind) {
    case FieldKind::SmallInt:
    case FieldKind::AutoInc:
    case FieldKind::Integer:
    case FieldKind::LargeInt:
        return integerFromText(field, text);
    case FieldKind::String:
    case FieldKind::Memo:
        return stringFromText(field, text);
    case FieldKind::Date:
        return datetext::dateFromText(text, locale);
    case FieldKind::DateTime:
        return datetext::dateTimeFromText(text, locale);
    case FieldKind::Float:
    case FieldKind::Boolean:
    case FieldKind::Time:
    case FieldKind::Blob:
    case FieldKind::Unknown:
        break;
    }
    // Only fields of stored tables and queries are of these kinds, and nobody types into them.
    throw Error(QStringLiteral("Field '%1' cannot be given a value as text").arg(field.name));
}

bool acceptsChar(const FieldDef &field, char32_t ch)
{
    // A read-only field refuses every character.
    if (field.readOnly)
        return false;
    if (isIntegerKind(field.kind))
        return ch == U'+' || ch == U'-' || (ch >= U'0' && ch <= U'9');
    if (field.kind == FieldKind::String || field.kind == FieldKind::Memo)
        return gbk::charBytes(ch) > 0;
    return true;
}

int textLimit(const FieldDef &field)
{
    // Memo and every other kind give 0.
    return field.kind == FieldKind::String ? field.size : 0;
}

Qt::Alignment alignment(const FieldDef &field)
{
    return isIntegerKind(field.kind) || field.kind == FieldKind::Float ? Qt::AlignRight
                                                                       : Qt::AlignLeft;
}

int defaultDisplayWidth(const FieldDef &field)
{
    // A String's width is its size in bytes; DateTime and Boolean have their own widths, and every
    // other kind takes 10.
    switch (field.kind) {
    case FieldKind::String:
        return field.size;
    case FieldKind::DateTime:
        return 18;
    case FieldKind::Boolean:
        return 5;
    default:
        return 10;
    }
}

QString excerpt(QStringView text)
{
    // Control characters are replaced so that a message shows where they stand, and longer text
    // ends in an ellipsis.
    QString shown = text.left(kExcerptLength).toString();
    for (QChar &c : shown) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QChar::ReplacementCharacter;
    }
    return text.size() > kExcerptLength ? shown + u'…' : shown;
}

QVariant strictValueFromText(const FieldDef &field, const QString &text)
{
    if (text.isEmpty())
        return QVariant();
    switch (field.kind) {
    case FieldKind::Date:
        // A null result from isotext means the text is not in ISO form.
        if (const QVariant v = isotext::toDate(text); !v.isNull())
            return v;
        throw Error(QStringLiteral("'%1' is not a date of the form YYYY-MM-DD").arg(excerpt(text)));
    case FieldKind::DateTime:
        if (const QVariant v = isotext::toDateTime(text); !v.isNull())
            return v;
        throw Error(QStringLiteral("'%1' is not a date and time of the form YYYY-MM-DD HH:MM:SS")
                        .arg(excerpt(text)));
    case FieldKind::String:
    case FieldKind::Memo:
        // Stored, it would end the text for many a program that reads it.
        if (text.contains(QChar(0)))
            throw Error(QStringLiteral("Field '%1' cannot hold a NUL character").arg(field.name));
        break;
    default:
        break;
    }
    // Whole numbers and text read as typed; the locale plays no part in them. Text of blanks
    // only is no number.
    const QString trimmed =
        isIntegerKind(field.kind) ? blanksTrimmed(QStringView(text)).toString() : QString();
    const QVariant v =
        valueFromText(field, trimmed.isEmpty() ? text : trimmed, LocaleSettings::iso());
    // Record numbers run from 1 up to one below kHighestAutoNumber, so 2147483647 itself is
    // refused.
    if (field.kind == FieldKind::AutoInc && v.toLongLong() < 1)
        throw Error(QStringLiteral("a record number must be 1 or more"));
    if (field.kind == FieldKind::AutoInc && v.toLongLong() >= kHighestAutoNumber) {
        throw Error(QStringLiteral("%1 is the highest record number there is: the table would have "
                                   "none left for a record added after it")
                        .arg(v.toLongLong()));
    }
    // Unlike valueFromText, which cuts text to the field, the strict path refuses text that is too
    // long.
    if (field.kind == FieldKind::String && gbk::byteLength(text) > field.size) {
        throw Error(QStringLiteral("'%1' takes %2 bytes, more than the field's %3")
                        .arg(excerpt(text))
                        .arg(gbk::byteLength(text))
                        .arg(field.size));
    }
    return v;
}

StoredValue storedValue(const FieldDef &field, const QVariant &value, QByteArray *buffer)
{
    // A null value is stored as a default StoredValue, i.e. blank.
    if (value.isNull())
        return {};
    switch (field.kind) {
    case FieldKind::Date:
        *buffer = isotext::fromDate(value.toDate()).toUtf8();
        break;
    case FieldKind::DateTime:
        *buffer = isotext::fromDateTime(value.toDateTime()).toUtf8();
        break;
    case FieldKind::String:
    case FieldKind::Memo:
        *buffer = value.toString().toUtf8();
        break;
    default:
        // Every other kind is stored as the number that toLongLong gives.
        return {StoredValue::Number, value.toLongLong(), {}};
    }
    // The text written into the buffer is what the result carries.
    return {StoredValue::Text, 0, *buffer};
}

StoredValue strictStoredValue(const FieldDef &field, QByteArrayView utf8, QByteArray *buffer)
{
    // Empty UTF-8 is blank without parsing.
    if (utf8.isEmpty())
        return {};
    switch (field.kind) {
    case FieldKind::SmallInt:
    case FieldKind::AutoInc:
    case FieldKind::Integer:
    case FieldKind::LargeInt: {
        qint64 v = 0;
        // The quick path parses the UTF-8 bytes directly; on failure it breaks to the slow path,
        // which throws the right message.
        if (!readInteger(field, blanksTrimmed(utf8), &v))
            break;
        // The range rules match strictValueFromText: -32768 to 32767 for SmallInt, 1 up to one
        // below kHighestAutoNumber for AutoInc, and no extra bound for Integer or LargeInt.
        if (field.kind == FieldKind::SmallInt
                ? v >= -32768 && v <= 32767
                : field.kind != FieldKind::AutoInc || (v >= 1 && v < kHighestAutoNumber))
            return {StoredValue::Number, v, {}};
        break;
    }
    case FieldKind::String:
    case FieldKind::Memo: {
        const int bytes = gbk::byteLengthOfUtf8(utf8);
        // A negative count means the text is not GBK-encodable; Memo has no byte limit, and text
        // holding a NUL is refused.
        if (bytes >= 0 && (field.kind == FieldKind::Memo || bytes <= field.size) &&
            !utf8.contains('\0'))
            return {StoredValue::Text, 0, utf8};
        break;
    }
    case FieldKind::Date:
    case FieldKind::DateTime: {
        buffer->resize(23);
        // A zero result from isotext means the text is not in stored form; the result then refers
        // to the bytes written into the buffer.
        const int bytes = field.kind == FieldKind::Date
                              ? isotext::storedDate(utf8, buffer->data())
                              : isotext::storedDateTime(utf8, buffer->data());
        if (bytes)
            return {StoredValue::Text, 0, QByteArrayView(buffer->constData(), bytes)};
        break;
    }
    default:
        break;
    }
    // Refused (or of a form read only the long way): the conversion through QString says why.
    return storedValue(field, strictValueFromText(field, QString::fromUtf8(utf8)), buffer);
}

} // namespace fieldtext
