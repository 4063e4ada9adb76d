#pragma once

#include <QList>
#include <functional>

class PageStore;
class QPrinter;
class QString;
class QWidget;
class TQuickRep;

// The system's print dialog goes through one seam, so that a test can answer it. The handler
// gets the printer preset as the dialog shows it and the number of pages to choose from; it
// changes the printer as the user's choices would and returns whether the user confirmed.
using PrintDialogHandler = std::function<bool(QPrinter &printer, int pageCount, QWidget *parent)>;
PrintDialogHandler setPrintDialogHandler(PrintDialogHandler handler);

namespace printing {

// A native printer counts as installed when the system knows any printer; a PDF printer when
// it has a file to write.
bool printerInstalled(const QPrinter &printer);

// Asks for the printer, copies, orientation and page range in the print dialog and keeps the
// choices in the report; prints nothing. Returns whether the user confirmed.
bool setUpPrinter(TQuickRep &report, int pageCount, QWidget *parent);

// Lays the report out once more from the first row of its data source, straight onto its printer,
// with the printing progress window while the report asks for one. Throws the data source's or the
// printer's Error.
void printReport(TQuickRep &report, QWidget *parent);

// Sends finished pages to the report's printer as they are, each stretched to the printable
// area of the paper.
void printPages(TQuickRep &report, const PageStore &pages, QWidget *parent);

// Writes the pages to a PDF file, each on A4 of its own orientation, one page at a time in the
// export progress window (pages written of all, and Cancel). The file appears whole or not at
// all: Cancel leaves no file behind, and an earlier file of that name as it was. Returns
// whether the file was written. Throws an Error naming the file when it cannot be written.
bool exportPdf(const PageStore &pages, const QString &fileName, QWidget *parent);

} // namespace printing
