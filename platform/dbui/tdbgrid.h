#pragma once

#include "platform/core/referrer.h"
#include "platform/db/tdatalink.h"
#include "platform/dbui/tdbfindbar.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QVariant>

class QHeaderView;
class QLineEdit;
class QStandardItemModel;
class TField;

// A data grid: every record of its table as a row, every declared field as a column titled with
// the field's name, an indicator column marking the current row (arrow in browse, I-beam in
// edit, asterisk in insert), and cells edited in place. It reads only the rows it shows, asking
// the dataset for them whenever the current record or the state changes; nothing of the table
// is kept beyond that window.
//
// The vertical scroll bar stands for the current record's place among the keys: its arrows,
// trough and the mouse wheel move by rows and pages, a drag of its thumb goes to the record at
// that place. The current cell's column is always scrolled into view.
//
// Asked for, a find bar (TDBFindBar) shows over the grid's lower edge, the rows making room for
// it; the grid's context menu turns on and off the filters that its owner offers.
class TDBGrid : public QAbstractScrollArea, public TDataLink, public Referrer
{
    Q_OBJECT
    Q_PROPERTY(QString DataSource READ dataSourceName WRITE setDataSourceName)
public:
    explicit TDBGrid(QWidget *parent = nullptr);
    ~TDBGrid() override;

    QString dataSourceName() const { return m_dataSourceName; }
    void setDataSourceName(const QString &name) { m_dataSourceName = name; }
    QList<QByteArray> referenceProperties() const override { return {"DataSource"}; }
    void resolveReference(const QByteArray &property, QObject *component) override;
    void dataEvent(DataEvent event, TField *field) override;

    // The filters that the context menu offers, each on or off, those on combined, and
    // "显示全部记录", which turns them all off. None (the default): no context menu.
    void setFilterChoices(const QList<GridFilterChoice> &choices);
    // Opens the find bar, the focus in its text box.
    void openFindBar();
    // Goes to the next (previous) match of the text in the find bar, or of the last one looked
    // for when it is closed (see TDBFindBar::find).
    void findAgain(bool forward);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    // Tab moves between cells; it never takes the focus out of the grid.
    bool focusNextPrevChild(bool) override { return false; }

private:
    struct Row
    {
        qint64 key = 0;
        QList<QVariant> values;
        QList<bool> invalid;
        bool pending = false;
    };
    class CellEditor;
    class TitleRow;
    friend class TDBGridInspector; // what is shown, for the tests (tdbgrid_p.h)
    friend class TDBFindBar;       // tells when it shows or hides

    // The find bar, made at its first use.
    TDBFindBar *findBar();
    // Room for the find bar while it shows.
    void findBarChanged();

    // The cell editor while it shows, else nullptr.
    QLineEdit *cellEditor() const;
    int rowHeight() const;
    // The text a cell shows: row in view, field index.
    QString cellText(int row, int column) const;
    // The indicator of the current row: '>' browse, 'I' edit, '*' insert, ' ' none.
    QChar indicator() const;

    // Handling of a key; true when the grid knew it. Runs inside the guard.
    bool handleKey(QKeyEvent *event);
    void typeCharacter(const QString &text);
    void moveUp();
    // Down: the next row, and past the last a new record when `mayAppend`.
    void moveDown(bool mayAppend = true);
    void moveColumn(int step, bool wrapRows);
    // Makes `column` (a field index) the current column and scrolls it into view.
    void setColumn(int column);
    void scrollColumnIntoView();
    bool untouchedNewRecord() const;
    // Whether the cell editor shows.
    bool editing() const;
    void openEditor(const QString &text, bool replace);
    void closeEditor();
    // Writes the cell editor's changed text into its field; throws the field's error.
    void writeCell();
    void focusLeft();

    void setupColumns();
    void rebuild();
    int pageRows() const;
    int fullRows() const;
    void placeHeader();
    void placeEditor();
    void updateScrollBars();
    void scrollBarAction(int action);
    // Goes to the record whose key stands at `fraction` (0 to 1) of the table's key range.
    void goToFraction(double fraction);
    QRect cellRect(int row, int column) const;
    int rowAt(int y) const;
    int columnAt(int x) const;

    QString m_dataSourceName;
    QHeaderView *m_header;
    QStandardItemModel *m_titles;
    CellEditor *m_editor = nullptr; // made at the first edit
    TDBFindBar *m_findBar = nullptr;
    QList<GridFilterChoice> m_filterChoices;
    QList<TField *> m_fields;
    QList<Row> m_rows;     // the rows in view, top to bottom
    int m_currentRow = -1; // index in m_rows of the current record or the pending new one
    int m_column = 0;
    int m_wheelDelta = 0; // wheel turn not yet a whole notch, in eighths of a degree
};
