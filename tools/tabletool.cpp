#include "tools/tabletool.h"

#include "attendance/clocknumbers.h"
#include "attendance/monthreader.h"
#include "attendance/rulefiles.h"
#include "attendance/summaryexport.h"
#include "attendance/summarytable.h"
#include "data/tables.h"
#include "platform/core/error.h"
#include "platform/db/csv.h"
#include "platform/db/fieldkind.h"
#include "platform/db/fieldtext.h"
#include "platform/db/storageengine.h"
#include "platform/db/tablestore.h"
#include "platform/db/textreader.h"
#include "tools/sampledata.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <vector>

namespace tabletool {

namespace {

// A table opened for the tool's work, checked against its declaration.
class OpenTable
{
public:
    explicit OpenTable(const Table &table)
    {
        m_def = tables::byFileName(table.name);
        if (!m_def) {
            const bool server = !tablesAreFiles(table.location);
            throw Error(QStringLiteral("'%1' is not one of the %2 (%3)")
                            .arg(server ? table.name : QDir(table.location).filePath(table.name),
                                 server ? QStringLiteral("tables") : QStringLiteral("table files"),
                                 names(server).join(QStringLiteral(", "))));
        }
        m_store = openDeclaredTable(table.location, *m_def, table.name);
    }

    // The ten tables' names: their files', or on a server their own.
    static QStringList names(bool server)
    {
        QStringList names;
        for (const TableDef &def : tables::allFiles())
            names << (server ? def.baseName() : def.fileName);
        return names;
    }

    const TableDef &def() const { return *m_def; }
    TableStore &store() const { return *m_store; }

private:
    const TableDef *m_def = nullptr;
    std::unique_ptr<TableStore> m_store;
};

// The titles of a CSV header for a message: a file that is no CSV file can have a long first
// line of anything.
QString headerText(const QStringList &header)
{
    QStringList titles;
    for (const QString &title : header.mid(0, 12))
        titles << (title.size() > 20 ? title.left(20) + u'…' : title);
    if (header.size() > 12)
        titles << QStringLiteral("…");
    return titles.join(QStringLiteral("、"));
}

// The column of a file's header that `text` names: its title (letter case not minded) or its
// number counted from 1; -1 for "none" where that is allowed.
int headerColumn(const QStringList &header, const QString &text, const char *option,
                 bool noneAllowed)
{
    if (noneAllowed && text == u"none")
        return -1;
    bool number = false;
    const int n = text.toInt(&number);
    // Without a header, a line's columns are not known before it is read.
    if (number && n >= 1 && (n <= header.size() || header.isEmpty()))
        return n - 1;
    if (header.isEmpty()) {
        throw Error(QStringLiteral("%1 %2：文件没有标题行，列要用列号指明（从 1 数起）")
                        .arg(QLatin1StringView(option), text));
    }
    for (qsizetype i = 0; !number && i < header.size(); ++i) {
        if (header[i].compare(text.trimmed(), Qt::CaseInsensitive) == 0)
            return int(i);
    }
    throw Error(QStringLiteral("%1 %2：文件没有这一列；它的列是 %3")
                    .arg(QLatin1StringView(option), text, headerText(header)));
}

// Refuses a CSV header that names `column` more than once: the column meant is not known.
void requireOneColumnNamed(const QStringList &header, int column, const QString &file,
                           const char *option)
{
    const QString title = header[column].trimmed();
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (i != column && header[i].trimmed().compare(title, Qt::CaseInsensitive) == 0) {
            throw Error(QStringLiteral("“%1”第 1 行：列名“%2”出现了两次（第 %3 列和第 %4 列）；"
                                       "请用 %5 加列号指明要用的一列")
                            .arg(file, fieldtext::excerpt(title))
                            .arg(std::min<qsizetype>(column, i) + 1)
                            .arg(std::max<qsizetype>(column, i) + 1)
                            .arg(QLatin1StringView(option)));
        }
    }
}

bool isRuleFile(const TableDef &def)
{
    return std::any_of(tables::ruleFiles().cbegin(), tables::ruleFiles().cend(),
                       [&](const TableDef &rule) { return rule.fileName == def.fileName; });
}

// A rule file that a folder of the program's earlier versions lacks: without it, one school day
// holds for all.
bool isScheduleFile(const TableDef &def)
{
    return def.fileName == tables::schedules().fileName ||
           def.fileName == tables::assignments().fileName;
}

bool isClockNumbers(const TableDef &def)
{
    return def.fileName == tables::clockNumbers().fileName;
}

// A table a folder may lack: the rule tables (the default rules apply) and the clock numbers
// (none then).
bool isOptional(const TableDef &def)
{
    return isRuleFile(def) || isClockNumbers(def);
}

// Says that the tables `names` (file names) at `location` exist already, then `outcome`: their
// files' paths, or the server once and the tables' names there.
Error existing(const QString &location, const QStringList &names, const QString &outcome)
{
    QStringList listed;
    const bool server = !tablesAreFiles(location);
    for (const QString &name : names)
        listed << (server ? tables::byFileName(name)->baseName() : tableLocation(location, name));
    const QString list = listed.join(QStringLiteral(", "));
    if (!server) {
        return Error(QStringLiteral("These table files exist already%1: %2").arg(outcome, list));
    }
    return Error(QStringLiteral("%1: these tables exist already%2: %3")
                     .arg(describeLocation(location), outcome, list));
}

// Says that the table `name` at `location` is missing.
QString missing(const QString &location, const QString &name)
{
    if (!tablesAreFiles(location))
        return QStringLiteral("%1: the table does not exist").arg(tableLocation(location, name));
    return QStringLiteral("Table file '%1' is missing").arg(tableLocation(location, name));
}

// The names of the ten tables that exist at `location`.
QStringList existingTables(const QString &location)
{
    QStringList names;
    for (const TableDef &def : tables::allFiles()) {
        if (tableExists(location, def.fileName))
            names << def.fileName;
    }
    return names;
}

// A digest of each record of a table in key order, of its values' stored text: both engines
// give the same text for the kinds of the ten tables.
using RecordDigest = std::array<char, 20>;
std::vector<RecordDigest> recordDigests(const OpenTable &table)
{
    std::vector<RecordDigest> digests;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const qsizetype fields = table.def().fields.size();
    table.store().scan([&](qint64, const fieldtext::StoredValue *values) {
        hash.reset();
        for (qsizetype i = 0; i < fields; ++i) {
            const fieldtext::StoredValue &v = values[i];
            // Marked and measured, so that no two different records hash the same text.
            const QByteArray text = v.type == fieldtext::StoredValue::Number
                                        ? QByteArray::number(v.number)
                                        : v.text.toByteArray();
            hash.addData(v.type == fieldtext::StoredValue::Blank
                             ? QByteArray("B")
                             : "T" + QByteArray::number(text.size()) + ':' + text);
        }
        RecordDigest &d = digests.emplace_back();
        const QByteArrayView result = hash.resultView();
        std::copy(result.begin(), result.end(), d.begin());
    });
    return digests;
}

// Copies the records of `from` into the empty table `to`, every field, record numbers and all.
qint64 copyRecords(const OpenTable &from, const OpenTable &to)
{
    QList<int> fields;
    for (qsizetype i = 0; i < from.def().fields.size(); ++i)
        fields << int(i);
    const QString source = from.store().location();
    const TableStore::RecordPlace place = [&](qint64 key, const QString &field) {
        return field.isEmpty()
                   ? QStringLiteral("%1, record %2: ").arg(source).arg(key)
                   : QStringLiteral("%1, record %2, field '%3': ").arg(source).arg(key).arg(field);
    };
    qint64 count = 0;
    to.store().load(fields, place, [&](TableStore::Loader &loader) {
        from.store().scan([&](qint64 key, const fieldtext::StoredValue *values) {
            loader.add(values, key);
            ++count;
        });
    });
    return count;
}

// "1 record", "25 records".
QString recordCount(qint64 count)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("record")
                                                             : QStringLiteral("records"));
}

// How the records of `to` compare with those of `from`, for the line migrate prints.
QString comparison(const OpenTable &from, const OpenTable &to, bool *equal)
{
    const std::vector<RecordDigest> source = recordDigests(from);
    const std::vector<RecordDigest> target = recordDigests(to);
    *equal = false;
    if (source.size() != target.size())
        return QStringLiteral("but the server holds %1").arg(target.size());
    const auto differ = std::mismatch(source.begin(), source.end(), target.begin());
    if (differ.first != source.end()) {
        return QStringLiteral("but record %1 in key order differs on the server")
            .arg(differ.first - source.begin() + 1);
    }
    *equal = true;
    return QStringLiteral("contents equal");
}

} // namespace

Table tableFile(const QString &path)
{
    const QFileInfo info(path);
    return {info.absolutePath(), info.fileName()};
}

void createTables(const QString &location)
{
    requireLocation(location);
    QString refused;
    if (!canCreateTables(location, &refused) && !refused.isEmpty())
        throw Error(refused);
    const QStringList there = existingTables(location);
    for (const TableDef &def : tables::allFiles()) {
        if (!there.contains(def.fileName) && !isRuleFile(def))
            createTable(location, def);
    }
    // The rule tables start with the default rules.
    attendance::createRuleFiles(location);
    if (!there.isEmpty())
        throw existing(location, there, QStringLiteral(" and were left untouched"));
}

void createSample(const QString &location)
{
    requireLocation(location);
    const QStringList there = existingTables(location);
    if (!there.isEmpty())
        throw existing(location, there, QStringLiteral("; nothing was written"));
    inOneTransaction(location, [&] {
        createTables(location);
        for (const TableDef &def : tables::allFiles()) {
            const QList<QList<QVariant>> records = sampledata::records(def);
            if (records.isEmpty())
                continue;
            OpenTable table({location, def.fileName});
            TableStore &store = table.store();
            store.load(
                store.insertableFields(), [](qint64, const QString &) { return QString(); },
                [&](TableStore::Loader &loader) {
                    for (const QList<QVariant> &record : records)
                        loader.add(record, 0);
                });
        }
    });
}

qint64 importCsv(const Table &tableName, QIODevice &csv)
{
    OpenTable table(tableName);
    const QString where0 =
        (!tablesAreFiles(tableName.location) ? table.store().location()
                                             : QDir(tableName.location).filePath(tableName.name)) +
        QStringLiteral(": ");
    // A file the reader cannot take is named in the table's words, as a refused value is.
    const auto named = [&](auto read) {
        try {
            return read();
        } catch (const Error &e) {
            throw Error(where0 + e.message());
        }
    };
    TextReader text(csv, named([&] { return detectEncoding(csv); }));
    CsvReader reader(text);
    std::vector<std::string> raw;
    const auto next = [&] { return named([&] { return reader.next(raw); }); };
    if (!next())
        throw Error(where0 +
                    QStringLiteral("the CSV file is empty; it needs a header row of field names"));

    QList<const FieldDef *> fields;
    QList<int> indexes;
    for (const std::string &name : raw) {
        const FieldDef *f =
            table.def().field(QString::fromUtf8(name.data(), qsizetype(name.size())));
        if (!f) {
            throw Error(where0 + QStringLiteral("line 1: '%1' is not a field of the table; its "
                                                "fields are %2")
                                     .arg(fieldtext::excerpt(QString::fromStdString(name)), [&] {
                                         QStringList n;
                                         for (const FieldDef &d : table.def().fields)
                                             n << d.name;
                                         return n.join(QStringLiteral(", "));
                                     }()));
        }
        if (fields.contains(f))
            throw Error(where0 +
                        QStringLiteral("line 1: the field '%1' is named twice").arg(f->name));
        fields << f;
        indexes << int(f - table.def().fields.data());
    }

    const TableStore::RecordPlace where = [&](qint64 line, const QString &field) {
        return field.isEmpty()
                   ? where0 + QStringLiteral("line %1: ").arg(line)
                   : where0 + QStringLiteral("line %1, field '%2': ").arg(line).arg(field);
    };
    // A rule table takes only the rules that the summary can use, checked as it reads them; the
    // clock numbers only numbers in range for staff that there is.
    const bool rules = isRuleFile(table.def());
    const bool clockNumbers = isClockNumbers(table.def());
    const QSet<int> staff =
        clockNumbers ? attendance::staffNumbers(tableName.location) : QSet<int>();
    // A schedule's name is how assignments find it: one the table or the file has already would
    // make the rules unreadable.
    const bool schedules = table.def().fileName == tables::schedules().fileName;
    QSet<QString> scheduleNames;
    if (schedules) {
        for (const StoredRecord &stored : table.store().fetch(0, true, table.store().count(), 0))
            scheduleNames.insert(stored.values.value(1).toString());
    }
    const auto checkRecord = [&](qint64 line, const fieldtext::StoredValue *values) {
        QList<QVariant> record(table.def().fields.size());
        for (qsizetype i = 0; i < fields.size(); ++i)
            record[indexes[i]] = fieldtext::valueOf(*fields[i], values[i]);
        std::optional<attendance::RuleProblem> problem;
        if (!clockNumbers)
            problem = attendance::ruleRecordProblem(table.def(), record);
        else if (record[1].isNull())
            problem = attendance::RuleProblem{1, QStringLiteral("员工号是空的")};
        else // a blank number is out of range, as 0 is
            problem = attendance::clockNumberProblem({record[0].toInt(), record[1].toInt()}, staff);
        if (!problem && schedules && scheduleNames.contains(record[1].toString()))
            problem = attendance::RuleProblem{
                1, QStringLiteral("班次名称“%1”重复。").arg(record[1].toString())};
        if (problem)
            throw Error(where(line, table.def().fields[problem->field].name) + problem->what);
        if (schedules)
            scheduleNames.insert(record[1].toString());
    };
    qint64 count = 0;
    table.store().load(indexes, where, [&](TableStore::Loader &loader) {
        std::vector<fieldtext::StoredValue> values(size_t(fields.size()));
        std::vector<QByteArray> buffers(size_t(fields.size()));
        while (next()) {
            const qint64 line = reader.line();
            if (raw.size() == 1 && raw[0].empty())
                continue; // an empty line
            if (raw.size() != size_t(fields.size())) {
                throw Error(where(line, QString()) +
                            QStringLiteral("%1 values where the header names %2 fields")
                                .arg(raw.size())
                                .arg(fields.size()));
            }
            for (qsizetype i = 0; i < fields.size(); ++i) {
                const std::string &text = raw[size_t(i)];
                try {
                    values[size_t(i)] = fieldtext::strictStoredValue(
                        *fields[i], QByteArrayView(text.data(), qsizetype(text.size())),
                        &buffers[size_t(i)]);
                } catch (const Error &e) {
                    throw Error(where(line, fields[i]->name) + e.message());
                }
            }
            if (rules || clockNumbers)
                checkRecord(line, values.data());
            loader.add(values.data(), line);
            ++count;
        }
    });
    return count;
}

attendance::PunchImportResult importPunches(const Table &table, const QString &punchFile,
                                            const PunchOptions &options)
{
    const TableDef *def = tables::byFileName(table.name);
    if (!def || def->fileName != tables::attendance().fileName) {
        if (!tablesAreFiles(table.location)) {
            throw Error(QStringLiteral("“%1”不是出勤表 %2")
                            .arg(table.name, tables::attendance().baseName()));
        }
        throw Error(
            QStringLiteral("“%1”不是出勤表文件 %2")
                .arg(QDir(table.location).filePath(table.name), tables::attendance().fileName));
    }
    QFile file(punchFile);
    if (QFileInfo(punchFile).isDir() || !file.open(QIODevice::ReadOnly)) {
        throw Error(QStringLiteral("读不了“%1”：%2")
                        .arg(punchFile, QFileInfo(punchFile).isDir() ? QStringLiteral("这是文件夹")
                                                                     : file.errorString()));
    }
    attendance::PunchFileLayout layout;
    layout.encoding =
        options.encoding ? *options.encoding : detectEncoding(file, TextLanguage::Chinese);
    layout.format =
        options.format ? *options.format : attendance::guessFormat(file, layout.encoding);
    const bool csv = layout.format == attendance::PunchFormat::Csv;
    const QStringList header =
        attendance::samplePunchFile(file, layout.format, layout.encoding, 0).header;
    // A log's columns not given are found on each line.
    const attendance::PunchColumns found =
        csv ? attendance::guessColumns(header) : attendance::PunchColumns{};
    attendance::PunchColumns &c = layout.columns;
    const auto column = [&](const QString &given, int guessed, const char *option,
                            bool noneAllowed) {
        const int found =
            given.isNull() ? guessed : headerColumn(header, given, option, noneAllowed);
        // Found by its title, it is the one meant only when no other bears the title.
        bool number = false;
        (void)given.toInt(&number);
        if (found >= 0 && !number)
            requireOneColumnNamed(header, found, punchFile, option);
        return found;
    };
    c.staff = column(options.staff, found.staff, "--staff", false);
    c.date = column(options.date, found.date, "--date", false);
    // A time column guessed beside a date column given could split what that holds.
    c.time = column(options.time, options.date.isNull() ? found.time : -1, "--time", true);
    c.inOut = column(options.inOut, found.inOut, "--inout", true);
    if (csv && (c.staff < 0 || c.date < 0)) {
        throw Error(QStringLiteral("“%1”没有哪一列的列名是%2；请用 %3 指明（它的列是 %4）")
                        .arg(punchFile,
                             c.staff < 0 ? QStringLiteral("员工号") : QStringLiteral("日期"),
                             c.staff < 0 ? QStringLiteral("--staff") : QStringLiteral("--date"),
                             headerText(header)));
    }
    if (c.time >= 0 && c.date < 0)
        throw Error(QStringLiteral("--time 要和 --date 一起用"));
    // A log whose status is said to be no column: its punches are judged by their time.
    attendance::PunchKinds kinds = options.kinds;
    if (!csv && c.inOut < 0 && options.inOut == u"none") {
        if (kinds == attendance::PunchKinds::Status)
            throw Error(
                QStringLiteral("--inout none 不能和 --kinds status 一起用：没有出入状态可按"));
        kinds = attendance::PunchKinds::Time;
    }
    return attendance::importPunches(table.location, file, layout, options.skipUnknownStaff, kinds);
}

ClockNumbersResult importClockNumbers(const QString &location, const QString &csvFile)
{
    requireLocation(location);
    QFile file(csvFile);
    if (QFileInfo(csvFile).isDir() || !file.open(QIODevice::ReadOnly)) {
        throw Error(QStringLiteral("读不了“%1”：%2")
                        .arg(csvFile, QFileInfo(csvFile).isDir() ? QStringLiteral("这是文件夹")
                                                                 : file.errorString()));
    }
    const QList<attendance::ClockNumber> read = [&] {
        try {
            return attendance::clockNumbersFromCsv(file);
        } catch (const Error &e) {
            throw Error(QStringLiteral("“%1”：%2").arg(csvFile, e.message()));
        }
    }();
    // The file's numbers added to those kept, a number kept given the file's staff number.
    QList<attendance::ClockNumber> numbers = attendance::readClockNumbers(location);
    ClockNumbersResult result;
    for (const attendance::ClockNumber &n : read) {
        const auto kept =
            std::find_if(numbers.begin(), numbers.end(),
                         [&](const attendance::ClockNumber &k) { return k.clock == n.clock; });
        if (kept == numbers.end()) {
            numbers << n;
            ++result.added;
        } else if (kept->staff != n.staff) {
            kept->staff = n.staff;
            ++result.changed;
        } else {
            ++result.unchanged;
        }
    }
    attendance::writeClockNumbers(location, numbers);
    return result;
}

void exportCsv(const Table &tableName, QIODevice &out)
{
    OpenTable table(tableName);
    std::string line;
    for (const FieldDef &f : table.def().fields) {
        if (!line.empty())
            line.push_back(',');
        appendCsvField(line, f.name.toStdString());
    }
    line.push_back('\n');
    const qsizetype fields = table.def().fields.size();
    table.store().scan([&](qint64, const fieldtext::StoredValue *values) {
        for (qsizetype i = 0; i < fields; ++i) {
            if (i > 0)
                line.push_back(',');
            const fieldtext::StoredValue &v = values[i];
            // A storage may give a whole number as a number rather than as its text.
            if (v.type == fieldtext::StoredValue::Number)
                line += std::to_string(v.number);
            else if (v.type == fieldtext::StoredValue::Text)
                appendCsvField(line, std::string(v.text.data(), size_t(v.text.size())));
        }
        line.push_back('\n');
        if (line.size() > (1u << 16)) {
            out.write(line.data(), qint64(line.size()));
            line.clear();
        }
    });
    out.write(line.data(), qint64(line.size()));
}

bool check(const QString &location, QTextStream &out)
{
    // A server out of reach is one error, not a line begun for the first table.
    requireLocation(location);
    bool allGood = true;
    bool rulesThere = true;
    // Each line is written whole, so that an error that ends the run leaves none half written.
    const auto line = [&](const QString &text) { out << text << '\n' << Qt::flush; };
    for (const TableDef &def : tables::allFiles()) {
        const QString path = tableLocation(location, def.fileName);
        const QString name = def.fileName + QStringLiteral(": ");
        if (!tableExists(location, def.fileName)) {
            if (isClockNumbers(def)) {
                line(name + QStringLiteral("missing; no clock numbers (%1)").arg(path));
            } else if (!isRuleFile(def)) {
                line(name + QStringLiteral("missing (%1)").arg(path));
                allGood = false;
            } else if (isScheduleFile(def)) {
                line(name + QStringLiteral("missing; one schedule applies to all (%1)").arg(path));
            } else {
                // Made with the default rules when the summary first reads them.
                line(name + QStringLiteral("missing; the default rules apply (%1)").arg(path));
                rulesThere = false;
            }
            continue;
        }
        try {
            OpenTable table({location, def.fileName});
            // Values first, so that one outside its kind is named by record and field rather
            // than by the constraint the integrity check finds broken.
            qint64 records = 0;
            table.store().scan([&](qint64, const fieldtext::StoredValue *) { ++records; });
            const QStringList problems = table.store().integrityProblems();
            if (!problems.isEmpty())
                throw Error(
                    QStringLiteral("fails the integrity check: %1").arg(problems.join(u"; ")));
            line(name +
                 QStringLiteral("ok, %1 %2%3")
                     .arg(records)
                     .arg(records == 1 ? QStringLiteral("record") : QStringLiteral("records"))
                     .arg(table.store().readOnly() ? QStringLiteral(", read-only") : QString()));
        } catch (const Error &e) {
            line(name + e.message());
            allGood = false;
        }
    }
    if (rulesThere && allGood) {
        try {
            const attendance::Rules rules = attendance::readRules(location);
            const qsizetype assigned =
                rules.departmentSchedules.size() + rules.staffSchedules.size();
            line(QStringLiteral("rules: ok, %1-%2, %3%4 %5")
                     .arg(attendance::timeText(rules.schedule.start),
                          attendance::timeText(rules.schedule.end))
                     .arg(rules.others.isEmpty() && assigned == 0
                              ? QString()
                              : QStringLiteral("%1 schedules, %2 %3, ")
                                    .arg(rules.others.size() + 1)
                                    .arg(assigned)
                                    .arg(assigned == 1 ? QStringLiteral("assignment")
                                                       : QStringLiteral("assignments")))
                     .arg(rules.calendar.size())
                     .arg(rules.calendar.size() == 1 ? QStringLiteral("calendar entry")
                                                     : QStringLiteral("calendar entries")));
        } catch (const Error &e) {
            line(QStringLiteral("rules: ") + e.message());
            allGood = false;
        }
    }
    return allGood;
}

namespace {

// The tables of the folder `location` that migrate copies, opened and checked against their
// declarations: the five, and the rule tables that are there. Throws when one of the five is
// missing or a table cannot be opened, adding `outcome` to what is missing.
std::vector<OpenTable> folderTables(const QString &location, const QString &outcome)
{
    std::vector<OpenTable> sources;
    for (const TableDef &def : tables::allFiles()) {
        if (tableExists(location, def.fileName))
            sources.emplace_back(Table{location, def.fileName});
        else if (!isOptional(def))
            throw Error(missing(location, def.fileName) + outcome);
    }
    return sources;
}

// Compares each table of `sources` with its copy in the database `conninfo`, a line each on
// `out` as it is done: the number of records, copied when `copied` gives it, and how the copy
// compares. Returns whether all are equal.
bool compareCopies(const std::vector<OpenTable> &sources, const QString &conninfo,
                   const std::vector<qint64> &copied, QTextStream &out)
{
    bool allEqual = true;
    for (size_t i = 0; i < sources.size(); ++i) {
        const OpenTable &source = sources[i];
        const QString name = source.def().baseName();
        QString line;
        bool equal = false;
        if (!copied.empty()) {
            line = QStringLiteral("%1 copied, ").arg(recordCount(copied[i]));
            line += comparison(source, OpenTable({conninfo, source.def().fileName}), &equal);
        } else if (!tableExists(conninfo, source.def().fileName)) {
            line = QStringLiteral("%1, but the server has no such table")
                       .arg(recordCount(source.store().count()));
        } else {
            line = QStringLiteral("%1, ").arg(recordCount(source.store().count()));
            line += comparison(source, OpenTable({conninfo, source.def().fileName}), &equal);
        }
        // Each line is out as soon as it is known: a comparison cut short shows how far it got.
        out << name << ": " << line << '\n' << Qt::flush;
        allEqual = allEqual && equal;
    }
    return allEqual;
}

// Refuses anything but a folder and then a server's connection string, the order migrate takes.
void requireFolderThenServer(const QString &folder, const QString &conninfo)
{
    if (!tablesAreFiles(folder))
        throw Error(QStringLiteral("migrate copies the table files of a folder to a server: give "
                                   "the folder first, then the server's connection string"));
    if (tablesAreFiles(conninfo))
        throw Error(QStringLiteral("'%1' is no connection string of a PostgreSQL server, such "
                                   "as \"host=office-pc dbname=attendance\"")
                        .arg(conninfo));
    requireLocation(folder);
}

} // namespace

bool migrate(const QString &folder, const QString &conninfo, QTextStream &out)
{
    requireFolderThenServer(folder, conninfo);
    // Every table opened and checked against its declaration before anything is written.
    const std::vector<OpenTable> sources =
        folderTables(folder, QStringLiteral("; nothing was written"));
    const QStringList there = existingTables(conninfo);
    if (!there.isEmpty())
        throw existing(conninfo, there, QStringLiteral("; nothing was written"));

    std::vector<qint64> copied;
    inOneTransaction(conninfo, [&] {
        for (const OpenTable &source : sources) {
            createTable(conninfo, source.def());
            copied.push_back(copyRecords(source, OpenTable({conninfo, source.def().fileName})));
        }
    });

    // The copy is stored now: a comparison that cannot finish must not read as a copy refused,
    // which a second run would answer with "these tables exist already".
    try {
        return compareCopies(sources, conninfo, copied, out);
    } catch (const Error &e) {
        const qint64 records = std::accumulate(copied.begin(), copied.end(), qint64(0));
        throw e.rephrased(
            QStringLiteral("The %1 tables were copied and committed (%2), but comparing them "
                           "with the table files could not finish: %3. Compare them again with "
                           "\"vantorel-tables migrate --compare\", the folder and the connection "
                           "string.")
                .arg(sources.size())
                .arg(recordCount(records), e.message()));
    }
}

bool compareMigrated(const QString &folder, const QString &conninfo, QTextStream &out)
{
    requireFolderThenServer(folder, conninfo);
    requireLocation(conninfo);
    return compareCopies(folderTables(folder, QString()), conninfo, {}, out);
}

namespace {

// What a month's summary or sheet is made of.
struct MonthInput
{
    QDate month;
    attendance::Rules rules;
    attendance::Records records;
};

// The records and rules of `month` ("YYYY-MM") at `location`; throws for a folder or month that
// does not exist, a table missing, a table or rule that cannot be read.
MonthInput readMonth(const QString &location, const QString &month)
{
    requireLocation(location);
    const QDate first = attendance::monthFromText(month);
    if (!first.isValid())
        throw Error(
            QStringLiteral("'%1' is not a month; write it as YYYY-MM, e.g. 2026-11").arg(month));
    for (const TableDef &def : tables::all()) {
        if (!tableExists(location, def.fileName))
            throw Error(missing(location, def.fileName));
    }
    return {first, attendance::readRules(location),
            attendance::readRecords(location, first, first)};
}

// Throws when `department` was asked for (not null) and `rows` of it are none, naming those
// there are.
void requireDepartment(const MonthInput &input, const QString &department, qsizetype rows)
{
    if (department.isNull() || rows > 0)
        return;
    const QStringList known =
        attendance::summarizeMonth(input.records, input.rules, input.month, QDate::currentDate())
            .departments();
    throw Error(QStringLiteral("No staff member is in the department '%1'; the departments "
                               "are %2")
                    .arg(department, known.join(QStringLiteral(", "))));
}

void listProblems(const QList<attendance::Problem> &problems, QTextStream &notes)
{
    for (const attendance::Problem &p : problems) {
        notes << p.table << (p.record > 0 ? QStringLiteral(" 记录号 %1").arg(p.record) : QString())
              << "：" << p.what << '\n';
    }
}

} // namespace

void writeSummary(const QString &location, const QString &month, const QString &department,
                  SummaryFormat format, QIODevice *out, const QString &path, QTextStream &notes)
{
    const MonthInput input = readMonth(location, month);
    const attendance::MonthSummary summary = attendance::summarizeMonth(
        input.records, input.rules, input.month, QDate::currentDate(), department);
    requireDepartment(input, department, summary.rows.size());
    if (format == SummaryFormat::Xlsx)
        attendance::writeXlsx(summary, path);
    else
        attendance::writeCsv(summary, *out);
    listProblems(summary.problems, notes);
}

void writeSheet(const QString &location, const QString &month, const QString &department,
                SummaryFormat format, QIODevice *out, const QString &path, QTextStream &notes)
{
    const MonthInput input = readMonth(location, month);
    const attendance::MonthSheet sheet = attendance::monthSheet(
        input.records, input.rules, input.month, QDate::currentDate(), department);
    requireDepartment(input, department, sheet.rows.size());
    if (format == SummaryFormat::Xlsx)
        attendance::writeSheetXlsx(sheet, department, path);
    else
        attendance::writeCsv(sheet, *out);
    listProblems(sheet.problems, notes);
}

} // namespace tabletool
