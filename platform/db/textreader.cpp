#include "platform/db/textreader.h"

#include "platform/core/error.h"

#include <QFileDevice>
#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

namespace {

// Read from a file at once, by the reader and by a look at the file's start.
constexpr qint64 kChunk = 1 << 20;
// The start of a file that its encoding is told by. More than a chunk: a file whose first lines
// are numbers and dates only can be in any encoding.
constexpr qint64 kSample = 4 << 20;

const char kUtf8Bom[] = "\xEF\xBB\xBF";
const char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

// The length of the UTF-8 character at `p`, 1 to 4; 0 when `end` comes inside it; -1 when `p` is
// no start of one (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF).
int utf8Length(const uchar *p, const uchar *end)
{
    const uchar c = *p;
    if (c < 0x80)
        return 1;
    int length = 0;
    uchar low = 0x80; // the range of the second byte
    uchar high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if (p + i == end)
            return 0;
        if (p[i] < (i == 1 ? low : 0x80) || p[i] > (i == 1 ? high : 0xBF))
            return -1;
    }
    return length;
}

// The same for GBK: a lead byte 0x81 to 0xFE and a trail byte 0x40 to 0xFE but 0x7F, or
// GB18030's four bytes (lead, digit, lead, digit). No byte of a character but the first can be
// a line break, separator or quote, so the bytes can be split before they are decoded.
int gbkLength(const uchar *p, const uchar *end)
{
    const auto lead = [](uchar b) { return b >= 0x81 && b <= 0xFE; };
    const auto digit = [](uchar b) { return b >= 0x30 && b <= 0x39; };
    if (*p < 0x80)
        return 1;
    if (!lead(*p))
        return -1;
    if (p + 1 == end)
        return 0;
    if (p[1] >= 0x40 && p[1] <= 0xFE && p[1] != 0x7F)
        return 2;
    if (!digit(p[1]))
        return -1;
    for (int i = 2; i < 4; ++i) {
        if (p + i == end)
            return 0;
        if (!(i == 2 ? lead(p[i]) : digit(p[i])))
            return -1;
    }
    return 4;
}

// The line breaks in [from, to): LF, CR LF and a lone CR, as the CSV reader counts them.
// `cr` says whether the text before `from` ended in CR, and is set for the text after `to`.
template <typename Unit> qint64 lineBreaks(const Unit *from, const Unit *to, bool &cr)
{
    qint64 breaks = std::count(from, to, Unit('\n'));
    if (from < to && cr && *from != Unit('\n'))
        ++breaks;
    for (const Unit *p = std::find(from, to, Unit('\r')); p < to; p = std::find(p + 1, to, '\r')) {
        if (p + 1 < to && p[1] != Unit('\n'))
            ++breaks;
    }
    if (from < to)
        cr = to[-1] == Unit('\r');
    return breaks;
}

// The line of what is at `at`, which is no LF; `line` is that of `from`, `cr` as lineBreaks takes
// it.
template <typename Unit>
qint64 lineAt(qint64 line, const Unit *from, const Unit *at, bool cr = false)
{
    line += lineBreaks(from, at, cr);
    return cr ? line + 1 : line; // a CR just before it ends a line
}

// UTF-16 text of either order as the host's units.
QString utf16Units(QByteArrayView bytes, TextEncoding encoding)
{
    QString units(bytes.size() / 2, Qt::Uninitialized);
    if (encoding == TextEncoding::Utf16LE)
        qFromLittleEndian<char16_t>(bytes.data(), units.size(), units.data());
    else
        qFromBigEndian<char16_t>(bytes.data(), units.size(), units.data());
    return units;
}

// How a message names the file: its path, when it is one.
QString fileText(const QIODevice &file, TextLanguage language)
{
    const auto *f = qobject_cast<const QFileDevice *>(&file);
    return f && !f->fileName().isEmpty()
               ? textMessage(language, TextMessage::NamedFile).arg(f->fileName())
               : textMessage(language, TextMessage::File);
}

// What a look at a sample of 8-bit text finds: characters of more than a byte, and bytes that
// start none, the first of them at `firstBad`.
struct Scan
{
    qint64 multiByte = 0;
    qint64 bad = 0;
    const uchar *firstBad = nullptr;
};

Scan scan(QByteArrayView sample, bool whole, int (*length)(const uchar *, const uchar *))
{
    Scan s;
    const auto *p = reinterpret_cast<const uchar *>(sample.data());
    const uchar *end = p + sample.size();
    while (p < end) {
        const int n = length(p, end);
        if (n == 0 && !whole)
            break; // a character the sample cuts
        if (n > 0) {
            s.multiByte += n > 1;
            p += n;
            continue;
        }
        if (!s.firstBad)
            s.firstBad = p;
        ++s.bad;
        ++p;
    }
    return s;
}

// Whether the NUL bytes of a sample lie nearly all at even or all at odd places, as in UTF-16
// text of mostly ASCII characters: the encoding, or none.
std::optional<TextEncoding> utf16ByNuls(QByteArrayView sample)
{
    qint64 even = 0;
    qint64 odd = 0;
    for (qsizetype i = 0; i < sample.size(); ++i) {
        if (sample[i] == 0)
            ++(i % 2 ? odd : even);
    }
    // Punctuation, digits and line breaks alone make a NUL of every few bytes.
    if ((even + odd) * 16 < sample.size())
        return std::nullopt;
    if (odd * 10 >= (even + odd) * 9)
        return TextEncoding::Utf16LE;
    if (even * 10 >= (even + odd) * 9)
        return TextEncoding::Utf16BE;
    return std::nullopt;
}

} // namespace

QString encodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        break;
    case TextEncoding::Gbk:
        return QStringLiteral("GBK");
    case TextEncoding::Utf16LE:
        return QStringLiteral("UTF-16LE");
    case TextEncoding::Utf16BE:
        return QStringLiteral("UTF-16BE");
    }
    return QStringLiteral("UTF-8");
}

QString textMessage(TextLanguage language, TextMessage message)
{
    struct Words
    {
        const char16_t *english;
        const char16_t *chinese;
    };
    // In the order of TextMessage.
    static const Words kWords[] = {
        {u"the file", u"文件"},
        {u"'%1'", u"“%1”"},
        {u"%1 is not a text file: %2", u"%1不是文本文件：%2"},
        {u"it has no line break in its first megabyte", u"前 1 MB 中没有换行"},
        {u"line %1 holds a NUL character", u"第 %1 行有 NUL 字符"},
        {u"line %1 holds a NUL byte", u"第 %1 行有 NUL 字节"},
        {u"%1 seems to be %2 without a byte-order mark; save it as UTF-8, or as UTF-16 with a "
         u"byte-order mark",
         u"%1像是没有字节顺序标记（BOM）的 %2；请另存为 UTF-8，或带字节顺序标记的 UTF-16"},
        {u"%1 is UTF-8 but line %2 holds a byte that is not UTF-8",
         u"%1是 UTF-8，但第 %2 行有一个不是 UTF-8 的字节"},
        {u"%1 is neither UTF-8 nor GBK text: line %2 holds a byte that is not GBK",
         u"%1既不是 UTF-8 也不是 GBK 文本：第 %2 行有一个不是 GBK 的字节"},
        {u"Qt on this computer does not know the GBK encoding; save the file as UTF-8",
         u"这台电脑上的 Qt 不认识 GBK 编码；请把文件另存为 UTF-8"},
        {u"the file cannot be read: %1", u"读不了文件：%1"},
        {u"line %1: a byte that is not %2 (0x%3)", u"第 %1 行：有一个不是 %2 的字节（0x%3）"},
        {u"line %1: a unit that is not %2 (0x%3)", u"第 %1 行：有一个不是 %2 的码元（0x%3）"},
        {u"line %1: the line is longer than %2 MB; no record is that long",
         u"第 %1 行：这一行超过 %2 MB，没有这么长的记录"},
        {u"line %1: a quoted field is not closed", u"第 %1 行：引号里的值没有结束的引号"},
        {u"line %1: text follows the closing quote of a field",
         u"第 %1 行：值的结束引号后面还有文字"},
    };
    static_assert(std::size(kWords) == size_t(TextMessage::TextAfterQuote) + 1);
    const Words &w = kWords[size_t(message)];
    return QString::fromUtf16(language == TextLanguage::Chinese ? w.chinese : w.english);
}

TextEncoding detectEncoding(QIODevice &file, TextLanguage language)
{
    // A look that reads nothing away: a pipe's bytes stay in the device's buffer for the reader.
    if (!file.isSequential())
        file.seek(0);
    const QByteArray sample = file.peek(kSample);
    // A pipe may give less than there is.
    const bool whole = sample.size() < kSample && !file.isSequential();
    const QString name = fileText(file, language);
    const QByteArrayView start = QByteArrayView(sample).first(std::min(sample.size(), kChunk));
    const auto words = [&](TextMessage message) { return textMessage(language, message); };
    const auto notText = [&](const QString &why) {
        return Error(words(TextMessage::NotText).arg(name, why));
    };
    const auto noLineBreak = [&] { return notText(words(TextMessage::NoLineBreak)); };

    if (sample.startsWith("\xFF\xFE") || sample.startsWith("\xFE\xFF")) {
        const TextEncoding encoding =
            sample[0] == '\xFF' ? TextEncoding::Utf16LE : TextEncoding::Utf16BE;
        const QString units = utf16Units(QByteArrayView(sample).sliced(2), encoding);
        const auto *first = reinterpret_cast<const char16_t *>(units.constData());
        if (const qsizetype nul = units.indexOf(QChar(0)); nul >= 0) {
            throw notText(words(TextMessage::NulCharacter).arg(lineAt(1, first, first + nul)));
        }
        const QStringView head = QStringView(units).first(std::min(units.size(), kChunk / 2));
        if (start.size() == kChunk && !head.contains(u'\n') && !head.contains(u'\r'))
            throw noLineBreak();
        return encoding;
    }
    const bool bom = sample.startsWith(kUtf8Bom);
    if (const qsizetype nul = sample.indexOf('\0'); nul >= 0) {
        if (const std::optional<TextEncoding> utf16 = utf16ByNuls(sample); utf16 && !bom) {
            throw Error(words(TextMessage::Utf16WithoutBom).arg(name, encodingName(*utf16)));
        }
        throw notText(words(TextMessage::NulByte)
                          .arg(lineAt(1, sample.constData(), sample.constData() + nul)));
    }
    if (start.size() == kChunk && !start.contains('\n') && !start.contains('\r'))
        throw noLineBreak();
    if (bom)
        return TextEncoding::Utf8;

    const Scan utf8 = scan(sample, whole, utf8Length);
    if (utf8.bad == 0)
        return TextEncoding::Utf8;
    const auto *first = reinterpret_cast<const uchar *>(sample.constData());
    // GBK text read as UTF-8 makes a bad byte of nearly every character; one bad byte among many
    // characters of UTF-8 is a fault of the file.
    if (utf8.multiByte > utf8.bad) {
        throw Error(
            words(TextMessage::Utf8ButForAByte).arg(name).arg(lineAt(1, first, utf8.firstBad)));
    }
    const Scan gbk = scan(sample, whole, gbkLength);
    if (gbk.bad == 0)
        return TextEncoding::Gbk;
    throw Error(
        words(TextMessage::NeitherUtf8NorGbk).arg(name).arg(lineAt(1, first, gbk.firstBad)));
}

TextReader::TextReader(QIODevice &in, TextEncoding encoding, Bad bad, TextLanguage language)
    : m_in(in), m_encoding(encoding), m_bad(bad), m_language(language)
{
    if (encoding == TextEncoding::Gbk) {
        // Qt knows GBK where it is built with ICU, as Debian's is.
        m_gbk = QStringDecoder("GB18030", QStringConverter::Flag::Stateless);
        if (!m_gbk.isValid())
            throw Error(textMessage(m_language, TextMessage::NoGbk));
    }
}

bool TextReader::read(QByteArray &out)
{
    out.resize(0); // its memory serves again
    const bool utf16 = m_encoding == TextEncoding::Utf16LE || m_encoding == TextEncoding::Utf16BE;
    while (out.isEmpty()) {
        const qsizetype kept = m_raw.size();
        m_raw.resize(kept + kChunk);
        const qint64 got = m_in.read(m_raw.data() + kept, kChunk);
        if (got < 0)
            throw Error(textMessage(m_language, TextMessage::CannotRead).arg(m_in.errorString()));
        m_raw.resize(kept + qsizetype(got));
        const bool atEnd = got == 0;
        if (m_raw.isEmpty())
            return false;
        if (!m_started) {
            if (m_raw.size() < 3 && !atEnd)
                continue; // too little yet to tell a byte-order mark
            m_started = true;
            const QByteArrayView bom = m_encoding == TextEncoding::Utf16LE   ? "\xFF\xFE"
                                       : m_encoding == TextEncoding::Utf16BE ? "\xFE\xFF"
                                                                             : kUtf8Bom;
            if (m_encoding != TextEncoding::Gbk && m_raw.startsWith(bom))
                m_raw.remove(0, bom.size());
        }
        m_raw.remove(0, utf16 ? convertUnits(out, atEnd) : convertBytes(out, atEnd));
        if (atEnd)
            return !out.isEmpty();
    }
    return true;
}

void TextReader::refuse(qint64 line, uint value) const
{
    const bool unit = m_encoding == TextEncoding::Utf16LE || m_encoding == TextEncoding::Utf16BE;
    throw Error(textMessage(m_language, unit ? TextMessage::BadUnit : TextMessage::BadByte)
                    .arg(line)
                    .arg(encodingName(m_encoding),
                         QString::number(value, 16).toUpper().rightJustified(unit ? 4 : 2, u'0')));
}

qsizetype TextReader::convertBytes(QByteArray &out, bool atEnd)
{
    const auto length = m_encoding == TextEncoding::Utf8 ? utf8Length : gbkLength;
    const auto *begin = reinterpret_cast<const uchar *>(m_raw.constData());
    const uchar *end = begin + m_raw.size();
    const uchar *run = begin; // the start of the characters not yet in `out`
    const auto flush = [&](const uchar *to) {
        const QByteArrayView bytes(run, to - run);
        if (m_encoding == TextEncoding::Utf8)
            out.append(bytes);
        else
            out.append(QString(m_gbk(bytes)).toUtf8());
    };
    const uchar *p = begin;
    while (p < end) {
        // ASCII, most of the text, eight bytes at a time.
        quint64 eight = 0;
        while (end - p >= 8 && (std::memcpy(&eight, p, 8), (eight & 0x8080808080808080) == 0))
            p += 8;
        if (p == end)
            break;
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int n = length(p, end);
        if (n > 0) {
            p += n;
            continue;
        }
        if (n == 0 && !atEnd)
            break; // completed by the next piece
        if (m_bad == Bad::Refuse)
            refuse(lineAt(m_line, begin, p, m_lastWasCr), *p);
        flush(p);
        out.append(kReplacement);
        run = ++p;
    }
    flush(p);
    m_line += lineBreaks(begin, p, m_lastWasCr);
    return p - begin;
}

qsizetype TextReader::convertUnits(QByteArray &out, bool atEnd)
{
    const QString units = utf16Units(m_raw, m_encoding);
    const auto *begin = reinterpret_cast<const char16_t *>(units.constData());
    const char16_t *end = begin + units.size();
    const char16_t *run = begin;
    const auto flush = [&](const char16_t *to) { out.append(QStringView(run, to).toUtf8()); };
    const auto bad = [&](const char16_t *at, uint value) {
        if (m_bad == Bad::Refuse)
            refuse(lineAt(m_line, begin, at, m_lastWasCr), value);
        flush(at);
        out.append(kReplacement);
    };
    const char16_t *p = begin;
    while (p < end) {
        if (!QChar::isSurrogate(*p)) {
            ++p;
            continue;
        }
        if (QChar::isHighSurrogate(*p) && p + 1 < end && QChar::isLowSurrogate(p[1])) {
            p += 2;
            continue;
        }
        if (QChar::isHighSurrogate(*p) && p + 1 == end && !atEnd)
            break; // completed by the next piece
        bad(p, *p);
        run = ++p;
    }
    qsizetype used = (p - begin) * 2;
    if (atEnd && p == end && m_raw.size() % 2) {
        // The file ends inside a unit.
        bad(p, uchar(m_raw.back()));
        run = p;
        used = m_raw.size();
    }
    flush(p);
    m_line += lineBreaks(begin, p, m_lastWasCr);
    return used;
}
