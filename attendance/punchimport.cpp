#include "attendance/punchimport.h"

#include "attendance/clocknumbers.h"
#include "attendance/rulefiles.h"
#include "data/tables.h"
#include "platform/core/error.h"
#include "platform/db/querystore.h"
#include "platform/db/tabledef.h"
#include "platform/db/tablestore.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <tuple>
#include <vector>

namespace attendance {

namespace {

// A punch as one sortable number: staff number, kind, then its time in seconds, so that the
// punches of one person and kind lie together in time order and keys of one person and kind
// differ by their seconds apart.
using Key = quint64;
constexpr int kTimeBits = 39; // FilePunch::at up to the year 9999 is below 2^39
constexpr Key kTimeMask = (Key(1) << kTimeBits) - 1;

Key keyOf(int staff, bool out, qint64 at)
{
    Q_ASSERT(staff >= -32768 && staff <= 32767);
    Q_ASSERT(at >= 0 && Key(at) <= kTimeMask);
    return ((Key(staff + 32768) << 1 | Key(out)) << kTimeBits) | Key(at);
}
int staffOf(Key key)
{
    return int(key >> (kTimeBits + 1)) - 32768;
}
bool isOut(Key key)
{
    return (key >> kTimeBits) & 1;
}
qint64 timeOf(Key key)
{
    return qint64(key & kTimeMask);
}
// The person and kind of a key: equal for keys of one person and kind.
Key groupOf(Key key)
{
    return key >> kTimeBits;
}

// Lines refused or left out: the first kListedLines of them, and how many.
struct Listing
{
    QList<PunchLineProblem> lines;
    qint64 count = 0;

    void add(qint64 line, const QString &what)
    {
        if (lines.size() < kListedLines)
            lines << PunchLineProblem{line, what};
        ++count;
    }
};

QDateTime dateTimeOf(qint64 at)
{
    return QDateTime(QDate::fromJulianDay(at / kSecondsPerDay),
                     QTime::fromMSecsSinceStartOfDay(int(at % kSecondsPerDay) * 1000),
                     QTimeZone::utc());
}

// The digits of "YYYY-MM-DD HH:MM:SS.fff" from `at` on.
int digits(QByteArrayView text, qsizetype at, qsizetype count)
{
    int n = 0;
    for (qsizetype i = at; i < at + count; ++i)
        n = n * 10 + (text[i] - '0');
    return n;
}

// The keys of the stored punches from `from` to `until` (seconds), in order. Read inside the
// import's transaction, so that what is compared against is what the import adds to. A punch
// with a blank staff number, a kind other than 入 or 出, or a value that does not fit its field
// is no punch to compare against.
std::vector<Key> storedPunches(const QString &location, qint64 from, qint64 until)
{
    // Compared as ISO text, which any engine runs, see monthreader.cpp. A server writes a time
    // without its milliseconds when they are 0 ("08:00:00" sorts before "08:00:00.000"), so the
    // range starts a second early; decide() looks at the times themselves.
    const auto store = openQueryStore(
        location,
        QStringLiteral("SELECT 员工号, 出入情况, 出入时间 FROM cqjl WHERE CAST(出入时间 AS TEXT) "
                       ">= ?1 AND CAST(出入时间 AS TEXT) < ?2"),
        {dateTimeOf(from - 1), dateTimeOf(until)});
    const QList<FieldDef> &fields = tables::attendance().fields;
    std::vector<Key> keys;
    while (store->step()) {
        const fieldtext::StoredValue staff = store->readStored(0, fields[1]);
        const fieldtext::StoredValue kind = store->readStored(1, fields[2]);
        const fieldtext::StoredValue at = store->readStored(2, fields[3]);
        const bool in = kind.text == QByteArrayView("入");
        if (staff.type != fieldtext::StoredValue::Number || at.text.size() != 23 ||
            (!in && kind.text != QByteArrayView("出")))
            continue;
        const QDate day(digits(at.text, 0, 4), digits(at.text, 5, 2), digits(at.text, 8, 2));
        const qint64 seconds =
            (digits(at.text, 11, 2) * 60 + digits(at.text, 14, 2)) * 60 + digits(at.text, 17, 2);
        keys.push_back(keyOf(int(staff.number), !in, day.toJulianDay() * kSecondsPerDay + seconds));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

bool beforeMiddle(const FilePunch &p, const Rules &rules)
{
    return p.at % kSecondsPerDay < rules.dayMiddle(p.staff);
}

// Whole percent of `part` in `all`, rounded down so that 79.9 % never reads as 80 %.
qint64 percent(qint64 part, qint64 all)
{
    return all == 0 ? 0 : part * 100 / all;
}

// Whether the statuses of the file are to be taken (see PunchKinds), and why, in words.
bool statusesPlausible(const std::vector<FilePunch> &punches, const Rules &rules, QString &reason)
{
    qint64 morning = 0, morningIn = 0, afternoon = 0, afternoonOut = 0;
    for (const FilePunch &p : punches) {
        if (p.status > 1)
            continue;
        if (beforeMiddle(p, rules)) {
            ++morning;
            morningIn += p.status == 0;
        } else {
            ++afternoon;
            afternoonOut += p.status == 1;
        }
    }
    const bool morningGood = morning > 0 && morningIn * 100 >= morning * 80;
    const bool afternoonGood = afternoon > 0 && afternoonOut * 100 >= afternoon * 80;
    if (morningGood && afternoonGood) {
        reason = QStringLiteral("出入按机器状态：上午 %1% 标为入，午后 %2% 标为出")
                     .arg(percent(morningIn, morning))
                     .arg(percent(afternoonOut, afternoon));
        return true;
    }
    QStringList why;
    if (morning + afternoon == 0)
        why << QStringLiteral("文件的打卡没有标为入或出的");
    if (morning + afternoon > 0 && !morningGood) {
        why << (morning == 0
                    ? QStringLiteral("上午没有标为入或出的打卡")
                    : QStringLiteral("上午的打卡只有 %1% 标为入").arg(percent(morningIn, morning)));
    }
    if (morning + afternoon > 0 && !afternoonGood) {
        why << (afternoon == 0 ? QStringLiteral("午后没有标为入或出的打卡")
                               : QStringLiteral("午后的打卡只有 %1% 标为出")
                                     .arg(percent(afternoonOut, afternoon)));
    }
    reason = QStringLiteral("出入按时间判断：") + why.join(u'，');
    return false;
}

// The kind of the stored punch of `staff` nearest to `at` within 60 seconds, if any.
std::optional<FilePunch::Kind> storedKindNear(const std::vector<Key> &stored, int staff, qint64 at)
{
    std::optional<FilePunch::Kind> kind;
    qint64 nearest = kMergeSeconds + 1;
    for (const bool out : {false, true}) {
        const Key group = groupOf(keyOf(staff, out, at));
        for (auto it = std::lower_bound(stored.begin(), stored.end(),
                                        keyOf(staff, out, at - kMergeSeconds));
             it != stored.end() && groupOf(*it) == group && timeOf(*it) <= at + kMergeSeconds;
             ++it) {
            const qint64 apart = std::abs(timeOf(*it) - at);
            if (apart < nearest) {
                nearest = apart;
                kind = out ? FilePunch::Kind::Out : FilePunch::Kind::In;
            }
        }
    }
    return kind;
}

// Judges the punches of unknown kind (`punches` in order of person and time) by the time of
// day, the double presses first: one within 60 seconds of the last so judged of that person
// takes its kind, as does one within 60 seconds of a stored punch (`stored`, in order).
void judgeByTime(std::vector<FilePunch> &punches, const std::vector<Key> &stored,
                 const Rules &rules)
{
    const FilePunch *last = nullptr;
    for (FilePunch &p : punches) {
        if (p.kind != FilePunch::Kind::Unknown)
            continue;
        if (last && last->staff == p.staff && p.at - last->at <= kMergeSeconds) {
            p.kind = last->kind;
            continue;
        }
        p.kind = storedKindNear(stored, p.staff, p.at)
                     .value_or(beforeMiddle(p, rules) ? FilePunch::Kind::In : FilePunch::Kind::Out);
        last = &p;
    }
}

// A punch of the file as a key, with its line.
struct Entry
{
    Key key;
    qint64 line;
};

// Decides each punch of the file against the stored ones (`stored`, in order): skipped when one
// of the same second is stored, merged when it lies within 60 seconds of a stored one or of one
// added before it, else added. Returns the punches to add; counts the others in `result`.
std::vector<Entry> decide(const std::vector<Entry> &entries, const std::vector<Key> &stored,
                          PunchImportResult &result)
{
    std::vector<Entry> added;
    Key lastAdded = 0;
    bool addedInGroup = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Key key = entries[i].key;
        Q_ASSERT(timeOf(key) >= kMergeSeconds); // so key - 60 is of the same person and kind
        if (i > 0 && groupOf(key) != groupOf(entries[i - 1].key))
            addedInGroup = false;
        // The nearest stored punch at or after 60 seconds before this one; keys of one person
        // and kind differ by their seconds, and those of another never lie within 60 of them.
        const auto near = std::lower_bound(stored.begin(), stored.end(), key - kMergeSeconds);
        if (near != stored.end() && groupOf(*near) == groupOf(key) &&
            *near <= key + kMergeSeconds) {
            if (std::binary_search(near, stored.end(), key))
                ++result.alreadyStored;
            else
                ++result.merged;
        } else if (addedInGroup && key - lastAdded <= Key(kMergeSeconds)) {
            ++result.merged;
        } else {
            added.push_back(entries[i]);
            lastAdded = key;
            addedInGroup = true;
        }
    }
    return added;
}

// Writes the stored form of a punch's time, "YYYY-MM-DD HH:MM:SS.000", into `out` (23 bytes).
void storedTime(qint64 at, char *out)
{
    int year = 0, month = 0, day = 0;
    QDate::fromJulianDay(at / kSecondsPerDay).getDate(&year, &month, &day);
    const int s = int(at % kSecondsPerDay);
    const auto put = [&](int at, int value, int width) {
        for (int i = at + width - 1; i >= at; --i, value /= 10)
            out[i] = char('0' + value % 10);
    };
    std::memcpy(out, "0000-00-00 00:00:00.000", 23);
    put(0, year, 4);
    put(5, month, 2);
    put(8, day, 2);
    put(11, s / 3600, 2);
    put(14, s / 60 % 60, 2);
    put(17, s % 60, 2);
}

} // namespace

PunchImportResult importPunches(const QString &location, QIODevice &file,
                                const PunchFileLayout &layout, bool skipUnknownStaff,
                                PunchKinds kinds)
{
    const TableDef &def = tables::attendance();
    // Opened first: a missing or damaged table is named before the file is read.
    const std::unique_ptr<TableStore> table = openDeclaredTable(location, def);
    const QSet<int> known = staffNumbers(location);
    const QHash<int, int> clocks = clockNumberMap(location);

    Listing refusing;
    Listing unknown;
    std::vector<FilePunch> punches;
    readPunchFile(
        file, layout,
        [&](const FilePunch &read) {
            // A clock number first; else the staff number itself.
            FilePunch p = read;
            const auto clock = clocks.constFind(p.staff);
            if (clock != clocks.cend())
                p.staff = *clock;
            const bool staffRange = p.staff >= -32768 && p.staff <= 32767;
            if (known.contains(p.staff)) {
                punches.push_back(p);
                return;
            }
            QString what;
            if (clock != clocks.cend()) {
                what = QStringLiteral("考勤号 %1 的员工号 %2 在员工表 ryxx.DB 中没有记录")
                           .arg(read.staff)
                           .arg(p.staff);
            } else if (clocks.isEmpty() && staffRange) {
                what = QStringLiteral("员工号 %1 在员工表 ryxx.DB 中没有记录").arg(p.staff);
            } else {
                what = QStringLiteral("%1 不是考勤号表 kqhm.DB 中的考勤号，也不是员工表 ryxx.DB "
                                      "中的员工号")
                           .arg(read.staff);
            }
            (skipUnknownStaff ? unknown : refusing).add(p.line, what);
        },
        [&](qint64 line, const QString &what) { refusing.add(line, what); });

    PunchImportResult result;
    if (refusing.count > 0) {
        result.refused = true;
        result.problems = refusing.lines;
        result.problemCount = refusing.count;
        return result;
    }
    result.skippedUnknown = unknown.count;
    result.problems = unknown.lines;
    result.problemCount = unknown.count;
    if (punches.empty()) {
        if (unknown.count == 0)
            throw Error(QStringLiteral("文件中没有打卡记录"));
        return result;
    }

    std::sort(punches.begin(), punches.end(), [](const FilePunch &a, const FilePunch &b) {
        return std::tie(a.staff, a.at, a.line) < std::tie(b.staff, b.at, b.line);
    });
    const bool allKnown = std::all_of(punches.begin(), punches.end(), [](const FilePunch &p) {
        return p.kind != FilePunch::Kind::Unknown;
    });
    // Read before the table's transaction, and only when the time of day is needed.
    Rules rules;
    if (kinds == PunchKinds::Time || !allKnown ||
        (kinds == PunchKinds::Auto && layout.format == PunchFormat::AttendanceLog))
        rules = readRules(location);
    if (kinds == PunchKinds::Auto && layout.format == PunchFormat::Csv) {
        // A CSV file's in/out column is a person's word, not a machine's default.
        result.byTime = layout.columns.inOut < 0;
        result.kindsReason = result.byTime ? QStringLiteral("出入按时间判断：文件没有出入一列")
                                           : QStringLiteral("出入按文件的出入一列");
    } else if (kinds == PunchKinds::Auto) {
        result.byTime = !statusesPlausible(punches, rules, result.kindsReason);
    } else {
        result.byTime = kinds == PunchKinds::Time;
        result.kindsReason = result.byTime ? QStringLiteral("出入按时间判断：按所选")
                                           : QStringLiteral("出入按机器状态：按所选");
    }
    if (result.byTime) {
        for (FilePunch &p : punches)
            p.kind = FilePunch::Kind::Unknown;
    }
    qint64 from = punches.front().at;
    qint64 until = from;
    for (const FilePunch &p : punches) {
        from = std::min(from, p.at);
        until = std::max(until, p.at);
    }

    // The table named too: what the table refuses concerns it as much as the line.
    const TableStore::RecordPlace place = [&](qint64 line, const QString &field) {
        const QString at = QStringLiteral("%1，第 %2 行").arg(table->location()).arg(line);
        return field.isEmpty() ? at + u'：' : QStringLiteral("%1，“%2”：").arg(at, field);
    };
    table->load({1, 2, 3}, place, [&](TableStore::Loader &loader) {
        // Those within 60 seconds of the file's first and last punch can take part as well.
        const std::vector<Key> stored =
            storedPunches(location, from - kMergeSeconds, until + kMergeSeconds + 1);
        judgeByTime(punches, stored, rules);
        std::vector<Entry> entries;
        entries.reserve(punches.size());
        for (const FilePunch &p : punches)
            entries.push_back({keyOf(p.staff, p.kind == FilePunch::Kind::Out, p.at), p.line});
        std::vector<FilePunch>().swap(punches);
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
            return std::tie(a.key, a.line) < std::tie(b.key, b.line);
        });
        std::vector<Entry> added = decide(entries, stored, result);
        // Stored in the order of their times, as a clock machine would have stored them.
        std::sort(added.begin(), added.end(), [](const Entry &a, const Entry &b) {
            return std::tuple(timeOf(a.key), staffOf(a.key), a.line) <
                   std::tuple(timeOf(b.key), staffOf(b.key), b.line);
        });
        static const QByteArray in = QByteArrayLiteral("入");
        static const QByteArray out = QByteArrayLiteral("出");
        char time[23];
        fieldtext::StoredValue values[3];
        values[0].type = fieldtext::StoredValue::Number;
        values[1].type = values[2].type = fieldtext::StoredValue::Text;
        for (const Entry &e : added) {
            values[0].number = staffOf(e.key);
            values[1].text = isOut(e.key) ? out : in;
            storedTime(timeOf(e.key), time);
            values[2].text = QByteArrayView(time, 23);
            loader.add(values, e.line);
        }
        result.added = qint64(added.size());
    });
    return result;
}

QString resultHeadline(const PunchImportResult &r)
{
    if (r.refused)
        return QStringLiteral("没有导入任何打卡记录：%1 行不能导入。").arg(r.problemCount);
    QString text = QStringLiteral("导入了 %1 条打卡记录；已有而跳过 %2 条，60 秒内重复而合并 %3 条")
                       .arg(r.added)
                       .arg(r.alreadyStored)
                       .arg(r.merged);
    if (r.skippedUnknown > 0)
        text += QStringLiteral("，员工号未知而未导入 %1 条").arg(r.skippedUnknown);
    text += u'。';
    if (!r.kindsReason.isEmpty())
        text += r.kindsReason + u'。';
    return text;
}

QString resultLines(const PunchImportResult &r)
{
    QStringList lines;
    for (const PunchLineProblem &p : r.problems)
        lines << QStringLiteral("第 %1 行：%2").arg(p.line).arg(p.what);
    if (r.problemCount > r.problems.size())
        lines << QStringLiteral("……共 %1 行，只列出了前 %2 行。")
                     .arg(r.problemCount)
                     .arg(r.problems.size());
    return lines.join(u'\n');
}

QString resultText(const PunchImportResult &r)
{
    const QString lines = resultLines(r);
    return lines.isEmpty() ? resultHeadline(r) : resultHeadline(r) + u'\n' + lines;
}

} // namespace attendance
