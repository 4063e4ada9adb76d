#include "platform/db/isotext.h"

#include <QDateTime>

namespace isotext {
namespace {

// The parts of a date and time as the text names them; checked for existence by the readers.
struct Parts
{
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, msec = 0;
};

// One character of UTF-16 text, or one byte of UTF-8 text: the forms are plain ASCII, so either
// text is read alike.
char16_t unit(QChar c)
{
    return c.unicode();
}
char16_t unit(char c)
{
    return char16_t(static_cast<unsigned char>(c));
}

// Exactly count ASCII digits at pos.
template <typename View> bool readDigits(View text, qsizetype pos, int count, int *value)
{
    if (pos + count > text.size())
        return false;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = unit(text[pos + i]);
        if (c < u'0' || c > u'9')
            return false;
        n = n * 10 + (c - u'0');
    }
    *value = n;
    return true;
}

// "YYYY-MM-DD" at the start of the text, naming a day that exists in year 1 or later.
template <typename View> bool readDate(View text, Parts *p)
{
    if (text.size() < 10 || !readDigits(text, 0, 4, &p->year) || unit(text[4]) != u'-' ||
        !readDigits(text, 5, 2, &p->month) || unit(text[7]) != u'-' ||
        !readDigits(text, 8, 2, &p->day))
        return false;
    return p->year >= 1 && QDate::isValid(p->year, p->month, p->day);
}

// "HH:MM", then optionally ":SS" and then ".f" to ".fff", to the end of the text.
template <typename View> bool readTime(View text, Parts *p)
{
    if (!readDigits(text, 0, 2, &p->hour) || text.size() < 5 || unit(text[2]) != u':' ||
        !readDigits(text, 3, 2, &p->minute))
        return false;
    qsizetype pos = 5;
    if (pos < text.size()) {
        if (unit(text[pos]) != u':' || !readDigits(text, pos + 1, 2, &p->second))
            return false;
        pos += 3;
    }
    if (pos < text.size()) {
        const qsizetype fraction = text.size() - pos - 1;
        if (unit(text[pos]) != u'.' || fraction < 1 || fraction > 3 ||
            !readDigits(text, pos + 1, int(fraction), &p->msec))
            return false;
        for (qsizetype i = fraction; i < 3; ++i)
            p->msec *= 10; // a fraction of a second: ".5" is 500 ms
    }
    return QTime::isValid(p->hour, p->minute, p->second, p->msec);
}

template <typename View> bool readDateOnly(View text, Parts *p)
{
    return text.size() == 10 && readDate(text, p);
}

template <typename View> bool readDateTime(View text, Parts *p)
{
    return text.size() >= 16 && (unit(text[10]) == u' ' || unit(text[10]) == u'T') &&
           readDate(text.first(10), p) && readTime(text.sliced(11), p);
}

// Writes `value` as `width` digits, with leading zeros.
template <typename Char> void putDigits(Char *out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i, value /= 10)
        out[i] = Char(u'0' + value % 10);
}

// The stored form: "YYYY-MM-DD" (10 characters), and " HH:MM:SS.fff" after it (23 in all).
template <typename Char> int write(const Parts &p, bool withTime, Char *out)
{
    putDigits(out, p.year, 4);
    out[4] = Char(u'-');
    putDigits(out + 5, p.month, 2);
    out[7] = Char(u'-');
    putDigits(out + 8, p.day, 2);
    if (!withTime)
        return 10;
    out[10] = Char(u' ');
    putDigits(out + 11, p.hour, 2);
    out[13] = Char(u':');
    putDigits(out + 14, p.minute, 2);
    out[16] = Char(u':');
    putDigits(out + 17, p.second, 2);
    out[19] = Char(u'.');
    putDigits(out + 20, p.msec, 3);
    return 23;
}

Parts partsOf(const QDate &date)
{
    Parts p;
    date.getDate(&p.year, &p.month, &p.day);
    return p;
}

} // namespace

// Written digit by digit: the import of a large file writes one of these per record.
QString fromDate(const QDate &date)
{
    if (!date.isValid())
        return QString();
    QString text(10, Qt::Uninitialized);
    write(partsOf(date), false, text.data());
    return text;
}

QString fromDateTime(const QDateTime &time)
{
    if (!time.isValid())
        return QString();
    Parts p = partsOf(time.date());
    const QTime t = time.time();
    p.hour = t.hour();
    p.minute = t.minute();
    p.second = t.second();
    p.msec = t.msec();
    QString text(23, Qt::Uninitialized);
    write(p, true, text.data());
    return text;
}

QVariant toDate(QStringView text)
{
    Parts p;
    return readDateOnly(text, &p) ? QVariant(QDate(p.year, p.month, p.day)) : QVariant();
}

QVariant toDateTime(QStringView text)
{
    Parts p;
    if (!readDateTime(text, &p))
        return QVariant();
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec),
                     Qt::UTC);
}

int storedDate(QByteArrayView text, char *out)
{
    Parts p;
    return readDateOnly(text, &p) ? write(p, false, out) : 0;
}

int storedDateTime(QByteArrayView text, char *out)
{
    Parts p;
    return readDateTime(text, &p) ? write(p, true, out) : 0;
}

} // namespace isotext
