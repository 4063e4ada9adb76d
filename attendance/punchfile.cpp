#include "attendance/punchfile.h"

#include "data/tables.h"
#include "platform/core/error.h"
#include "platform/db/csv.h"
#include "platform/db/fieldtext.h"

#include <QDate>
#include <QIODevice>
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace attendance {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

QByteArrayView view(const std::string &s)
{
    return QByteArrayView(s.data(), qsizetype(s.size()));
}

bool blankRecord(const std::vector<std::string> &fields)
{
    for (const std::string &f : fields) {
        if (!trimmed(view(f)).isEmpty())
            return false;
    }
    return true;
}

// A value as a message quotes it.
QString quoted(QByteArrayView bytes)
{
    return QStringLiteral("“%1”").arg(fieldtext::excerpt(QString::fromUtf8(trimmed(bytes))));
}

// Reads `least` to `most` digits (`most` below 10) at `at`, moving past them; -1 when there
// are fewer.
int digits(QByteArrayView text, qsizetype &at, int least, int most)
{
    int n = 0;
    int read = 0;
    while (read < most && at < text.size() && text[at] >= '0' && text[at] <= '9') {
        n = n * 10 + (text[at++] - '0');
        ++read;
    }
    return read >= least ? n : -1;
}

// A date from `at` on: its Julian day, or -1.
qint64 readDate(QByteArrayView text, qsizetype &at)
{
    const int year = digits(text, at, 4, 4);
    if (year < 0 || at >= text.size() || (text[at] != '-' && text[at] != '/'))
        return -1;
    const char separator = text[at++];
    const int month = digits(text, at, 1, 2);
    if (month < 0 || at >= text.size() || text[at++] != separator)
        return -1;
    const int day = digits(text, at, 1, 2);
    const QDate date(year, month, day);
    return day < 0 || !date.isValid() ? -1 : date.toJulianDay();
}

// A time of day from `at` on, in seconds, or -1.
qint64 readTime(QByteArrayView text, qsizetype &at)
{
    const int hour = digits(text, at, 1, 2);
    if (hour < 0 || hour > 23 || at >= text.size() || text[at++] != ':')
        return -1;
    const int minute = digits(text, at, 2, 2);
    int second = 0;
    if (at < text.size() && text[at] == ':') {
        ++at;
        second = digits(text, at, 2, 2);
    }
    if (minute < 0 || minute > 59 || second < 0 || second > 59)
        return -1;
    return (hour * 60 + minute) * 60 + second;
}

// Runs `read` over the whole of `text` (blanks around it allowed).
template <typename Read> qint64 whole(QByteArrayView text, Read read)
{
    text = trimmed(text);
    qsizetype at = 0;
    const qint64 value = read(text, at);
    return at == text.size() ? value : -1;
}

// The kind an in/out column's word stands for, compared without regard to case; Unknown for
// any other word.
FilePunch::Kind kindFromText(const QString &text)
{
    struct Word
    {
        const char16_t *word;
        FilePunch::Kind kind;
    };
    static const Word kWords[] = {
        {u"入", FilePunch::Kind::In},    {u"进", FilePunch::Kind::In},
        {u"上班", FilePunch::Kind::In},  {u"签到", FilePunch::Kind::In},
        {u"in", FilePunch::Kind::In},    {u"0", FilePunch::Kind::In},
        {u"出", FilePunch::Kind::Out},   {u"下班", FilePunch::Kind::Out},
        {u"签退", FilePunch::Kind::Out}, {u"out", FilePunch::Kind::Out},
        {u"1", FilePunch::Kind::Out},
    };
    const QString word = text.trimmed();
    for (const Word &w : kWords) {
        if (word.compare(QStringView(w.word), Qt::CaseInsensitive) == 0)
            return w.kind;
    }
    return FilePunch::Kind::Unknown;
}

bool isNumber(QByteArrayView text)
{
    text = trimmed(text);
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Splits a log's line that holds no tab: at commas when it holds one (a field's quotes taken
// off), else at runs of blanks, which pad columns in some exports.
void splitUntabbed(std::vector<std::string> &fields)
{
    const std::string line = std::move(fields[0]);
    fields.clear();
    const bool commas = line.find(',') != std::string::npos;
    size_t start = 0;
    while (start <= line.size()) {
        size_t end = commas ? line.find(',', start) : line.find_first_of(" \t", start);
        if (end == std::string::npos)
            end = line.size();
        QByteArrayView field = trimmed(QByteArrayView(line.data() + start, qsizetype(end - start)));
        if (commas && field.size() >= 2 && field.front() == '"' && field.back() == '"')
            field = field.sliced(1, field.size() - 2);
        if (commas || !field.isEmpty())
            fields.emplace_back(field.data(), size_t(field.size()));
        start = end + 1;
    }
}

// Where a log's line holds its date and time: the first field that reads as both, or a date
// and a time in two adjacent fields.
struct DateTimePlace
{
    qint64 at = -1; // -1: none found
    size_t first = 0;
    size_t after = 0; // the field after the date-time
};
DateTimePlace findDateTime(const std::vector<std::string> &fields)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        const qint64 both = dateTimeFromText(view(fields[i]));
        if (both >= 0)
            return {both, i, i + 1};
        if (i + 1 < fields.size()) {
            const qint64 day = dateFromText(view(fields[i]));
            const qint64 seconds = day < 0 ? -1 : timeFromText(view(fields[i + 1]));
            if (seconds >= 0)
                return {day * kSecondsPerDay + seconds, i, i + 2};
        }
    }
    return {};
}

// Whether a log's first line is a header: no staff number first and no date-time in it. A data
// line that does not read still starts with a number, and is refused rather than passed over.
bool isLogHeader(const std::vector<std::string> &fields)
{
    return !isNumber(view(fields[0])) && findDateTime(fields).at < 0;
}

// Takes a file back to its start when it goes, also when an error ends the look at it.
class Rewind
{
public:
    explicit Rewind(QIODevice &file) : m_file(file) { m_file.seek(0); }
    ~Rewind() { m_file.seek(0); }
    Rewind(const Rewind &) = delete;
    Rewind &operator=(const Rewind &) = delete;

private:
    QIODevice &m_file;
};

// Reads one file's records: each with its line number and columns, as UTF-8. A byte that is
// not of the encoding reads as U+FFFD: nothing of a punch file is stored as text, so such a byte
// spoils only the value it is in, which then does not read and is named with its line.
class Reader
{
public:
    Reader(QIODevice &file, PunchFormat format, TextEncoding encoding)
        : m_text(file, encoding, TextReader::Bad::Replace, TextLanguage::Chinese),
          m_reader(m_text, format == PunchFormat::Csv ? ',' : '\t', format == PunchFormat::Csv),
          m_log(format == PunchFormat::AttendanceLog)
    {
    }
    // The next record that is not blank; false at the end.
    bool next()
    {
        while (m_reader.next(m_fields)) {
            if (m_log && m_fields.size() == 1)
                splitUntabbed(m_fields);
            if (!blankRecord(m_fields))
                return true;
        }
        return false;
    }
    qint64 line() const { return m_reader.line(); }
    const std::vector<std::string> &fields() const { return m_fields; }

private:
    TextReader m_text;
    CsvReader m_reader;
    const bool m_log;
    std::vector<std::string> m_fields;
};

// Reads a punch from a record, or says what is wrong with it. A log's columns that are not
// given are found on each line: the date-time where it stands, the staff number first, then
// the verify mode and the status, or the status alone.
class PunchParser
{
public:
    explicit PunchParser(const PunchFileLayout &layout)
        : m_layout(layout), m_log(layout.format == PunchFormat::AttendanceLog),
          m_staffField(tables::attendance().fields[1])
    {
        const PunchColumns &c = layout.columns;
        m_needed = std::max({c.staff, c.date, c.time, c.inOut}) + 1;
        // A log read by its shape has a number, a date-time and a status at least.
        if (m_log && c.date < 0)
            m_needed = std::max(m_needed, 3);
    }

    // Fills `punch` from `fields`; the problem when the line does not read, else "".
    QString parse(const std::vector<std::string> &fields, FilePunch &punch)
    {
        if (fields.size() < size_t(m_needed)) {
            return m_log && m_needed == 3
                       ? QStringLiteral(
                             "只有 %1 列，考勤机记录每行至少有 3 列：员工号、日期时间、状态")
                             .arg(fields.size())
                       : QStringLiteral("只有 %1 列，所选的列要到第 %2 列")
                             .arg(fields.size())
                             .arg(m_needed);
        }
        const PunchColumns &c = m_layout.columns;
        size_t after = 0; // a log's field after the date-time
        if (c.date < 0) {
            const DateTimePlace place = findDateTime(fields);
            if (place.at < 0)
                return noDateTime(fields);
            if (place.first == 0 && c.staff < 0)
                return QStringLiteral("日期时间前没有员工号");
            punch.at = place.at;
            after = place.after;
        } else {
            const QString problem = dateTime(fields, punch.at);
            if (!problem.isEmpty())
                return problem;
            after = size_t(std::max(c.date, c.time)) + 1;
        }
        QString problem = staff(view(fields[size_t(std::max(c.staff, 0))]), punch.staff);
        if (!problem.isEmpty())
            return problem;
        if (c.inOut >= 0) {
            const QByteArrayView text = view(fields[size_t(c.inOut)]);
            punch.kind = kindFromText(QString::fromUtf8(text));
            if (punch.kind == FilePunch::Kind::Unknown) {
                return QStringLiteral("出入%1读不出，应为 入、出（或 上班、下班，签到、签退，in、"
                                      "out，0、1）")
                    .arg(quoted(text));
            }
            punch.status = punch.kind == FilePunch::Kind::In ? 0 : 1;
        } else if (m_log) {
            // One field after the time: the status; more: the verify mode comes before it.
            // Columns given describe a file that may hold no status: judged by time then.
            if (after >= fields.size() && c.date < 0)
                return QStringLiteral("日期时间后没有状态");
            if (after >= fields.size()) {
                punch.kind = FilePunch::Kind::Unknown;
                punch.status = kNoStatus;
                return QString();
            }
            const QByteArrayView text =
                trimmed(view(fields[after + 1 < fields.size() ? after + 1 : after]));
            punch.status = text.size() == 1 && text[0] >= '0' && text[0] <= '5'
                               ? quint8(text[0] - '0')
                               : kNoStatus;
            punch.kind = kindOfStatus(punch.status);
        } else {
            punch.kind = FilePunch::Kind::Unknown;
            punch.status = kNoStatus;
        }
        return QString();
    }

private:
    // Why a log's line has no date-time: the first field after the number that starts like one
    // does not read; else there is none.
    static QString noDateTime(const std::vector<std::string> &fields)
    {
        for (size_t i = 1; i < fields.size(); ++i) {
            const QByteArrayView text = trimmed(view(fields[i]));
            const bool dateLike = text.contains('-') || text.contains('/') || text.contains(':');
            if (!text.isEmpty() && text.front() >= '0' && text.front() <= '9' && dateLike) {
                return QStringLiteral("日期时间%1读不出，应写作 YYYY-MM-DD HH:MM:SS")
                    .arg(quoted(text));
            }
        }
        return QStringLiteral("找不到日期时间，应写作 YYYY-MM-DD HH:MM:SS");
    }

    // The date and time from the columns given: one column, or a date and a time column.
    QString dateTime(const std::vector<std::string> &fields, qint64 &at) const
    {
        const PunchColumns &c = m_layout.columns;
        if (c.time < 0) {
            const QByteArrayView text = view(fields[size_t(c.date)]);
            at = dateTimeFromText(text);
            if (at < 0) {
                return QStringLiteral("日期时间%1读不出，应写作 YYYY-MM-DD HH:MM:SS")
                    .arg(quoted(text));
            }
            return QString();
        }
        const QByteArrayView date = view(fields[size_t(c.date)]);
        const QByteArrayView time = view(fields[size_t(c.time)]);
        const qint64 day = dateFromText(date);
        if (day < 0)
            return QStringLiteral("日期%1读不出，应写作 YYYY-MM-DD 或 YYYY/M/D").arg(quoted(date));
        const qint64 seconds = timeFromText(time);
        if (seconds < 0)
            return QStringLiteral("时间%1读不出，应写作 HH:MM 或 HH:MM:SS").arg(quoted(time));
        at = day * kSecondsPerDay + seconds;
        return QString();
    }

    // The number as the table's staff field takes it, by the program's own conversion, or a
    // clock number of up to nine digits.
    QString staff(QByteArrayView text, int &number)
    {
        text = trimmed(text);
        if (text.isEmpty())
            return QStringLiteral("员工号是空的");
        if (const int clock = clockNumberFromText(text); clock >= 0) {
            number = clock;
            return QString();
        }
        try {
            number = int(fieldtext::strictStoredValue(m_staffField, text, &m_buffer).number);
        } catch (const Error &) {
            // The field's own message is English and names no more than this.
            return QStringLiteral("员工号%1不是 -32768 到 32767 的整数，也不是九位以内的考勤号")
                .arg(quoted(text));
        }
        return QString();
    }

    const PunchFileLayout &m_layout;
    const bool m_log;
    const FieldDef &m_staffField;
    QByteArray m_buffer;
    int m_needed = 0;
};

} // namespace

FilePunch::Kind kindOfStatus(quint8 status)
{
    switch (status) {
    case 0:
    case 3:
    case 4:
        return FilePunch::Kind::In;
    case 1:
    case 2:
    case 5:
        return FilePunch::Kind::Out;
    default:
        return FilePunch::Kind::Unknown;
    }
}

int clockNumberFromText(QByteArrayView text)
{
    text = trimmed(text);
    qsizetype at = 0;
    const int n = digits(text, at, 1, 9);
    return at == text.size() ? n : -1;
}

qint64 dateFromText(QByteArrayView text)
{
    return whole(text, readDate);
}

qint64 timeFromText(QByteArrayView text)
{
    return whole(text, readTime);
}

qint64 dateTimeFromText(QByteArrayView text)
{
    return whole(text, [](QByteArrayView t, qsizetype &at) -> qint64 {
        const qint64 day = readDate(t, at);
        if (day < 0 || at >= t.size() || (t[at] != 'T' && !isBlank(t[at])))
            return -1;
        if (t[at] == 'T')
            ++at;
        while (at < t.size() && isBlank(t[at]))
            ++at;
        const qint64 seconds = readTime(t, at);
        return seconds < 0 ? -1 : day * kSecondsPerDay + seconds;
    });
}

PunchFormat guessFormat(QIODevice &file, TextEncoding encoding)
{
    const Rewind rewind(file);
    Reader reader(file, PunchFormat::AttendanceLog, encoding);
    if (!reader.next())
        throw Error(QStringLiteral("文件是空的，没有打卡记录"));
    if (!isLogHeader(reader.fields()))
        return PunchFormat::AttendanceLog;
    // A header: CSV when its names say where the staff number and the date are.
    file.seek(0);
    Reader csv(file, PunchFormat::Csv, encoding);
    QStringList header;
    if (csv.next()) {
        for (const std::string &name : csv.fields())
            header << QString::fromUtf8(view(name));
    }
    const PunchColumns c = guessColumns(header);
    return c.staff >= 0 && c.date >= 0 ? PunchFormat::Csv : PunchFormat::AttendanceLog;
}

PunchFileSample samplePunchFile(QIODevice &file, PunchFormat format, TextEncoding encoding,
                                int rows)
{
    const Rewind rewind(file);
    Reader reader(file, format, encoding);
    PunchFileSample sample;
    const auto texts = [&](qsizetype most) {
        QStringList list;
        const std::vector<std::string> &fields = reader.fields();
        for (size_t i = 0; i < fields.size() && qsizetype(i) < most; ++i)
            list << fieldtext::excerpt(QString::fromUtf8(view(fields[i])).trimmed());
        sample.columnCount =
            std::max(sample.columnCount, int(std::min<size_t>(fields.size(), kSampleColumns)));
        return list;
    };
    bool more = reader.next();
    if (format == PunchFormat::Csv && !more)
        throw Error(QStringLiteral("文件是空的，CSV 文件要有一行标题"));
    if (more && (format == PunchFormat::Csv || isLogHeader(reader.fields()))) {
        // Whole: a column is named by its number, also one beyond those shown.
        sample.header = texts(std::numeric_limits<qsizetype>::max());
        more = reader.next();
    }
    while (more && sample.rows.size() < rows) {
        sample.rows << texts(kSampleColumns);
        sample.lines << reader.line();
        more = sample.rows.size() < rows && reader.next();
    }
    return sample;
}

PunchColumns guessColumns(const QStringList &header)
{
    const auto find = [&](std::initializer_list<const char16_t *> names) {
        for (const char16_t *name : names) {
            for (qsizetype i = 0; i < header.size(); ++i) {
                if (header[i].trimmed().compare(QStringView(name), Qt::CaseInsensitive) == 0)
                    return int(i);
            }
        }
        return -1;
    };
    PunchColumns c;
    c.staff = find({u"员工号", u"工号", u"员工编号", u"职工号", u"人员编号", u"考勤号", u"编号",
                    u"staff", u"id"});
    c.date = find({u"日期", u"打卡日期", u"date"});
    if (c.date >= 0)
        c.time = find({u"时间", u"打卡时间", u"time"});
    else
        c.date = find(
            {u"出入时间", u"打卡时间", u"日期时间", u"考勤时间", u"时间", u"datetime", u"time"});
    c.inOut = find({u"出入情况", u"出入", u"状态", u"打卡类型", u"类型", u"in/out"});
    return c;
}

void readPunchFile(QIODevice &file, const PunchFileLayout &layout,
                   const std::function<void(const FilePunch &)> &punch,
                   const std::function<void(qint64 line, const QString &what)> &problem)
{
    const PunchColumns &c = layout.columns;
    if (layout.format == PunchFormat::Csv && (c.staff < 0 || c.date < 0))
        throw Error(c.staff < 0 ? QStringLiteral("没有选员工号所在的列")
                                : QStringLiteral("没有选日期所在的列"));
    file.seek(0);
    Reader reader(file, layout.format, layout.encoding);
    PunchParser parser(layout);
    bool more = reader.next();
    if (layout.format == PunchFormat::Csv && !more)
        throw Error(QStringLiteral("文件是空的，CSV 文件要有一行标题"));
    if (more && (layout.format == PunchFormat::Csv || isLogHeader(reader.fields())))
        more = reader.next();
    FilePunch p;
    for (; more; more = reader.next()) {
        p.line = reader.line();
        const QString wrong = parser.parse(reader.fields(), p);
        if (wrong.isEmpty())
            punch(p);
        else
            problem(p.line, wrong);
    }
}

} // namespace attendance
