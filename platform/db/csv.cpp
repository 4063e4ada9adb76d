/*
 * Splits text from a TextReader into CSV records, reading it one buffered piece at a time. fill(),
 * peek() and get() share m_buffer and m_pos, and m_bufferStart keeps offsets counted from the
 * start of the text, so checkLength() can measure a record that spans several pieces. next()
 * copies runs of plain bytes in bulk and handles quoted fields and line breaks one character at a
 * time. appendCsvField() does the reverse, writing one field of a line.
 */
#include "platform/db/csv.h"

#include "platform/core/error.h"
#include "platform/db/textreader.h"

// Without quoting, m_quote equals the separator, so the opening-quote test in next() can never
// succeed.
CsvReader::CsvReader(TextReader &in, char separator, bool quoted)
    : m_in(in), m_separator(separator), m_quote(quoted ? '"' : separator)
{
}

// Before the spent piece is replaced, its size is added to m_bufferStart, so offsets stay counted
// from the start of the text; returns false at end of input.
bool CsvReader::fill()
{
    if (m_pos < m_buffer.size())
        return true;
    // Checked as each piece is read, so that a record takes at most a piece more than allowed.
    checkLength();
    m_bufferStart += m_buffer.size();
    m_pos = 0;
    return m_in.read(m_buffer);
}

void CsvReader::checkLength() const
{
    // The limit is shown in MiB: 1 << 20 shifted right by 20 gives 1.
    if (m_bufferStart + m_pos - m_recordStart > kMostRecordBytes) {
        throw Error(textMessage(m_in.language(), TextMessage::LineTooLong)
                        .arg(m_recordLine)
                        .arg(kMostRecordBytes >> 20));
    }
}

int CsvReader::peek()
{
    return fill() ? static_cast<unsigned char>(m_buffer[m_pos]) : -1;
}

int CsvReader::get()
{
    return fill() ? static_cast<unsigned char>(m_buffer[m_pos++]) : -1;
}

bool CsvReader::next(std::vector<std::string> &fields)
{
    if (peek() < 0) {
        fields.clear();
        return false;
    }
    m_recordLine = m_line;
    m_recordStart = m_bufferStart + m_pos;
    // The strings of the last record are filled anew, so that their memory serves again.
    size_t count = 0;
    const auto nextField = [&]() -> std::string & {
        if (count == fields.size())
            fields.emplace_back();
        std::string &f = fields[count++];
        f.clear();
        return f;
    };
    std::string *field = &nextField();
    for (;;) {
        if (fill()) {
            // Plain bytes go over in one piece, up to the next that means something.
            const char *begin = m_buffer.constData() + m_pos;
            const char *end = m_buffer.constData() + m_buffer.size();
            const char *p = begin;
            while (p < end && *p != m_separator && *p != '\n' && *p != '\r' && *p != m_quote)
                ++p;
            field->append(begin, size_t(p - begin));
            m_pos += p - begin;
            // The whole rest of the piece was plain, so the loop refills and goes on with the same
            // field.
            if (p == end)
                continue;
        }
        int c = get();
        // A quote opens a quoted field only at the field's start; elsewhere it is kept as an
        // ordinary byte.
        if (c == m_quote && c != m_separator && field->empty()) {
            // A quoted field runs to the next lone quote.
            for (;;) {
                c = get();
                if (c < 0)
                    throw Error(textMessage(m_in.language(), TextMessage::QuoteNotClosed)
                                    .arg(m_recordLine));
                // A doubled quote "" adds one quote and the field continues.
                if (c == '"') {
                    if (peek() != '"')
                        break;
                    get();
                } else if (c == '\n') {
                    // A line break inside quotes still counts, so later records report their true
                    // lines.
                    ++m_line;
                }
                field->push_back(char(c));
            }
            // After the closing quote, only a separator, a line end or the end of input may
            // follow.
            c = get();
            if (c != m_separator && c != '\n' && c != '\r' && c >= 0) {
                throw Error(
                    textMessage(m_in.language(), TextMessage::TextAfterQuote).arg(m_recordLine));
            }
        }
        if (c == m_separator) {
            field = &nextField();
            continue;
        }
        // CR LF ends a record as one break; a lone CR also ends one.
        if (c == '\r' && peek() == '\n')
            c = get();
        if (c == '\n' || c == '\r' || c < 0) {
            checkLength();
            if (c >= 0)
                ++m_line;
            m_recordStart = m_bufferStart + m_pos;
            // Strings left over from a longer earlier record are dropped.
            fields.resize(count);
            return true;
        }
        field->push_back(char(c));
    }
}

void appendCsvField(std::string &line, const std::string &field)
{
    // For example, a"b is written as "a""b", and " x" is quoted because of its leading blank.
    const bool quote = field.find_first_of(",\"\r\n") != std::string::npos ||
                       (!field.empty() && (field.front() == ' ' || field.back() == ' '));
    if (!quote) {
        line += field;
        return;
    }
    line.push_back('"');
    for (char c : field) {
        if (c == '"')
            line.push_back('"');
        line.push_back(c);
    }
    line.push_back('"');
}
