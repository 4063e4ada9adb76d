/*
 * Exercises the conversions between field values and text: typed text parsed into values per field
 * kind and locale, values shown back as text, the GBK byte counting that limits string fields, the
 * ISO forms used for imported and stored data, and the strict import path that turns UTF-8
 * straight into a stored value. Each test is a Qt data-driven pair: the _data slot adds named rows
 * of inputs and expected results, and the matching slot fetches one row at a time and compares.
 * Helpers in the anonymous namespace build field definitions and catch Error, so a row can expect
 * a refusal's exact message just as it expects a value.
 */
#include "platform/core/error.h"
#include "platform/db/fieldkind.h"
#include "platform/db/fieldtext.h"
#include "platform/db/gbk.h"
#include "platform/db/isotext.h"
#include "platform/db/localesettings.h"
#include "tests/platform/testsupport.h"

#include <QDateTime>
#include <QTest>

#include <limits>

namespace {

// Builds a field definition for one kind. Only String fields get the name 姓名; every other kind,
// Memo included, is named 员工号, which is why the expected error messages quote one name or the
// other. Size defaults to 0 and read-only to false; only the string, display, typed-character and
// strict rows pass a size.
FieldDef field(FieldKind kind, int size = 0, bool readOnly = false)
{
    FieldDef f;
    f.name = kind == FieldKind::String ? QStringLiteral("姓名") : QStringLiteral("员工号");
    f.kind = kind;
    f.size = size;
    f.readOnly = readOnly;
    return f;
}

// The value, or the message of the error thrown instead.
struct Outcome
{
    // Null both when the conversion threw and when empty text converted to a blank value.
    QVariant value;
    // Empty when no Error was thrown, so rows expecting success compare it against QString().
    QString error;
};

// Runs valueFromText and turns a thrown Error into its message, so one row can state either a
// value or the exact refusal text. Exceptions of other types are not caught here and would end the
// test.
Outcome convert(const FieldDef &f, const QString &text, const LocaleSettings &locale)
{
    try {
        return {fieldtext::valueFromText(f, text, locale), QString()};
    } catch (const Error &e) {
        return {QVariant(), e.message()};
    }
}

// Builds the expected date-times in UTC; dateTimeFromText also checks the parsed value's time
// spec, so the expectations must carry Qt::UTC.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// What the strict conversion stores, or the reason for refusing.
QString strictOutcome(const std::function<fieldtext::StoredValue(QByteArray *)> &convert)
{
    try {
        QByteArray text;
        // The callback writes any text form into the buffer it is given by pointer; a fresh empty
        // buffer is made for each call.
        const fieldtext::StoredValue v = convert(&text);
        // Flattens the stored value into one comparable string: "blank", the number in decimal, or
        // a double quote followed by the stored bytes read as UTF-8, so text made of digits never
        // equals a number.
        return v.type == fieldtext::StoredValue::Blank    ? QStringLiteral("blank")
               : v.type == fieldtext::StoredValue::Number ? QString::number(v.number)
                                                          : u'"' + QString::fromUtf8(v.text);
    } catch (const Error &e) {
        // The prefix keeps a refusal from ever matching a stored value's rendering.
        return QStringLiteral("refused: ") + e.message();
    }
}

// Message for text that does not read as an integer at all; %1 is the text as given.
const QString kNotInteger = QStringLiteral("'%1' is not a valid integer value for field '员工号'");
// Message for text that reads as an integer but lies outside SmallInt's range. The rows show it is
// used for values within 32 bits; text beyond that gets kNotInteger instead, even for a SmallInt
// field.
const QString kOutOfRange = QStringLiteral(
    "%1 is not a valid value for field '员工号'. The allowed range is -32768 to 32767");

} // namespace

// Each _data slot is called by QTest before its plain slot, which then runs once per row.
class TestFieldText : public QObject
{
    Q_OBJECT

private slots:
    void integerFromText_data();
    void integerFromText();
    void stringFromText_data();
    void stringFromText();
    void gbkBytes_data();
    void gbkBytes();
    void dateFromText_data();
    void dateFromText();
    void dateTimeFromText_data();
    void dateTimeFromText();
    void displayText_data();
    void displayText();
    void typedCharacters_data();
    void typedCharacters();
    void kindNamesAndFamilies_data();
    void kindNamesAndFamilies();
    void isoText_data();
    void isoText();
    void strictStoredValue_data();
    void strictStoredValue();
    void strictConversionOfImportedText_data();
    void strictConversionOfImportedText();
    void fromLocale_data();
    void fromLocale();
    void systemLocale_data();
    void systemLocale();
};

// Rows pin each integer kind's range and the text forms accepted: one optional leading sign,
// leading blanks and zeros, ASCII digits only, and nothing after the last digit. Every integer
// kind, SmallInt included, is expected back as a qint64 QVariant.
void TestFieldText::integerFromText_data()
{
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("error");

    const auto S = FieldKind::SmallInt;
    QTest::newRow("upper bound") << S << "32767" << QVariant(qint64(32767)) << QString();
    QTest::newRow("lower bound") << S << "-32768" << QVariant(qint64(-32768)) << QString();
    QTest::newRow("plus sign") << S << "+7" << QVariant(qint64(7)) << QString();
    // Leading blanks and zeros are skipped, while a trailing blank is refused further down, so the
    // reading is not symmetric.
    QTest::newRow("leading blanks and zeros") << S << "  007" << QVariant(qint64(7)) << QString();
    // Empty text is a blank value rather than an error, whereas blanks alone are refused.
    QTest::newRow("empty is blank") << S << "" << QVariant() << QString();
    QTest::newRow("above range") << S << "32768" << QVariant() << kOutOfRange.arg("32768");
    QTest::newRow("below range") << S << "-32769" << QVariant() << kOutOfRange.arg("-32769");
    // -2147483648 fits in 32 bits, so it gets the range message; 2147483648, one past the 32-bit
    // maximum, is reported as not an integer.
    QTest::newRow("32-bit low in range message")
        << S << "-2147483648" << QVariant() << kOutOfRange.arg("-2147483648");
    QTest::newRow("beyond 32 bits")
        << S << "2147483648" << QVariant() << kNotInteger.arg("2147483648");
    QTest::newRow("11 digits") << S << "12345678901" << QVariant()
                               << kNotInteger.arg("12345678901");
    QTest::newRow("trailing sign") << S << "7-" << QVariant() << kNotInteger.arg("7-");
    QTest::newRow("trailing blank") << S << "7 " << QVariant() << kNotInteger.arg("7 ");
    QTest::newRow("blank inside") << S << "- 7" << QVariant() << kNotInteger.arg("- 7");
    QTest::newRow("sign alone") << S << "+" << QVariant() << kNotInteger.arg("+");
    QTest::newRow("blanks alone") << S << "  " << QVariant() << kNotInteger.arg("  ");
    QTest::newRow("letters") << S << "12a" << QVariant() << kNotInteger.arg("12a");
    // Full-width digits are refused: only ASCII digits count.
    QTest::newRow("wide digits") << S << "１２" << QVariant() << kNotInteger.arg("１２");

    const auto A = FieldKind::AutoInc;
    // AutoInc takes the whole 32-bit range, both ends, and refuses one past the top as not an
    // integer.
    QTest::newRow("autoinc max") << A << "2147483647" << QVariant(qint64(2147483647)) << QString();
    QTest::newRow("autoinc min") << A << "-2147483648" << QVariant(qint64(-2147483647) - 1)
                                 << QString();
    QTest::newRow("autoinc beyond")
        << A << "2147483648" << QVariant() << kNotInteger.arg("2147483648");

    const auto L = FieldKind::LargeInt;
    // LargeInt reaches the qint64 minimum; one past the qint64 maximum is not an integer.
    QTest::newRow("largeint min") << L << "-9223372036854775808"
                                  << QVariant(std::numeric_limits<qint64>::min()) << QString();
    QTest::newRow("largeint beyond")
        << L << "9223372036854775808" << QVariant() << kNotInteger.arg("9223372036854775808");
}

void TestFieldText::integerFromText()
{
    QFETCH(FieldKind, kind);
    QFETCH(QString, text);
    QFETCH(QVariant, value);
    QFETCH(QString, error);

    // Integer rows run under the ymd test locale only.
    const Outcome out = convert(field(kind), text, testLocale("ymd"));
    // The error is compared first, so a refused row reports its message instead of only a
    // null-value mismatch.
    QCOMPARE(out.error, error);
    QCOMPARE(out.value, value);
}

// Size is a byte budget in GBK: ASCII and the euro sign take one byte, each Chinese character two.
// Text over the budget is cut, never refused, and a cut never splits a character.
void TestFieldText::stringFromText_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("error");

    // Blanks and case are kept exactly; nothing is trimmed.
    QTest::newRow("as typed") << 8 << " Ab c " << QVariant(" Ab c ") << QString();
    // 'Zhang San' is 9 bytes, so a budget of 8 keeps 'Zhang Sa'.
    QTest::newRow("ascii cut") << 8 << "Zhang San" << QVariant("Zhang Sa") << QString();
    QTest::newRow("chinese fits") << 8 << "欧阳小明" << QVariant("欧阳小明") << QString();
    QTest::newRow("chinese cut") << 8 << "欧阳小明哥" << QVariant("欧阳小明") << QString();
    QTest::newRow("mixed fits") << 8 << "ab张三丰" << QVariant("ab张三丰") << QString();
    // 'a' plus three Chinese characters is 7 bytes; the fourth character would bring it to 9, so
    // the cut stops at 7 and leaves one byte unused.
    QTest::newRow("no half character") << 8 << "a张三丰李" << QVariant("a张三丰") << QString();
    QTest::newRow("one chinese character") << 2 << "出入" << QVariant("出") << QString();
    // Three euro signs are 3 bytes; a budget of 2 keeps two of them.
    QTest::newRow("euro is one byte") << 2 << "€€€" << QVariant("€€") << QString();
    QTest::newRow("empty is blank") << 8 << "" << QVariant() << QString();
    // A character GBK cannot encode refuses the whole text, naming that character, rather than
    // being cut or replaced.
    QTest::newRow("emoji refused")
        << 8 << "a😀" << QVariant()
        << "Field '姓名' cannot hold the character '😀': it is not in the GBK character set";
}

void TestFieldText::stringFromText()
{
    QFETCH(int, size);
    QFETCH(QString, text);
    QFETCH(QVariant, value);
    QFETCH(QString, error);

    // String rows use the field name 姓名, which the emoji refusal quotes.
    const Outcome out = convert(field(FieldKind::String, size), text, testLocale("ymd"));
    QCOMPARE(out.error, error);
    QCOMPARE(out.value, value);
}

void TestFieldText::gbkBytes_data()
{
    QTest::addColumn<QString>("text");
    // -1 when the text holds a character GBK cannot encode.
    QTest::addColumn<int>("bytes");
    // Code point of the first such character, 0 when there is none; the emoji rows show it is the
    // whole code point rather than a UTF-16 unit.
    QTest::addColumn<uint>("firstBad");
    QTest::addColumn<int>("cutAt");
    QTest::addColumn<QString>("cut");

    // cutToBytes keeps the longest prefix within the byte budget: 'abc' with 2 bytes gives 'ab'.
    QTest::newRow("ascii") << "abc" << 3 << 0u << 2 << "ab";
    // A budget of 5 over two-byte characters keeps 4 bytes, two characters.
    QTest::newRow("chinese") << "张三丰" << 6 << 0u << 5 << "张三";
    QTest::newRow("mixed") << "a张b" << 4 << 0u << 2 << "a";
    // The ideographic blank U+3000 counts as a two-byte character.
    QTest::newRow("full-width blank") << "\u3000x" << 3 << 0u << 2 << "\u3000";
    QTest::newRow("euro") << "€a" << 2 << 0u << 1 << "€";
    // cutToBytes does not refuse unencodable characters: with a budget of 2 the emoji is dropped,
    // with 3 it is kept whole after 'a', so its surrogate pair is never split.
    QTest::newRow("emoji") << "a😀b" << -1 << 0x1F600u << 2 << "a";
    QTest::newRow("emoji kept whole") << "a😀b" << -1 << 0x1F600u << 3 << "a😀";
    // A lone surrogate is reported as itself, and a budget of 0 gives empty text.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << -1 << 0xD800u << 0 << "";
    // U+00C0 is outside GBK, yet a budget of 9 returns the whole text, so cutting only measures
    // and does not check encodability.
    QTest::newRow("outside gbk") << "a\u00C0" << -1 << 0xC0u << 9 << "a\u00C0";
}

void TestFieldText::gbkBytes()
{
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QFETCH(uint, firstBad);
    QFETCH(int, cutAt);
    QFETCH(QString, cut);

    // The three functions see the same text, so each row pins its byte length, first unencodable
    // character and cut together.
    QCOMPARE(gbk::byteLength(text), bytes);
    QCOMPARE(uint(gbk::firstUnencodable(text)), firstBad);
    QCOMPARE(gbk::cutToBytes(text, cutAt), cut);
}

// Dates follow the locale's day, month and year order and separator, with a two-number form that
// supplies the year, a window for one- and two-digit years, and the ISO form YYYY-MM-DD accepted
// in every locale.
void TestFieldText::dateFromText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date"); // invalid: the text is refused

    const QDate bad;
    QTest::newRow("ymd full") << "ymd"
                              << "2024-3-5" << QDate(2024, 3, 5);
    // With two numbers the year is supplied; every two-number row expects 2024.
    QTest::newRow("ymd two numbers") << "ymd"
                                     << "3-5" << QDate(2024, 3, 5);
    // Blanks around each number and one trailing separator are allowed; a trailing blank and a
    // second trailing separator are refused below.
    QTest::newRow("ymd blanks and trailing separator") << "ymd"
                                                       << " 2024 - 03 -5-" << QDate(2024, 3, 5);
    // Leading zeros are allowed before a four-digit year.
    QTest::newRow("ymd leading zeros") << "ymd"
                                       << "00002024-3-5" << QDate(2024, 3, 5);
    QTest::newRow("not a leap year") << "ymd"
                                     << "2023-2-29" << bad;
    QTest::newRow("leap year") << "ymd"
                               << "2024-2-29" << QDate(2024, 2, 29);
    // One- and two-digit years map into a hundred-year window: 74 reads as 1974 and 73 as 2073, so
    // the window's ends sit at 1974 and 2073.
    QTest::newRow("window start") << "ymd"
                                  << "74-1-2" << QDate(1974, 1, 2);
    QTest::newRow("window end") << "ymd"
                                << "73-1-2" << QDate(2073, 1, 2);
    // A one-digit year goes through the same window: 5 gives 2005.
    QTest::newRow("one-digit year") << "ymd"
                                    << "5-1-2" << QDate(2005, 1, 2);
    // A year written with three or more digits, leading zeros included, is taken literally: '074'
    // is the year 74.
    QTest::newRow("leading zero counts") << "ymd"
                                         << "074-1-2" << QDate(74, 1, 2);
    QTest::newRow("last day") << "ymd"
                              << "9999-12-31" << QDate(9999, 12, 31);
    // Years run from 1 to 9999; year 0 is refused.
    QTest::newRow("year zero") << "ymd"
                               << "0000-1-1" << bad;
    // 12024 is over 9999 and refused; the limit is on the value, since '00002024' passes.
    QTest::newRow("five digits") << "ymd"
                                 << "12024-1-1" << bad;
    QTest::newRow("month 13") << "ymd"
                              << "2024-13-1" << bad;
    QTest::newRow("one number") << "ymd"
                                << "2024" << bad;
    QTest::newRow("two separators at end") << "ymd"
                                           << "2024-3-5--" << bad;
    QTest::newRow("trailing blank") << "ymd"
                                    << "2024-3-5 " << bad;
    // A date field takes no time part; the same text is accepted by a date-time field.
    QTest::newRow("date and time") << "ymd"
                                   << "2024-3-5 10:00" << bad;
    // Only the locale's own separator is read: '/' is refused under ymd, whose rows use '-'.
    QTest::newRow("other separator") << "ymd"
                                     << "2024/3/5" << bad;
    QTest::newRow("dmy full") << "dmy"
                              << "5/3/2024" << QDate(2024, 3, 5);
    QTest::newRow("dmy two numbers") << "dmy"
                                     << "5/3" << QDate(2024, 3, 5);
    // The two-digit 24 goes through the window to 2024, where 29 February exists.
    QTest::newRow("dmy two-digit year") << "dmy"
                                        << "29/02/24" << QDate(2024, 2, 29);
    QTest::newRow("dmy no 31 April") << "dmy"
                                     << "31/4/2024" << bad;
    QTest::newRow("mdy full") << "mdy12"
                              << "3/5/24" << QDate(2024, 3, 5);
    QTest::newRow("mdy two numbers") << "mdy12"
                                     << "3/5" << QDate(2024, 3, 5);
    // The C locale reads ISO, and its two-number form is month then day with '-': '12-9' is 9
    // December.
    QTest::newRow("C: ISO") << "C"
                            << "2026-12-09" << QDate(2026, 12, 9);
    QTest::newRow("C: two numbers") << "C"
                                    << "12-9" << QDate(2024, 12, 9);
    QTest::newRow("C: impossible day") << "C"
                                       << "2026-02-30" << bad;
    // ISO is also read in locales whose own order differs.
    QTest::newRow("ISO in dmy") << "dmy"
                                << "2026-12-09" << QDate(2026, 12, 9);
    QTest::newRow("ISO in mdy") << "mdy12"
                                << " 2026-2-3" << QDate(2026, 2, 3);
    QTest::newRow("ISO with one separator for all") << "dots"
                                                    << "2026-12-09" << QDate(2026, 12, 9);
    QTest::newRow("ISO impossible day") << "dmy"
                                        << "2026-02-30" << bad;
    // With a two-digit year the text is not ISO, and '-' is not this locale's separator, so it is
    // refused.
    QTest::newRow("ISO needs four-digit year") << "dmy"
                                               << "26-12-09" << bad;
    QTest::newRow("ISO needs the day") << "dmy"
                                       << "2026-12" << bad;
    QTest::newRow("ISO without time in a date") << "dmy"
                                                << "2026-12-09 08:05" << bad;
    QTest::newRow("dashes: own form") << "dashes"
                                      << "09-12-2026" << QDate(2026, 12, 9);
    QTest::newRow("dashes: ISO") << "dashes"
                                 << "2026-12-09" << QDate(2026, 12, 9);
    // The locale's own reading comes before ISO: '0012-05-06' is a valid ISO date, yet it reads
    // day-month-year as 12 May, with '06' through the window as 2006.
    QTest::newRow("dashes: own reading first") << "dashes"
                                               << "0012-05-06" << QDate(2006, 5, 12);
}

void TestFieldText::dateFromText()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QDate, date);

    // A refused date's message quotes the text exactly as given, blanks and all.
    const Outcome out = convert(field(FieldKind::Date), text, testLocale(locale));
    if (date.isValid()) {
        QCOMPARE(out.error, QString());
        QCOMPARE(out.value.toDate(), date);
    } else {
        QCOMPARE(out.error, QStringLiteral("'%1' is not a valid date").arg(text));
    }
}

// A date-time takes a date, a time or both, with optional seconds, fraction and AM/PM designator;
// the date part follows the date rules above, and every result must be in UTC.
void TestFieldText::dateTimeFromText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("value"); // invalid: the text is refused

    const QDateTime bad;
    QTest::newRow("date only") << "ymd"
                               << "2024-3-5" << utc(2024, 3, 5);
    // A time without a date lands on 1899-12-30, not on today.
    QTest::newRow("time only") << "ymd"
                               << "8:30" << utc(1899, 12, 30, 8, 30);
    // A lone number is an hour.
    QTest::newRow("hour only") << "ymd"
                               << "17" << utc(1899, 12, 30, 17);
    QTest::newRow("date and time") << "ymd"
                                   << "2024-3-5 8:30" << utc(2024, 3, 5, 8, 30);
    // In the locale forms the digits after the decimal separator are milliseconds as written:
    // '.25' gives 25 ms, and ',5' further down gives 5 ms.
    QTest::newRow("milliseconds") << "ymd"
                                  << "2024-3-5 8:30:15.25" << utc(2024, 3, 5, 8, 30, 15, 25);
    // Blanks around each separator and before the designator are skipped; 8:30:15 PM is 20:30:15.
    QTest::newRow("blanks between parts") << "ymd"
                                          << "3-5  8 : 30 : 15 PM" << utc(2024, 3, 5, 20, 30, 15);
    QTest::newRow("pm without blank") << "ymd"
                                      << "2024-3-5 3pm" << utc(2024, 3, 5, 15);
    QTest::newRow("designator first") << "ymd"
                                      << "PM 3:00" << utc(1899, 12, 30, 15);
    // 12 AM is hour 0 and 12 PM hour 12; with a designator only hours 1 to 12 are valid, as the
    // rows for 13 and 0 show.
    QTest::newRow("12 AM is midnight") << "ymd"
                                       << "2024-3-5 12:10 am" << utc(2024, 3, 5, 0, 10);
    QTest::newRow("12 PM is noon") << "ymd"
                                   << "2024-3-5 12:10 PM" << utc(2024, 3, 5, 12, 10);
    QTest::newRow("hour 13 with designator") << "ymd"
                                             << "2024-3-5 13:00 PM" << bad;
    QTest::newRow("hour 0 with designator") << "ymd"
                                            << "0:30 AM" << bad;
    QTest::newRow("hour 24") << "ymd"
                             << "2024-3-5 24:00" << bad;
    QTest::newRow("minute 60") << "ymd"
                               << "2024-3-5 8:60" << bad;
    // A fraction of 1000 or more is refused.
    QTest::newRow("1000 ms") << "ymd"
                             << "8:30:15.1000" << bad;
    QTest::newRow("separator without minutes") << "ymd"
                                               << "2024-3-5 8:" << bad;
    // Only one designator is allowed, on either side of the time.
    QTest::newRow("two designators") << "ymd"
                                     << "AM 8:00 PM" << bad;
    QTest::newRow("invalid date") << "ymd"
                                  << "2023-2-29 8:00" << bad;
    QTest::newRow("words") << "ymd"
                           << "noon" << bad;
    QTest::newRow("mdy pm") << "mdy12"
                            << "3/5/24 1:05:09 pm" << utc(2024, 3, 5, 13, 5, 9);
    // The before locale writes its designator ahead of the time, yet reads it on either side.
    QTest::newRow("locale designator") << "before"
                                       << "2024/3/5 下午3:00" << utc(2024, 3, 5, 15);
    QTest::newRow("locale designator after") << "before"
                                             << "12:30 上午" << utc(1899, 12, 30, 0, 30);
    // dmy's decimal comma separates the milliseconds.
    QTest::newRow("decimal comma") << "dmy"
                                   << "5/3/2024 8:30:15,5" << utc(2024, 3, 5, 8, 30, 15, 5);
    // The dots locale uses '.' for both date and time, so the number of numbers and the blanks
    // decide the reading.
    QTest::newRow("same separators: full") << "dots"
                                           << "5.3.2024 10.30" << utc(2024, 3, 5, 10, 30);
    // A trailing '.' closes the two-number date before the blank, and the time follows.
    QTest::newRow("same separators: two-number date") << "dots"
                                                      << "5.3. 10.30" << utc(2024, 3, 5, 10, 30);
    // Three dotted numbers with no blank are a date: '5.3.10' is 5 March 2010, not a time.
    QTest::newRow("same separators: three numbers are a date") << "dots"
                                                               << "5.3.10" << utc(2010, 3, 5);
    // Two numbers read as a date, 10 March, rather than 10:03.
    QTest::newRow("same separators: reads as date") << "dots"
                                                    << "10.3" << utc(2024, 3, 10);
    // '10.30.15' is read as a time alone, on 1899-12-30.
    QTest::newRow("same separators: time alone") << "dots"
                                                 << "10.30.15" << utc(1899, 12, 30, 10, 30, 15);
    QTest::newRow("C: ISO") << "C"
                            << "2026-12-09 08:05:00" << utc(2026, 12, 9, 8, 5);
    QTest::newRow("ISO in dmy") << "dmy"
                                << "2026-12-09 08:05:07" << utc(2026, 12, 9, 8, 5, 7);
    QTest::newRow("ISO date alone") << "mdy12"
                                    << "2026-12-09" << utc(2026, 12, 9);
    QTest::newRow("ISO milliseconds") << "dots"
                                      << "2026-12-09 8:05:00.250" << utc(2026, 12, 9, 8, 5, 0, 250);
    QTest::newRow("ISO impossible day") << "dmy"
                                        << "2026-02-30 08:05" << bad;
    // After an ISO date the time must use ':'; the locale's '.' is refused there.
    QTest::newRow("ISO time has its own separator") << "dots"
                                                    << "2026-12-09 08.05" << bad;
}

void TestFieldText::dateTimeFromText()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QDateTime, value);

    const Outcome out = convert(field(FieldKind::DateTime), text, testLocale(locale));
    if (value.isValid()) {
        QCOMPARE(out.error, QString());
        const QDateTime got = out.value.toDateTime();
        QCOMPARE(got, value);
        // Checked on its own because QDateTime equality compares instants, not time specs.
        QCOMPARE(got.timeSpec(), Qt::UTC);
    } else {
        QCOMPARE(out.error, QStringLiteral("'%1' is not a valid date and time").arg(text));
    }
}

// Rows pair a value with the text a grid shows for it under each test locale; the slot also reads
// each text back.
void TestFieldText::displayText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");

    const auto Dt = FieldKind::DateTime;
    // A blank value shows as empty text, which reads back as blank.
    QTest::newRow("blank") << "ymd" << FieldKind::SmallInt << QVariant() << "";
    QTest::newRow("negative") << "ymd" << FieldKind::SmallInt << QVariant(qint64(-32768))
                              << "-32768";
    QTest::newRow("autoinc") << "ymd" << FieldKind::AutoInc << QVariant(qint64(1234567))
                             << "1234567";
    // String values show unchanged, blanks included.
    QTest::newRow("string") << "ymd" << FieldKind::String << QVariant(" 张三 ") << " 张三 ";
    QTest::newRow("date") << "ymd" << FieldKind::Date << QVariant(QDate(2024, 3, 5)) << "2024-3-5";
    // Year 74 shows with four digits, so reading it back does not go through the window to 1974.
    QTest::newRow("early year") << "ymd" << FieldKind::Date << QVariant(QDate(74, 1, 2))
                                << "0074-1-2";
    // A date-time at midnight shows only its date, even with 500 ms; milliseconds are not shown.
    QTest::newRow("midnight shows date only")
        << "ymd" << Dt << QVariant(utc(2024, 3, 5, 0, 0, 0, 500)) << "2024-3-5";
    QTest::newRow("time") << "ymd" << Dt << QVariant(utc(2024, 3, 5, 8, 5, 9))
                          << "2024-3-5 8:05:09";
    // A time on 1899-12-30 still shows that date.
    QTest::newRow("time only") << "ymd" << Dt << QVariant(utc(1899, 12, 30, 8, 30))
                               << "1899-12-30 8:30:00";
    // dmy pads day, month and hour to two digits, where ymd does not.
    QTest::newRow("padded") << "dmy" << Dt << QVariant(utc(2024, 3, 5, 8, 5, 9))
                            << "05/03/2024 08:05:09";
    QTest::newRow("12h date") << "mdy12" << FieldKind::Date << QVariant(QDate(2024, 3, 5))
                              << "3/5/24";
    // On a 12-hour clock hour 0 shows as 12 AM and hour 12 as 12 PM.
    QTest::newRow("12h midnight hour")
        << "mdy12" << Dt << QVariant(utc(2024, 3, 5, 0, 30)) << "3/5/24 12:30:00 AM";
    QTest::newRow("12h noon") << "mdy12" << Dt << QVariant(utc(2024, 3, 5, 12, 0, 1))
                              << "3/5/24 12:00:01 PM";
    QTest::newRow("12h afternoon")
        << "mdy12" << Dt << QVariant(utc(2024, 3, 5, 23, 59, 59)) << "3/5/24 11:59:59 PM";
    QTest::newRow("designator before")
        << "before" << Dt << QVariant(utc(2024, 3, 5, 15, 4, 5)) << "2024/3/5 下午 3:04:05";
    QTest::newRow("one separator")
        << "dots" << Dt << QVariant(utc(2024, 3, 5, 15, 4, 5)) << "5.3.2024 15.04.05";
    QTest::newRow("C: date") << "C" << FieldKind::Date << QVariant(QDate(2026, 12, 9))
                             << "2026-12-09";
    QTest::newRow("C: date and time")
        << "C" << Dt << QVariant(utc(2026, 12, 9, 8, 5)) << "2026-12-09 08:05:00";
    // C shows ISO with padding and seconds, and midnight again drops the time.
    QTest::newRow("C: midnight") << "C" << Dt << QVariant(utc(2026, 12, 9)) << "2026-12-09";
}

// Each displayed value also reads back as itself: what a grid shows, an edit box accepts.
void TestFieldText::displayText()
{
    QFETCH(QString, locale);
    QFETCH(FieldKind, kind);
    QFETCH(QVariant, value);
    QFETCH(QString, text);

    const LocaleSettings settings = testLocale(locale);
    // Size 20 leaves the string row, 6 GBK bytes, uncut, so it reads back whole.
    const FieldDef f = field(kind, 20);
    QCOMPARE(fieldtext::displayText(f, value, settings), text);
    // The shown text is read back with the same settings; a display pattern the reader cannot
    // parse fails here.
    QVariant back = fieldtext::valueFromText(f, text, settings);
    // The milliseconds the display dropped are added back from the expected value, so the round
    // trip compares exactly.
    if (kind == FieldKind::DateTime) // milliseconds are not shown
        back = back.toDateTime().addMSecs(value.toDateTime().time().msec());
    QCOMPARE(back, value);
}

// For each kind: characters an edit box accepts and refuses, the typed-length limit, right or left
// alignment, and the default display width in characters.
void TestFieldText::typedCharacters_data()
{
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("accepted");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("right");
    QTest::addColumn<int>("width");

    // Integer fields take digits and signs only: no blanks, separators, exponents or full-width
    // digits.
    QTest::newRow("smallint") << FieldKind::SmallInt << 0 << false << "+-0123456789"
                              << "a .,eE１" << 0 << true << 10;
    // A read-only field accepts no character at all.
    QTest::newRow("read-only autoinc") << FieldKind::AutoInc << 0 << true << ""
                                       << "+-07a" << 0 << true << 10;
    // A string field takes any GBK-encodable character and refuses the rest; its limit equals its
    // size, 8.
    QTest::newRow("string") << FieldKind::String << 8 << false << "aZ 张€\u3000!"
                            << "😀\u00C0" << 8 << false << 8;
    // Date and date-time fields accept every character tried, even one outside GBK.
    QTest::newRow("date") << FieldKind::Date << 0 << false << "a/:-1 😀"
                          << "" << 0 << false << 10;
    QTest::newRow("datetime") << FieldKind::DateTime << 0 << false << "a/:-1 "
                              << "" << 0 << false << 18;
}

void TestFieldText::typedCharacters()
{
    QFETCH(FieldKind, kind);
    QFETCH(int, size);
    QFETCH(bool, readOnly);
    QFETCH(QString, accepted);
    QFETCH(QString, refused);
    QFETCH(int, limit);
    QFETCH(bool, right);
    QFETCH(int, width);

    const FieldDef f = field(kind, size, readOnly);
    // toUcs4 walks code points, so the emoji is tried as one character rather than two surrogates;
    // the failing character is printed with the failure.
    for (char32_t ch : accepted.toUcs4())
        QVERIFY2(fieldtext::acceptsChar(f, ch), qPrintable(QString::fromUcs4(&ch, 1)));
    for (char32_t ch : refused.toUcs4())
        QVERIFY2(!fieldtext::acceptsChar(f, ch), qPrintable(QString::fromUcs4(&ch, 1)));
    QCOMPARE(fieldtext::textLimit(f), limit);
    QCOMPARE(fieldtext::alignment(f), right ? Qt::AlignRight : Qt::AlignLeft);
    QCOMPARE(fieldtext::defaultDisplayWidth(f), width);
}

// Each row gives a kind's name and another kind of the same family. The integer kinds form one
// cycle, String and Memo pair up, Date, DateTime and Time form another cycle, and Float, Boolean,
// Blob and Unknown are checked against themselves.
void TestFieldText::kindNamesAndFamilies_data()
{
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<FieldKind>("sameFamilyAs");

    // One row per kind: a kind added to the enum fails here until it has its row.
    QSet<int> kinds;
    // Records each kind given a row, so the count after the rows shows every enum value from 0
    // through Unknown has one.
    const auto row = [&](const char *name, FieldKind kind) -> QTestData & {
        kinds.insert(int(kind));
        return QTest::newRow(name) << kind;
    };
    row("smallint", FieldKind::SmallInt) << "SmallInt" << FieldKind::LargeInt;
    row("autoinc", FieldKind::AutoInc) << "AutoInc" << FieldKind::SmallInt;
    row("integer", FieldKind::Integer) << "Integer" << FieldKind::AutoInc;
    row("largeint", FieldKind::LargeInt) << "LargeInt" << FieldKind::Integer;
    row("string", FieldKind::String) << "String" << FieldKind::Memo;
    row("memo", FieldKind::Memo) << "Memo" << FieldKind::String;
    row("date", FieldKind::Date) << "Date" << FieldKind::DateTime;
    row("datetime", FieldKind::DateTime) << "DateTime" << FieldKind::Time;
    row("time", FieldKind::Time) << "Time" << FieldKind::Date;
    row("float", FieldKind::Float) << "Float" << FieldKind::Float;
    row("boolean", FieldKind::Boolean) << "Boolean" << FieldKind::Boolean;
    row("blob", FieldKind::Blob) << "Blob" << FieldKind::Blob;
    row("unknown", FieldKind::Unknown) << "Unknown" << FieldKind::Unknown;
    // Unknown is the last kind of the enum.
    QCOMPARE(kinds.size(), int(FieldKind::Unknown) + 1);
}

void TestFieldText::kindNamesAndFamilies()
{
    QFETCH(FieldKind, kind);
    QFETCH(QString, name);
    QFETCH(FieldKind, sameFamilyAs);

    QCOMPARE(kindName(kind), name);
    QCOMPARE(kindFamily(kind), kindFamily(sameFamilyAs));
    // ...and no other: integers, text and days stay apart.
    const FieldKind others[] = {FieldKind::SmallInt, FieldKind::String, FieldKind::Date};
    // Counts how many of the integer, text and day families the kind falls in; at most one means
    // those three families are distinct, and the kinds checked against themselves may fall in
    // none.
    int families = 0;
    for (FieldKind other : others)
        families += kindFamily(kind) == kindFamily(other);
    QVERIFY(families <= 1);
}

// ISO text as imported: a date needs exactly YYYY-MM-DD; a date-time adds HH:MM after a blank or
// 'T', with optional seconds and up to three fraction digits.
void TestFieldText::isoText_data()
{
    QTest::addColumn<bool>("withTime");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("value");    // null: refused
    QTest::addColumn<QString>("canonical"); // how the value is written back

    QTest::newRow("date") << false << "2024-03-05" << QVariant(QDate(2024, 3, 5)) << "2024-03-05";
    QTest::newRow("first day") << false << "0001-01-01" << QVariant(QDate(1, 1, 1)) << "0001-01-01";
    QTest::newRow("year 0") << false << "0000-01-01" << QVariant() << "";
    QTest::newRow("month 13") << false << "2024-13-01" << QVariant() << "";
    QTest::newRow("Feb 30") << false << "2024-02-30" << QVariant() << "";
    QTest::newRow("short fields") << false << "2024-3-5" << QVariant() << "";
    QTest::newRow("date with time") << false << "2024-03-05 08:30" << QVariant() << "";
    // Each written date-time carries seconds and three fraction digits whatever the input had:
    // '08:30' writes back as '08:30:00.000'.
    QTest::newRow("minutes") << true << "2024-03-05 08:30" << QVariant(utc(2024, 3, 5, 8, 30))
                             << "2024-03-05 08:30:00.000";
    QTest::newRow("T and seconds")
        << true << "2024-03-05T08:30:15" << QVariant(utc(2024, 3, 5, 8, 30, 15))
        << "2024-03-05 08:30:15.000";
    // Here the fraction is decimal: '.5' is 500 ms, unlike the locale reading, where the digits
    // are milliseconds as written.
    QTest::newRow("fraction") << true << "1899-12-30 23:59:59.5"
                              << QVariant(utc(1899, 12, 30, 23, 59, 59, 500))
                              << "1899-12-30 23:59:59.500";
    QTest::newRow("full") << true << "9999-12-31 00:00:00.007"
                          << QVariant(utc(9999, 12, 31, 0, 0, 0, 7)) << "9999-12-31 00:00:00.007";
    QTest::newRow("no time") << true << "2024-03-05" << QVariant() << "";
    QTest::newRow("hour 24") << true << "2024-03-05 24:00" << QVariant() << "";
    // At most three fraction digits; a separator with no digits, or a fraction without seconds, is
    // refused.
    QTest::newRow("four fraction digits") << true << "2024-03-05 08:30:15.1234" << QVariant() << "";
    QTest::newRow("empty fraction") << true << "2024-03-05 08:30:15." << QVariant() << "";
    QTest::newRow("fraction without seconds") << true << "2024-03-05 08:30.5" << QVariant() << "";
    // ISO hours need two digits, unlike the locale forms.
    QTest::newRow("one-digit hour") << true << "2024-03-05 8:30" << QVariant() << "";
    QTest::newRow("invalid day") << true << "2023-02-29 08:30" << QVariant() << "";
}

void TestFieldText::isoText()
{
    QFETCH(bool, withTime);
    QFETCH(QString, text);
    QFETCH(QVariant, value);
    QFETCH(QString, canonical);

    // toDateTime and toDate give a null QVariant on refusal, which is what the refused rows hold.
    const QVariant parsed = withTime ? isotext::toDateTime(text) : isotext::toDate(text);
    QCOMPARE(parsed, value);
    // Read from UTF-8, the same text gives the same value's stored form, or nothing.
    char stored[23];
    // stored has room for 23 bytes, the length of 'YYYY-MM-DD HH:MM:SS.mmm'; the stored functions
    // return the number of bytes written, and a refused row expects none.
    const QByteArray utf8 = text.toUtf8();
    const int bytes =
        withTime ? isotext::storedDateTime(utf8, stored) : isotext::storedDate(utf8, stored);
    QCOMPARE(QString::fromUtf8(stored, bytes), canonical);
    // Refused rows stop here, having no value to write.
    if (value.isNull())
        return;
    // Writing the parsed value must give the same canonical text as the byte path.
    const QString written =
        withTime ? isotext::fromDateTime(parsed.toDateTime()) : isotext::fromDate(parsed.toDate());
    QCOMPARE(written, canonical);
}

// Rows feed raw UTF-8, malformed sequences included. The expected outcome is whatever the QString
// path gives, so the rows carry no expected column and only the two paths' agreement is checked.
void TestFieldText::strictStoredValue_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("utf8");

    const auto add = [](const char *name, FieldKind kind, int size, const QByteArray &utf8) {
        QTest::newRow(name) << int(kind) << size << utf8;
    };
    add("blank", FieldKind::SmallInt, 0, "");
    add("small", FieldKind::SmallInt, 0, "  -32768");
    add("small, plus", FieldKind::SmallInt, 0, "+32767");
    add("small too large", FieldKind::SmallInt, 0, "32768");
    add("small, inner blank", FieldKind::SmallInt, 0, "1 2");
    add("sign alone", FieldKind::SmallInt, 0, "-");
    add("full-width digit", FieldKind::SmallInt, 0, "\xEF\xBC\x91");
    add("integer", FieldKind::Integer, 0, "-2147483648");
    add("integer too large", FieldKind::Integer, 0, "2147483648");
    add("large", FieldKind::LargeInt, 0, "-9223372036854775808");
    add("large too large", FieldKind::LargeInt, 0, "9223372036854775808");
    // Record numbers from 0 up to 2147483647 pin both ends of AutoInc's stored range.
    add("record number", FieldKind::AutoInc, 0, "1");
    add("record number 0", FieldKind::AutoInc, 0, "0");
    add("record number below the highest", FieldKind::AutoInc, 0, "2147483646");
    add("the highest record number", FieldKind::AutoInc, 0, "2147483647");
    add("ascii", FieldKind::String, 4, "ab c");
    add("ascii too long", FieldKind::String, 4, "abcde");
    add("chinese", FieldKind::String, 4, "出入");
    add("chinese too long", FieldKind::String, 3, "出入");
    add("two-byte sequence", FieldKind::String, 4, "\xC3\xA9");  // é
    add("overlong two bytes", FieldKind::String, 4, "\xC1\x81"); // 'A', said too long
    add("overlong three bytes", FieldKind::String, 4, "\xE0\x81\x81");
    // A sequence cut short, a continuation byte with no lead byte, a byte UTF-8 never uses and an
    // encoded surrogate are each malformed; QString::fromUtf8 turns them into U+FFFD, and the
    // direct path must reach the same outcome.
    add("cut sequence", FieldKind::String, 4, "\xE5\x87");
    add("stray continuation", FieldKind::String, 4, "a\x87");
    add("invalid byte", FieldKind::String, 4, "\xFF");
    add("surrogate", FieldKind::String, 4, "\xED\xA0\x80");
    add("byte-order mark", FieldKind::String, 4,
        "\xEF\xBB\xBF"
        "a");
    add("euro sign", FieldKind::String, 4, "\xE2\x82\xAC");
    add("emoji", FieldKind::String, 4, "\xF0\x9F\x98\x80");
    // A 300-byte memo with size 0, and a memo holding an emoji, which GBK cannot encode.
    add("memo", FieldKind::Memo, 0, QByteArray(300, 'x'));
    add("memo emoji", FieldKind::Memo, 0, "x\xF0\x9F\x98\x80");
    add("date", FieldKind::Date, 0, "2024-02-29");
    add("no such date", FieldKind::Date, 0, "2023-02-29");
    add("date and time", FieldKind::DateTime, 0, "2024-02-29T23:59");
    add("date and time, fraction", FieldKind::DateTime, 0, "2024-02-29 23:59:59.9");
    add("hour 24", FieldKind::DateTime, 0, "2024-02-29 24:00");
    add("full-width colon", FieldKind::DateTime, 0,
        "2024-02-29 23\xEF\xBC\x9A"
        "59");
}

void TestFieldText::strictStoredValue()
{
    QFETCH(int, kind);
    QFETCH(int, size);
    QFETCH(QByteArray, utf8);
    const FieldDef f = field(FieldKind(kind), size);

    // Expected: strictValueFromText on the decoded QString, then storedValue writing it out.
    const QString expected = strictOutcome([&](QByteArray *text) {
        return fieldtext::storedValue(f, fieldtext::strictValueFromText(f, QString::fromUtf8(utf8)),
                                      text);
    });
    // Actual: strictStoredValue straight from the bytes, which must give the same value or the
    // same refusal message.
    const QString actual = strictOutcome(
        [&](QByteArray *text) { return fieldtext::strictStoredValue(f, utf8, text); });
    QCOMPARE(actual, expected);
}

// Unlike strictStoredValue's rows, these pin the outcome itself, and both paths must reach it.
void TestFieldText::strictConversionOfImportedText_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QString>("outcome");

    const auto add = [](const char *name, FieldKind kind, int size, const QByteArray &utf8,
                        const QString &outcome) {
        QTest::newRow(name) << int(kind) << size << utf8 << outcome;
    };
    // Blanks around a number, as other programs write them, on either side alike.
    add("blank before", FieldKind::SmallInt, 0, " 12", "12");
    // The strict reading trims blanks on both sides, whereas valueFromText refuses a trailing
    // blank.
    add("blank after", FieldKind::SmallInt, 0, "12 ", "12");
    add("tab and blanks around", FieldKind::Integer, 0, "\t 12  ", "12");
    add("record number with blanks", FieldKind::AutoInc, 0, " 3 ", "3");
    // Blanks alone are still refused and quoted as given.
    add("blanks alone", FieldKind::SmallInt, 0, "  ", "refused: " + kNotInteger.arg("  "));
    // Blanks around text are the text's own.
    add("text with blanks", FieldKind::String, 8, " a ", "\" a ");
    // A NUL byte is refused in text and in a memo; the memo's message names 员工号 because field()
    // gives that name to every kind but String.
    add("NUL in text", FieldKind::String, 8, QByteArray("a\0b", 3),
        "refused: Field '姓名' cannot hold a NUL character");
    add("NUL in a memo", FieldKind::Memo, 0, QByteArray("\0", 1),
        "refused: Field '员工号' cannot hold a NUL character");
    // A long value is quoted short, control characters shown as such.
    const QString cut = QString(fieldtext::kExcerptLength, u'7') + u'…';
    // A megabyte of digits is reported as not an integer, with no range message.
    add("number of a megabyte", FieldKind::SmallInt, 0, QByteArray(1 << 20, '7'),
        "refused: " + kNotInteger.arg(cut));
    // The byte count reported, 1048576, is the whole text's, though the quote is shortened.
    add("text of a megabyte", FieldKind::String, 8, QByteArray(1 << 20, '7'),
        QStringLiteral("refused: '%1' takes 1048576 bytes, more than the field's 8").arg(cut));
    add("date of a megabyte", FieldKind::Date, 0, QByteArray(1 << 20, '7'),
        QStringLiteral("refused: '%1' is not a date of the form YYYY-MM-DD").arg(cut));
    // Carriage return and line feed are quoted as U+FFFD.
    add("control characters in a number", FieldKind::SmallInt, 0, "1\r\n2",
        "refused: " + kNotInteger.arg(QStringLiteral("1\uFFFD\uFFFD2")));
}

// The import's conversion, straight from UTF-8 and through QString alike.
void TestFieldText::strictConversionOfImportedText()
{
    QFETCH(int, kind);
    QFETCH(int, size);
    QFETCH(QByteArray, utf8);
    QFETCH(QString, outcome);
    const FieldDef f = field(FieldKind(kind), size);
    // The direct path and the QString path must both give the row's outcome.
    QCOMPARE(strictOutcome(
                 [&](QByteArray *text) { return fieldtext::strictStoredValue(f, utf8, text); }),
             outcome);
    QCOMPARE(strictOutcome([&](QByteArray *text) {
                 return fieldtext::storedValue(
                     f, fieldtext::strictValueFromText(f, QString::fromUtf8(utf8)), text);
             }),
             outcome);
}

// Real QLocale objects, each with the text it shows for 5 March 2024 and for 9:04:05 on that day,
// its clock and its decimal separator.
void TestFieldText::fromLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("date");     // 5 March 2024
    QTest::addColumn<QString>("dateTime"); // 5 March 2024 9:04:05
    QTest::addColumn<bool>("twelveHours");
    QTest::addColumn<QChar>("decimal");

    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "3/5/24"
                           << "3/5/24 9:04:05 AM" << true << QChar(u'.');
    QTest::newRow("zh_CN") << QLocale(QLocale::Chinese, QLocale::China) << "2024/3/5"
                           << "2024/3/5 09:04:05" << false << QChar(u'.');
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << "05.03.24"
                           << "05.03.24 09:04:05" << false << QChar(u',');
    QTest::newRow("fi_FI") << QLocale(QLocale::Finnish, QLocale::Finland) << "5.3.2024"
                           << "5.3.2024 9.04.05" << false << QChar(u',');
    // Korean writes the designator ahead of the time and ends the date with a period.
    QTest::newRow("ko_KR") << QLocale(QLocale::Korean, QLocale::SouthKorea) << "24. 3. 5."
                           << "24. 3. 5. 오전 9:04:05" << true << QChar(u'.');
    QTest::newRow("nl_NL") << QLocale(QLocale::Dutch, QLocale::Netherlands) << "05-03-2024"
                           << "05-03-2024 09:04:05" << false << QChar(u',');
    // The C locale shows ISO.
    QTest::newRow("C") << QLocale::c() << "2024-03-05"
                       << "2024-03-05 09:04:05" << false << QChar(u'.');
}

// Real locales: the settings show a day and a moment as the locale writes them, and read back
// what they show and the ISO form.
void TestFieldText::fromLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, date);
    QFETCH(QString, dateTime);
    QFETCH(bool, twelveHours);
    QFETCH(QChar, decimal);

    LocaleSettings settings = LocaleSettings::fromLocale(locale);
    // today is fixed, so any two-number date would resolve the same on every run.
    settings.today = QDate(2024, 6, 15);
    QCOMPARE(settings.twelveHourClock, twelveHours);
    QCOMPARE(settings.decimalSeparator, decimal);
    // The AM designator is the locale's own text, unchanged.
    QCOMPARE(settings.amDesignator, locale.amText());

    const QDateTime moment = utc(2024, 3, 5, 9, 4, 5);
    const FieldDef dateField = field(FieldKind::Date);
    const FieldDef dateTimeField = field(FieldKind::DateTime);
    QCOMPARE(fieldtext::displayText(dateField, QDate(2024, 3, 5), settings), date);
    QCOMPARE(fieldtext::displayText(dateTimeField, moment, settings), dateTime);
    // The shown texts must read back as the same day and moment.
    QCOMPARE(fieldtext::valueFromText(dateField, date, settings), QVariant(QDate(2024, 3, 5)));
    QCOMPARE(fieldtext::valueFromText(dateTimeField, dateTime, settings), QVariant(moment));
    // ISO is read under every locale; convert catches a refusal, so it shows as a null value in
    // the comparison.
    QCOMPARE(convert(dateField, QStringLiteral("2024-03-05"), settings).value,
             QVariant(QDate(2024, 3, 5)));
    QCOMPARE(convert(dateTimeField, QStringLiteral("2024-03-05 09:04:05"), settings).value,
             QVariant(moment));
}

// Environment combinations, empty meaning unset. LC_ALL wins over LC_TIME, which wins over LANG;
// C, POSIX, C.UTF-8 and nothing set all show ISO.
void TestFieldText::systemLocale_data()
{
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lcTime");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QString>("dateTime"); // 5 March 2024 9:04:05

    const QString iso = QStringLiteral("2024-03-05 09:04:05");
    const QString chinese = QStringLiteral("2024/3/5 09:04:05");
    QTest::newRow("C.UTF-8") << QByteArray() << QByteArray() << QByteArray("C.UTF-8") << iso;
    QTest::newRow("C") << QByteArray() << QByteArray() << QByteArray("C") << iso;
    QTest::newRow("POSIX") << QByteArray() << QByteArray() << QByteArray("POSIX") << iso;
    QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << iso;
    QTest::newRow("Chinese") << QByteArray() << QByteArray() << QByteArray("zh_CN.UTF-8")
                             << chinese;
    // LC_TIME wins over LANG.
    QTest::newRow("LC_TIME before LANG")
        << QByteArray() << QByteArray("zh_CN.UTF-8") << QByteArray("C.UTF-8") << chinese;
    QTest::newRow("LC_TIME of C") << QByteArray() << QByteArray("POSIX")
                                  << QByteArray("zh_CN.UTF-8") << iso;
    // LC_ALL of C wins over both Chinese settings.
    QTest::newRow("LC_ALL before all")
        << QByteArray("C") << QByteArray("zh_CN.UTF-8") << QByteArray("zh_CN.UTF-8") << iso;
}

// The user's locale as the environment names it: the C locale, however written, shows ISO.
void TestFieldText::systemLocale()
{
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lcTime);
    QFETCH(QByteArray, lang);
    QFETCH(QString, dateTime);

    // An empty value unsets the variable rather than setting it to empty text.
    const auto set = [](const char *name, const QByteArray &value) {
        return value.isEmpty() ? qunsetenv(name) : qputenv(name, value);
    };
    const char *names[] = {"LC_ALL", "LC_TIME", "LANG"};
    const QByteArray values[] = {lcAll, lcTime, lang};
    QByteArray saved[3];
    // Each variable is saved before it is overridden; one that was unset comes back empty from
    // qgetenv and is unset again on restore.
    for (int i = 0; i < 3; ++i) {
        saved[i] = qgetenv(names[i]);
        set(names[i], values[i]);
    }
    // system() reads the environment here, and the variables are restored right after, before a
    // failing QCOMPARE could return early and leave them changed for the tests that follow.
    const LocaleSettings settings = LocaleSettings::system();
    for (int i = 0; i < 3; ++i)
        set(names[i], saved[i]);

    const QDateTime moment = utc(2024, 3, 5, 9, 4, 5);
    // The chosen locale must show the moment as expected and read that text back.
    QCOMPARE(fieldtext::displayText(field(FieldKind::DateTime), moment, settings), dateTime);
    QCOMPARE(fieldtext::valueFromText(field(FieldKind::DateTime), dateTime, settings),
             QVariant(moment));
}

// QTEST_GUILESS_MAIN runs the slots without a GUI application; the moc include supplies the
// meta-object for the Q_OBJECT class declared in this file.
QTEST_GUILESS_MAIN(TestFieldText)
#include "tst_fieldtext.moc"
