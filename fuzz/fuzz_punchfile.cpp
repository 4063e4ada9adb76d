// A file of punches, looked at as the dialog does (encoding, format, the first rows), read as
// an attendance log or as CSV in either encoding with any columns, then imported into an empty
// clock table beside a staff table of numbers 1 to 5. What is read is a real punch; an import
// stores all or nothing; the same file again adds nothing.
//
// Input: format, encoding, the four columns, whether unknown staff is left out, then the file.
#include "attendance/clocknumbers.h"
#include "attendance/punchfile.h"
#include "attendance/punchimport.h"
#include "data/tables.h"
#include "fuzz/fuzzsupport.h"
#include "platform/core/error.h"
#include "platform/db/tablestore.h"
#include "tools/tabletool.h"

#include <QBuffer>
#include <QDate>
#include <QTemporaryDir>

using namespace attendance;

namespace {

qint64 storedCount(const QString &folder)
{
    const auto store = openDeclaredTable(folder, tables::attendance());
    fuzz::require(store->integrityProblems().isEmpty(), "table file damaged");
    return store->count();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    // The tables, made once, with the empty clock table kept to start each input from.
    static const QByteArray emptyClock = [] {
        tabletool::createTables(dir.path());
        QByteArray staff("员工号\n1\n2\n3\n4\n5\n");
        QBuffer csv(&staff);
        csv.open(QIODevice::ReadOnly);
        tabletool::importCsv(dir.filePath(QStringLiteral("ryxx.DB")), csv);
        return fuzz::readFile(dir.filePath(QStringLiteral("cqjl.DB")));
    }();
    const QString clock = dir.filePath(QStringLiteral("cqjl.DB"));
    fuzz::writeFile(clock, emptyClock);

    fuzz::Input in(data, size);
    PunchFileLayout layout;
    layout.format = in.pick(2) ? PunchFormat::Csv : PunchFormat::AttendanceLog;
    layout.encoding = TextEncoding(in.pick(4));
    const PunchColumns columns{in.pick(4), in.pick(4), in.pick(5) - 1, in.pick(5) - 1};
    if (layout.format == PunchFormat::Csv)
        layout.columns = columns;
    const bool skipUnknown = in.pick(2);
    QByteArray bytes = in.rest();
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);

    // What a look at the file finds, as the dialog and the tool look before reading.
    try {
        const TextEncoding detected = detectEncoding(file);
        fuzz::require(file.pos() == 0, "a look at the encoding that does not go back to the start");
        const PunchFormat guessed = guessFormat(file, detected);
        const PunchFileSample sample = samplePunchFile(file, guessed, detected, 20);
        fuzz::require(sample.rows.size() == sample.lines.size() && sample.rows.size() <= 20,
                      "a sample of other rows than lines");
        guessColumns(sample.header);
    } catch (const Error &) {
        // No text, an empty file, or a CSV file that does not read: the import says so below.
    }
    fuzz::require(file.pos() == 0, "a look that does not go back to the start");

    // What the reader gives, line by line.
    qint64 known = 0;
    qint64 unknown = 0;
    qint64 lastLine = 0;
    QString readError;
    try {
        readPunchFile(
            file, layout,
            [&](const FilePunch &p) {
                fuzz::require(p.line > lastLine, "lines out of order");
                lastLine = p.line;
                fuzz::require(QDate::fromJulianDay(p.at / kSecondsPerDay).isValid() &&
                                  p.at % kSecondsPerDay >= 0,
                              "a punch at no time");
                fuzz::require(p.staff >= -32768 && p.staff <= kMostClockNumber,
                              "a number neither staff nor clock number");
                fuzz::require(p.kind == kindOfStatus(p.status) &&
                                  (layout.format == PunchFormat::AttendanceLog ||
                                   (p.status != kNoStatus) == (layout.columns.inOut >= 0)),
                              "a kind where there is none or none where there is one");
                (p.staff >= 1 && p.staff <= 5 ? known : unknown) += 1;
            },
            [&](qint64 line, const QString &what) {
                fuzz::require(line > lastLine && !what.isEmpty(), "a problem out of order");
                lastLine = line;
            });
    } catch (const Error &e) {
        readError = e.message();
    }

    PunchImportResult result;
    QString error;
    try {
        result = importPunches(dir.path(), file, layout, skipUnknown);
    } catch (const Error &e) {
        error = e.message();
    }
    const qint64 stored = storedCount(dir.path());
    fuzz::require(readError.isEmpty() || error == readError, "read and import disagree", error);
    if (!error.isEmpty() || result.refused) {
        fuzz::require(stored == 0, "a refused import stored punches", error);
        fuzz::require(!error.isEmpty() || !result.problems.isEmpty(), "a refusal without lines");
        return 0;
    }
    fuzz::require(result.problems.size() <= kListedLines &&
                      result.problemCount >= result.problems.size(),
                  "too many lines listed");
    fuzz::require(stored == result.added, "punches lost", resultText(result));
    fuzz::require(result.added + result.merged == known && result.alreadyStored == 0,
                  "punches miscounted", resultText(result));
    fuzz::require(result.skippedUnknown == (skipUnknown ? unknown : 0), "unknown staff miscounted",
                  resultText(result));

    // The same file again adds nothing.
    const PunchImportResult again = importPunches(dir.path(), file, layout, skipUnknown);
    fuzz::require(again.added == 0 &&
                      again.alreadyStored + again.merged == result.added + result.merged,
                  "a second import added punches", resultText(again));
    fuzz::require(storedCount(dir.path()) == stored, "a second import changed the table");
    return 0;
}
