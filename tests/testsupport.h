#pragma once

#include "tests/platform/testsupport.h"

#include <QByteArray>
#include <QHash>
#include <QRgb>
#include <QString>
#include <optional>

// A temporary folder holding the five tables of the program, made as vantorel-tables makes
// them, or nothing when `empty`.
class AttendanceFolder : public TableFolder
{
public:
    explicit AttendanceFolder(bool empty = false);
};

// One sheet of an .xlsx workbook as a spreadsheet program reads it: its XML, and each cell's
// text or number and fill colour through the workbook's shared strings and styles.
class XlsxSheet
{
public:
    struct Cell
    {
        QString text;             // a string's text; a number's as written
        bool isNumber = false;    // stored as a number, not as text
        std::optional<QRgb> fill; // 0xRRGGBB of a solid fill
    };

    // The `index`th sheet (from 1) of the workbook at `path`; `error` says what could not be read.
    XlsxSheet(const QString &path, int index);

    QString error;
    QString xml;
    // The cell at `ref` ("D3"); an empty one where the sheet has none.
    Cell cell(const QString &ref) const;

private:
    QHash<QString, Cell> m_cells;
};

// The file `name` of the zip archive at `path`; a null array when it is not there.
QByteArray zipEntry(const QString &path, const QString &name);
