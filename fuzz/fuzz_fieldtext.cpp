// Typed text to a field's value and back, for every kind a form types into, under locale
// settings taken from the input's first bytes. A value's text must read back as the same value,
// and so must its ISO text, in every locale. The strict conversion straight from UTF-8 (the
// import's) must store what the conversion through QString stores, or refuse alike.
#include "fuzz/fuzzsupport.h"
#include "platform/core/error.h"
#include "platform/db/fieldkind.h"
#include "platform/db/fieldtext.h"
#include "platform/db/gbk.h"
#include "platform/db/isotext.h"
#include "platform/db/localesettings.h"

#include <QDateTime>
#include <QLocale>
#include <array>
#include <functional>

namespace {

// Locales whose settings users really have, then variations of them.
const QList<LocaleSettings> &realLocales()
{
    static const QList<LocaleSettings> all = [] {
        QList<LocaleSettings> out;
        for (const char *name : {"zh_CN", "zh_TW", "en_US", "en_GB", "de_DE", "fr_FR", "ko_KR",
                                 "ja_JP", "fi_FI", "C", "nl_NL"})
            out << LocaleSettings::fromLocale(QLocale(QString::fromLatin1(name)));
        return out;
    }();
    return all;
}

LocaleSettings localeFrom(fuzz::Input &in)
{
    LocaleSettings s = realLocales()[in.pick(int(realLocales().size()))];
    const uint8_t changes = in.byte();
    static const std::array<const char *, 7> formats = {
        "yyyy/M/d", "d/M/yyyy", "M/d/yy", "dd/MM/yyyy", "yyyy/MM/dd", "d/MM/yyyy", "yy/M/d"};
    static const std::array<char16_t, 4> dateSeparators = {u'/', u'-', u'.', u' '};
    static const std::array<char16_t, 2> timeSeparators = {u':', u'.'};
    static const std::array<std::pair<const char *, const char *>, 4> designators = {
        {{"AM", "PM"}, {"上午", "下午"}, {"a.m.", "p.m."}, {"vorm.", "nachm."}}};
    static const std::array<char16_t, 3> decimals = {u'.', u',', u':'};
    const int choice = in.byte();
    // A locale's format writes its own separator; only a "/" follows dateSeparator.
    if (changes & 0x01) {
        s.shortDateFormat = QString::fromLatin1(formats[choice % formats.size()]);
        s.dateSeparator = dateSeparators[(choice >> 3) % dateSeparators.size()];
    }
    if (changes & 0x04)
        s.timeSeparator = timeSeparators[(choice >> 5) % timeSeparators.size()];
    if (changes & 0x08)
        s.twelveHourClock = !s.twelveHourClock;
    if (changes & 0x10)
        s.hourLeadingZero = !s.hourLeadingZero;
    if (changes & 0x20) {
        const auto &d = designators[(choice >> 6) % designators.size()];
        s.amDesignator = QString::fromUtf8(d.first);
        s.pmDesignator = QString::fromUtf8(d.second);
    }
    if (changes & 0x40)
        s.designatorBeforeTime = !s.designatorBeforeTime;
    if (changes & 0x80)
        s.decimalSeparator = decimals[choice % decimals.size()];
    s.today = QDate(1960 + in.pick(80), 6, 15); // pinned: a replay must not depend on the day
    return s;
}

bool fourDigitYears(const LocaleSettings &s)
{
    return s.shortDateFormat.contains(QStringLiteral("yyy"), Qt::CaseInsensitive);
}

// Whether the locale writes dates and times as ISO 8601 does (the C locale).
bool writesIso(const LocaleSettings &s)
{
    const LocaleSettings iso = LocaleSettings::iso();
    return s.shortDateFormat == iso.shortDateFormat && s.dateSeparator == iso.dateSeparator &&
           s.timeSeparator == iso.timeSeparator && !s.twelveHourClock && s.hourLeadingZero;
}

// A date or date-time value's ISO text reads back as the value in every locale; a locale whose
// own form puts the day or month first with "-" reads a year up to 31 as its own form. A locale
// that writes ISO shows the ISO text, without the time at midnight.
void checkIsoForm(const FieldDef &field, const QVariant &value, const QString &shown,
                  const LocaleSettings &locale)
{
    const bool dateOnly = field.kind == FieldKind::Date;
    const QDateTime moment = value.toDateTime();
    const QString iso =
        dateOnly ? isotext::fromDate(value.toDate()) : isotext::fromDateTime(moment);
    const QString detail = iso + u'\n' + shown;
    if (moment.date().year() > 31) {
        QVariant back;
        try {
            back = fieldtext::valueFromText(field, iso, locale);
        } catch (const Error &e) {
            fuzz::require(false, "ISO text refused", detail + u'\n' + e.message());
        }
        fuzz::require(back == value, "ISO text reads as another value", detail);
    }
    if (!writesIso(locale))
        return;
    const bool midnight =
        moment.time().hour() == 0 && moment.time().minute() == 0 && moment.time().second() == 0;
    fuzz::require(shown == iso.left(dateOnly || midnight ? 10 : 19), "not shown as ISO", detail);
}

void checkIsoText(const QString &text)
{
    const QVariant date = isotext::toDate(text);
    if (!date.isNull())
        fuzz::require(isotext::toDate(isotext::fromDate(date.toDate())) == date, "ISO date", text);
    const QVariant time = isotext::toDateTime(text);
    if (!time.isNull())
        fuzz::require(isotext::toDateTime(isotext::fromDateTime(time.toDateTime())) == time,
                      "ISO date-time", text);
}

// What the strict conversion stores, or why it refuses: "" for blank, "#n" for a number,
// "'text" for text, "!reason" for a refusal.
QString strictOutcome(const std::function<fieldtext::StoredValue(QByteArray *)> &convert)
{
    try {
        QByteArray buffer;
        const fieldtext::StoredValue v = convert(&buffer);
        if (v.type == fieldtext::StoredValue::Number)
            return u'#' + QString::number(v.number);
        return v.type == fieldtext::StoredValue::Text ? u'\'' + QString::fromUtf8(v.text)
                                                      : QString();
    } catch (const Error &e) {
        return u'!' + e.message();
    }
}

void checkStrictStored(const FieldDef &field, const QByteArray &utf8)
{
    const QString direct = strictOutcome(
        [&](QByteArray *buffer) { return fieldtext::strictStoredValue(field, utf8, buffer); });
    const QString throughQString = strictOutcome([&](QByteArray *buffer) {
        return fieldtext::storedValue(
            field, fieldtext::strictValueFromText(field, QString::fromUtf8(utf8)), buffer);
    });
    fuzz::require(direct == throughQString, "strict conversion from UTF-8 differs",
                  direct + u'\n' + throughQString);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const LocaleSettings locale = localeFrom(in);
    static const std::array<FieldKind, 8> kinds = {
        FieldKind::SmallInt, FieldKind::AutoInc, FieldKind::Integer, FieldKind::LargeInt,
        FieldKind::String,   FieldKind::Memo,    FieldKind::Date,    FieldKind::DateTime};
    const FieldDef field{QStringLiteral("f"), kinds[in.pick(kinds.size())], 1 + in.pick(40)};
    const QString text = QString::fromUtf8(in.rest());
    checkIsoText(text);
    checkStrictStored(field, in.rest());

    QVariant value;
    try {
        value = fieldtext::valueFromText(field, text, locale);
    } catch (const Error &e) {
        fuzz::require(!e.message().isEmpty(), "refusal without a message", text);
        return 0;
    }
    // Blank is no text, or text cut to nothing.
    fuzz::require(!text.isEmpty() || value.isNull(), "no text is not blank", text);
    if (value.isNull()) {
        fuzz::require(text.isEmpty() || field.kind == FieldKind::String, "text read as blank",
                      text);
        return 0;
    }

    const QString shown = fieldtext::displayText(field, value, locale);
    QVariant again;
    try {
        again = fieldtext::valueFromText(field, shown, locale);
    } catch (const Error &e) {
        fuzz::require(false, "a value's text does not read back",
                      text + u'\n' + shown + u'\n' + e.message());
    }
    const QString detail = text + u'\n' + shown + u'\n' + again.toString();
    fuzz::require(fieldtext::displayText(field, again, locale) == shown, "text changes", detail);
    switch (field.kind) {
    case FieldKind::String:
        fuzz::require(gbk::byteLength(value.toString()) <= field.size, "text past its size",
                      detail);
        [[fallthrough]];
    case FieldKind::Memo:
        fuzz::require(text.startsWith(value.toString()), "text not kept as typed", detail);
        fuzz::require(again == value, "value changes", detail);
        break;
    case FieldKind::Date:
        // A two-digit year reads back in the hundred years around today.
        fuzz::require(!fourDigitYears(locale) || again == value, "date changes", detail);
        checkIsoForm(field, value, shown, locale);
        break;
    case FieldKind::DateTime: {
        // Text shows whole seconds.
        QDateTime whole = value.toDateTime();
        whole.setTime(QTime(whole.time().hour(), whole.time().minute(), whole.time().second()));
        fuzz::require(!fourDigitYears(locale) || again.toDateTime() == whole,
                      "date and time change", detail);
        checkIsoForm(field, value, shown, locale);
        break;
    }
    default:
        fuzz::require(again == value && shown == QString::number(value.toLongLong()),
                      "number changes", detail);
        break;
    }
    return 0;
}
