#include "platform/db/displaytextsql.h"

#include "platform/db/localesettings.h"
#include "platform/db/sqltext.h"

#include <QStringList>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <optional>

namespace {

// The stored forms of dates and times (see isotext.h) put every part at a fixed place:
// "YYYY-MM-DD HH:MM:SS.fff", the time perhaps without seconds or fraction, or after a "T".
QString part(const QString &c, int from, int length)
{
    return QStringLiteral("substr(%1, %2, %3)")
        .arg(c, QString::number(from), QString::number(length));
}

// Whether the time of a date and time is 00:00:00, when datetext shows the date alone.
QString atMidnight(const QString &c)
{
    return QStringLiteral("substr(%1, 12, 8) IN ('00:00:00', '00:00')").arg(c);
}

QString beforeNoon(const QString &c)
{
    return QStringLiteral("substr(%1, 12, 2) < '12'").arg(c);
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

bool hasDigit(const QString &text)
{
    return std::any_of(text.begin(), text.end(), isDigit);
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

// A display text made by SQLite's printf(): one call with a format and its arguments costs
// about half of the same text joined from its parts.
struct Printf
{
    QString format;
    QStringList arguments;

    void text(const QString &literal)
    {
        format += QString(literal).replace(u'%', QStringLiteral("%%"));
    }
    void value(const QString &conversion, const QString &argument)
    {
        format += conversion;
        arguments << argument;
    }
    QString sql() const
    {
        return QStringLiteral("printf(%1)")
            .arg((QStringList{sqltext::literal(format)} + arguments).join(QStringLiteral(", ")));
    }
};

// The date as datetext::formatDate writes it: "%d" drops a leading zero, "%.2s" keeps it.
void addDate(Printf &out, const QString &c, const LocaleSettings &locale)
{
    for (const DatePiece &p : datePieces(locale)) {
        if (!p.letter) {
            out.text(p.literal);
        } else if (p.letter == u'y') {
            if (p.run <= 2)
                out.value(QStringLiteral("%.2s"), part(c, 3, 2));
            else
                out.value(QStringLiteral("%.4s"), c);
        } else {
            out.value(p.run == 1 ? QStringLiteral("%d") : QStringLiteral("%.2s"),
                      p.letter == u'm' ? part(c, 6, 2) : part(c, 9, 2));
        }
    }
}

// The time as datetext::formatTime writes it; seconds missing from the stored text are 0.
void addTime(Printf &out, const QString &c, const LocaleSettings &locale)
{
    const auto spaced = [&](const QString &d) {
        return d.isEmpty() ? QStringLiteral("''")
                           : sqltext::literal(locale.designatorBeforeTime ? d + u' ' : u' ' + d);
    };
    const QString designator =
        QStringLiteral("CASE WHEN %1 THEN %2 ELSE %3 END")
            .arg(beforeNoon(c), spaced(locale.amDesignator), spaced(locale.pmDesignator));
    if (locale.twelveHourClock && locale.designatorBeforeTime)
        out.value(QStringLiteral("%s"), designator);
    if (locale.twelveHourClock) {
        out.value(locale.hourLeadingZero ? QStringLiteral("%02d") : QStringLiteral("%d"),
                  QStringLiteral("(CAST(%1 AS INTEGER) + 11) % 12 + 1").arg(part(c, 12, 2)));
    } else {
        out.value(locale.hourLeadingZero ? QStringLiteral("%.2s") : QStringLiteral("%d"),
                  part(c, 12, 2));
    }
    out.text(locale.timeSeparator);
    out.value(QStringLiteral("%.2s"), part(c, 15, 2));
    out.text(locale.timeSeparator);
    out.value(QStringLiteral("%02d"), part(c, 18, 2));
    if (locale.twelveHourClock && !locale.designatorBeforeTime)
        out.value(QStringLiteral("%s"), designator);
}

QString dateText(const QString &c, const LocaleSettings &locale)
{
    Printf date;
    addDate(date, c, locale);
    return date.sql();
}

QString dateTimeText(const QString &c, const LocaleSettings &locale)
{
    Printf date;
    addDate(date, c, locale);
    Printf dateTime = date;
    dateTime.text(QStringLiteral(" "));
    addTime(dateTime, c, locale);
    return QStringLiteral("CASE WHEN %1 THEN %2 ELSE %3 END")
        .arg(atMidnight(c), date.sql(), dateTime.sql());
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

// A date or date and time as datetext writes it with every number shown as "0" (a number shows
// one digit at least): between the numbers stand the very characters of every value shown so,
// in lower case. The date alone, or with a time before noon or after it.
enum class Shown { Date, Morning, Afternoon };

QString pattern(const LocaleSettings &locale, Shown shown)
{
    QString text;
    for (const DatePiece &p : datePieces(locale))
        text += p.letter ? QStringLiteral("0") : p.literal;
    if (shown == Shown::Date)
        return asciiLower(text);
    const QString designator = shown == Shown::Morning ? locale.amDesignator : locale.pmDesignator;
    const bool designated = locale.twelveHourClock && !designator.isEmpty();
    text += u' ';
    if (designated && locale.designatorBeforeTime)
        text += designator + u' ';
    text += u'0' + locale.timeSeparator + u'0' + locale.timeSeparator + u'0';
    if (designated && !locale.designatorBeforeTime)
        text += u' ' + designator;
    return asciiLower(text);
}

// Whether the numbers a date or date and time shows stand apart, each between characters that
// are not digits: then a run of digits of the text shown lies within one number.
bool numbersStandApart(const FieldDef &field, const LocaleSettings &locale)
{
    bool lastWasNumber = false;
    for (const DatePiece &p : datePieces(locale)) {
        if ((p.letter && lastWasNumber) || hasDigit(p.literal))
            return false;
        lastWasNumber = p.letter != 0;
    }
    return field.kind == FieldKind::Date ||
           (!isDigit(locale.timeSeparator) &&
            !(locale.twelveHourClock &&
              (hasDigit(locale.amDesignator) || hasDigit(locale.pmDesignator))));
}

// For a needle without digits, which can stand only between the numbers: the values that show
// it, by the patterns of their text; "" when none does.
QString showsBetweenNumbers(const FieldDef &field, const QString &c, const LocaleSettings &locale,
                            const QString &needle)
{
    if (field.kind == FieldKind::Date)
        return pattern(locale, Shown::Date).contains(needle) ? fits(field, c) : QString();
    const bool date = pattern(locale, Shown::Date).contains(needle);
    const bool morning = pattern(locale, Shown::Morning).contains(needle);
    const bool afternoon = pattern(locale, Shown::Afternoon).contains(needle);
    QStringList which;
    if (date)
        which << atMidnight(c);
    if (morning && afternoon)
        which << QStringLiteral("NOT %1").arg(atMidnight(c));
    else if (morning || afternoon)
        which << QStringLiteral("(NOT %1 AND %2%3)")
                     .arg(atMidnight(c), morning ? QString() : QStringLiteral("NOT "),
                          beforeNoon(c));
    if (which.isEmpty())
        return {};
    if (date && morning && afternoon)
        return fits(field, c);
    return QStringLiteral("(%1) AND %2").arg(which.join(QStringLiteral(" OR ")), fits(field, c));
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
        QString characters = pattern(locale, Shown::Date);
        if (field.kind == FieldKind::DateTime)
            characters += pattern(locale, Shown::Morning) + pattern(locale, Shown::Afternoon);
        return std::all_of(needle.begin(), needle.end(),
                           [&](QChar c) { return characters.contains(c) || isDigit(c); });
    }
    default:
        return false;
    }
}

// The runs of digits in `needle` that must stand in the stored text of a date that shows it,
// longest first, each once. Every number shown is its stored digits, perhaps without a
// leading zero or the century; only the hour of a twelve-hour clock is not, so a run that
// could be such an hour is left out.
QStringList storedRuns(const LocaleSettings &locale, const QString &needle)
{
    QStringList hours;
    for (int h = 1; locale.twelveHourClock && h <= 12; ++h)
        hours << QStringLiteral("%1").arg(h, locale.hourLeadingZero ? 2 : 1, 10, QLatin1Char('0'));
    QStringList runs;
    for (qsizetype i = 0; i < needle.size();) {
        qsizetype end = i;
        while (end < needle.size() && isDigit(needle[end]))
            ++end;
        const QString run = needle.mid(i, end - i);
        const bool hour = std::any_of(hours.begin(), hours.end(),
                                      [&](const QString &h) { return h.contains(run); });
        if (!run.isEmpty() && !hour)
            runs << run;
        i = end + 1;
    }
    runs.removeDuplicates();
    std::stable_sort(runs.begin(), runs.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return runs;
}

// Where a needle with digits can stand in a date's display text. Every number shown comes from
// digits stored at a fixed place, so each place the needle can take in the text tells which
// digits must be stored where: a GLOB pattern of the stored text, which costs a small part of
// building the text. The places are taken in the text of every width its numbers can have, and
// a place is dropped when no date shows the digits it asks of a number (a month beginning with
// 0): a needle that only such places would take is shown by no date at all.

// A number of the display text.
struct ShownNumber
{
    int from = 0;       // its first stored digit, from 1; 0 when the digits shown are not stored
                        // (the hour of a twelve-hour clock)
    int width = 2;      // its stored digits, the most it shows
    bool padded = true; // shown with its leading zeros
    int least = 0;      // the values of a date that fits its field
    int most = 99;
};

// A piece of the display text: a number, or literal text in lower case.
struct ShownPart
{
    QString literal;
    std::optional<ShownNumber> number;
};

int digitCount(int value)
{
    int count = 1;
    for (; value >= 10; value /= 10)
        ++count;
    return count;
}

QList<ShownPart> dateParts(const LocaleSettings &locale)
{
    QList<ShownPart> parts;
    for (const DatePiece &p : datePieces(locale)) {
        if (!p.letter)
            parts.append({asciiLower(p.literal), {}});
        else if (p.letter == u'y' && p.run <= 2)
            parts.append({{}, ShownNumber{3, 2, true, 0, 99}});
        else if (p.letter == u'y')
            parts.append({{}, ShownNumber{1, 4, true, 1, 9999}});
        else if (p.letter == u'm')
            parts.append({{}, ShownNumber{6, 2, p.run > 1, 1, 12}});
        else
            parts.append({{}, ShownNumber{9, 2, p.run > 1, 1, 31}});
    }
    return parts;
}

// The display texts of the field's values: a date and time with either designator. The date
// alone, shown at midnight, is a part of each, so its places are among theirs.
QList<QList<ShownPart>> shownTexts(const FieldDef &field, const LocaleSettings &locale)
{
    if (field.kind == FieldKind::Date)
        return {dateParts(locale)};
    QStringList designators = locale.twelveHourClock
                                  ? QStringList{locale.amDesignator, locale.pmDesignator}
                                  : QStringList{QString()};
    designators.removeDuplicates();
    const QList<ShownPart> date = dateParts(locale);
    const QString separator = asciiLower(locale.timeSeparator);
    QList<QList<ShownPart>> texts;
    for (const QString &d : std::as_const(designators)) {
        const QString designator = asciiLower(d);
        const bool before = locale.designatorBeforeTime && !designator.isEmpty();
        const bool after = !locale.designatorBeforeTime && !designator.isEmpty();
        QList<ShownPart> parts = date;
        parts.append({before ? u' ' + designator + u' ' : QStringLiteral(" "), {}});
        parts.append({{},
                      locale.twelveHourClock ? ShownNumber{0, 2, locale.hourLeadingZero, 1, 12}
                                             : ShownNumber{12, 2, locale.hourLeadingZero, 0, 23}});
        parts.append({separator, {}});
        parts.append({{}, ShownNumber{15, 2, true, 0, 59}});
        parts.append({separator, {}});
        parts.append({{}, ShownNumber{18, 2, true, 0, 59}});
        if (after)
            parts.append({u' ' + designator, {}});
        texts << parts;
    }
    return texts;
}

// Whether some value of `number` is shown as `digits` ("?" for any digit): each value they can
// stand for is tried, by the digits left free.
bool showsDigits(const ShownNumber &number, const QString &digits)
{
    if (number.padded && digits.size() != number.width)
        return false;
    int free = 1;
    for (QChar d : digits)
        free *= d == u'?' ? 10 : 1;
    for (int choice = 0; choice < free; ++choice) {
        int value = 0;
        int rest = choice;
        for (QChar d : digits) {
            value = value * 10 + (d == u'?' ? rest % 10 : d.unicode() - u'0');
            rest /= d == u'?' ? 10 : 1;
        }
        if (value >= number.least && value <= number.most &&
            (number.padded || digitCount(value) == digits.size()))
            return true;
    }
    return false;
}

// One character of a display text: a literal one, or the `digit`th of the number `part`.
struct ShownCell
{
    QChar literal;
    qsizetype part = -1;
    int digit = 0;
};
using Cells = QVarLengthArray<ShownCell, 48>;
// The widths of the numbers shown, by part.
using Widths = QVarLengthArray<int, 16>;

// The pattern of the stored text for the needle at `at` in `cells`, a display text whose
// numbers are `widths` wide; "" where it cannot stand there.
QString placed(const FieldDef &field, const QList<ShownPart> &parts, const Widths &widths,
               const Cells &cells, qsizetype at, const QString &needle)
{
    for (qsizetype k = 0; k < needle.size(); ++k) {
        const ShownCell &cell = cells[at + k];
        if (cell.part < 0 ? cell.literal != needle[k] : !isDigit(needle[k]))
            return {};
    }
    // The stored characters asked for, "?" for any; `other` marks a digit other than 0.
    QString stored(field.kind == FieldKind::Date ? 10 : 19, u'?');
    std::array<bool, 19> other{};
    for (qsizetype k = 0; k < needle.size();) {
        const qsizetype part = cells[at + k].part;
        if (part < 0) {
            ++k;
            continue;
        }
        // The digits that the needle asks of the number: the cells of a number stand together.
        QString digits(widths[part], u'?');
        for (; k < needle.size() && cells[at + k].part == part; ++k)
            digits[cells[at + k].digit] = needle[k];
        const ShownNumber &number = *parts[part].number;
        if (!showsDigits(number, digits))
            return {};
        if (!number.from)
            continue;
        // A number shown narrower than stored drops its leading zeros; one shown as wide
        // without them begins with another digit.
        const qsizetype zeros = number.width - digits.size();
        const qsizetype first = number.from - 1;
        for (qsizetype i = 0; i < zeros; ++i)
            stored[first + i] = u'0';
        for (qsizetype i = 0; i < digits.size(); ++i)
            stored[first + zeros + i] = digits[i];
        other[first] = !number.padded && zeros == 0 && digits[0] == u'?';
    }
    qsizetype end = stored.size();
    while (end > 0 && stored[end - 1] == u'?' && !other[end - 1])
        --end;
    QString pattern;
    for (qsizetype i = 0; i < end; ++i)
        pattern += other[i] ? QStringLiteral("[1-9]") : QString(stored[i]);
    return pattern + u'*';
}

// The GLOB patterns of the stored texts of the dates that show `needle`, which holds a digit,
// each once: none when no date does, "*" among them when any might.
QStringList storedPatterns(const FieldDef &field, const LocaleSettings &locale,
                           const QString &needle)
{
    QStringList patterns;
    for (const QList<ShownPart> &parts : shownTexts(field, locale)) {
        // Each number shown without leading zeros in each of its widths in turn.
        Widths widths;
        for (const ShownPart &p : parts) {
            widths.append(!p.number          ? 0
                          : p.number->padded ? p.number->width
                                             : digitCount(p.number->least));
        }
        for (;;) {
            Cells cells;
            for (qsizetype i = 0; i < parts.size(); ++i) {
                for (int d = 0; d < widths[i]; ++d)
                    cells.append(ShownCell{QChar(), i, d});
                for (QChar c : parts[i].literal)
                    cells.append(ShownCell{c, -1, 0});
            }
            for (qsizetype at = 0; at + needle.size() <= cells.size(); ++at) {
                const QString pattern = placed(field, parts, widths, cells, at, needle);
                if (!pattern.isEmpty() && !patterns.contains(pattern))
                    patterns << pattern;
            }
            qsizetype next = 0;
            for (; next < parts.size(); ++next) {
                const std::optional<ShownNumber> &n = parts[next].number;
                if (!n || n->padded)
                    continue;
                if (widths[next] < digitCount(n->most)) {
                    ++widths[next];
                    break;
                }
                widths[next] = digitCount(n->least);
            }
            if (next == parts.size())
                break;
        }
    }
    return patterns;
}

// A cheap test on the stored text that every record showing `needle` passes, given the
// patterns of storedPatterns; "" for none.
QString storedTest(const FieldDef &field, const QString &c, const LocaleSettings &locale,
                   const QString &needle, const QStringList &patterns, SqlParameters &parameters)
{
    // A pattern "*" leaves every date to the runs of digits alone. These, each as cheap as a
    // pattern, come first where they are fewer: a record without them is looked at no further.
    const bool anyDate = patterns.contains(QStringLiteral("*"));
    const QStringList runs =
        numbersStandApart(field, locale) ? storedRuns(locale, needle) : QStringList();
    QStringList tests;
    if (anyDate || runs.size() < patterns.size()) {
        for (const QString &run : runs)
            tests << QStringLiteral("instr(%1, %2) > 0").arg(c, parameters.add(run));
    }
    if (!anyDate) {
        QStringList globs;
        for (const QString &pattern : patterns)
            globs << QStringLiteral("%1 GLOB %2").arg(c, parameters.add(pattern));
        tests << u'(' + globs.join(QStringLiteral(" OR ")) + u')';
    }
    if (tests.isEmpty())
        return {};
    // A time stored without its seconds shows "00" that its text does not hold.
    if (field.kind == FieldKind::DateTime)
        return QStringLiteral("(length(%1) < 19 OR (%2))")
            .arg(c, tests.join(QStringLiteral(" AND ")));
    return tests.join(QStringLiteral(" AND "));
}

// The same texts built by a PostgreSQL server from its typed columns. A column holds only values
// of its type, so fitting is a matter of range alone: dates the program can show lie in the
// years 1 to 9999.
namespace server {

QString concat(const QStringList &parts)
{
    return u'(' + parts.join(QStringLiteral(" || ")) + u')';
}

QString toChar(const QString &c, const char *format)
{
    return QStringLiteral("to_char(%1, '%2')").arg(c, QLatin1String(format));
}

QStringList datePieces(const QString &c, const LocaleSettings &locale)
{
    QStringList parts;
    for (const DatePiece &p : ::datePieces(locale)) {
        if (!p.letter)
            parts << sqltext::literal(p.literal);
        else if (p.letter == u'y')
            parts << toChar(c, p.run <= 2 ? "YY" : "YYYY");
        else if (p.letter == u'm')
            parts << toChar(c, p.run == 1 ? "FMMM" : "MM");
        else
            parts << toChar(c, p.run == 1 ? "FMDD" : "DD");
    }
    return parts;
}

QStringList timePieces(const QString &c, const LocaleSettings &locale)
{
    const auto spaced = [&](const QString &d) {
        return d.isEmpty() ? QStringLiteral("''")
                           : sqltext::literal(locale.designatorBeforeTime ? d + u' ' : u' ' + d);
    };
    const QString designator =
        QStringLiteral("CASE WHEN extract(hour FROM %1) < 12 THEN %2 ELSE %3 END")
            .arg(c, spaced(locale.amDesignator), spaced(locale.pmDesignator));
    QStringList parts;
    if (locale.twelveHourClock && locale.designatorBeforeTime)
        parts << designator;
    if (locale.twelveHourClock)
        parts << toChar(c, locale.hourLeadingZero ? "HH12" : "FMHH12");
    else
        parts << toChar(c, locale.hourLeadingZero ? "HH24" : "FMHH24");
    const QString separator = sqltext::literal(locale.timeSeparator);
    parts << separator << toChar(c, "MI") << separator << toChar(c, "SS");
    if (locale.twelveHourClock && !locale.designatorBeforeTime)
        parts << designator;
    return parts;
}

QString fits(const FieldDef &field, const QString &c)
{
    switch (field.kind) {
    case FieldKind::Date:
    case FieldKind::DateTime:
        return QStringLiteral("%1 >= '0001-01-01' AND %1 < '10000-01-01'").arg(c);
    default:
        return QStringLiteral("%1 IS NOT NULL").arg(c);
    }
}

QString text(const FieldDef &field, const QString &c, const LocaleSettings &locale)
{
    switch (kindFamily(field.kind)) {
    case KindFamily::Integer:
        return QStringLiteral("CAST(%1 AS text)").arg(c);
    case KindFamily::String:
        return QStringLiteral("CAST(%1 AS text)").arg(c);
    default:
        break;
    }
    const QString date = concat(datePieces(c, locale));
    if (field.kind == FieldKind::Date)
        return date;
    return QStringLiteral("CASE WHEN %1 = '000000' THEN %2 ELSE %3 END")
        .arg(toChar(c, "HH24MISS"), date,
             concat(datePieces(c, locale) + QStringList{QStringLiteral("' '")} +
                    timePieces(c, locale)));
}

// The letters A to Z in lower case and nothing else, whatever the server's locale folds.
QString asciiLowered(const QString &text)
{
    return QStringLiteral("translate(%1, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', "
                          "'abcdefghijklmnopqrstuvwxyz')")
        .arg(text);
}

} // namespace server

} // namespace

namespace displaytextsql {

QString expression(const FieldDef &field, const QString &column, const LocaleSettings &locale,
                   SqlEngine engine)
{
    if (field.kind != FieldKind::String && field.kind != FieldKind::Memo &&
        kindFamily(field.kind) != KindFamily::Integer && !isDateKind(field.kind))
        return QStringLiteral("NULL");
    if (engine == SqlEngine::Postgres) {
        return QStringLiteral("CASE WHEN %1 THEN %2 END")
            .arg(server::fits(field, column), server::text(field, column, locale));
    }
    return QStringLiteral("CASE WHEN %1 THEN %2 END")
        .arg(fits(field, column), text(field, column, locale));
}

QString contains(const FieldDef &field, const QString &column, const LocaleSettings &locale,
                 const QString &needle, SqlParameters &parameters, SqlEngine engine)
{
    const QString lowered = asciiLower(needle);
    if (needle.isEmpty())
        return {};
    // The places a needle with digits can take in a date's text say, better than the
    // characters it is made of, whether any date shows it.
    const bool placedInDates = isDateKind(field.kind) && hasDigit(lowered);
    const QStringList patterns =
        placedInDates ? storedPatterns(field, locale, lowered) : QStringList();
    if (placedInDates ? patterns.isEmpty() : !canShow(field, locale, lowered))
        return {};
    if (engine == SqlEngine::Postgres) {
        QString shown = server::text(field, column, locale);
        if (hasAsciiLetter(lowered))
            shown = server::asciiLowered(shown);
        return QStringLiteral("(strpos(%1, %2) > 0 AND %3)")
            .arg(shown, parameters.add(lowered), server::fits(field, column));
    }
    // Without digits a needle can only stand between a date's numbers, where every value of one
    // pattern shows the same characters: no text need be built.
    if (isDateKind(field.kind) && !hasDigit(lowered)) {
        const QString shows = showsBetweenNumbers(field, column, locale, lowered);
        return shows.isEmpty() ? QString() : u'(' + shows + u')';
    }
    QStringList tests;
    if (placedInDates)
        tests << storedTest(field, column, locale, lowered, patterns, parameters);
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
