// The staff attendance report laid out into pages, from rows in memory and, end to end, from the
// report query: which rows land on which page, where the heading, the caption row and the total
// go, and the controls' places and auto-sized widths as designed. The engine's paging, page
// numbers and saved-report files are tested on a report of their own in
// tests/platform/tst_reportengine.cpp.
#include "data/unit6.h"
#include "platform/core/error.h"
#include "platform/db/tquery.h"
#include "platform/report/reportdatasource.h"
#include "platform/report/reportlayout.h"
#include "report/unit4.h"
#include "tests/platform/laidout.h"
#include "tests/testsupport.h"

#include <QtTest>

namespace {

// Designed pixels at 96 dpi, in the display list's hundredths of a millimetre.
qint32 px(double pixels)
{
    return page::fromTenths(pixels * 254.0 / 96.0);
}

const qint32 kMargin = 1000; // 10 mm

// `rows` members of staff numbered 1..rows, each with one record in every record table, so
// that the join has one row per member.
void fillRows(const AttendanceFolder &folder, int rows)
{
    const QString numbers =
        QStringLiteral("WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p "
                       "WHERE n < %1) ")
            .arg(rows);
    if (rows == 0)
        return;
    folder.sql("ryxx.DB", numbers + "INSERT INTO ryxx SELECT n, '员工' || n, '教务处' FROM p");
    folder.sql("ccjl.DB", numbers + "INSERT INTO ccjl (员工号) SELECT n FROM p");
    folder.sql("cqjl.DB", numbers + "INSERT INTO cqjl (员工号) SELECT n FROM p");
    folder.sql("jbjl.DB", numbers + "INSERT INTO jbjl (员工号) SELECT n FROM p");
    folder.sql("qjjl.DB", numbers + "INSERT INTO qjjl (员工号) SELECT n FROM p");
}

// Rows in memory as the staff report reads them: member n of `rows` numbered n, named "员工n",
// in "教务处", as fillRows() stores them.
class StaffRows : public ReportDataSource
{
public:
    explicit StaffRows(int rows) : m_rows(rows) {}
    qint64 recordCount() override { return m_rows; }
    void first() override { m_at = 1; }
    void next() override { ++m_at; }
    bool atEnd() const override { return m_at > m_rows; }
    QString fieldText(const QString &field) const override
    {
        if (field == QStringLiteral("员工号"))
            return QString::number(m_at);
        if (field == QStringLiteral("姓名"))
            return QStringLiteral("员工%1").arg(m_at);
        if (field == QStringLiteral("部门"))
            return QStringLiteral("教务处");
        throw Error(QStringLiteral("Field '%1' not found").arg(field));
    }

private:
    int m_rows;
    int m_at = 1;
};

using Laid = LaidOut;

Laid layOut(TQuickReport4 &report, QPageLayout::Orientation orientation)
{
    report.Page.Orientation = orientation;
    return layOutWhole(report);
}

// Over rows in memory.
Laid layOut(int rows, QPageLayout::Orientation orientation = QPageLayout::Portrait)
{
    StaffRows source(rows);
    TQuickReport4 report;
    report.setDataSource(&source);
    return layOut(report, orientation);
}

// Over the report query on a folder, end to end.
Laid layOutQuery(const AttendanceFolder &folder,
                 QPageLayout::Orientation orientation = QPageLayout::Portrait)
{
    TData1 data;
    for (QObject *c : data.Components()) {
        if (auto *dataset = qobject_cast<TDataSet *>(c))
            dataset->setDatabaseName(folder.path());
    }
    data.Query1->Open();
    TQuickReport4 report;
    report.setDataSet(data.Query1);
    return layOut(report, orientation);
}

QList<const page::Item *> texts(const page::Page &p, const QString &text)
{
    QList<const page::Item *> found;
    for (const page::Item &i : p.items) {
        if (i.kind == page::ItemKind::Text && i.text == text)
            found << &i;
    }
    return found;
}

// What a page shows, in order from the top: "H" heading, "C" caption row, a row's number,
// "-" an empty row, "S<n>" the total with its count.
QStringList summary(const page::Page &p)
{
    return marksFromTheTop(p, [](const page::Item &i) -> std::optional<QString> {
        if (i.text == "人员信息")
            return QStringLiteral("H");
        if (i.text == "员工号")
            return QStringLiteral("C");
        if (i.x == kMargin + px(8) && i.y > kMargin + px(40))
            return i.text.isEmpty() ? QStringLiteral("-") : i.text;
        if (i.x == kMargin + px(104))
            return "S" + i.text;
        return std::nullopt;
    });
}

} // namespace

using Pages = QList<QStringList>;

class ReportTest : public QObject
{
    Q_OBJECT
private slots:
    void pagesFromTheQuery_data();
    void pagesFromTheQuery();
    void controlsAndFrames();
};

void ReportTest::pagesFromTheQuery_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QPageLayout::Orientation>("orientation");
    QTest::addColumn<Pages>("pages");
    // 27 rows below the heading and caption row on the first page portrait, 18 landscape.
    const auto P = QPageLayout::Portrait;
    const QStringList h{"H"}, hc{"H", "C"};
    QTest::newRow("empty") << 0 << P << Pages{hc + QStringList{"-", "S0"}};
    QTest::newRow("28") << 28 << P << Pages{hc + numbers(1, 27), h + QStringList{"28", "S28"}};
    QTest::newRow("30 landscape") << 30 << QPageLayout::Landscape
                                  << Pages{hc + numbers(1, 18),
                                           h + numbers(19, 30) + QStringList{"S30"}};
}

void ReportTest::pagesFromTheQuery()
{
    QFETCH(int, rows);
    QFETCH(QPageLayout::Orientation, orientation);
    QFETCH(Pages, pages);
    AttendanceFolder folder;
    fillRows(folder, rows);
    const Laid laid = layOutQuery(folder, orientation);
    // The display lists are those of the same rows from memory, item for item.
    const Laid fromMemory = layOut(rows, orientation);
    QCOMPARE(laid.pages, fromMemory.pages);
    QCOMPARE(laid.fonts, fromMemory.fonts);
    Pages got;
    for (const page::Page &p : laid.pages) {
        got << summary(p);
        QCOMPARE(p.width, orientation == QPageLayout::Portrait ? 21000 : 29700);
        QCOMPARE(p.height, orientation == QPageLayout::Portrait ? 29700 : 21000);
    }
    QCOMPARE(got, pages);
}

void ReportTest::controlsAndFrames()
{
    const Laid laid = layOut(2);
    QCOMPARE(laid.pages.size(), 1);
    const page::Page &p = laid.pages[0];

    // The heading in its own font; everything else in the report's.
    QCOMPARE(laid.fonts.size(), 2);
    QCOMPARE(laid.fonts[0].family, QStringLiteral("Arial"));
    QCOMPARE(laid.fonts[0].decipoints, 100);
    QCOMPARE(laid.fonts[1].family, QStringLiteral("黑体"));
    QCOMPARE(laid.fonts[1].decipoints, 160);

    // Band tops in tenths: heading 100, caption row 206 (100 + 105.8 rounded), rows from 299 on
    // by 93, the total after them.
    const struct
    {
        const char *text;
        qint32 x, y, height;
        int font;
        bool rightFrame;
    } expected[] = {
        {"人员信息", kMargin + px(144), 1000 + px(8), px(25), 1, false},
        {"员工号", kMargin + px(8), 2060 + px(8), px(25), 0, true},
        {"姓名", kMargin + px(72), 2060 + px(8), px(25), 0, true},
        {"部门", kMargin + px(128), 2060 + px(8), px(25), 0, true},
        {"1", kMargin + px(8), 2990 + px(8), px(25), 0, false},
        {"员工2", kMargin + px(72), 3920 + px(8), px(25), 0, false},
        {"总记录", kMargin + px(48), 4850 + px(16), px(17), 0, false},
        {"2", kMargin + px(104), 4850 + px(16), px(17), 0, false},
    };
    const qint32 thick = page::fromTenths(254.0 / 72.0);
    for (const auto &e : expected) {
        const auto found = texts(p, e.text);
        QVERIFY2(!found.isEmpty(), e.text);
        const page::Item *t = found.last();
        QCOMPARE(t->x, e.x);
        QCOMPARE(t->y, e.y);
        QCOMPARE(t->h, e.height);
        QCOMPARE(int(t->font), e.font);
        QVERIFY(t->flags & page::Opaque);
        QCOMPARE(t->colour, QRgb(0xffffffff));
        // Auto-sized: the text's own width, plus the frame line where there is one.
        TQuickReport4 unbound;
        ReportLayout measure(unbound, [](page::Page &&) {});
        const qint32 width =
            page::fromTenths(measure.textWidth(e.font, e.text) + (e.rightFrame ? 254.0 / 72.0 : 0));
        QVERIFY2(qAbs(t->w - width) <= 1,
                 qPrintable(QStringLiteral("%1: %2 vs %3").arg(e.text).arg(t->w).arg(width)));
        QVERIFY2(t->w > 0, e.text);
        // A caption's line runs down just inside the right edge of its sized box.
        const bool lineAtRight =
            std::any_of(p.items.begin(), p.items.end(), [&](const page::Item &i) {
                return i.kind == page::ItemKind::Line && i.w == 0 && i.y == t->y && i.h == t->h &&
                       qAbs(i.x - (t->x + t->w - thick / 2)) <= 1;
            });
        QCOMPARE(lineAtRight, e.rightFrame);
    }

    // Frame lines of the bands: four round the heading, three (no top) round the caption row
    // and each row, none round the total.
    QMap<qint32, int> linesByBandTop;
    for (const page::Item &i : p.items) {
        if (i.kind == page::ItemKind::Line && i.x >= kMargin && i.w != 0)
            ++linesByBandTop[i.y < 2060 ? 1000 : i.y < 2990 ? 2060 : i.y < 3920 ? 2990 : 3920];
    }
    // Horizontal lines only: top and bottom of the heading, bottoms of the others.
    QCOMPARE(linesByBandTop.value(1000), 2);
    QCOMPARE(linesByBandTop.value(2060), 1);
    QCOMPARE(linesByBandTop.value(2990), 1);
    QCOMPARE(linesByBandTop.value(3920), 1);
    const int verticals =
        int(std::count_if(p.items.begin(), p.items.end(), [](const page::Item &i) {
            return i.kind == page::ItemKind::Line && i.w == 0 && i.h > px(30);
        }));
    QCOMPARE(verticals, 2 * 4); // left and right of heading, caption row and two rows
    // Every band is white behind its controls, the page's width less both margins.
    const int fills = int(std::count_if(p.items.begin(), p.items.end(), [](const page::Item &i) {
        return i.kind == page::ItemKind::Fill && i.x == kMargin && i.w == 19000 &&
               i.colour == 0xffffffff;
    }));
    QCOMPARE(fills, 5);
}

QTEST_MAIN(ReportTest)
#include "tst_report.moc"
