#include "attendance/overtimetext.h"

#include "attendance/workrules.h"

#include <limits>

namespace attendance {

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The unit that the text after the number names, in milliseconds; -1 for none.
qint64 unitMs(QStringView unit, qint64 dailyMs)
{
    if (unit.isEmpty() || unit == u"h" || unit == u"H" || unit == u"小" || unit == u"小时")
        return kMsPerHour;
    if (unit == u"天")
        return dailyMs;
    return -1;
}

// `whole`.`fraction` times `unit`, rounded half up to a whole number; nothing on overflow.
// The fraction is multiplied digit by digit from its end, so any number of decimals is exact.
std::optional<qint64> times(QStringView whole, QStringView fraction, qint64 unit)
{
    qint64 carry = 0;
    int firstDigitOfProduct = 0;
    for (qsizetype i = fraction.size() - 1; i >= 0; --i) {
        const qint64 t = (fraction[i].unicode() - u'0') * unit + carry;
        firstDigitOfProduct = int(t % 10);
        carry = t / 10;
    }
    qint64 result = carry + (firstDigitOfProduct >= 5 ? 1 : 0);
    qint64 wholeValue = 0;
    for (QChar c : whole) {
        if (__builtin_mul_overflow(wholeValue, qint64(10), &wholeValue) ||
            __builtin_add_overflow(wholeValue, qint64(c.unicode() - u'0'), &wholeValue))
            return std::nullopt;
    }
    qint64 wholeMs = 0;
    if (__builtin_mul_overflow(wholeValue, unit, &wholeMs) ||
        __builtin_add_overflow(result, wholeMs, &result))
        return std::nullopt;
    return result;
}

} // namespace

std::optional<qint64> overtimeMs(QStringView text, qint64 dailyMs)
{
    text = text.trimmed();
    if (text == u"半天")
        return dailyMs < 0 ? std::nullopt : std::optional<qint64>((dailyMs + 1) / 2);

    qsizetype i = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    const QStringView whole = text.first(i);
    QStringView fraction;
    if (i < text.size() && text[i] == u'.') {
        const qsizetype fractionStart = ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        fraction = text.mid(fractionStart, i - fractionStart);
    }
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;

    const qint64 unit = unitMs(text.mid(i), dailyMs);
    // The digit-by-digit product stays within range for any unit up to a tenth of the largest
    // number; a working day is far below that.
    if (unit < 0 || unit > std::numeric_limits<qint64>::max() / 11)
        return std::nullopt;
    return times(whole, fraction, unit);
}

} // namespace attendance
