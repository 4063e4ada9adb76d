#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

class QIODevice;

// The encodings that text files from other programs (spreadsheets' CSV, clock machines' logs)
// come in: UTF-8, GBK (code page 936, as Chinese Windows saves text; read as GB18030, which
// holds it), and UTF-16 with a byte-order mark, as some programs export "Unicode text".
enum class TextEncoding { Utf8, Gbk, Utf16LE, Utf16BE };

// How messages and choices name an encoding: "UTF-8", "GBK", "UTF-16LE", "UTF-16BE".
QString encodingName(TextEncoding encoding);

// The language of the readers' messages (detectEncoding, TextReader, CsvReader), that of the
// caller's own: the same refusals in English or in Chinese.
enum class TextLanguage { English, Chinese };
enum class TextMessage {
    File,              // how a file without a name is named
    NamedFile,         // %1: its name
    NotText,           // %1 file, %2 why
    NoLineBreak,       // why
    NulCharacter,      // why; %1 line
    NulByte,           // why; %1 line
    Utf16WithoutBom,   // %1 file, %2 encoding
    Utf8ButForAByte,   // %1 file, %2 line
    NeitherUtf8NorGbk, // %1 file, %2 line
    NoGbk,             //
    CannotRead,        // %1 the device's reason
    BadByte,           // %1 line, %2 encoding, %3 hexadecimal
    BadUnit,           // %1 line, %2 encoding, %3 hexadecimal
    LineTooLong,       // %1 line, %2 megabytes
    QuoteNotClosed,    // %1 line
    TextAfterQuote,    // %1 line
};
// The text of `message` in `language`, its arguments still to be filled in.
QString textMessage(TextLanguage language, TextMessage message);

// The encoding of the text in `file`, told by its byte-order mark or else by its first
// megabytes (UTF-8 when they read as UTF-8, else GBK); the rest of the file is not looked at.
// Reads nothing away (a file goes back to its start; a pipe keeps what was looked at in the
// device's buffer). Throws Error, naming the file, when its start is not text
// in one of the encodings: it holds a NUL byte, or no line break in its first megabyte, it seems
// to be UTF-16 without a byte-order mark, it is UTF-8 but for a byte, or it reads as neither
// UTF-8 nor GBK; the message names the line where it can.
TextEncoding detectEncoding(QIODevice &file, TextLanguage language = TextLanguage::English);

// The text of a file in one of the encodings, read a piece at a time as UTF-8, a megabyte of the
// file at most at once, whatever the file's size. A byte-order mark at the start is left out.
class TextReader
{
public:
    // What a byte that is not of the encoding does: refuses the text, or, where a person only
    // looks at it, shows as U+FFFD.
    enum class Bad { Refuse, Replace };

    TextReader(QIODevice &in, TextEncoding encoding, Bad bad = Bad::Refuse,
               TextLanguage language = TextLanguage::English);

    // Replaces `out` with the next piece of the text, ending between characters; false at the
    // end. Throws Error when the device cannot be read, or, refusing, at a byte that is not of
    // the encoding, naming its line ("line 3: ...").
    bool read(QByteArray &out);
    TextLanguage language() const { return m_language; }

private:
    // Convert the whole characters at the start of m_raw into `out`, and return the bytes they
    // take; `atEnd` when no bytes follow m_raw.
    qsizetype convertBytes(QByteArray &out, bool atEnd);
    qsizetype convertUnits(QByteArray &out, bool atEnd);
    [[noreturn]] void refuse(qint64 line, uint value) const;

    QIODevice &m_in;
    const TextEncoding m_encoding;
    const Bad m_bad;
    const TextLanguage m_language;
    QStringDecoder m_gbk;
    QByteArray m_raw;         // read from the device, not yet converted
    qint64 m_line = 1;        // of the first byte of m_raw
    bool m_lastWasCr = false; // the text before m_raw ended in CR
    bool m_started = false;   // past the byte-order mark
};
