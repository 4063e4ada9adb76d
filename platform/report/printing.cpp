/*
 * Prints and exports report pages: printReport lays the report out and sends each page to the
 * printer as soon as it is made, printPages sends pages already stored, and exportPdf writes
 * stored pages into a PDF file. Each job is a step function that drive or runWithProgress calls
 * until it returns true, with a progress window when asked. PageSender numbers pages and applies
 * the stored range and copy count, while PdfExport writes one page per step. setUpPrinter runs the
 * print dialog through a replaceable seam and copies the choices into the report's printer
 * settings.
 */
#include "platform/report/printing.h"

#include "platform/core/error.h"
#include "platform/files/outputfile.h"
#include "platform/report/pagepainter.h"
#include "platform/report/pagestore.h"
#include "platform/report/progresswindow.h"
#include "platform/report/reportlayout.h"
#include "platform/report/tquickrep.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/tapplication.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// Shows the real print dialog. Its bounds are clamped to at least 1, so a report with no pages
// still gets a valid 1..1 range.
bool askReal(QPrinter &printer, int pageCount, QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintCollateCopies |
                      QAbstractPrintDialog::PrintShowPageSize);
    dialog.setMinMax(1, std::max(1, pageCount));
    dialog.setFromTo(1, std::max(1, pageCount));
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    return dialog.exec() == QDialog::Accepted;
}

// One seam, created on first use and shared by every call, so a handler set through
// setPrintDialogHandler applies to all later dialogs.
DialogSeam<PrintDialogHandler> &printDialog()
{
    static DialogSeam<PrintDialogHandler> s;
    return s;
}

void tellNoPrinter()
{
    showMessageBox({QStringLiteral("No printer is installed."), TApplication::title(),
                    MsgButtons::OK, MsgIcon::Warning});
}

// Only a strictly wider page is landscape; a square page prints as portrait.
QPageLayout::Orientation orientationOf(const page::Page &p)
{
    return p.width > p.height ? QPageLayout::Landscape : QPageLayout::Portrait;
}

// Runs `step` until it reports the end, or until Cancel when the printing progress window shows.
void drive(bool showProgress, QWidget *parent, const std::function<bool()> &step,
           const std::function<int()> &percent)
{
    // Without a progress window nothing can interrupt the loop; it ends only when the step reports
    // the end.
    if (!showProgress) {
        while (!step()) {
        }
        return;
    }
    runWithProgress(
        {QStringLiteral("PrintingProgress"), QStringLiteral("Printing progress"), step, percent,
         [](int shown) {
             // For example, 40 shows as "40%  Completed", with two spaces between the parts.
             return QString::number(shown) + QStringLiteral("% ") + QStringLiteral(" Completed");
         }},
        parent);
}

// Writes pages to a PDF file one at a time. The file takes its name only when committed; until
// then it is written beside it, and dropped with the object.
class PdfExport
{
public:
    // Checking for pages before the file is created means an empty report leaves no file, and
    // total() is nonzero for the percent division later.
    PdfExport(const PageStore &pages, const QString &fileName) : m_pages(pages), m_name(fileName)
    {
        if (pages.count() == 0)
            throw Error(QStringLiteral("The report has no pages"));
        m_file = std::make_unique<OutputFile>(fileName);
        m_writer = std::make_unique<QPdfWriter>(&m_file->device());
        m_writer->setCreator(QCoreApplication::applicationName());
        m_writer->setPageSize(QPageSize(QPageSize::A4));
        m_writer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    }

    int written() const { return m_next; }
    int total() const { return m_pages.count(); }

    // Writes the next page; returns whether every page is written.
    bool writeNext()
    {
        // Once every page is written, further calls change nothing and keep returning true.
        if (m_next < total()) {
            const page::Page p = m_pages.at(m_next);
            // Set before begin or newPage so that the page about to open takes this orientation.
            m_writer->setPageOrientation(orientationOf(p));
            // Beginning the painter opens the first page, so newPage is needed only from the
            // second page on.
            if (m_next == 0) {
                if (!m_painter.begin(m_writer.get()))
                    throw Error(QStringLiteral("%1: the PDF could not be started").arg(m_name));
            } else {
                m_writer->newPage();
            }
            page::paint(m_painter, p, m_pages.fonts(),
                        QRectF(0, 0, m_writer->width(), m_writer->height()));
            ++m_next;
        }
        return m_next >= total();
    }

    void commit()
    {
        // The painter is ended first so the writer has finished with the file before it is checked
        // and committed.
        const bool ended = m_painter.end();
        // A write the disk refused says more than the PDF's own failure.
        m_file->check();
        if (!ended)
            throw Error(QStringLiteral("%1: the PDF could not be finished").arg(m_name));
        m_file->commit();
    }

private:
    const PageStore &m_pages;
    QString m_name;
    std::unique_ptr<OutputFile> m_file;
    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter; // ended before the writer and the file go
    int m_next = 0;
};

// Puts pages on the printer in order, leaving out those outside the stored range and drawing
// each as many times as the printer cannot copy by itself.
class PageSender
{
public:
    PageSender(QPrinter &printer, const TQRPrinterSettings &settings, bool toPrintableArea)
        : m_printer(printer), m_first(settings.FirstPage), m_last(settings.LastPage),
          m_copies(printer.supportsMultipleCopies() ? 1 : std::max(1, settings.Copies))
    {
        QPageLayout layout = printer.pageLayout();
        // Printing stored pages targets the area inside the printer's minimum margins; live
        // printing targets the whole sheet.
        if (toPrintableArea) {
            layout.setMode(QPageLayout::StandardMode);
            layout.setMargins(layout.minimumMargins());
            m_target = layout.paintRectPixels(printer.resolution());
        } else {
            m_target = layout.fullRectPixels(printer.resolution());
        }
    }
    // Ends a job still open when an exception left send or finish unreached.
    ~PageSender()
    {
        if (m_painter.isActive())
            m_painter.end();
    }

    // Whether the next page goes to the printer.
    bool wanted() const
    {
        // Pages are numbered from 1. A FirstPage of 0 or less means every page; with FirstPage 2
        // and LastPage 4, the fifth page gives 5 and is left out.
        const int number = m_number + 1;
        return m_first <= 0 || (number >= m_first && number <= m_last);
    }
    void send(const page::Page &p, const QList<page::FontSpec> &fonts)
    {
        const bool print = wanted();
        // Counted even when left out, so the pages after it keep their numbers.
        ++m_number;
        if (!print)
            return;
        for (int copy = 0; copy < m_copies; ++copy) {
            // The job starts only with the first wanted page, so a range that matches no page
            // never opens it.
            if (!m_painter.isActive()) {
                if (!m_painter.begin(&m_printer))
                    throw Error(QStringLiteral("The printer could not be started"));
            } else if (!m_printer.newPage()) {
                throw Error(QStringLiteral("The printer refused a new page"));
            }
            page::paint(m_painter, p, fonts, m_target);
        }
    }
    void skip() { ++m_number; }
    // When no page was wanted the painter never began, and there is nothing to end.
    void finish()
    {
        if (m_painter.isActive() && !m_painter.end())
            throw Error(QStringLiteral("The printer could not finish the job"));
    }

private:
    QPrinter &m_printer;
    QPainter m_painter;
    QRectF m_target;
    int m_first, m_last, m_copies;
    int m_number = 0;
};

} // namespace

PrintDialogHandler setPrintDialogHandler(PrintDialogHandler h)
{
    return printDialog().replace(std::move(h));
}

namespace printing {

bool printerInstalled(const QPrinter &printer)
{
    // For PDF output a file name is what counts as a printer; otherwise any printer the system
    // lists.
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return !printer.outputFileName().isEmpty();
    return !QPrinterInfo::availablePrinters().isEmpty();
}

bool setUpPrinter(TQuickRep &report, int pageCount, QWidget *parent)
{
    QPrinter &printer = report.printer();
    if (!printerInstalled(printer)) {
        tellNoPrinter();
        return false;
    }
    // The dialog opens on all pages rather than on the range last chosen.
    printer.setPrintRange(QPrinter::AllPages);
    const bool confirmed = printDialog().ask(askReal, printer, pageCount, parent);
    if (!confirmed) {
        report.printer(); // back to the stored settings
        return false;
    }
    TQRPrinterSettings &settings = report.PrinterSettings;
    settings.PrinterName = printer.printerName();
    settings.Copies = std::max(1, printer.copyCount());
    if (printer.printRange() == QPrinter::PageRange) {
        settings.FirstPage = printer.fromPage();
        settings.LastPage = printer.toPage();
    } else {
        // Zero in both fields means every page, as PageSender::wanted reads them.
        settings.FirstPage = settings.LastPage = 0;
    }
    // The orientation chosen in the dialog becomes the report's page orientation.
    report.Page.Orientation = printer.pageLayout().orientation();
    return true;
}

void printReport(TQuickRep &report, QWidget *parent)
{
    QPrinter &printer = report.printer();
    if (!printerInstalled(printer)) {
        tellNoPrinter();
        return;
    }
    PageSender sender(printer, report.PrinterSettings, false);
    // The page callback needs the layout's fonts but is given to the layout's constructor, so it
    // reads them through this pointer, which is set before drive makes any step.
    const ReportLayout *run = nullptr;
    ReportLayout layout(report, [&](page::Page &&p) { sender.send(p, run->fonts()); });
    run = &layout;
    drive(
        report.ShowProgress, parent, [&] { return layout.step(1); },
        [&] { return layout.percent(); });
    sender.finish();
}

void printPages(TQuickRep &report, const PageStore &pages, QWidget *parent)
{
    QPrinter &printer = report.printer();
    if (!printerInstalled(printer)) {
        tellNoPrinter();
        return;
    }
    // The first page's orientation is used for the whole job and is set before PageSender reads
    // the page layout for its target rectangle.
    if (pages.count() > 0)
        printer.setPageOrientation(orientationOf(pages.at(0)));
    PageSender sender(printer, report.PrinterSettings, true);
    int next = 0;
    const auto step = [&] {
        if (next < pages.count()) {
            if (sender.wanted())
                sender.send(pages.at(next), pages.fonts());
            else
                sender.skip();
            ++next;
        }
        return next >= pages.count();
    };
    drive(report.ShowProgress, parent, step,
          [&] { return pages.count() > 0 ? int(qint64(next) * 100 / pages.count()) : 100; });
    sender.finish();
}

bool exportPdf(const PageStore &pages, const QString &fileName, QWidget *parent)
{
    // Throws when there are no pages, before any file or progress window appears.
    PdfExport pdf(pages, fileName);
    const bool ended = runWithProgress(
        {QStringLiteral("ExportProgress"), QStringLiteral("Exporting PDF"),
         [&] { return pdf.writeNext(); },
         [&] { return int(qint64(pdf.written()) * 100 / pdf.total()); },
         [&](int) { return QStringLiteral("%1 of %2 pages").arg(pdf.written()).arg(pdf.total()); }},
        parent);
    // Only a run that reached the end is committed; after a cancel the export is destroyed
    // uncommitted, its unfinished file is dropped, and false is returned.
    if (ended)
        pdf.commit();
    return ended;
}

} // namespace printing
