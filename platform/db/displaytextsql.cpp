#include "platform/db/displaytextsql.h"

#include "platform/db/localesettings.h"
#include "platform/db/sqlite.h"

#include <QStringList>
#include <algorithm>

namespace {

// The stored forms of dates and times (see isotext.h) put every part at a fixed place:
// "YYYY-MM-DD HH:MM:SS.fff", the time perhaps without seconds or fraction, or after a "T".
QString part(const QString &c, int from, int length)
{
    return QStringLiteral("substr(%1, %2, %3)")
        .arg(c, QString::number(from), QString::number(length));
}

QString withoutLeadingZero(const QString &digits)
{
    return QStringLiteral("CAST(%1 AS INTEGER)").arg(digits);
}

// The seconds, "00" for a time stored without them.
QString seconds(const QString &c)
{
    return QStringLiteral("substr(%1 || ':00', 18, 2)").arg(c);
}

// As SQLite's lower() folds: the letters A to Z only.
QString asciiLower(QString text)
{
    for (QChar &c : text) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return text;
}

bool hasAsciiLetter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// One piece of the short date format as datetext::formatDate reads it: a run of one of the
// letters d, m and y (either case), or literal text with "/" standing for the date separator.
struct DatePiece
{
    char16_t letter = 0; // lower case; 0 for literal text
    qsizetype run = 0;
    QString literal;
};

QList<DatePiece> datePieces(const LocaleSettings &locale)
{
    QList<DatePiece> pieces;
    const QString &format = locale.shortDateFormat;
    for (qsizetype i = 0; i < format.size();) {
        const QChar lower = format[i].toLower();
        if (lower != u'd' && lower != u'm' && lower != u'y') {
            if (pieces.isEmpty() || pieces.last().letter)
                pieces.append(DatePiece{});
            pieces.last().literal += format[i] == u'/' ? locale.dateSeparator : format[i];
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run].toLower() == lower)
            ++run;
        pieces.append(DatePiece{lower.unicode(), run, {}});
        i += run;
    }
    return pieces;
}

QString dateText(const QString &c, const LocaleSettings &locale)
{
    QStringList parts;
    for (const DatePiece &p : datePieces(locale)) {
        switch (p.letter) {
        case 0:
            parts << sqlite::literal(p.literal);
            break;
        case u'y':
            parts << (p.run <= 2 ? part(c, 3, 2) : part(c, 1, 4));
            break;
        default: {
            const QString digits = p.letter == u'm' ? part(c, 6, 2) : part(c, 9, 2);
            parts << (p.run == 1 ? withoutLeadingZero(digits) : digits);
            break;
        }
        }
    }
    // Text even when the format is a single number.
    parts.prepend(QStringLiteral("''"));
    return parts.join(QStringLiteral(" || "));
}

QString timeText(const QString &c, const LocaleSettings &locale)
{
    const QString hour24 = withoutLeadingZero(part(c, 12, 2));
    QString hour = locale.hourLeadingZero ? part(c, 12, 2) : hour24;
    if (locale.twelveHourClock) {
        const QString twelve = QStringLiteral("((%1 + 11) % 12 + 1)").arg(hour24);
        hour = locale.hourLeadingZero ? QStringLiteral("printf('%02d', ") + twelve + u')' : twelve;
    }
    const QString separator = sqlite::literal(QString(locale.timeSeparator));
    const QString text = QStringList{hour, separator, part(c, 15, 2), separator, seconds(c)}.join(
        QStringLiteral(" || "));
    if (!locale.twelveHourClock)
        return text;
    const auto designated = [&](const QString &designator) {
        if (designator.isEmpty())
            return text;
        return locale.designatorBeforeTime ? sqlite::literal(designator + u' ') + " || " + text
                                           : text + " || " + sqlite::literal(u' ' + designator);
    };
    return QStringLiteral("CASE WHEN %1 < 12 THEN %2 ELSE %3 END")
        .arg(hour24, designated(locale.amDesignator), designated(locale.pmDesignator));
}

QString dateTimeText(const QString &c, const LocaleSettings &locale)
{
    return QStringLiteral("%1 || CASE WHEN substr(%2 || ':00', 12, 8) = '00:00:00' THEN '' ELSE "
                          "' ' || %3 END")
        .arg(dateText(c, locale), c, timeText(c, locale));
}

// Whether the stored value fits its field as tablefile::readValue judges it (but for the GBK
// size of text, see the header).
QString fits(const FieldDef &field, const QString &c)
{
    switch (field.kind) {
    case FieldKind::SmallInt:
        return QStringLiteral("typeof(%1) = 'integer' AND %1 BETWEEN -32768 AND 32767").arg(c);
    case FieldKind::AutoInc:
    case FieldKind::Integer:
        return QStringLiteral("typeof(%1) = 'integer' AND %1 BETWEEN -2147483648 AND 2147483647")
            .arg(c);
    case FieldKind::LargeInt:
        return QStringLiteral("typeof(%1) = 'integer'").arg(c);
    case FieldKind::String:
        return QStringLiteral("typeof(%1) = 'text' AND length(%1) <= %2")
            .arg(c, QString::number(field.size));
    case FieldKind::Memo:
        return QStringLiteral("typeof(%1) = 'text'").arg(c);
    case FieldKind::Date:
        // Through a Julian day number a day that does not exist (30 February) becomes another.
        return QStringLiteral("typeof(%1) = 'text' AND length(%1) = 10 AND %1 >= '0001-01-01' AND "
                              "date(julianday(%1)) IS %1")
            .arg(c);
    case FieldKind::DateTime:
        // The time completed to "HH:MM:SS.fff" for the pattern: its seconds and fraction may be
        // missing, or the fraction shorter.
        return QStringLiteral("typeof(%1) = 'text' AND length(%1) IN (16, 19, 21, 22, 23) AND "
                              "substr(%1, 11, 1) IN (' ', 'T') AND %1 >= '0001-01-01' AND "
                              "date(julianday(substr(%1, 1, 10))) IS substr(%1, 1, 10) AND "
                              "substr(%1, 12) || substr(':00.000', length(%1) - 15) GLOB "
                              "'[0-2][0-9]:[0-5][0-9]:[0-5][0-9].[0-9][0-9][0-9]' AND substr(%1, "
                              "12, 2) < '24'")
            .arg(c);
    default:
        return QStringLiteral("0");
    }
}

// The text of a value that fits, whatever it gives for one that does not.
QString text(const FieldDef &field, const QString &c, const LocaleSettings &locale)
{
    switch (kindFamily(field.kind)) {
    case KindFamily::Integer:
        return QStringLiteral("CAST(%1 AS TEXT)").arg(c);
    case KindFamily::String:
        return c;
    default:
        return field.kind == FieldKind::Date ? dateText(c, locale) : dateTimeText(c, locale);
    }
}

bool isDateKind(FieldKind kind)
{
    return kind == FieldKind::Date || kind == FieldKind::DateTime;
}

// The characters other than digits that a date or date and time can show, letters in lower case.
QString dateCharacters(const FieldDef &field, const LocaleSettings &locale)
{
    QString characters;
    for (const DatePiece &p : datePieces(locale))
        characters += p.literal;
    if (field.kind == FieldKind::DateTime) {
        characters += u' ';
        characters += locale.timeSeparator;
        if (locale.twelveHourClock)
            characters += locale.amDesignator + locale.pmDesignator;
    }
    return asciiLower(characters);
}

// Whether some value of the field can show `needle` (in lower case) at all, judged by the
// characters it is made of.
bool canShow(const FieldDef &field, const LocaleSettings &locale, const QString &needle)
{
    switch (field.kind) {
    case FieldKind::SmallInt:
    case FieldKind::AutoInc:
    case FieldKind::Integer:
    case FieldKind::LargeInt:
        return std::all_of(needle.begin(), needle.end(),
                           [](QChar c) { return isDigit(c) || c == u'-'; });
    case FieldKind::String:
    case FieldKind::Memo:
        return true;
    case FieldKind::Date:
    case FieldKind::DateTime: {
        const QString others = dateCharacters(field, locale);
        return std::all_of(needle.begin(), needle.end(),
                           [&](QChar c) { return isDigit(c) || others.contains(c); });
    }
    default:
        return false;
    }
}

// Whether every number a date or date and time shows is its stored digits, perhaps without a
// leading zero or the century: then the digits shown stand in the stored text as well. A
// twelve-hour clock changes the hour; numbers shown side by side run together; digits in the
// format's own text join the numbers.
bool digitsShownAreStored(const FieldDef &field, const LocaleSettings &locale)
{
    bool lastWasNumber = false;
    for (const DatePiece &p : datePieces(locale)) {
        if (p.letter && lastWasNumber)
            return false;
        if (std::any_of(p.literal.begin(), p.literal.end(), isDigit))
            return false;
        lastWasNumber = p.letter != 0;
    }
    return field.kind == FieldKind::Date ||
           (!locale.twelveHourClock && !isDigit(locale.timeSeparator));
}

// The runs of digits in `needle`, longest first, each once: each must stand in the stored text
// of a date that shows the needle.
QStringList digitRuns(const QString &needle)
{
    QStringList runs;
    for (qsizetype i = 0; i < needle.size();) {
        qsizetype end = i;
        while (end < needle.size() && isDigit(needle[end]))
            ++end;
        if (end > i)
            runs << needle.mid(i, end - i);
        i = end + 1;
    }
    runs.removeDuplicates();
    std::stable_sort(runs.begin(), runs.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return runs;
}

// A cheap test on the stored text that every record showing `needle` passes; "" for none.
QString storedDigitsTest(const FieldDef &field, const QString &c, const LocaleSettings &locale,
                         const QString &needle, SqlParameters &parameters)
{
    const QStringList runs = digitRuns(needle);
    if (runs.isEmpty() || !digitsShownAreStored(field, locale))
        return {};
    QStringList tests;
    for (const QString &run : runs)
        tests << QStringLiteral("instr(%1, %2) > 0").arg(c, parameters.add(run));
    // A time stored without its seconds shows "00" that its text does not hold.
    if (field.kind == FieldKind::DateTime)
        return QStringLiteral("(length(%1) < 19 OR (%2))")
            .arg(c, tests.join(QStringLiteral(" AND ")));
    return tests.join(QStringLiteral(" AND "));
}

} // namespace

namespace displaytextsql {

QString expression(const FieldDef &field, const QString &column, const LocaleSettings &locale)
{
    if (field.kind != FieldKind::String && field.kind != FieldKind::Memo &&
        kindFamily(field.kind) != KindFamily::Integer && !isDateKind(field.kind))
        return QStringLiteral("NULL");
    return QStringLiteral("CASE WHEN %1 THEN %2 END")
        .arg(fits(field, column), text(field, column, locale));
}

QString contains(const FieldDef &field, const QString &column, const LocaleSettings &locale,
                 const QString &needle, SqlParameters &parameters)
{
    const QString lowered = asciiLower(needle);
    if (needle.isEmpty() || !canShow(field, locale, lowered))
        return {};
    QStringList tests;
    if (isDateKind(field.kind))
        tests << storedDigitsTest(field, column, locale, lowered, parameters);
    // Text without letters A to Z contains the needle just as its lower case does.
    QString shown = text(field, column, locale);
    if (hasAsciiLetter(lowered))
        shown = QStringLiteral("lower(%1)").arg(shown);
    tests << QStringLiteral("instr(%1, %2) > 0").arg(shown, parameters.add(lowered));
    tests << fits(field, column);
    tests.removeAll(QString());
    // Cheapest first: SQLite stops at the first test that fails.
    return u'(' + tests.join(QStringLiteral(" AND ")) + u')';
}

} // namespace displaytextsql
