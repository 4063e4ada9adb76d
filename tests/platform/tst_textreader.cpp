// Text files read a piece at a time as UTF-8, in each encoding, characters cut between pieces
// and bytes that are not of the encoding among them.
#include "platform/core/error.h"
#include "platform/db/textreader.h"
#include "tests/platform/testsupport.h"

#include <QBuffer>
#include <QStringEncoder>
#include <QTest>

namespace {

QByteArray encoded(TextEncoding encoding, const QString &text)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        break;
    case TextEncoding::Gbk:
        return QStringEncoder("GB18030")(text);
    case TextEncoding::Utf16LE:
        return QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)(text);
    case TextEncoding::Utf16BE:
        return QStringEncoder(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom)(text);
    }
    return text.toUtf8();
}

// All of the text that `reader` gives, or the error's message.
QString readAll(QByteArray bytes, TextEncoding encoding, TextReader::Bad bad)
{
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    TextReader reader(file, encoding, bad);
    QByteArray all;
    QByteArray piece;
    try {
        while (reader.read(piece))
            all += piece;
    } catch (const Error &e) {
        return e.message();
    }
    return QString::fromUtf8(all);
}

} // namespace

Q_DECLARE_METATYPE(TextEncoding)

class TextReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void piecesMakeTheWholeText_data();
    void piecesMakeTheWholeText();
    void badBytes_data();
    void badBytes();
};

void TextReaderTest::piecesMakeTheWholeText_data()
{
    QTest::addColumn<TextEncoding>("encoding");
    QTest::newRow("UTF-8") << TextEncoding::Utf8;
    QTest::newRow("GBK") << TextEncoding::Gbk;
    QTest::newRow("UTF-16LE") << TextEncoding::Utf16LE;
    QTest::newRow("UTF-16BE") << TextEncoding::Utf16BE;
}

// A megabyte of ASCII, then characters of each length, so that one of them is cut by the end of
// the first piece whatever its length; a byte-order mark is left out.
void TextReaderTest::piecesMakeTheWholeText()
{
    QFETCH(TextEncoding, encoding);
    const QString tail = encoding == TextEncoding::Gbk ? QStringLiteral("员工号,出入情况\r\n")
                                                       : QStringLiteral("员工号é𝄞,出入\r\n");
    for (int shift = 0; shift < 8; ++shift) {
        const QString text = QString((1 << 20) - shift, u'x') + tail.repeated(4);
        QCOMPARE(readAll(encoded(encoding, text), encoding, TextReader::Bad::Refuse), text);
    }
    QCOMPARE(readAll(QByteArray(), encoding, TextReader::Bad::Refuse), QString());
}

void TextReaderTest::badBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("shown"); // with U+FFFD for what is not of the encoding

    // Lines end in LF, CR LF or CR alone, as the CSV reader counts them, also past a piece.
    const QByteArray lines = "a\nb\rc\r\n" + QByteArray(1 << 20, 'x') + '\n';
    const QString text = QStringLiteral("a\nb\rc\r\n") + QString(1 << 20, u'x') + u'\n';
    QTest::newRow("UTF-8") << lines + "d\xFF" << TextEncoding::Utf8
                           << "line 5: a byte that is not UTF-8 (0xFF)" << text + "d\uFFFD";
    QTest::newRow("UTF-8 ending in a character cut")
        << QByteArray("a\n\xE4\xB8") << TextEncoding::Utf8
        << "line 2: a byte that is not UTF-8 (0xE4)"
        << "a\n\uFFFD\uFFFD";
    QTest::newRow("UTF-8 surrogate") << QByteArray("\xED\xA0\x80") << TextEncoding::Utf8
                                     << "line 1: a byte that is not UTF-8 (0xED)"
                                     << "\uFFFD\uFFFD\uFFFD";
    QTest::newRow("GBK") << lines + "\xD6\xD0\x80" << TextEncoding::Gbk
                         << "line 5: a byte that is not GBK (0x80)" << text + "中\uFFFD";
    QTest::newRow("UTF-16 lone surrogate")
        << QByteArray("\xFF\xFE"
                      "a\0\n\0\x00\xD8"
                      "b\0",
                      10)
        << TextEncoding::Utf16LE << "line 2: a unit that is not UTF-16LE (0xD800)"
        << "a\n\uFFFDb";
    QTest::newRow("UTF-16 ending in half a unit")
        << QByteArray("\xFE\xFF\0a\0", 5) << TextEncoding::Utf16BE
        << "line 1: a unit that is not UTF-16BE (0x0000)"
        << "a\uFFFD";
}

void TextReaderTest::badBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TextEncoding, encoding);
    QFETCH(QString, refused);
    QFETCH(QString, shown);
    QCOMPARE(readAll(bytes, encoding, TextReader::Bad::Refuse), refused);
    QCOMPARE(readAll(bytes, encoding, TextReader::Bad::Replace), shown);
}

QTEST_GUILESS_MAIN(TextReaderTest)
#include "tst_textreader.moc"
