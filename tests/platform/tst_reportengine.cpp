// The report engine on its own, over rows in memory and a small report of the test's own: which
// rows land on which page, where the bands and their controls go on the paper, the page numbers
// and the total; and the saved-report file: what is saved loads back the same, damaged or hostile
// files are refused with a clear message, and a failed save leaves the earlier file.
#include "platform/core/error.h"
#include "platform/report/pagestore.h"
#include "platform/report/reportdatasource.h"
#include "platform/report/reportlayout.h"
#include "platform/report/tquickrep.h"
#include "tests/platform/laidout.h"
#include "tests/platform/testsupport.h"

#include <QtEndian>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

namespace {

// Row n of `rows`, from 1: "Code" is n, "Name" is "Name n". Any other field is an error.
class NumberedRows : public ReportDataSource
{
public:
    explicit NumberedRows(int rows) : m_rows(rows) {}
    qint64 recordCount() override { return m_rows; }
    void first() override { m_at = 1; }
    void next() override { ++m_at; }
    bool atEnd() const override { return m_at > m_rows; }
    QString fieldText(const QString &field) const override
    {
        if (field == QStringLiteral("Code"))
            return QString::number(m_at);
        if (field == QStringLiteral("Name"))
            return QStringLiteral("Name %1").arg(m_at);
        throw Error(QStringLiteral("Field '%1' not found").arg(field));
    }

private:
    int m_rows;
    int m_at = 1;
};

const page::FontSpec kReportFont{QStringLiteral("Arial"), 100};
const page::FontSpec kHeadingFont{QStringLiteral("Arial"), 160, true};

template <class Control>
Control *control(TQRBand *band, double left, double top, double width, double height)
{
    auto *c = new Control(band);
    c->Left = left;
    c->Top = top;
    c->Width = width;
    c->Height = height;
    c->AutoSize = width == 0;
    return c;
}

// A list of numbered rows, in tenths of a millimetre on A4 with margins of 10 mm at the top,
// 7 mm at the bottom, 15 mm on the left and 5 mm on the right:
//   heading (page header, 20 mm, framed all round, grey): "Items" centred in the heading font,
//     and "Page n" at the right, in the same font, transparent, not wrapped;
//   caption row (title, 10 mm, a line at the bottom): "Code" auto-sized and framed left and
//     right, and "Name" auto-sized and transparent;
//   detail (9.96 mm, a line at the bottom): Code right-aligned in a fixed box, not wrapped, and
//     Name auto-sized on light yellow;
//   total (summary, 20 mm): "Count" and the number of rows.
// A band's height rounds to whole tenths, so the detail bands follow each other by 10 mm.
class ItemsReport : public TQuickRep
{
public:
    explicit ItemsReport(ReportDataSource *rows)
    {
        setDataSource(rows);
        Font = kReportFont;
        Page.TopMargin = 100;
        Page.BottomMargin = 70;
        Page.LeftMargin = 150;
        Page.RightMargin = 50;
        Options = TQROption::FirstPageHeader;

        auto *heading = new TQRBand(TQRBandType::rbPageHeader, this);
        heading->Height = 200;
        heading->Frame = TQRFrame{true, true, true, true};
        heading->Color = 0xffe0e0e0;
        auto *title = control<TQRLabel>(heading, 0, 20, 1000, 80);
        title->Caption = QStringLiteral("Items");
        title->Font = kHeadingFont;
        title->Alignment = Qt::AlignHCenter;
        auto *number = control<TQRSysData>(heading, 1500, 20, 400, 60);
        number->Data = QRSysDataType::qrsPageNumber;
        number->Text = QStringLiteral("Page ");
        number->Font = kHeadingFont;
        number->Alignment = Qt::AlignRight | Qt::AlignVCenter;
        number->WordWrap = false;
        number->Transparent = true;

        auto *caption = new TQRBand(TQRBandType::rbTitle, this);
        caption->Height = 100;
        caption->Frame.Bottom = true;
        auto *code = control<TQRLabel>(caption, 10, 10, 0, 50);
        code->Caption = QStringLiteral("Code");
        code->Frame.Left = code->Frame.Right = true;
        auto *name = control<TQRLabel>(caption, 400, 10, 0, 50);
        name->Caption = QStringLiteral("Name");
        name->Transparent = true;

        auto *detail = new TQRBand(TQRBandType::rbDetail, this);
        detail->Height = 99.6;
        detail->Frame.Bottom = true;
        auto *codeText = control<TQRDBText>(detail, 10, 10, 300, 50);
        codeText->DataField = QStringLiteral("Code");
        codeText->Alignment = Qt::AlignRight;
        codeText->WordWrap = false;
        auto *nameText = control<TQRDBText>(detail, 400, 10, 0, 50);
        nameText->DataField = QStringLiteral("Name");
        nameText->Color = 0xffffffc0;

        auto *total = new TQRBand(TQRBandType::rbSummary, this);
        total->Height = 200;
        control<TQRLabel>(total, 800, 40, 0, 50)->Caption = QStringLiteral("Count");
        control<TQRSysData>(total, 1200, 40, 0, 50);
    }
};

using Laid = LaidOut;

// Laid out `rows` at a time, as the preview takes its steps.
Laid layOut(TQuickRep &report, int rows = 5)
{
    return layOutWhole(report, rows);
}

Laid layOut(int rows)
{
    NumberedRows source(rows);
    ItemsReport report(&source);
    return layOut(report);
}

// What a page shows, in order from the top: "H<n>" the heading with page number n, "C" the
// caption row, a row's code, "-" an empty row, "S<n>" the total with its count.
QStringList marks(const page::Page &p)
{
    return marksFromTheTop(p, [](const page::Item &i) -> std::optional<QString> {
        if (i.text.startsWith(QStringLiteral("Page ")))
            return "H" + i.text.mid(5);
        if (i.text == QStringLiteral("Code"))
            return QStringLiteral("C");
        if (i.x == 1600)
            return i.text.isEmpty() ? QStringLiteral("-") : i.text;
        if (i.x == 13500)
            return "S" + i.text;
        return std::nullopt;
    });
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// A store holding the pages given, with their fonts.
std::unique_ptr<PageStore> storeOf(const Laid &laid)
{
    auto store = std::make_unique<PageStore>(laid.fonts);
    for (const page::Page &p : laid.pages)
        store->append(p);
    return store;
}

} // namespace

using Pages = QList<QStringList>;

class ReportEngineTest : public QObject
{
    Q_OBJECT
private slots:
    void pageBreaks_data();
    void pageBreaks();
    void bandsAndControls();
    void faultOfTheRowsEndsTheRun();
    void savedReportLoadsTheSamePages();
    void damagedFilesAreRefused_data();
    void damagedFilesAreRefused();
    void failedSaveLeavesTheOldFile();
};

void ReportEngineTest::pageBreaks_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QPageLayout::Orientation>("orientation");
    QTest::addColumn<bool>("firstPageHeader");
    QTest::addColumn<bool>("printIfEmpty");
    QTest::addColumn<Pages>("pages");
    // Portrait, the paper's last 7 mm left blank: the first page holds 25 rows below the heading
    // and caption row, each later one 26 below its heading.
    const auto P = QPageLayout::Portrait, L = QPageLayout::Landscape;
    const auto h = [](int page) { return QStringList{"H" + QString::number(page)}; };
    const QStringList hc = h(1) + QStringList{"C"};
    QTest::newRow("empty: one empty row")
        << 0 << P << true << true << Pages{hc + QStringList{"-", "S0"}};
    QTest::newRow("1") << 1 << P << true << true << Pages{hc + QStringList{"1", "S1"}};
    QTest::newRow("23: the total just fits")
        << 23 << P << true << true << Pages{hc + numbers(1, 23) + QStringList{"S23"}};
    QTest::newRow("24: the total on a page of its own")
        << 24 << P << true << true << Pages{hc + numbers(1, 24), h(2) + QStringList{"S24"}};
    QTest::newRow("25: the last row just fits")
        << 25 << P << true << true << Pages{hc + numbers(1, 25), h(2) + QStringList{"S25"}};
    QTest::newRow("26") << 26 << P << true << true
                        << Pages{hc + numbers(1, 25), h(2) + QStringList{"26", "S26"}};
    QTest::newRow("51: three pages")
        << 51 << P << true << true
        << Pages{hc + numbers(1, 25), h(2) + numbers(26, 51), h(3) + QStringList{"S51"}};
    QTest::newRow("52") << 52 << P << true << true
                        << Pages{hc + numbers(1, 25), h(2) + numbers(26, 51),
                                 h(3) + QStringList{"52", "S52"}};
    // Landscape: 16 rows on the first page, 17 on each later one.
    QTest::newRow("30 landscape") << 30 << L << true << true
                                  << Pages{hc + numbers(1, 16),
                                           h(2) + numbers(17, 30) + QStringList{"S30"}};
    QTest::newRow("33 landscape") << 33 << L << true << true
                                  << Pages{hc + numbers(1, 16), h(2) + numbers(17, 33),
                                           h(3) + QStringList{"S33"}};
    // Without a heading the first page holds 27 rows; the second is still page 2.
    QTest::newRow("30, no heading on the first page")
        << 30 << P << false << true
        << Pages{QStringList{"C"} + numbers(1, 27), h(2) + numbers(28, 30) + QStringList{"S30"}};
    QTest::newRow("empty, not printed when empty") << 0 << P << true << false << Pages{};
    QTest::newRow("1, not printed when empty")
        << 1 << P << true << false << Pages{hc + QStringList{"1", "S1"}};
}

void ReportEngineTest::pageBreaks()
{
    QFETCH(int, rows);
    QFETCH(QPageLayout::Orientation, orientation);
    QFETCH(bool, firstPageHeader);
    QFETCH(bool, printIfEmpty);
    QFETCH(Pages, pages);
    NumberedRows source(rows);
    ItemsReport report(&source);
    report.Page.Orientation = orientation;
    report.Options.setFlag(TQROption::FirstPageHeader, firstPageHeader);
    report.PrintIfEmpty = printIfEmpty;
    const Laid laid = layOut(report);
    Pages got;
    for (const page::Page &p : laid.pages) {
        got << marks(p);
        QCOMPARE(p.width, orientation == QPageLayout::Portrait ? 21000 : 29700);
        QCOMPARE(p.height, orientation == QPageLayout::Portrait ? 29700 : 21000);
    }
    QCOMPARE(got, pages);
    // The same pages, item for item, whatever the steps the run was taken in.
    QCOMPARE(layOut(report, 1).pages, laid.pages);
    QCOMPARE(layOut(report, 1000).pages, laid.pages);
}

void ReportEngineTest::bandsAndControls()
{
    NumberedRows source(2);
    ItemsReport report(&source);
    const Laid laid = layOut(report);
    QCOMPARE(laid.pages.size(), 1);
    // The heading's two controls share their font; everything else prints in the report's.
    QCOMPARE(laid.fonts, (QList<page::FontSpec>{kReportFont, kHeadingFont}));

    // Auto-sized controls are as wide as their text, and their frame lines, 1 point (3.53
    // tenths) thick, add to that.
    const double thick = 254.0 / 72.0;
    ReportLayout measure(report, [](page::Page &&) {});
    const double codeWidth = measure.textWidth(0, "Code") + 2 * thick;
    const auto hundredths = [](double tenths) { return qint32(qRound(tenths * 10)); };
    const auto autoWidth = [&](const QString &text) {
        return hundredths(measure.textWidth(0, text));
    };
    using K = page::ItemKind;
    const quint8 wrapOpaque = page::WordWrap | page::Opaque;
    const QRgb white = 0xffffffff, black = 0xff000000;
    const auto fill = [](qint32 y, qint32 h, QRgb colour) {
        return page::Item{K::Fill, 1500, y, 19000, h, colour, 0, 0, 0, {}};
    };
    const auto text = [](const QString &t, qint32 x, qint32 y, qint32 w, qint32 h, int font,
                         quint8 flags, QRgb colour) {
        return page::Item{K::Text, x, y, w, h, colour, 0, quint16(font), flags, t};
    };
    const auto line = [black](qint32 x, qint32 y, qint32 w, qint32 h) {
        return page::Item{K::Line, x, y, w, h, black, 35, 0, 0, {}};
    };
    // Band by band from the top, each filled first, its controls in order, its frame last; lines
    // lie inside the box they frame. Hundredths of a millimetre from the paper's corner.
    QList<page::Item> expected = {
        // The heading at 10 mm: top, bottom, left and right lines.
        fill(1000, 2000, 0xffe0e0e0),
        text("Items", 1500, 1200, 10000, 800, 1, page::AlignHCenter | wrapOpaque, white),
        text("Page 1", 16500, 1200, 4000, 600, 1, page::AlignRight, white),
        line(1500, 1018, 19000, 0),
        line(1500, 2982, 19000, 0),
        line(1518, 1000, 0, 2000),
        line(20482, 1000, 0, 2000),
        // The caption row at 30 mm; "Code" with its left and right lines.
        fill(3000, 1000, white),
        text("Code", 1600, 3100, hundredths(codeWidth), 500, 0, wrapOpaque, white),
        line(1618, 3100, 0, 500),
        line(hundredths(160 + codeWidth - thick / 2), 3100, 0, 500),
        text("Name", 5500, 3100, autoWidth("Name"), 500, 0, page::WordWrap, white),
        line(1500, 3982, 19000, 0),
    };
    // The rows at 40 and 50 mm.
    for (int row = 1; row <= 2; ++row) {
        const qint32 top = 3000 + 1000 * row;
        expected << fill(top, 996, white)
                 << text(QString::number(row), 1600, top + 100, 3000, 500, 0,
                         page::AlignRight | page::Opaque, white)
                 << text(QStringLiteral("Name %1").arg(row), 5500, top + 100,
                         autoWidth(QStringLiteral("Name %1").arg(row)), 500, 0, wrapOpaque,
                         0xffffffc0)
                 << line(1500, top + 978, 19000, 0);
    }
    // The total at 60 mm.
    expected << fill(6000, 2000, white)
             << text("Count", 9500, 6400, autoWidth("Count"), 500, 0, wrapOpaque, white)
             << text("2", 13500, 6400, autoWidth("2"), 500, 0, wrapOpaque, white);

    const QList<page::Item> &got = laid.pages[0].items;
    for (qsizetype i = 0; i < std::min(got.size(), expected.size()); ++i) {
        const page::Item &g = got[i], &e = expected[i];
        QVERIFY2(g == e, qPrintable(QStringLiteral("item %1: kind %2 '%3' %4,%5 %6x%7 colour %8 "
                                                   "width %9 font %10 flags %11")
                                        .arg(i)
                                        .arg(int(g.kind))
                                        .arg(g.text)
                                        .arg(g.x)
                                        .arg(g.y)
                                        .arg(g.w)
                                        .arg(g.h)
                                        .arg(g.colour, 0, 16)
                                        .arg(g.width)
                                        .arg(g.font)
                                        .arg(g.flags)));
    }
    QCOMPARE(got.size(), expected.size());
}

void ReportEngineTest::faultOfTheRowsEndsTheRun()
{
    // A data text naming a field the rows lack: the rows' error ends the run, and no page
    // goes out half laid.
    NumberedRows source(3);
    ItemsReport report(&source);
    control<TQRDBText>(report.band(TQRBandType::rbDetail), 1000, 10, 0, 50)->DataField =
        QStringLiteral("Missing");
    QList<page::Page> pages;
    ReportLayout layout(report, [&](page::Page &&p) { pages << std::move(p); });
    QCOMPARE(errorOf([&] { layout.step(5); }), QStringLiteral("Field 'Missing' not found"));
    QVERIFY(pages.isEmpty());

    // With no rows the data texts print empty and never ask for a field.
    NumberedRows none(0);
    report.setDataSource(&none);
    QCOMPARE(marks(layOut(report).pages.value(0)), (QStringList{"H1", "C", "-", "S0"}));
}

void ReportEngineTest::savedReportLoadsTheSamePages()
{
    const Laid laid = layOut(60);
    QCOMPARE(laid.pages.size(), 3);
    const auto store = storeOf(laid);
    QTemporaryDir folder;
    const QString name = folder.filePath("report.QRP");
    store->save(name);
    const auto loaded = PageStore::load(name);
    QCOMPARE(loaded->fonts(), laid.fonts);
    QCOMPARE(loaded->count(), 3);
    // Read out of order, through the store's recent-pages memory and past it.
    for (int i : {2, 0, 1, 2, 0})
        QCOMPARE(loaded->at(i), laid.pages[i]);
    QVERIFY(QDir(folder.path()).entryList({"*.QRP*"}, QDir::Files) == QStringList{"report.QRP"});
}

void ReportEngineTest::damagedFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    QTemporaryDir dir;
    const QString name = dir.filePath("good.QRP");
    const Laid laid = layOut(30);
    QCOMPARE(laid.pages.size(), 2);
    storeOf(laid)->save(name);
    const QByteArray good = fileBytes(name);
    QVERIFY(good.size() > 100);
    const QString prefix = "The saved report '%1' cannot be loaded: ";
    // After the magic and version: the font count.
    const qsizetype fontCountAt = 12;
    QCOMPARE(qFromLittleEndian<quint32>(good.constData() + fontCountAt), 2u);
    // The first page's length follows the fonts and the page count.
    qsizetype at = 16;
    for (int f = 0; f < 2; ++f) {
        const quint16 length = qFromLittleEndian<quint16>(good.constData() + at);
        at += 2 + length + 4 + 1 + 1 + 4 + 4;
    }
    const qsizetype pageCountAt = at, firstLengthAt = at + 4, firstPageAt = at + 8;
    QVERIFY(qFromLittleEndian<quint32>(good.constData() + firstLengthAt) > 41);

    // A table file is no saved report either.
    const TableFolder tables({testtable::def()}, QString());
    const QByteArray tableFile = fileBytes(tables.file(testtable::def().fileName));
    QVERIFY(!tableFile.isEmpty());

    auto patched = [&](qsizetype offset, const QByteArray &with) {
        QByteArray b = good;
        b.replace(offset, with.size(), with);
        return b;
    };
    QTest::newRow("empty") << QByteArray() << "'%1' is not a saved report";
    QTest::newRow("random bytes") << QByteArray("\x13\x97\xfe\x00garbage of some kind", 24)
                                  << "'%1' is not a saved report";
    QTest::newRow("a table file") << tableFile << "'%1' is not a saved report";
    QTest::newRow("later version")
        << patched(8, le32(2)) << prefix + "it is of version 2, this program reads version 1";
    QTest::newRow("a billion fonts")
        << patched(fontCountAt, le32(1000000000)) << prefix + "it claims 1000000000 fonts";
    QTest::newRow("pages claimed, not there")
        << patched(pageCountAt, le32(4000000000u)) << prefix + "page 3 claims ";
    QTest::newRow("page past the end")
        << patched(firstLengthAt, le32(16000000)) << prefix + "it ends too early";
    QTest::newRow("page of 4 GiB")
        << patched(firstLengthAt, le32(0xfffffff0u)) << prefix + "page 1 claims 4294967280 bytes";
    QTest::newRow("page inflating to 2 GiB")
        << patched(firstPageAt, QByteArray("\x7f\xff\xff\xff", 4))
        << prefix + "page 1 is damaged: it claims 2147483647 bytes";
    {
        QByteArray b = good;
        b[firstPageAt + 40] = char(b[firstPageAt + 40] ^ 0x55);
        QTest::newRow("a page's bytes changed") << b << prefix + "page 1 is damaged: ";
    }
    QTest::newRow("truncated in a page")
        << good.left(firstPageAt + 30) << prefix + "it ends too early";
    QTest::newRow("truncated at the end")
        << good.left(good.size() - 3) << prefix + "it ends too early";
    QTest::newRow("bytes after the end")
        << good + "x" << prefix + "its end is not where its pages say";
}

void ReportEngineTest::damagedFilesAreRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString name = dir.filePath("bad.QRP");
    writeBytes(name, bytes);
    const QString error = errorOf([&] { PageStore::load(name); });
    QVERIFY2(error.startsWith(message.arg(QDir::toNativeSeparators(name))), qPrintable(error));

    // Every shorter piece of the file is refused too, never read past its end.
    for (qsizetype n = 0; n < bytes.size(); n += 1 + bytes.size() / 64) {
        writeBytes(name, bytes.left(n));
        QVERIFY(!errorOf([&] { PageStore::load(name); }).isEmpty());
    }
    QCOMPARE(errorOf([&] { PageStore::load(dir.filePath("none.QRP")); }),
             QStringLiteral("File does not exist"));
}

void ReportEngineTest::failedSaveLeavesTheOldFile()
{
    const auto store = storeOf(layOut(300));
    QTemporaryDir dir;
    const QString name = dir.filePath("kept.QRP");
    writeBytes(name, "earlier contents");
    // The disk "fills up" after 1 KiB of any file: the save fails part way, for root too.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const QString error = errorOf([&] { store->save(name); });
    ::setrlimit(RLIMIT_FSIZE, &old);
    QVERIFY2(
        error.startsWith(
            QStringLiteral("Cannot save the report to '%1'").arg(QDir::toNativeSeparators(name))),
        qPrintable(error));
    QCOMPARE(fileBytes(name), QByteArray("earlier contents"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.QRP"});
}

QTEST_MAIN(ReportEngineTest)
#include "tst_reportengine.moc"
