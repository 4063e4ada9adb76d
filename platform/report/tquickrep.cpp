/*
 * Finds bands by type, opens the preview window, and keeps one printer per report, whose settings
 * are copied from the report on each call.
 */
#include "platform/report/tquickrep.h"

#include "platform/report/previewwindow.h"

#include <QPrinter>

TQuickRep::TQuickRep(QObject *owner) : QObject(owner) {}

TQuickRep::~TQuickRep() = default;

TQRBand *TQuickRep::band(TQRBandType type) const
{
    // If several bands share a type, the first child found wins.
    for (TQRBand *b : bands()) {
        if (b->BandType == type)
            return b;
    }
    return nullptr;
}

void TQuickRep::Preview()
{
    if (layoutInProgress())
        return;
    PreviewWindow window(*this);
    window.exec();
}

QPrinter &TQuickRep::printer()
{
    if (!m_printer) {
        // Created once; a stored name is set only when it is not empty, leaving the system's
        // default otherwise.
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (!PrinterSettings.PrinterName.isEmpty())
            m_printer->setPrinterName(PrinterSettings.PrinterName);
    }
    // Reapplied on every call, so the printer follows the current Page and PrinterSettings; the
    // paper is always A4.
    m_printer->setPageSize(QPageSize(QPageSize::A4));
    m_printer->setPageOrientation(Page.Orientation);
    m_printer->setFullPage(true);
    m_printer->setCopyCount(PrinterSettings.Copies);
    m_printer->setDuplex(PrinterSettings.Duplex ? QPrinter::DuplexAuto : QPrinter::DuplexNone);
    m_printer->setFromTo(PrinterSettings.FirstPage, PrinterSettings.LastPage);
    // A FirstPage of 0 prints all pages; a FirstPage of 3 selects the range from 3 to LastPage.
    m_printer->setPrintRange(PrinterSettings.FirstPage > 0 ? QPrinter::PageRange
                                                           : QPrinter::AllPages);
    return *m_printer;
}
