/*
 * Keeps a report's encoded pages one after another in a scratch file, indexed by byte offsets, and
 * converts the whole set to and from the saved-report file. append and load both store pages
 * through appendEncoded, which writes at the current end and extends the offset list only after
 * the write succeeds. at reads a page back through encodedAt and decodes it, keeping the last few
 * decoded pages in a most-recent-first list. save streams the font table and each stored page's
 * bytes through an OutputFile, and load checks every field and every page before storing it.
 */
#include "platform/report/pagestore.h"

#include "platform/core/error.h"
#include "platform/files/outputfile.h"
#include "platform/report/pagecodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtEndian>

// The saved-report file, little-endian throughout (docs/report-files.md):
//   magic "VQRPAGE" 0x1a, u32 version 1,
//   u32 font count (1..256), per font: u16 family length (..256) and UTF-8 family,
//     i32 size in tenths of a point (1..10000), u8 bold, u8 italic, i32 character set,
//     u32 colour (ARGB),
//   u32 page count, per page: u32 length (4..16 MiB) and the encoded page,
//   magic "VQRPEND" 0x1a, and nothing after it.
namespace {

// Exactly eight bytes with no terminating zero, so sizeof gives 8 and both save and load pass that
// length explicitly.
constexpr char kMagic[8] = {'V', 'Q', 'R', 'P', 'A', 'G', 'E', 0x1a};
constexpr char kEndMagic[8] = {'V', 'Q', 'R', 'P', 'E', 'N', 'D', 0x1a};
// load refuses a file of any other version and names both numbers.
constexpr quint32 kVersion = 1;
// readFonts refuses a table larger than this before reading any font.
constexpr int kMaxFonts = 256;
// save cuts longer family names to this many bytes, so every saved table passes readFonts' check.
constexpr int kMaxFamilyBytes = 256;
// How many decoded pages at() keeps; reading a fifth page drops the least recently used.
constexpr int kRecentPages = 4;

// Writes the fields of a report file, little-endian, to a file that buffers and checks them.
class FileWriter
{
public:
    // Every field goes straight to OutputFile::write, which throws when it cannot write, so save
    // stops at the first failed field.
    explicit FileWriter(OutputFile &file) : m_file(file) {}
    void bytes(const char *data, qint64 n) { m_file.write(QByteArrayView(data, n)); }
    void bytes(const QByteArray &b) { m_file.write(b); }
    template <class T> void number(T v)
    {
        // Converted before its bytes are taken, so the file is little-endian on any host; sizeof
        // le is the field width, e.g. 4 for a quint32.
        const T le = qToLittleEndian(v);
        bytes(reinterpret_cast<const char *>(&le), sizeof le);
    }

private:
    OutputFile &m_file;
};

// Reads a saved report front to back; every read is checked against what is left of the file.
class FileReader
{
public:
    // Reads from the file's current position; the name is the shown path that damaged() puts in
    // messages.
    FileReader(QFile &file, const QString &name) : m_file(file), m_name(name) {}

    QByteArray bytes(qint64 n)
    {
        // Checked against the bytes left before reading, so a length field claiming more than the
        // file holds fails here without allocating: with 100 bytes left, n = 1000000 is refused.
        if (n < 0 || n > m_file.size() - m_file.pos())
            damaged(QStringLiteral("it ends too early"));
        QByteArray b = m_file.read(n);
        // A short read despite enough bytes left is a read error, reported with the device's own
        // message.
        if (b.size() != n)
            damaged(m_file.errorString());
        return b;
    }
    template <class T> T number()
    {
        const QByteArray b = bytes(sizeof(T));
        return qFromLittleEndian<T>(b.constData());
    }
    // load checks this after the end magic, so bytes after it are refused.
    bool atEnd() const { return m_file.pos() == m_file.size(); }

    [[noreturn]] void damaged(const QString &why) const
    {
        throw Error(QStringLiteral("The saved report '%1' cannot be loaded: %2").arg(m_name, why));
    }

private:
    QFile &m_file;
    QString m_name;
};

QList<page::FontSpec> readFonts(FileReader &in)
{
    // At least one font is required, since a Text item names a font index that decode checks
    // against the table's size.
    const quint32 count = in.number<quint32>();
    if (count < 1 || count > kMaxFonts)
        in.damaged(QStringLiteral("it claims %1 fonts").arg(count));
    QList<page::FontSpec> fonts;
    for (quint32 i = 0; i < count; ++i) {
        page::FontSpec f;
        const quint16 length = in.number<quint16>();
        // Matches the cut save makes, so the length is refused before any family bytes are read.
        if (length > kMaxFamilyBytes)
            in.damaged(QStringLiteral("a font name of %1 bytes").arg(length));
        f.family = QString::fromUtf8(in.bytes(length));
        f.decipoints = in.number<qint32>();
        // The message gives points, e.g. a stored 0 reads "a font of size 0".
        if (f.decipoints < 1 || f.decipoints > 10000)
            in.damaged(QStringLiteral("a font of size %1").arg(f.decipoints / 10.0));
        f.bold = in.number<quint8>() != 0;
        f.italic = in.number<quint8>() != 0;
        // The character set and the colour take any value and are not checked.
        f.charset = in.number<qint32>();
        f.colour = in.number<quint32>();
        fonts << f;
    }
    return fonts;
}

} // namespace

// QTemporaryFile replaces the XXXXXX with a unique suffix and, by default, removes the file when
// the store that owns it is destroyed.
PageStore::PageStore(QList<page::FontSpec> fonts)
    : m_fonts(std::move(fonts)), m_scratch(std::make_unique<QTemporaryFile>(QDir::temp().filePath(
                                     QStringLiteral("vantorel-pages-XXXXXX"))))
{
    // Without an open scratch file no page could be kept, so the store refuses to exist.
    if (!m_scratch->open()) {
        throw Error(QStringLiteral("Cannot make a scratch file for the report's pages in '%1': %2")
                        .arg(QDir::toNativeSeparators(QDir::tempPath()), m_scratch->errorString()));
    }
}

PageStore::~PageStore() = default;

void PageStore::append(const page::Page &p)
{
    appendEncoded(pagecodec::encode(p));
}

// Writes at m_offsets.back(), not at the file's position, because encodedAt moves the position.
// The size check catches a write the flush did not report. The offset is pushed only after every
// step succeeds, so a failed append leaves count() as it was.
void PageStore::appendEncoded(const QByteArray &bytes)
{
    // Flushed at once, so that a full disk is reported here and not when the page is read.
    if (!m_scratch->seek(m_offsets.back()) || m_scratch->write(bytes) != bytes.size() ||
        !m_scratch->flush() || m_scratch->size() != m_offsets.back() + bytes.size()) {
        throw Error(
            QStringLiteral("Cannot keep the report's pages in '%1': %2")
                .arg(QDir::toNativeSeparators(m_scratch->fileName()), m_scratch->errorString()));
    }
    // E.g. offsets {0, 120} and an 80-byte page give {0, 120, 200}: the new page spans [120, 200).
    m_offsets.push_back(m_offsets.back() + bytes.size());
}

QByteArray PageStore::encodedAt(int index) const
{
    // vector::at throws std::out_of_range for an index outside the list; callers pass 0 to count()
    // - 1.
    const qint64 from = m_offsets.at(size_t(index));
    const qint64 length = m_offsets.at(size_t(index) + 1) - from;
    QByteArray bytes;
    // A failed seek leaves bytes empty, which the size check reports like a short read.
    if (m_scratch->seek(from))
        bytes = m_scratch->read(length);
    if (bytes.size() != length) {
        throw Error(
            QStringLiteral("Cannot read the report's pages back from '%1': %2")
                .arg(QDir::toNativeSeparators(m_scratch->fileName()), m_scratch->errorString()));
    }
    return bytes;
}

// A const method that still updates m_recent, which is mutable for this.
page::Page PageStore::at(int index) const
{
    Q_ASSERT(index >= 0 && index < count());
    // A hit moves to the front, so the list stays ordered by last use.
    for (qsizetype i = 0; i < m_recent.size(); ++i) {
        if (m_recent[i].first == index) {
            m_recent.move(i, 0);
            return m_recent.first().second;
        }
    }
    page::Page p;
    try {
        // The codec's reason is wrapped with the 1-based page number and the scratch file's name.
        p = pagecodec::decode(encodedAt(index), int(m_fonts.size()));
    } catch (const Error &e) {
        throw Error(QStringLiteral("Page %1 of the report cannot be read back from '%2': %3")
                        .arg(index + 1)
                        .arg(QDir::toNativeSeparators(m_scratch->fileName()), e.message()));
    }
    // Only a page that decoded is cached, and the list never grows past kRecentPages.
    m_recent.prepend({index, p});
    if (m_recent.size() > kRecentPages)
        m_recent.removeLast();
    return p;
}

void PageStore::save(const QString &fileName) const
{
    const QString shown = QDir::toNativeSeparators(fileName);
    // The failure text begins every OutputFile message, so errors name the report file as the user
    // sees it.
    OutputFile file(fileName, QStringLiteral("Cannot save the report to '%1'").arg(shown));
    FileWriter out(file);
    out.bytes(kMagic, sizeof kMagic);
    out.number<quint32>(kVersion);
    out.number<quint32>(quint32(m_fonts.size()));
    for (const page::FontSpec &f : m_fonts) {
        const QByteArray family = f.family.toUtf8().left(kMaxFamilyBytes);
        out.number<quint16>(quint16(family.size()));
        out.bytes(family);
        out.number<qint32>(f.decipoints);
        out.number<quint8>(f.bold);
        out.number<quint8>(f.italic);
        out.number<qint32>(f.charset);
        out.number<quint32>(f.colour);
    }
    out.number<quint32>(quint32(count()));
    for (int i = 0; i < count(); ++i) {
        // Pages are copied as stored, still encoded and compressed, without decoding them.
        const QByteArray bytes = encodedAt(i);
        out.number<quint32>(quint32(bytes.size()));
        out.bytes(bytes);
    }
    out.bytes(kEndMagic, sizeof kEndMagic);
    // A write that failed on the way is reported by the write, and the earlier file stays.
    file.commit();
}

std::unique_ptr<PageStore> PageStore::load(const QString &fileName)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    // A folder and a missing path both give this fixed message.
    if (!QFileInfo(fileName).isFile())
        throw Error(QStringLiteral("File does not exist"));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(
            QStringLiteral("Cannot open the saved report '%1': %2").arg(shown, file.errorString()));
    }
    FileReader in(file, shown);
    // The size is tested first, so a file shorter than the magic is reported as "not a saved
    // report" rather than through damaged().
    if (file.size() < qint64(sizeof kMagic) ||
        in.bytes(sizeof kMagic) != QByteArray(kMagic, sizeof kMagic)) {
        throw Error(QStringLiteral("'%1' is not a saved report").arg(shown));
    }
    const quint32 version = in.number<quint32>();
    if (version != kVersion)
        in.damaged(QStringLiteral("it is of version %1, this program reads version %2")
                       .arg(version)
                       .arg(kVersion));
    // The store and its scratch file are made as soon as the fonts are read, so each page can be
    // checked against the table's size and stored before the next one is read.
    auto store = std::make_unique<PageStore>(readFonts(in));
    const quint32 pages = in.number<quint32>();
    for (quint32 i = 0; i < pages; ++i) {
        const quint32 length = in.number<quint32>();
        // The same bounds decode checks, applied before bytes() reads the page.
        if (length < 4 || length > quint32(pagecodec::kMaxEncodedBytes))
            in.damaged(QStringLiteral("page %1 claims %2 bytes").arg(i + 1).arg(length));
        const QByteArray bytes = in.bytes(length);
        try {
            // Decoded only as a check and the result dropped, so memory holds one page at a time
            // while the scratch file keeps the bytes as read.
            pagecodec::decode(bytes, int(store->m_fonts.size()));
        } catch (const Error &e) {
            in.damaged(QStringLiteral("page %1 is damaged: %2").arg(i + 1).arg(e.message()));
        }
        store->appendEncoded(bytes);
    }
    // A page count smaller than the real one leaves page bytes where the end magic should be; a
    // larger count runs into "ends too early".
    if (in.bytes(sizeof kEndMagic) != QByteArray(kEndMagic, sizeof kEndMagic) || !in.atEnd())
        in.damaged(QStringLiteral("its end is not where its pages say"));
    return store;
}
