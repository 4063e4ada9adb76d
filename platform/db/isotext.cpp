#include "platform/db/isotext.h"

#include <QDateTime>

namespace isotext {
namespace {

// Exactly count ASCII digits at pos.
bool readDigits(QStringView text, qsizetype pos, int count, int *value)
{
    if (pos + count > text.size())
        return false;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[pos + i];
        if (c < u'0' || c > u'9')
            return false;
        n = n * 10 + (c.unicode() - u'0');
    }
    *value = n;
    return true;
}

QDate readDate(QStringView text)
{
    int year = 0, month = 0, day = 0;
    if (text.size() < 10 || !readDigits(text, 0, 4, &year) || text[4] != u'-' ||
        !readDigits(text, 5, 2, &month) || text[7] != u'-' || !readDigits(text, 8, 2, &day))
        return QDate();
    if (year < 1 || !QDate::isValid(year, month, day))
        return QDate();
    return QDate(year, month, day);
}

// "HH:MM", then optionally ":SS" and then ".f" to ".fff", to the end of the text.
QTime readTime(QStringView text)
{
    int hour = 0, minute = 0, second = 0, msec = 0;
    if (!readDigits(text, 0, 2, &hour) || text.size() < 5 || text[2] != u':' ||
        !readDigits(text, 3, 2, &minute))
        return QTime();
    qsizetype pos = 5;
    if (pos < text.size()) {
        if (text[pos] != u':' || !readDigits(text, pos + 1, 2, &second))
            return QTime();
        pos += 3;
    }
    if (pos < text.size()) {
        const qsizetype fraction = text.size() - pos - 1;
        if (text[pos] != u'.' || fraction < 1 || fraction > 3 ||
            !readDigits(text, pos + 1, int(fraction), &msec))
            return QTime();
        for (qsizetype i = fraction; i < 3; ++i)
            msec *= 10; // a fraction of a second: ".5" is 500 ms
    }
    if (!QTime::isValid(hour, minute, second, msec))
        return QTime();
    return QTime(hour, minute, second, msec);
}

} // namespace

namespace {

// Writes `value` as `width` digits, with leading zeros.
void putDigits(QChar *out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i, value /= 10)
        out[i] = QChar(u'0' + value % 10);
}

} // namespace

// Written digit by digit: the import of a large file writes one of these per record.
QString fromDate(const QDate &date)
{
    if (!date.isValid())
        return QString();
    QString text(10, u'-');
    putDigits(text.data(), date.year(), 4);
    putDigits(text.data() + 5, date.month(), 2);
    putDigits(text.data() + 8, date.day(), 2);
    return text;
}

QString fromDateTime(const QDateTime &time)
{
    if (!time.isValid())
        return QString();
    const QTime t = time.time();
    QString text = fromDate(time.date()) + QStringLiteral(" 00:00:00.000");
    QChar *out = text.data();
    putDigits(out + 11, t.hour(), 2);
    putDigits(out + 14, t.minute(), 2);
    putDigits(out + 17, t.second(), 2);
    putDigits(out + 20, t.msec(), 3);
    return text;
}

QVariant toDate(QStringView text)
{
    const QDate date = text.size() == 10 ? readDate(text) : QDate();
    return date.isValid() ? QVariant(date) : QVariant();
}

QVariant toDateTime(QStringView text)
{
    if (text.size() < 16 || (text[10] != u' ' && text[10] != u'T'))
        return QVariant();
    const QDate date = readDate(text.first(10));
    const QTime time = readTime(text.mid(11));
    if (!date.isValid() || !time.isValid())
        return QVariant();
    return QDateTime(date, time, Qt::UTC);
}

} // namespace isotext
