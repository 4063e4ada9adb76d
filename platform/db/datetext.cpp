#include "platform/db/datetext.h"

#include "platform/core/error.h"
#include "platform/db/localesettings.h"

#include <QDateTime>
#include <QTime>

#include <optional>
#include <vector>

namespace {

// The day on which a time typed without a date is stored.
const QDate kTimeOnlyDate(1899, 12, 30);

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// ---- typed dates and times

// Reads typed date and time text left to right. Blanks are U+0020 only.
class Scanner
{
public:
    Scanner(QStringView text, qsizetype pos) : m_text(text), m_pos(pos) {}

    qsizetype pos() const { return m_pos; }
    bool atEnd() const { return m_pos >= m_text.size(); }

    int skipBlanks()
    {
        int skipped = 0;
        for (; m_pos < m_text.size() && m_text[m_pos] == u' '; ++m_pos)
            ++skipped;
        return skipped;
    }

    // The separator after any blanks; when it is itself a blank, the blanks were it. On failure
    // nothing is consumed.
    bool takeSeparator(QChar separator)
    {
        const qsizetype start = m_pos;
        const int blanks = skipBlanks();
        if (!atEnd() && m_text[m_pos] == separator) {
            ++m_pos;
            return true;
        }
        if (separator == u' ' && blanks > 0)
            return true;
        m_pos = start;
        return false;
    }

    // A run of ASCII digits with at most four after its leading zeros. digits counts them all.
    bool takeNumber(int *value, int *digits)
    {
        const qsizetype start = m_pos;
        int significant = 0;
        int n = 0;
        for (; m_pos < m_text.size() && m_text[m_pos] >= u'0' && m_text[m_pos] <= u'9'; ++m_pos) {
            const int digit = m_text[m_pos].unicode() - u'0';
            if (significant == 0 && digit == 0)
                continue;
            if (++significant > 4)
                return false;
            n = n * 10 + digit;
        }
        *value = n;
        *digits = int(m_pos - start);
        return m_pos > start;
    }

    // The longest designator that stands here (either case): 0 for AM, 1 for PM, -1 for none.
    int takeDesignator(const LocaleSettings &locale)
    {
        const QString candidates[] = {locale.amDesignator, locale.pmDesignator,
                                      QStringLiteral("AM"), QStringLiteral("PM")};
        int found = -1;
        qsizetype length = 0;
        const QStringView rest = m_text.mid(m_pos);
        for (int i = 0; i < 4; ++i) {
            const QString &d = candidates[i];
            if (d.size() > length && rest.startsWith(d, Qt::CaseInsensitive)) {
                found = i % 2;
                length = d.size();
            }
        }
        m_pos += length;
        return found;
    }

private:
    QStringView m_text;
    qsizetype m_pos;
};

enum class DateOrder { DayMonthYear, MonthDayYear, YearMonthDay };

DateOrder dateOrder(const LocaleSettings &locale)
{
    for (QChar c : locale.shortDateFormat) {
        switch (c.toLower().unicode()) {
        case u'd':
            return DateOrder::DayMonthYear;
        case u'm':
            return DateOrder::MonthDayYear;
        case u'y':
        case u'e':
            return DateOrder::YearMonthDay;
        default:
            break;
        }
    }
    return DateOrder::YearMonthDay;
}

struct DateNumber
{
    int value = 0;
    int digits = 0;
};

// A year of one or two digits lands in the hundred years that begin 50 years before today's.
int expandYear(const DateNumber &year, const LocaleSettings &locale)
{
    if (year.digits > 2)
        return year.value;
    const int start = locale.currentDate().year() - 50;
    int full = start - start % 100 + year.value;
    if (full < start)
        full += 100;
    return full;
}

// Two numbers are day and month (day first only in day-month-year order) of the current year;
// three are day, month and year in the locale's order.
QDate makeDate(const DateNumber *n, int count, const LocaleSettings &locale)
{
    const DateOrder order = dateOrder(locale);
    struct Places
    {
        int day, month, year;
    };
    Places at = order == DateOrder::DayMonthYear   ? Places{0, 1, 2}
                : order == DateOrder::MonthDayYear ? Places{1, 0, 2}
                                                   : Places{2, 1, 0};
    if (count == 2 && order == DateOrder::YearMonthDay)
        at = Places{1, 0, -1};
    const int year = count == 2 ? locale.currentDate().year() : expandYear(n[at.year], locale);
    const int month = n[at.month].value;
    const int day = n[at.day].value;
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return QDate();
    return QDate(year, month, day);
}

struct DateMatch
{
    QDate date;
    qsizetype end;
};

// A locale's own date may leave out the year; an ISO one may not.
constexpr int kLocaleNumbers = 2;
constexpr int kIsoNumbers = 3;

// Every valid date that the text holds from its start, longest reading first: fewest (2 or 3) to
// three numbers, each with or without the one trailing separator. A date-time needs the shorter
// readings when the date and time separators are the same character.
std::vector<DateMatch> scanDates(QStringView text, const LocaleSettings &locale, int fewest)
{
    std::vector<DateMatch> matches;
    DateNumber n[3];
    Scanner scanner(text, 0);
    for (int count = 0; count < 3;) {
        scanner.skipBlanks();
        if (!scanner.takeNumber(&n[count].value, &n[count].digits))
            break;
        ++count;
        const QDate date = count >= fewest ? makeDate(n, count, locale) : QDate();
        if (date.isValid())
            matches.push_back({date, scanner.pos()});
        if (!scanner.takeSeparator(locale.dateSeparator))
            break;
        if (date.isValid())
            matches.push_back({date, scanner.pos()});
    }
    return {matches.rbegin(), matches.rend()};
}

// A time from pos to the very end of the text.
std::optional<QTime> scanTime(QStringView text, qsizetype pos, const LocaleSettings &locale)
{
    Scanner s(text, pos);
    s.skipBlanks();
    int designator = s.takeDesignator(locale);
    s.skipBlanks();
    int digits = 0;
    int hour = 0, minute = 0, second = 0, msec = 0;
    if (!s.takeNumber(&hour, &digits))
        return std::nullopt;
    if (s.takeSeparator(locale.timeSeparator)) {
        s.skipBlanks();
        if (!s.takeNumber(&minute, &digits))
            return std::nullopt;
        if (s.takeSeparator(locale.timeSeparator)) {
            s.skipBlanks();
            if (!s.takeNumber(&second, &digits))
                return std::nullopt;
            if (s.takeSeparator(locale.decimalSeparator)) {
                s.skipBlanks();
                if (!s.takeNumber(&msec, &digits))
                    return std::nullopt;
            }
        }
    }
    s.skipBlanks();
    if (designator < 0) {
        designator = s.takeDesignator(locale);
        s.skipBlanks();
    }
    if (!s.atEnd())
        return std::nullopt;
    if (designator >= 0) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        hour = hour % 12 + (designator == 1 ? 12 : 0);
    }
    if (hour > 23 || minute > 59 || second > 59 || msec > 999)
        return std::nullopt;
    return QTime(hour, minute, second, msec);
}

// A date that takes the whole text.
std::optional<QDate> wholeDate(QStringView text, const LocaleSettings &locale, int fewest)
{
    for (const DateMatch &match : scanDates(text, locale, fewest))
        if (match.end == text.size())
            return match.date;
    return std::nullopt;
}

// A date, then a time or nothing. The date readings are tried in turn, so that a date-time whose
// separators are all one character finds where its date ends.
std::optional<QDateTime> dateAndTime(QStringView text, const LocaleSettings &locale, int fewest)
{
    for (const DateMatch &match : scanDates(text, locale, fewest)) {
        if (match.end == text.size())
            return QDateTime(match.date, QTime(0, 0), Qt::UTC);
        if (const auto time = scanTime(text, match.end, locale))
            return QDateTime(match.date, *time, Qt::UTC);
    }
    return std::nullopt;
}

// Text that the locale's own reading refused is read as ISO 8601 when it begins with a
// four-digit year and "-": then month and day, and for a date and time an optional time of
// hours, minutes and seconds. Only a four-digit year may go first, so that a locale writing
// "dd-MM-yyyy" reads its own texts as before; three numbers are needed, as "2026-12" is no date.
bool startsWithIsoYear(QStringView text)
{
    Scanner s(text, 0);
    s.skipBlanks();
    int year = 0, digits = 0;
    return s.takeNumber(&year, &digits) && digits == 4 && s.takeSeparator(u'-');
}

LocaleSettings isoSettings(const LocaleSettings &locale)
{
    LocaleSettings iso = LocaleSettings::iso();
    iso.today = locale.today;
    return iso;
}

} // namespace

namespace datetext {

// ---- text of stored values

QString formatDate(const QDate &date, const LocaleSettings &locale)
{
    if (!date.isValid())
        return QString();
    const QString &format = locale.shortDateFormat;
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        const QChar lower = c.toLower();
        if (lower != u'd' && lower != u'm' && lower != u'y') {
            out.append(c == u'/' ? locale.dateSeparator : c);
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run].toLower() == lower)
            ++run;
        i += run;
        if (lower == u'y')
            out.append(run <= 2 ? twoDigits(date.year() % 100)
                                : QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')));
        else {
            const int n = lower == u'd' ? date.day() : date.month();
            out.append(run == 1 ? QString::number(n) : twoDigits(n));
        }
    }
    return out;
}

QString formatTime(const QTime &time, const LocaleSettings &locale)
{
    int hour = time.hour();
    QString designator;
    if (locale.twelveHourClock) {
        designator = hour < 12 ? locale.amDesignator : locale.pmDesignator;
        hour = hour % 12 == 0 ? 12 : hour % 12;
    }
    QString text = locale.hourLeadingZero ? twoDigits(hour) : QString::number(hour);
    text += locale.timeSeparator + twoDigits(time.minute()) + locale.timeSeparator +
            twoDigits(time.second());
    if (designator.isEmpty())
        return text;
    return locale.designatorBeforeTime ? designator + u' ' + text : text + u' ' + designator;
}

QString formatDateTime(const QDateTime &value, const LocaleSettings &locale)
{
    const QString date = formatDate(value.date(), locale);
    const QTime time = value.time();
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0)
        return date;
    return date + u' ' + formatTime(time, locale);
}
QVariant dateFromText(const QString &text, const LocaleSettings &locale)
{
    if (const auto date = wholeDate(text, locale, kLocaleNumbers))
        return *date;
    if (startsWithIsoYear(text))
        if (const auto date = wholeDate(text, isoSettings(locale), kIsoNumbers))
            return *date;
    throw Error(QStringLiteral("'%1' is not a valid date").arg(text));
}

// The date readings are tried before the time alone, so that text which reads as a date is one;
// the locale's own readings, the time alone included, come before ISO, so that no text that the
// locale reads changes its meaning.
QVariant dateTimeFromText(const QString &text, const LocaleSettings &locale)
{
    if (const auto value = dateAndTime(text, locale, kLocaleNumbers))
        return *value;
    if (const auto time = scanTime(text, 0, locale))
        return QDateTime(kTimeOnlyDate, *time, Qt::UTC);
    if (startsWithIsoYear(text))
        if (const auto value = dateAndTime(text, isoSettings(locale), kIsoNumbers))
            return *value;
    throw Error(QStringLiteral("'%1' is not a valid date and time").arg(text));
}

} // namespace datetext
