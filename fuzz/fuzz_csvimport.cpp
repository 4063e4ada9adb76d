// A CSV file imported into an empty table: all records or none, a refusal names where it
// stopped, and the table file stays intact either way.
#include "data/tables.h"
#include "fuzz/fuzzsupport.h"
#include "platform/core/error.h"
#include "platform/storage/sqlite/tablefile.h"
#include "tools/tabletool.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace {

// Opens the file separately and read-only, so the checks see what the import left on disk. Returns
// the first column of the first row, or an empty string when the query fails or returns no row.
QString scalar(const QString &path, const QString &query)
{
    sqlite3 *db = nullptr;
    fuzz::require(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
                      SQLITE_OK,
                  "table file does not open", path);
    sqlite3_stmt *stmt = nullptr;
    QString result;
    if (sqlite3_prepare_v2(db, query.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Shared by every input; each run overwrites the chosen table's file rather than making a new
    // directory.
    static QTemporaryDir dir;
    // The empty files, made once: making one per input would be most of the time.
    static const QList<QByteArray> empty = [] {
        QList<QByteArray> files;
        for (const TableDef &def : tables::all()) {
            const QString path = dir.filePath(QStringLiteral("empty-") + def.fileName);
            tablefile::create(path, def);
            files << fuzz::readFile(path);
        }
        return files;
    }();

    fuzz::Input in(data, size);
    const int table = in.pick(int(tables::all().size()));
    const TableDef &def = tables::all()[table];
    const QString path = dir.filePath(def.fileName);
    // Restores the pristine empty file first, so every input imports into an empty table whatever
    // the last run left.
    fuzz::writeFile(path, empty[table]);

    QByteArray csvBytes = in.rest();
    QBuffer csv(&csvBytes);
    csv.open(QIODevice::ReadOnly);
    qint64 imported = 0;
    QString refusal;
    try {
        imported = tabletool::importCsv(path, csv);
    } catch (const Error &e) {
        refusal = e.message();
        // Any refusal must carry one of these four markers; a message without them fails the run.
        fuzz::require(refusal.contains(QStringLiteral("line ")) ||
                          refusal.contains(QStringLiteral("empty")) ||
                          refusal.contains(QStringLiteral("is not a text file")) ||
                          refusal.contains(QStringLiteral("without a byte-order mark")),
                      "a refusal does not say where", refusal);
    }

    // Checked whether the import was accepted or refused.
    fuzz::require(scalar(path, QStringLiteral("PRAGMA integrity_check")) == u"ok",
                  "table file damaged", refusal);
    const QString count =
        scalar(path, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(def.baseName()));
    // All or none: an accepted import must leave exactly the count it returned, and a refused one
    // must leave zero rows, even if it failed only at its last line.
    fuzz::require(count == QString::number(refusal.isEmpty() ? imported : 0),
                  refusal.isEmpty() ? "records lost" : "a refused import left records",
                  count + u'\n' + refusal);
    return 0;
}
