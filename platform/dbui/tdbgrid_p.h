#pragma once

// A look at what a TDBGrid shows, for the tests; not part of the grid's interface.

#include "platform/dbui/tdbgrid.h"

class TDBGridInspector
{
public:
    explicit TDBGridInspector(const TDBGrid *grid) : m_grid(grid) {}

    // The current column (a field index).
    int currentColumn() const { return m_grid->m_column; }
    int rowsInView() const { return int(m_grid->m_rows.size()); }
    int currentRowInView() const { return m_grid->m_currentRow; }
    // The cell editor while it shows, else nullptr.
    QLineEdit *cellEditor() const { return m_grid->cellEditor(); }
    QHeaderView *titles() const { return m_grid->m_header; }
    int rowHeight() const { return m_grid->rowHeight(); }
    // The text a cell shows: row in view, field index.
    QString cellText(int row, int column) const { return m_grid->cellText(row, column); }
    // The indicator of the current row: '>' browse, 'I' edit, '*' insert, ' ' none.
    QChar indicator() const { return m_grid->indicator(); }
    // The find bar, nullptr until it was first asked for.
    TDBFindBar *findBar() const { return m_grid->m_findBar; }

private:
    const TDBGrid *m_grid;
};
