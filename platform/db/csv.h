#pragma once

#include <QByteArray>
#include <string>
#include <vector>

class TextReader;

// Comma-separated values as exchanged with other programs: records ended by LF or CR LF, fields
// quoted with '"' when they hold a comma, a quote or a line break, quotes inside doubled. The
// text comes as UTF-8 from a TextReader, in whatever encoding the file is.
class CsvReader
{
public:
    // Fields are separated by `separator`; without `quoted`, a quote is a character like any
    // other (as in the tab-separated logs of clock machines).
    explicit CsvReader(TextReader &in, char separator = ',', bool quoted = true);

    // No record is longer: a longer one is no record but a file of something else, which the
    // reader would otherwise take in whole.
    static constexpr qint64 kMostRecordBytes = 1 << 20;

    // Reads the next record into `fields`; false at the end of the input. Throws Error when a
    // quoted field is not closed or a record is longer than kMostRecordBytes, naming the line
    // where the record starts, and the text reader's Error.
    bool next(std::vector<std::string> &fields);
    // The line on which the record last read starts, counting from 1.
    qint64 line() const { return m_recordLine; }

private:
    bool fill();
    int peek();
    int get();
    void checkLength() const;

    TextReader &m_in;
    const char m_separator;
    // What ends a run of plain bytes besides the separator and line breaks: '"', or the
    // separator again when quotes mean nothing.
    const char m_quote;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qint64 m_bufferStart = 0; // where m_buffer lies in the text
    qint64 m_recordStart = 0; // where the record being read starts in the text
    qint64 m_line = 1;
    qint64 m_recordLine = 0;
};

// Appends one field to a CSV line, quoting it when needed.
void appendCsvField(std::string &line, const std::string &field);
