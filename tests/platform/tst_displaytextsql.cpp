// The display text that SQLite computes for a search against the program's own: over a table of
// values of every kind a table file holds (stored as the program stores them, in the other forms
// that it reads, and damaged), in several locales. The expression must give what
// fieldtext::displayText gives for the value the program reads, and a search must find in the
// storage exactly the records whose display text holds the needle.
#include "platform/db/displaytextsql.h"
#include "platform/db/fieldtext.h"
#include "platform/db/localesettings.h"
#include "platform/db/sqlite.h"
#include "platform/db/tfield.h"
#include "platform/db/ttable.h"
#include "tests/platform/testsupport.h"

#include <QRandomGenerator>
#include <QSet>
#include <QtTest>

Q_DECLARE_METATYPE(LocaleSettings)

namespace {

// Every kind a table file holds, in a table without the file's checks, so that it takes what
// another program might store.
const TableDef &kinds()
{
    static const TableDef def{QStringLiteral("kinds.DB"),
                              {{QStringLiteral("S"), FieldKind::SmallInt},
                               {QStringLiteral("I"), FieldKind::Integer},
                               {QStringLiteral("L"), FieldKind::LargeInt},
                               {QStringLiteral("T"), FieldKind::String, 4},
                               {QStringLiteral("M"), FieldKind::Memo},
                               {QStringLiteral("D"), FieldKind::Date},
                               {QStringLiteral("W"), FieldKind::DateTime}},
                              {}};
    return def;
}

// Rows of stored values (SQL literals), one column of kinds() each; NULL where a row has none.
const QStringList &storedRows()
{
    static const QStringList rows{
        // As the program stores them.
        "0, 0, 0, 'ab', 'Hello World', '2026-11-03', '2026-11-03 08:05:00.000'",
        "-5, 2147483647, 9223372036854775807, 'AbC', '张三 李四', '2026-01-01', "
        "'2026-11-03 00:00:00.000'",
        "32767, -2147483648, -1, '张三', '', '0001-01-01', '2026-11-03 13:45:59.999'",
        "-32768, 12, 1001, '', 'x%_y', '9999-12-31', '2026-11-03 12:00:00.000'",
        "1001, 1001, 20261103, 'a b', 'Lü 1001', '2026-12-09', '2026-11-03 00:30:07.000'",
        "7, NULL, NULL, NULL, NULL, '2024-02-29', '2026-11-03 00:00:00.500'",
        "NULL, NULL, NULL, NULL, NULL, NULL, '2026-12-31 23:59:59.000'",
        // In the other forms the program reads.
        "NULL, NULL, NULL, NULL, NULL, NULL, '2026-11-03T08:05'",
        "NULL, NULL, NULL, NULL, NULL, NULL, '2026-11-03 08:05'",
        "NULL, NULL, NULL, NULL, NULL, NULL, '2026-11-03 08:05:07.5'",
        "NULL, NULL, NULL, NULL, NULL, NULL, '2026-11-03 00:00'",
        "NULL, NULL, NULL, NULL, NULL, NULL, '2026-11-03T21:09:30.12'",
        // Damaged: each reads as blank.
        "40000, 2147483648, 'x', 'abcde', 5, '2026-02-30', '2026-11-03 24:00:00.000'",
        "'abc', 'abc', 1.5, 12, x'00', '2026-11-3', '2026-11-03 08:60:00.000'",
        "3.5, 1.0, NULL, NULL, NULL, '2026-11-03 08:00:00', '2026-11-03 08:05:'",
        "NULL, NULL, NULL, NULL, NULL, '0000-01-01', '2026-11-03 08:05:07.'",
        "NULL, NULL, NULL, NULL, NULL, 20261103, '2026-11-03 08:05:07.1234'",
        "NULL, NULL, NULL, NULL, NULL, '2026-13-01', '2026-02-30 08:00'",
        "NULL, NULL, NULL, NULL, NULL, '2026-11-03x', '2026-11-03 08:05Z'",
        "NULL, NULL, NULL, NULL, NULL, NULL, '2026-11-03'",
        "NULL, NULL, NULL, NULL, NULL, NULL, '0000-11-03 08:05:00.000'",
        "NULL, NULL, NULL, NULL, NULL, NULL, '2026-11-03 8:05:00.000'",
    };
    return rows;
}

void addLocales()
{
    QTest::addColumn<LocaleSettings>("locale");
    for (const char *name : {"zh_CN", "en_US", "de_DE", "ko_KR", "C"})
        QTest::newRow(name) << LocaleSettings::fromLocale(QLocale(QString::fromLatin1(name)));
    for (const char *name : {"dmy", "mdy12", "before", "zero12", "dots", "packed", "one number"})
        QTest::newRow(name) << testLocale(QString::fromLatin1(name));
}

// The table of storedRows(), opened as the program opens it.
struct Values
{
    Values() : table(nullptr)
    {
        folder.sql("kinds.DB", "CREATE TABLE kinds (S SMALLINT, I INTEGER, L BIGINT, T VARCHAR(4), "
                               "M TEXT, D DATE, W DATETIME)");
        for (const QString &row : storedRows())
            folder.sql("kinds.DB", QStringLiteral("INSERT INTO kinds VALUES (%1)").arg(row));
        testtable::declare(table, "kinds1", folder.path(), kinds());
        MessageBoxRecorder quiet;
        // Rows holding damaged values raise their problem when they become current.
        errorOf([&] { table.Open(); });
    }

    // The display text of every field of every record, as the program shows it.
    QList<QStringList> shown(const LocaleSettings &locale)
    {
        QList<QStringList> rows;
        errorOf([&] { table.First(); });
        for (qsizetype r = 0; r < storedRows().size(); ++r) {
            QStringList row;
            for (const TField *f : table.Fields())
                row << fieldtext::displayText(f->def(), f->Value(), locale);
            rows << row;
            errorOf([&] { table.Next(); });
        }
        return rows;
    }

    TableFolder folder{true};
    TTable table;
};

// The search's own definition: ASCII letters match either case, nothing else is folded.
QString foldAscii(QString text)
{
    for (QChar &c : text) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return text;
}

bool shows(const QString &text, const QString &needle)
{
    return !needle.isEmpty() && foldAscii(text).contains(foldAscii(needle));
}

QString keysText(const QList<qint64> &keys)
{
    QStringList texts;
    for (qint64 key : keys)
        texts << QString::number(key);
    return texts.join(u',');
}

// The keys of the records that Find goes to, forward from the last record round to the first
// one found again: every match in key order.
QList<qint64> walk(TTable &table, const TextSearch &search)
{
    MessageBoxRecorder quiet;
    QList<qint64> found;
    // A record holding a damaged value raises its problem once it is current.
    errorOf([&] { table.Last(); });
    for (;;) {
        auto result = TDataSet::FindResult::Found;
        errorOf([&] { result = table.Find(search, true); });
        if (result == TDataSet::FindResult::NotFound || found.contains(table.currentKey()))
            return found;
        found << table.currentKey();
    }
}

} // namespace

class DisplayTextSqlTest : public QObject
{
    Q_OBJECT
private slots:
    void expressionGivesTheDisplayText_data() { addLocales(); }
    void expressionGivesTheDisplayText();
    void searchFindsWhatTheDisplayTextHolds_data() { addLocales(); }
    void searchFindsWhatTheDisplayTextHolds();
};

void DisplayTextSqlTest::expressionGivesTheDisplayText()
{
    QFETCH(LocaleSettings, locale);
    Values values;
    const QList<QStringList> shown = values.shown(locale);
    QStringList columns;
    for (const FieldDef &f : kinds().fields)
        columns << displaytextsql::expression(f, sqlite::quoted(f.name), locale);
    sqlite3 *db = nullptr;
    sqlite3_open(values.folder.file("kinds.DB").toUtf8().constData(), &db);
    {
        SqliteStatement select(
            db, QStringLiteral("SELECT %1 FROM kinds ORDER BY rowid").arg(columns.join(u',')));
        for (const QStringList &row : shown) {
            QVERIFY(select.step());
            for (int c = 0; c < row.size(); ++c) {
                QVERIFY(select.columnType(c) == SQLITE_NULL || select.columnType(c) == SQLITE_TEXT);
                QCOMPARE(select.columnText(c), row[c]);
            }
        }
    }
    sqlite3_close(db);
}

// Needles cut from every text shown, in both cases, and some that nothing shows: each search
// in all fields and in each field alone counts and finds the records the texts say.
void DisplayTextSqlTest::searchFindsWhatTheDisplayTextHolds()
{
    QFETCH(LocaleSettings, locale);
    Values values;
    const QList<QStringList> shown = values.shown(locale);
    QStringList cut;
    for (const QStringList &row : shown) {
        for (const QString &text : row) {
            for (qsizetype at = 0; at < text.size(); ++at) {
                for (qsizetype length = 1; length <= 6 && at + length <= text.size(); ++length)
                    cut << text.mid(at, length) << text.mid(at, length).toUpper();
            }
        }
    }
    cut.removeDuplicates();
    QStringList needles{"9:61", "2026/13", "zz",  "13:", " 0", ":00", "-",  "1001",  "AM",
                        "am",   "::",      "/ :", ". .", "..", "- :", "pm", " 上午", ":"};
    QRandomGenerator random(7);
    for (int i = 0; i < 200 && !cut.isEmpty(); ++i)
        needles << cut.takeAt(random.bounded(int(cut.size())));
    QList<QList<int>> searches{{}};
    for (int i = 0; i < kinds().fields.size(); ++i)
        searches << QList<int>{i};
    for (const QString &needle : std::as_const(needles)) {
        for (const QList<int> &fields : std::as_const(searches)) {
            QList<qint64> expected;
            for (qsizetype r = 0; r < shown.size(); ++r) {
                for (int c = 0; c < shown[r].size(); ++c) {
                    if ((fields.isEmpty() || fields.contains(c)) && shows(shown[r][c], needle)) {
                        expected << r + 1;
                        break;
                    }
                }
            }
            const TextSearch search{needle, fields, locale};
            const QString what =
                QStringLiteral("'%1' in %2")
                    .arg(needle)
                    .arg(fields.isEmpty() ? QStringLiteral("all") : kinds().fields[fields[0]].name);
            QVERIFY2(values.table.MatchCount(search) == expected.size(), qPrintable(what));
            if (fields.isEmpty()) {
                const QList<qint64> found = walk(values.table, search);
                QVERIFY2(found == expected,
                         qPrintable(what + QStringLiteral(": found %1").arg(keysText(found))));
            }
        }
    }
}

QTEST_MAIN(DisplayTextSqlTest)
#include "tst_displaytextsql.moc"
