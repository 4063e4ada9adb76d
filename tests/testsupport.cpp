/*
 * Test helpers for checking what the program writes: a folder made with the program's tables, and
 * a reader for one sheet of an .xlsx workbook. zipEntry finds a member of a zip archive through
 * its central directory and returns the member's bytes, either stored or raw-deflated and expanded
 * through zlib. XlsxSheet takes three members through zipEntry, builds the shared-string list and
 * the fill of each cell format, and then records each cell of the sheet. A missing sheet or styles
 * member becomes XlsxSheet's error text.
 */
#include "tests/testsupport.h"

#include "tools/tabletool.h"

#include <QFile>
#include <QXmlStreamReader>
#include <zlib.h>

AttendanceFolder::AttendanceFolder(bool empty) : TableFolder(true)
{
    // The base is built with true in every case; only the creation of the tables depends on
    // `empty`.
    if (!empty)
        tabletool::createTables(path());
}

namespace {

// Reads `size` bytes from `at` as a little-endian number, taking the last byte first: bytes 34 12
// give 0x1234.
quint32 little(const QByteArray &bytes, qsizetype at, int size)
{
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | quint8(bytes.at(at + i));
    return value;
}

QByteArray inflated(const QByteArray &deflated, qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    z_stream z{};
    // Negative window bits tell zlib the data is raw deflate, with no zlib header, as zip stores
    // it.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return {};
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(deflated.constData()));
    z.avail_in = uInt(deflated.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    // One Z_FINISH call into a buffer of the directory's uncompressed size; a stream that does not
    // end exactly there gives a null array.
    const int result = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return result == Z_STREAM_END ? out : QByteArray();
}

} // namespace

QByteArray zipEntry(const QString &path, const QString &name)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray zip = file.readAll();
    // The end of the central directory, the last record of the archive.
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    // The record is at least 22 bytes long, so a match that runs past the end of the file is not
    // read.
    if (end < 0 || end + 22 > zip.size())
        return {};
    // Offset 10 holds the number of entries and offset 16 the start of the central directory.
    const int entries = int(little(zip, end + 10, 2));
    qsizetype at = little(zip, end + 16, 4);
    for (int e = 0; e < entries && at + 46 <= zip.size(); ++e) {
        const int method = int(little(zip, at + 10, 2));
        const qsizetype packed = little(zip, at + 20, 4);
        const qsizetype size = little(zip, at + 24, 4);
        const qsizetype nameLength = little(zip, at + 28, 2);
        const qsizetype local = little(zip, at + 42, 4);
        const QByteArray entryName = zip.mid(at + 46, nameLength);
        // The 46 fixed bytes plus the name, extra field and comment (lengths at offsets 28, 30 and
        // 32) take `at` to the next header.
        at += 46 + nameLength + little(zip, at + 30, 2) + little(zip, at + 32, 2);
        if (entryName != name.toUtf8())
            continue;
        // The local header's name and extra lengths, at offsets 26 and 28, can differ from the
        // central ones, so the data's start is worked out from them.
        const qsizetype data = local + 30 + little(zip, local + 26, 2) + little(zip, local + 28, 2);
        const QByteArray bytes = zip.mid(data, packed);
        // Method 0 is stored and 8 is deflate; any other method gives a null array.
        return method == 0 ? bytes : method == 8 ? inflated(bytes, size) : QByteArray();
    }
    return {};
}

XlsxSheet::XlsxSheet(const QString &path, int index)
{
    const QByteArray strings = zipEntry(path, QStringLiteral("xl/sharedStrings.xml"));
    const QByteArray styles = zipEntry(path, QStringLiteral("xl/styles.xml"));
    xml = QString::fromUtf8(zipEntry(path, QStringLiteral("xl/worksheets/sheet%1.xml").arg(index)));
    if (styles.isNull() || xml.isEmpty()) {
        error = QStringLiteral("'%1' has no sheet %2 or no styles").arg(path).arg(index);
        return;
    }

    QStringList shared;
    // Each si starts a string, and every t inside it is appended, so a string split into runs
    // comes out as one string.
    for (QXmlStreamReader r(strings); !r.atEnd();) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"si")
            shared << QString();
        else if (r.isStartElement() && r.name() == u"t" && !shared.isEmpty())
            shared.last() += r.readElementText();
    }

    // The fills, and the fill of each cell format.
    QList<std::optional<QRgb>> fills;
    QList<qsizetype> formatFills;
    bool inFormats = false;
    // The rgb value is read as hex with its top byte dropped: FFFF0000 gives 0xFF0000. The flag
    // follows the start and end tags of cellXfs, so only xf elements inside it are counted; a
    // missing fillId counts as fill 0.
    for (QXmlStreamReader r(styles); !r.atEnd();) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"fill")
            fills << std::nullopt;
        else if (r.isStartElement() && r.name() == u"fgColor" && !fills.isEmpty())
            fills.last() =
                QRgb(r.attributes().value(QStringLiteral("rgb")).toUInt(nullptr, 16) & 0xffffff);
        else if (r.isStartElement() && r.name() == u"patternFill" &&
                 r.attributes().value(QStringLiteral("patternType")) != u"solid" &&
                 !fills.isEmpty())
            fills.last() = std::nullopt;
        else if (r.name() == u"cellXfs")
            inFormats = r.isStartElement();
        else if (inFormats && r.isStartElement() && r.name() == u"xf")
            formatFills << r.attributes().value(QStringLiteral("fillId")).toInt();
    }

    for (QXmlStreamReader r(xml); !r.atEnd();) {
        r.readNext();
        if (!r.isStartElement() || r.name() != u"c")
            continue;
        const QString ref = r.attributes().value(QStringLiteral("r")).toString();
        const QString type = r.attributes().value(QStringLiteral("t")).toString();
        const qsizetype format = r.attributes().value(QStringLiteral("s")).toInt();
        // Every c gets an entry, so a styled cell with no value still reports its fill. An index
        // outside either list leaves the fill empty.
        Cell &cell = m_cells[ref];
        if (format < formatFills.size() && formatFills[format] < fills.size())
            cell.fill = fills[formatFills[format]];
        // Only v children are read. A missing t or t="n" marks a number, t="s" makes v an index
        // into the shared strings, and any other type keeps v's text.
        while (r.readNextStartElement()) {
            if (r.name() != u"v") {
                r.skipCurrentElement();
                continue;
            }
            const QString value = r.readElementText();
            cell.isNumber = type.isEmpty() || type == u"n";
            cell.text = type == u"s" ? shared.value(value.toInt()) : value;
        }
    }
}

XlsxSheet::Cell XlsxSheet::cell(const QString &ref) const
{
    // A ref the sheet lacks gives a default Cell: empty text, not a number, no fill.
    return m_cells.value(ref);
}
