#include "platform/report/pagecodec.h"

#include "platform/core/error.h"

#include <algorithm>
#include <cstring>

namespace pagecodec {
namespace {

// Raw layout: width, height, item count, then per item its kind byte and fields. Integers are
// LEB128 varints, signed ones zigzag-coded first.
//
// The writer stores through a pointer into a buffer given room ahead of each item: appending
// byte by byte to a QByteArray took a third of the time of encoding a page (measured on the
// staff report, whose pages are encoded as fast as they are laid out).
class Writer
{
public:
    // Room for `n` more bytes, which byte() and unsignedInt() then write unchecked.
    void reserve(qsizetype n)
    {
        if (m_bytes.size() - m_used >= n)
            return;
        m_bytes.resize(std::max(2 * m_bytes.size(), m_used + n));
        m_data = m_bytes.data();
    }
    void byte(quint8 b) { m_data[m_used++] = char(b); }
    void unsignedInt(quint64 v)
    {
        while (v >= 0x80) {
            byte(quint8(v | 0x80));
            v >>= 7;
        }
        byte(quint8(v));
    }
    void signedInt(qint64 v) { unsignedInt((quint64(v) << 1) ^ quint64(v >> 63)); }
    // Makes its own room.
    void text(const QString &s)
    {
        const QByteArray utf8 = s.toUtf8();
        reserve(kMaxVarint + utf8.size());
        unsignedInt(quint64(utf8.size()));
        std::memcpy(m_data + m_used, utf8.constData(), size_t(utf8.size()));
        m_used += utf8.size();
    }
    const QByteArray &bytes()
    {
        m_bytes.truncate(m_used);
        return m_bytes;
    }

    static constexpr qsizetype kMaxVarint = 10;

private:
    QByteArray m_bytes;
    char *m_data = nullptr;
    qsizetype m_used = 0;
};

class Reader
{
public:
    explicit Reader(const QByteArray &bytes) : m_bytes(bytes) {}

    quint8 byte()
    {
        if (m_pos >= m_bytes.size())
            damaged(QStringLiteral("it ends too early"));
        return quint8(m_bytes[m_pos++]);
    }
    quint64 unsignedInt()
    {
        quint64 v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const quint8 b = byte();
            v |= quint64(b & 0x7f) << shift;
            if (!(b & 0x80))
                return v;
        }
        damaged(QStringLiteral("a number is too long"));
    }
    qint64 signedInt()
    {
        const quint64 v = unsignedInt();
        return qint64(v >> 1) ^ -qint64(v & 1);
    }
    // A measure: within a metre either way, which no paper exceeds.
    qint32 measure()
    {
        const qint64 v = signedInt();
        if (v < -100000 || v > 100000)
            damaged(QStringLiteral("a measure is out of range"));
        return qint32(v);
    }
    QString text()
    {
        const quint64 n = unsignedInt();
        if (n > quint64(m_bytes.size() - m_pos))
            damaged(QStringLiteral("a text runs past its end"));
        const QString s = QString::fromUtf8(m_bytes.constData() + m_pos, qsizetype(n));
        m_pos += qsizetype(n);
        return s;
    }
    bool atEnd() const { return m_pos == m_bytes.size(); }
    qsizetype left() const { return m_bytes.size() - m_pos; }

    [[noreturn]] static void damaged(const QString &why) { throw Error(why); }

private:
    const QByteArray &m_bytes;
    qsizetype m_pos = 0;
};

} // namespace

QByteArray encode(const page::Page &p)
{
    // Every item but its text: a kind byte and at most seven numbers.
    constexpr qsizetype kItemRoom = 1 + 7 * Writer::kMaxVarint;
    Writer w;
    w.reserve(3 * Writer::kMaxVarint + p.items.size() * 24);
    w.signedInt(p.width);
    w.signedInt(p.height);
    w.unsignedInt(quint64(p.items.size()));
    for (const page::Item &item : p.items) {
        w.reserve(kItemRoom);
        w.byte(quint8(item.kind));
        w.signedInt(item.x);
        w.signedInt(item.y);
        w.signedInt(item.w);
        w.signedInt(item.h);
        w.unsignedInt(item.colour);
        switch (item.kind) {
        case page::ItemKind::Fill:
            break;
        case page::ItemKind::Line:
            w.signedInt(item.width);
            break;
        case page::ItemKind::Text:
            w.unsignedInt(item.font);
            w.byte(item.flags);
            w.text(item.text);
            break;
        }
    }
    return qCompress(w.bytes(), 1);
}

page::Page decode(const QByteArray &bytes, int fontCount)
{
    if (bytes.size() < 4 || bytes.size() > kMaxEncodedBytes)
        Reader::damaged(QStringLiteral("its size is impossible"));
    // qUncompress trusts the size in front; check it before it allocates that much.
    const quint32 plainSize = (quint32(quint8(bytes[0])) << 24) |
                              (quint32(quint8(bytes[1])) << 16) | (quint32(quint8(bytes[2])) << 8) |
                              quint32(quint8(bytes[3]));
    if (plainSize > quint32(kMaxPlainBytes))
        Reader::damaged(QStringLiteral("it claims %1 bytes").arg(plainSize));
    const QByteArray plain = qUncompress(bytes);
    if (plain.isEmpty() || quint32(plain.size()) != plainSize)
        Reader::damaged(QStringLiteral("its compressed data fail their check"));

    Reader r(plain);
    page::Page p;
    p.width = r.measure();
    p.height = r.measure();
    if (p.width <= 0 || p.height <= 0)
        Reader::damaged(QStringLiteral("the paper has no size"));
    const quint64 count = r.unsignedInt();
    // Every item takes at least six bytes, so a count beyond that is a lie.
    if (count > quint64(r.left() / 6))
        Reader::damaged(QStringLiteral("it claims %1 items").arg(count));
    p.items.reserve(qsizetype(count));
    for (quint64 i = 0; i < count; ++i) {
        page::Item item;
        const quint8 kind = r.byte();
        if (kind < quint8(page::ItemKind::Fill) || kind > quint8(page::ItemKind::Text))
            Reader::damaged(QStringLiteral("an item of unknown kind %1").arg(kind));
        item.kind = page::ItemKind(kind);
        item.x = r.measure();
        item.y = r.measure();
        item.w = r.measure();
        item.h = r.measure();
        const quint64 colour = r.unsignedInt();
        if (colour > 0xffffffffu)
            Reader::damaged(QStringLiteral("a colour is out of range"));
        item.colour = QRgb(colour);
        if (item.kind == page::ItemKind::Line) {
            item.width = r.measure();
        } else if (item.kind == page::ItemKind::Text) {
            const quint64 font = r.unsignedInt();
            if (font >= quint64(fontCount))
                Reader::damaged(
                    QStringLiteral("a text names font %1 of %2").arg(font).arg(fontCount));
            item.font = quint16(font);
            item.flags = r.byte();
            item.text = r.text();
        }
        p.items.append(std::move(item));
    }
    if (!r.atEnd())
        Reader::damaged(QStringLiteral("bytes follow its last item"));
    return p;
}

} // namespace pagecodec
