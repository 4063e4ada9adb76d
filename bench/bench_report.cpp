// The staff attendance report over generated table files whose join has ROWS rows, laid out as
// the preview lays it out (small steps, pages into the page store): the time from the start
// routine's first step to the first page drawn, the whole layout against the sqlite3 shell
// running the same statement over the same files, paging to the last page and back (each page
// read and drawn at screen size), saving and loading the report file, and the peak memory of
// the run. Each run is a process of its own, ours and the shell's alternately. Checks nothing.
//
//   bench_report [ROWS...]      (default 1000000 10000000; ROWS a multiple of 10,000)
#include "bench/joindata.h"
#include "bench/runchild.h"
#include "data/unit6.h"
#include "platform/db/tquery.h"
#include "platform/db/ttable.h"
#include "platform/report/pagepainter.h"
#include "platform/report/pagestore.h"
#include "platform/report/reportlayout.h"
#include "report/unit4.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr int kRuns = 3;

qint64 pagesFor(qint64 rows)
{
    // 27 rows on the first page, 28 on every further one; the total on a page of its own when
    // the last page is full.
    const qint64 further = rows > 27 ? (rows - 27 + 27) / 28 : 0;
    const qint64 onLast = rows <= 27 ? rows : (rows - 27) - (further - 1) * 28;
    const bool full = rows <= 27 ? rows == 27 : onLast == 28;
    return 1 + further + (full ? 1 : 0);
}

void draw(const PageStore &store, int index)
{
    // A page at the size the preview shows it on a 1280-pixel screen fitted to width.
    QImage screen(1240, 1754, QImage::Format_RGB32);
    screen.fill(Qt::white);
    QPainter painter(&screen);
    page::paint(painter, store.at(index), store.fonts(), QRectF(screen.rect()));
}

// The measured process: writes its figures (seconds) to `out`; exits 0 when the pages are as
// many as the rows call for.
int run(const QString &dir, qint64 rows, const QString &out)
{
    QElapsedTimer clock;
    clock.start();
    TData1 data;
    for (QObject *c : data.Components()) {
        if (auto *dataset = qobject_cast<TDataSet *>(c))
            dataset->setDatabaseName(dir);
    }
    TQuickReport4 report;
    report.setDataSet(data.Query1);
    data.Query1->Open();
    data.renyuan1->Open();
    double firstPage = -1;
    std::unique_ptr<PageStore> store;
    {
        ReportLayout layout(report, [&](page::Page &&p) { store->append(p); });
        store = std::make_unique<PageStore>(layout.fonts());
        while (!layout.step(64)) {
            if (firstPage < 0 && store->count() > 0) {
                draw(*store, 0);
                firstPage = clock.nsecsElapsed() / 1e9;
            }
        }
    }
    const double laidOut = clock.nsecsElapsed() / 1e9;

    QElapsedTimer t;
    t.start();
    draw(*store, store->count() - 1);
    draw(*store, 0);
    const double paging = t.nsecsElapsed() / 1e9;

    const QString file = QDir(dir).filePath(QStringLiteral("bench.QRP"));
    t.restart();
    store->save(file);
    const double saving = t.nsecsElapsed() / 1e9;
    t.restart();
    const auto loaded = PageStore::load(file);
    const double loading = t.nsecsElapsed() / 1e9;
    const qint64 fileBytes = QFileInfo(file).size();
    QFile::remove(file);

    QFile figures(out);
    if (!figures.open(QIODevice::WriteOnly))
        return 2;
    QTextStream(&figures) << firstPage << ' ' << laidOut << ' ' << paging << ' ' << saving << ' '
                          << loading << ' ' << fileBytes << ' ' << store->count() << '\n';
    return store->count() == pagesFor(rows) && loaded->count() == store->count() ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 5 && QByteArray(argv[1]) == "--run") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return run(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toLongLong(),
                   QString::fromLocal8Bit(argv[4]));
    }
    QGuiApplication::setApplicationName(QStringLiteral("bench_report"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    for (const qint64 rows : joinSizes(app.arguments().mid(1))) {
        const int people = int(rows / 10000);
        QTemporaryDir dir;
        generateJoin(dir.path(), people);
        const QStringList shell = reportQueryShellArgs(dir.path());
        const QString figuresFile = QDir(dir.path()).filePath(QStringLiteral("figures.txt"));
        QList<double> first, layout, paging, saving, loading, theirs, memory;
        qint64 fileBytes = 0, pages = 0;
        for (int i = 0; i < kRuns; ++i) {
            const ChildRun ours =
                runChild(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--run"), dir.path(), QString::number(rows), figuresFile});
            const ChildRun sqlite = runChild(QStringLiteral("sqlite3"), shell);
            QFile f(figuresFile);
            if (ours.exitCode != 0 || sqlite.exitCode != 0 || !f.open(QIODevice::ReadOnly)) {
                out << "a run failed: ours " << ours.exitCode << ", sqlite3 " << sqlite.exitCode
                    << '\n';
                return 1;
            }
            QTextStream in(&f);
            double a, b, c, d, e;
            in >> a >> b >> c >> d >> e >> fileBytes >> pages;
            first << a;
            layout << b;
            paging << c;
            saving << d;
            loading << e;
            theirs << sqlite.seconds;
            memory << ours.peakMegabytes;
        }
        const double ratio = median(layout) / median(theirs);
        out << QStringLiteral(
                   "%1 rows, %2 pages, median of %3 runs:\n"
                   "  first page drawn %4 s after the start (target within 1 s)\n"
                   "  whole layout %5 s, sqlite3 shell %6 s, ratio %7 (target at most 2)\n"
                   "  last page and back %8 ms (target within 50 ms)\n"
                   "  save %9 s, load %10 s of a %11 MB report file (target within 5 s each)\n"
                   "  peak memory %12 MB (largest %13 MB; target under 200 MB)\n")
                   .arg(rows)
                   .arg(pages)
                   .arg(kRuns)
                   .arg(median(first), 0, 'f', 3)
                   .arg(median(layout), 0, 'f', 2)
                   .arg(median(theirs), 0, 'f', 2)
                   .arg(ratio, 0, 'f', 2)
                   .arg(median(paging) * 1000, 0, 'f', 1)
                   .arg(median(saving), 0, 'f', 2)
                   .arg(median(loading), 0, 'f', 2)
                   .arg(fileBytes / 1e6, 0, 'f', 1)
                   .arg(median(memory), 0, 'f', 1)
                   .arg(*std::max_element(memory.begin(), memory.end()), 0, 'f', 1);
        out.flush();
    }
    return 0;
}
