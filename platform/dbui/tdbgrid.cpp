/*
 * A data grid that draws its rows itself inside a QAbstractScrollArea. m_rows holds about one
 * screenful of stored records around the dataset's current record, plus a placeholder row while a
 * record is being inserted. Every move is asked of the dataset (Prior, Next, MoveBy, GotoKey and
 * the like), and the grid follows in dataEvent by rebuilding that window. A QHeaderView over a
 * titles-only model keeps the columns' order and widths. One CellEditor, created at first use,
 * edits the current cell and writes its text back on Enter, a column move, UpdateData or the focus
 * leaving. The vertical scroll bar only reflects the dataset's approximate position, and the find
 * bar, created on demand, sits in the bottom viewport margin.
 */
#include "platform/dbui/tdbgrid.h"

#include "platform/db/localesettings.h"
#include "platform/db/tdataset.h"
#include "platform/db/tdatasource.h"
#include "platform/db/tfield.h"
#include "platform/dbui/deleteconfirm.h"
#include "platform/dbui/tfieldedit.h"
#include "platform/ui/guard.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QWheelEvent>
#include <limits>
#include <qdrawutil.h>

namespace {

// The strip at the left of the viewport that shows the current row's state; the title row and
// every cell start to its right.
constexpr int kIndicatorWidth = 11;
// The vertical scroll bar always runs from 0 to this value, whatever the number of records; its
// value is a fraction of this range.
constexpr int kScrollRange = 1000;
// A key past every record: the anchor for a record appended at the end, and the start of
// recordsBefore when the last record is wanted.
constexpr qint64 kEnd = std::numeric_limits<qint64>::max();

// The keys the cell editor hands to the grid. Left and Right are not among them, so they move the
// cursor inside the editor.
bool isNavigationKey(const QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Insert:
        return true;
    // Home, End and Delete count only with Ctrl; plain ones act on the editor's text.
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete:
        return e->modifiers() & Qt::ControlModifier;
    default:
        return false;
    }
}

} // namespace

// The in-place editor of a cell: it types as any field edit does, starting Edit first; the
// keys that move or decide go to the grid.
class TDBGrid::CellEditor : public TFieldEdit
{
public:
    // A child of the viewport, so cellRect's viewport coordinates place it directly.
    explicit CellEditor(TDBGrid *grid) : TFieldEdit(grid->viewport()), m_grid(grid)
    {
        setFrame(false);
        hide();
    }
    using TFieldEdit::restore;
    using TFieldEdit::setChangedSinceShown;
    using TFieldEdit::setField;
    using TFieldEdit::writeBack;

protected:
    // Returning false keeps Tab and Backtab in keyPressEvent, where they go to the grid as column
    // moves.
    bool focusNextPrevChild(bool) override { return false; }
    // The base class's check comes first. Edit runs through guarded, so a dataset that refuses to
    // edit makes the change fail and the typed key is not applied.
    bool beginChange() override
    {
        return TFieldEdit::beginChange() && guarded([this] { m_grid->DataSet()->Edit(); });
    }
    // Navigation keys run through the grid's handleKey exactly as if the grid itself had received
    // them.
    void keyPressEvent(QKeyEvent *e) override
    {
        if (isNavigationKey(e)) {
            guarded([&] { m_grid->handleKey(e); });
            return;
        }
        // A column that cannot be changed only shows its value.
        if (!field() || !field()->CanModify())
            return;
        TFieldEdit::keyPressEvent(e);
    }

private:
    TDBGrid *m_grid;
};

// The title row: raised cells with the field name set 2 pixels from the left, so that a column
// as wide as its title plus 4 pixels shows the whole title.
class TDBGrid::TitleRow : public QHeaderView
{
public:
    explicit TitleRow(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    // Sections with an invalid rect are skipped. Otherwise each title is drawn as a raised button
    // with its text inset 2 pixels on both sides.
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        if (!rect.isValid())
            return;
        qDrawWinButton(painter, rect, palette(), false, &palette().brush(QPalette::Button));
        painter->setPen(palette().color(QPalette::ButtonText));
        painter->drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          model()->headerData(logicalIndex, orientation()).toString());
    }
};

TDBGrid::TDBGrid(QWidget *parent)
    : QAbstractScrollArea(parent), m_header(new TitleRow(this)),
      m_titles(new QStandardItemModel(this))
{
    // StrongFocus lets the grid take the focus by click or Tab, since it handles the keys itself.
    setFocusPolicy(Qt::StrongFocus);
    m_header->setModel(m_titles);
    // The user can drag columns to another place and resize them. Drawing and key moves go by
    // visual order, and the rest of the grid by logical index.
    m_header->setSectionsMovable(true);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setHighlightSections(false);
    // Titles do not react to clicks, so they neither sort nor select.
    m_header->setSectionsClickable(false);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_header->setFocusPolicy(Qt::NoFocus);
    m_header->setMinimumSectionSize(4);
    // A new width changes the header's length, so the horizontal range, the editor's place and the
    // cells all follow.
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        updateScrollBars();
        placeEditor();
        viewport()->update();
    });
    connect(m_header, &QHeaderView::sectionMoved, this, [this] {
        placeEditor();
        viewport()->update();
    });
    // The range never changes, so each value is a fraction of the table (see updateScrollBars).
    verticalScrollBar()->setRange(0, kScrollRange);
    // The filter sends wheel turns over the scroll bar to the grid's wheelEvent.
    verticalScrollBar()->installEventFilter(this);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { guarded([&] { scrollBarAction(action); }); });
    // Leaving the grid: the focus goes to another control of the same window. A window that
    // loses the focus as a whole (another window, closing) leaves the grid as it is.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        const auto inside = [this](QWidget *w) { return w && (w == this || isAncestorOf(w)); };
        // Only a move from inside the grid to another widget of the same window counts as leaving.
        // A null new widget or one in another window does not.
        if (inside(old) && now && !inside(now) && now->window() == window())
            focusLeft();
    });
    // Sets the top margin for the title row before anything is shown.
    placeHeader();
}

TDBGrid::~TDBGrid()
{
    setDataSource(nullptr);
}

QLineEdit *TDBGrid::cellEditor() const
{
    // Null whenever no cell is being edited, even after the editor has been created.
    return editing() ? m_editor : nullptr;
}

bool TDBGrid::editing() const
{
    return m_editor && m_editor->isVisible();
}

// The find bar, if it exists, is moved to the same source. The forced ActiveChanged then lays out
// columns and rows for the new source, whatever its state.
void TDBGrid::resolveReference(const QByteArray &property, QObject *component)
{
    setDataSource(TDataSource::fromReference(this, property, component));
    if (m_findBar)
        m_findBar->setDataSource(DataSource());
    dataEvent(DataEvent::ActiveChanged, nullptr);
}

// ---- finding and filtering

TDBFindBar *TDBGrid::findBar()
{
    // The bar is created on first use and gets the current filter choices, which setFilterChoices
    // keeps passing on afterwards.
    if (!m_findBar) {
        m_findBar = new TDBFindBar(this);
        m_findBar->setFilterChoices(m_filterChoices);
    }
    return m_findBar;
}

void TDBGrid::setFilterChoices(const QList<GridFilterChoice> &choices)
{
    m_filterChoices = choices;
    if (m_findBar)
        m_findBar->setFilterChoices(choices);
}

void TDBGrid::openFindBar()
{
    findBar()->openFind();
}

void TDBGrid::findAgain(bool forward)
{
    findBar()->find(forward);
}

// The bar's height changes the bottom margin and so the number of full rows, which is why the
// window of rows is rebuilt.
void TDBGrid::findBarChanged()
{
    placeHeader();
    guarded([this] { rebuild(); });
}

void TDBGrid::contextMenuEvent(QContextMenuEvent *event)
{
    const TDataSet *dataSet = DataSet();
    // When there is nothing to offer, the event is ignored and goes on to the parent.
    if (m_filterChoices.isEmpty() || !dataSet || !dataSet->Active()) {
        event->ignore();
        return;
    }
    TDBFindBar *bar = findBar();
    // Shown without waiting, as the line edit's menu is: it deletes itself when it closes.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int i = 0; i < m_filterChoices.size(); ++i) {
        QAction *item = menu->addAction(m_filterChoices[i].label);
        item->setCheckable(true);
        // Each item is checked when its filter is on, and enabled only when it can be toggled now
        // (see filterAvailable).
        item->setChecked(bar->filterOn(i));
        item->setEnabled(bar->filterAvailable(i));
        // The bar is the connection's context, so the connection ends if the bar is destroyed;
        // guarded deals with anything toggleFilter throws.
        connect(item, &QAction::triggered, bar,
                [bar, i] { guarded([&] { bar->toggleFilter(i); }); });
    }
    menu->addSeparator();
    QAction *all = menu->addAction(QStringLiteral("显示全部记录"));
    all->setEnabled(bar->filtered());
    connect(all, &QAction::triggered, bar, [bar] { guarded([&] { bar->clearFilter(); }); });
    // popup returns at once; the menu deletes itself once closed.
    menu->popup(event->globalPos());
}

// ---- following the dataset

void TDBGrid::dataEvent(DataEvent event, TField *field)
{
    // The grid never moves on its own: every change of state, record or rows arrives here and
    // rebuilds the window.
    switch (event) {
    case DataEvent::ActiveChanged:
        closeEditor();
        setupColumns();
        rebuild();
        break;
    case DataEvent::StateChanged:
    case DataEvent::RecordChanged:
    case DataEvent::RowsChanged:
        rebuild();
        break;
    // The current row draws the live field text, so any field change repaints.
    case DataEvent::FieldChanged:
        // The open editor takes the field's new text only when nobody has typed into it and the
        // field is the editor's column; typed text is never overwritten.
        if (editing() && !m_editor->changedSinceShown() && field == m_fields.value(m_column))
            m_editor->setText(field->Text());
        viewport()->update();
        break;
    // The dataset collects the typed text before it posts or moves.
    case DataEvent::UpdateData:
        writeCell();
        break;
    }
}

void TDBGrid::setupColumns()
{
    // A closed table shows no columns; they are laid out when it opens, which also keeps the
    // measuring of their titles out of the program's start.
    const TDataSet *dataSet = DataSet();
    // A closed or missing dataset gives an empty column list.
    const QList<TField *> fields =
        dataSet && dataSet->Active() ? dataSet->Fields() : QList<TField *>();
    // An unchanged field list keeps the user's widths and column order.
    if (fields == m_fields && m_titles->columnCount() == fields.size())
        return;
    m_fields = fields;
    m_titles->clear();
    m_titles->setColumnCount(int(fields.size()));
    const QFontMetrics fm(font());
    for (int i = 0; i < fields.size(); ++i) {
        const TField *f = fields[i];
        m_titles->setHorizontalHeaderItem(i, new QStandardItem(f->FieldName()));
        // As wide as the field's display width in digits, never narrower than the title.
        const int width = qMax(f->DisplayWidth() * fm.horizontalAdvance(u'0') + 4,
                               fm.horizontalAdvance(f->FieldName()) + 4);
        // Example: a display width of 10 with '0' 7 pixels wide gives 74, and a title 40 pixels
        // wide needs 44, so the column is 74 pixels wide.
        m_header->resizeSection(i, width);
    }
    // Each new layout starts on the first logical column.
    m_column = 0;
    updateScrollBars();
}

int TDBGrid::rowHeight() const
{
    return fontMetrics().height() + 4;
}

// Rows that fit completely, at least 1: a viewport 100 pixels high with 18-pixel rows holds 5.
int TDBGrid::fullRows() const
{
    return qMax(1, viewport()->height() / rowHeight());
}

// With the same numbers, (100 + 17) / 18 gives 6, counting the half-shown last row.
int TDBGrid::pageRows() const
{
    // Rows that show at least in part.
    return qMax(1, (viewport()->height() + rowHeight() - 1) / rowHeight());
}

// Reads n stored records around the anchor record in two reads, one before it and one from it, and
// puts the anchor at the same row as before whenever that is still possible.
void TDBGrid::rebuild()
{
    TDataSet *dataSet = DataSet();
    if (!dataSet || !dataSet->Active()) {
        m_rows.clear();
        m_currentRow = -1;
        updateScrollBars();
        viewport()->update();
        return;
    }
    // Only full rows are filled; the partly shown row below them stays empty.
    const int n = fullRows();
    const bool pending = dataSet->State() == DataSetState::Insert;
    // While inserting, the anchor is the record the new one goes before, or kEnd when
    // insertBeforeKey is 0 and the record is appended.
    const qint64 anchor = pending ? (dataSet->insertBeforeKey() ? dataSet->insertBeforeKey() : kEnd)
                                  : dataSet->currentKey();

    // Keep the row of the current record where it was, as long as it stays in view; a move out
    // of view brings it to the top or the bottom.
    int place = 0;
    // Only stored rows count; the placeholder row has key 0.
    QList<qint64> keys;
    for (const Row &r : std::as_const(m_rows)) {
        if (!r.pending)
            keys << r.key;
    }
    // An anchor after the last shown key goes to the bottom row, one before the first stays at 0,
    // the top. lower_bound relies on the rows being in ascending key order.
    if (anchor == kEnd) {
        place = n - 1;
    } else if (!keys.isEmpty() && anchor > keys.last()) {
        place = n - 1;
    } else if (!keys.isEmpty() && anchor >= keys.first()) {
        // The index of the first shown key not below the anchor. For keys 10, 20, 30, 40, 50 and
        // current record 30, place is 2. A new record inserted before 30 takes 30's row and pushes
        // 30 down.
        place = int(std::lower_bound(keys.begin(), keys.end(), anchor) - keys.begin());
    }
    // The row is clamped to the full rows, because the viewport may have shrunk since the last
    // rebuild.
    place = qBound(0, place, n - 1);

    QList<StoredRecord> before, after;
    // With anchor 0 no records are read and the grid is left empty.
    if (anchor != 0) {
        before = dataSet->recordsBefore(anchor, place);
        // With n = 5 and place 2, recordsBefore(30, 2) gives 10 and 20, and recordsFrom(30, 3)
        // gives 30, 40 and 50. The placeholder row takes one of the n slots, and an appended
        // record reads nothing after it.
        if (anchor != kEnd)
            after = dataSet->recordsFrom(anchor, n - int(before.size()) - (pending ? 1 : 0));
        const int shown = int(before.size() + after.size()) + (pending ? 1 : 0);
        // Near the end the window shifts upward. If 50 is current at place 2, only 30, 40 and 50
        // are read, so recordsBefore(30, 2) adds 10 and 20 in front.
        if (shown < n) {
            const qint64 first = before.isEmpty() ? anchor : before.first().key;
            before = dataSet->recordsBefore(first, n - shown) + before;
        }
    }
    m_rows.clear();
    for (const StoredRecord &r : std::as_const(before))
        m_rows.append({r.key, r.values, r.invalid, false});
    // The placeholder row goes between the records before and after the insertion point and is
    // always the current row.
    if (pending) {
        m_currentRow = int(m_rows.size());
        m_rows.append({0, {}, {}, true});
    }
    for (const StoredRecord &r : std::as_const(after))
        m_rows.append({r.key, r.values, r.invalid, false});
    // Otherwise the current row is found by key; it stays −1 when the current record is not in the
    // window.
    if (!pending) {
        m_currentRow = -1;
        for (int i = 0; i < m_rows.size(); ++i) {
            if (m_rows[i].key == dataSet->currentKey())
                m_currentRow = i;
        }
    }
    // The editor closes once the dataset has left edit or insert state, for example after a post
    // or a cancel.
    if (editing() && !dataSet->isEditing())
        closeEditor();
    placeEditor();
    updateScrollBars();
    scrollColumnIntoView();
    viewport()->update();
}

// Keeps the horizontal range in step with the header's length and sets the vertical thumb from the
// dataset's position.
void TDBGrid::updateScrollBars()
{
    // The columns scroll in what the indicator column leaves of the view.
    QScrollBar *h = horizontalScrollBar();
    const int room = viewport()->width() - kIndicatorWidth;
    // Example: a header 500 pixels long in a 311-pixel viewport leaves 300 pixels of room, so the
    // range is 0 to 200.
    h->setRange(0, qMax(0, m_header->length() - room));
    h->setPageStep(qMax(1, room));
    TDataSet *dataSet = DataSet();
    QScrollBar *v = verticalScrollBar();
    // Setting the value here emits no signals, so no move is triggered.
    const QSignalBlocker block(v);
    if (!dataSet || !dataSet->Active() || dataSet->IsEmpty()) {
        v->setValue(0);
        return;
    }
    // An appended record sits at the bottom, past every stored record; anything else maps
    // approximatePosition (a fraction from 0 to 1) onto the range.
    if (dataSet->State() == DataSetState::Insert && !dataSet->insertBeforeKey())
        v->setValue(kScrollRange);
    else
        v->setValue(qRound(dataSet->approximatePosition() * kScrollRange));
}

// The scroll bar is turned into dataset moves; the thumb is then set by updateScrollBars when the
// dataset's events rebuild the grid.
void TDBGrid::scrollBarAction(int action)
{
    TDataSet *dataSet = DataSet();
    QScrollBar *v = verticalScrollBar();
    // The scroll bar only asks; the dataset moves and the grid then follows it. The thumb goes
    // back first, for a move that fails or goes nowhere; a drag asks for where it was taken.
    const int asked = v->sliderPosition();
    // The thumb goes back to the last value the grid set for it.
    v->setSliderPosition(v->value());
    if (!dataSet || !dataSet->Active())
        return;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        moveDown();
        break;
    case QAbstractSlider::SliderSingleStepSub:
        moveUp();
        break;
    // A page is the number of full rows, as with PageUp and PageDown.
    case QAbstractSlider::SliderPageStepAdd:
        dataSet->MoveBy(fullRows());
        break;
    case QAbstractSlider::SliderPageStepSub:
        dataSet->MoveBy(-fullRows());
        break;
    case QAbstractSlider::SliderToMinimum:
        dataSet->First();
        break;
    case QAbstractSlider::SliderToMaximum:
        dataSet->Last();
        break;
    // A drag goes to the place it asked for, read as a fraction of the range.
    case QAbstractSlider::SliderMove:
        goToFraction(double(asked) / kScrollRange);
        break;
    default:
        break;
    }
}

// Goes to the key that lies at the given fraction between the first and the last key, not to the
// record at that position.
void TDBGrid::goToFraction(double fraction)
{
    // Judged by keys, as the thumb's place is (approximatePosition): two reads on any size of
    // table.
    TDataSet *dataSet = DataSet();
    const QList<StoredRecord> first = dataSet->recordsFrom(std::numeric_limits<qint64>::min(), 1);
    const QList<StoredRecord> last = dataSet->recordsBefore(kEnd, 1);
    if (first.isEmpty() || last.isEmpty())
        return;
    // Example: first key 1, last key 1001, fraction 0.25 gives key 251.
    dataSet->GotoKey(first[0].key + qRound64(fraction * double(last[0].key - first[0].key)));
}

// Vertical turns move the current record rather than scrolling pixels.
void TDBGrid::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // A sideways turn scrolls the columns; the wheel itself moves the current record.
    if (qAbs(delta.x()) > qAbs(delta.y())) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    event->accept();
    // High-resolution wheels send small deltas; they add up here until a whole notch is reached.
    m_wheelDelta += delta.y();
    // With DefaultDeltasPerStep of 120, two events of 60 make one notch; whatever is left over is
    // kept for the next turn.
    const int notches = m_wheelDelta / QWheelEvent::DefaultDeltasPerStep;
    m_wheelDelta -= notches * QWheelEvent::DefaultDeltasPerStep;
    TDataSet *dataSet = DataSet();
    if (notches == 0 || !dataSet || !dataSet->Active())
        return;
    // A notch is three presses of an arrow key (the desktop's setting), settling a pending
    // record as they do, except that it never starts a new record at the end.
    guarded([&] {
        // Each notch is worth QApplication::wheelScrollLines single moves. A positive delta
        // (turning away from the user) moves up, and moving down never appends a record.
        for (int i = qAbs(notches) * QApplication::wheelScrollLines(); i > 0; --i) {
            if (notches > 0)
                moveUp();
            else
                moveDown(false);
        }
    });
}

// Wheel events on the vertical scroll bar are consumed here, so the bar itself never scrolls on a
// wheel turn.
bool TDBGrid::eventFilter(QObject *watched, QEvent *event)
{
    // The wheel over the vertical scroll bar does what it does over the rows.
    if (watched == verticalScrollBar() && event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent *>(event));
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// ---- keys

void TDBGrid::keyPressEvent(QKeyEvent *event)
{
    // Keys that handleKey does not claim go on to QAbstractScrollArea.
    bool known = false;
    guarded([&] { known = handleKey(event); });
    if (!known)
        QAbstractScrollArea::keyPressEvent(event);
}

// Returns whether the key was the grid's. Dataset moves and edits are asked of the dataset, which
// then reports back through dataEvent.
bool TDBGrid::handleKey(QKeyEvent *e)
{
    TDataSet *dataSet = DataSet();
    // With no open table or no columns, every key is swallowed.
    if (!dataSet || !dataSet->Active() || m_fields.isEmpty())
        return true;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
    // F2 opens the editor on the field's own text, with the cursor at its end.
    case Qt::Key_F2:
        openEditor(QString(), false);
        return true;
    // Enter writes the cell and closes the editor; the record stays in edit and is not posted
    // here.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        writeCell();
        closeEditor();
        return true;
    // Escape works in two steps: the first undoes typing in the cell, and the next one closes the
    // editor and cancels the record.
    case Qt::Key_Escape:
        if (editing() && m_editor->changedSinceShown()) {
            // Only the cell goes back to what its field holds.
            m_editor->restore();
        } else {
            closeEditor();
            dataSet->Cancel();
        }
        return true;
    case Qt::Key_Up:
        moveUp();
        return true;
    case Qt::Key_Down:
        moveDown();
        return true;
    case Qt::Key_Tab:
        moveColumn(1, true);
        return true;
    case Qt::Key_Backtab:
        moveColumn(-1, true);
        return true;
    case Qt::Key_Left:
        moveColumn(-1, false);
        return true;
    case Qt::Key_Right:
        moveColumn(1, false);
        return true;
    case Qt::Key_PageDown:
        dataSet->MoveBy(fullRows());
        return true;
    case Qt::Key_PageUp:
        dataSet->MoveBy(-fullRows());
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        // Without Ctrl, Home and End are left to the base class.
        if (!ctrl)
            return false;
        if (e->key() == Qt::Key_Home)
            dataSet->First();
        else
            dataSet->Last();
        return true;
    case Qt::Key_Insert:
        // Insert does nothing on a table that cannot be changed, but the key still counts as
        // handled.
        if (dataSet->CanModify())
            dataSet->Insert();
        return true;
    case Qt::Key_Delete:
        if (!ctrl)
            return false;
        // The record is deleted only after the user answers OK in the confirmation box.
        if (dataSet->CanModify() && !dataSet->IsEmpty() && confirmDelete())
            dataSet->Delete();
        return true;
    default:
        break;
    }
    // Any other printable key without Ctrl starts typing in the current cell.
    const QString text = e->text();
    if (!text.isEmpty() && text.at(0).isPrint() && !ctrl) {
        typeCharacter(text);
        return true;
    }
    return false;
}

// Typing starts only in a column that can change, and only with a character the field accepts.
void TDBGrid::typeCharacter(const QString &text)
{
    TField *f = m_fields.value(m_column);
    if (!f || !f->CanModify())
        return;
    // The first code point decides; a rejected one only beeps and neither starts Edit nor opens
    // the editor.
    if (!f->AcceptsChar(text.toUcs4().value(0))) {
        QApplication::beep();
        return;
    }
    // Edit comes before the editor opens. If Edit throws, the editor stays closed.
    DataSet()->Edit();
    openEditor(text, true);
}

// A new record nobody has touched: no field assigned and nothing typed into the cell.
bool TDBGrid::untouchedNewRecord() const
{
    const TDataSet *dataSet = DataSet();
    return dataSet->State() == DataSetState::Insert && !dataSet->Modified() &&
           !(editing() && m_editor->changedSinceShown());
}

// Up from an untouched record appended at the end drops it rather than moving, so no empty record
// is left behind.
void TDBGrid::moveUp()
{
    TDataSet *dataSet = DataSet();
    // An untouched record inserted before another is not dropped by Up; Prior moves from it as
    // from any record.
    if (untouchedNewRecord() && !dataSet->insertBeforeKey()) {
        closeEditor();
        dataSet->Cancel();
        return;
    }
    dataSet->Prior();
}

// mayAppend is false for the wheel, so scrolling down never creates a record.
void TDBGrid::moveDown(bool mayAppend)
{
    TDataSet *dataSet = DataSet();
    // From an untouched new record, Down drops it when it was inserted before another record; an
    // untouched appended one stays where it is.
    if (untouchedNewRecord()) {
        if (dataSet->insertBeforeKey()) {
            closeEditor();
            dataSet->Cancel();
        }
        return;
    }
    dataSet->Next();
    // Down past the last record starts a new appended record when the table can change.
    if (mayAppend && dataSet->Eof() && dataSet->CanModify())
        dataSet->Append();
}

// Moves by visual column, since columns can be dragged into another order, and maps back to
// logical indices.
void TDBGrid::moveColumn(int step, bool wrapRows)
{
    // Example: with logical columns shown in the order 2, 0, 1, Right from column 2 (visual 0)
    // goes to logicalIndex(1), which is 0.
    const int visual = m_header->visualIndex(m_column) + step;
    if (visual >= 0 && visual < m_fields.size()) {
        writeCell();
        closeEditor();
        setColumn(m_header->logicalIndex(visual));
        return;
    }
    // Arrow keys stop at the edge; only Tab and Backtab go on to the next or previous row.
    if (!wrapRows)
        return;
    // Past the last cell the row changes as Down does; before the first, as Up does.
    if (step > 0)
        moveDown();
    else
        moveUp();
    // The row move runs first, then the column becomes the first visual one (going forward) or the
    // last (going back).
    setColumn(m_header->logicalIndex(step > 0 ? 0 : int(m_fields.size()) - 1));
}

void TDBGrid::setColumn(int column)
{
    m_column = column;
    scrollColumnIntoView();
    viewport()->update();
}

// Sets the horizontal value so that the current column is in view.
void TDBGrid::scrollColumnIntoView()
{
    if (m_fields.isEmpty())
        return;
    // The whole column when it fits in the view, else as much of it as fits from its left.
    QScrollBar *h = horizontalScrollBar();
    const int left = m_header->sectionPosition(m_column);
    const int right = left + m_header->sectionSize(m_column);
    const int room = viewport()->width() - kIndicatorWidth;
    // Example: a column at 400 and 80 pixels wide, with 300 pixels of room, gives the value 180,
    // so its right edge meets the view's right edge. A column wider than the room is shown from
    // its left.
    h->setValue(qMin(left, qMax(h->value(), right - room)));
}

// ---- the cell editor

void TDBGrid::openEditor(const QString &text, bool replace)
{
    // An open editor keeps its field; only its text or cursor changes below. With no field or no
    // current row in the window, nothing opens.
    TField *f = m_fields.value(m_column);
    if (!f || m_currentRow < 0)
        return;
    if (!editing()) {
        // Made at the first edit: most grids are looked at, not typed into.
        if (!m_editor)
            m_editor = new CellEditor(this);
        m_editor->setField(f);
        m_editor->setFont(font());
        m_editor->setAlignment(f->Alignment());
        m_editor->setText(f->Text());
        m_editor->setChangedSinceShown(false);
        scrollColumnIntoView();
        placeEditor();
        m_editor->show();
        m_editor->setFocus();
    }
    // replace puts the typed character in place of the cell's text and marks the cell as changed,
    // so Escape will restore it first.
    if (replace) {
        m_editor->setText(text);
        m_editor->setChangedSinceShown(true);
    } else {
        m_editor->end(false);
    }
}

// Typed text is dropped here; callers that keep it run writeCell first.
void TDBGrid::closeEditor()
{
    if (!editing())
        return;
    const bool hadFocus = m_editor->hasFocus();
    // The changed flag is cleared, so the next opening starts without changes.
    m_editor->setChangedSinceShown(false);
    m_editor->hide();
    // The focus goes back to the grid only if the editor had it.
    if (hadFocus)
        setFocus();
}

void TDBGrid::writeCell()
{
    // The editor's field is the current column's as long as it is open.
    if (editing())
        m_editor->writeBack();
}

// The editor sits 1 pixel inside the cell's grid lines; with no current row in view it keeps its
// old place.
void TDBGrid::placeEditor()
{
    if (!m_editor || m_currentRow < 0 || m_fields.isEmpty())
        return;
    m_editor->setGeometry(cellRect(m_currentRow, m_column).adjusted(1, 1, -1, -1));
}

// Runs when the focus moves to another control of the window. An untouched new record is dropped;
// otherwise the typed text is written into the field.
void TDBGrid::focusLeft()
{
    TDataSet *dataSet = DataSet();
    if (!dataSet || !dataSet->Active())
        return;
    const bool ok = guarded([&] {
        if (untouchedNewRecord()) {
            closeEditor();
            dataSet->Cancel();
        } else {
            writeCell();
        }
    });
    // If that failed, the focus comes back to the editor or the grid, so the text the user typed
    // is not lost.
    if (!ok)
        (editing() ? static_cast<QWidget *>(m_editor) : this)->setFocus();
}

// ---- mouse and geometry

void TDBGrid::mousePressEvent(QMouseEvent *event)
{
    // Mouse events of the viewport arrive here in the viewport's coordinates.
    setFocus();
    // A click left of the cells gives column −1, which keeps the current column. A click below the
    // rows, or on the placeholder row, changes no record.
    const int row = rowAt(event->position().toPoint().y());
    const int column = columnAt(event->position().toPoint().x());
    guarded([&] {
        TDataSet *dataSet = DataSet();
        if (!dataSet || !dataSet->Active() || row < 0 || row >= m_rows.size())
            return;
        // Any typing is written back before the column changes.
        if (column >= 0 && column != m_column) {
            writeCell();
            closeEditor();
            m_column = column;
        }
        scrollColumnIntoView();
        // Another row becomes current through the dataset, which settles the pending record.
        if (row != m_currentRow && !m_rows[row].pending)
            dataSet->GotoKey(m_rows[row].key);
        viewport()->update();
    });
}

// A new height changes the number of full rows, so the window is read again.
void TDBGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    placeHeader();
    guarded([this] { rebuild(); });
}

// Only sideways scrolling moves pixels; vertical scrolling is done by moving records, so dy is
// ignored.
void TDBGrid::scrollContentsBy(int dx, int)
{
    if (dx != 0) {
        m_header->setOffset(horizontalScrollBar()->value());
        placeEditor();
        viewport()->update();
    }
}

// The viewport margins reserve room above the rows for the title row and room below for the find
// bar.
void TDBGrid::placeHeader()
{
    // The title row stands in the margin above the rows, right of the indicator column, which
    // is the first strip of the viewport; the find bar, while it shows, in the margin below.
    const int h = rowHeight();
    // The bar takes room only while it is not hidden, at the height of its size hint.
    const int bar = m_findBar && !m_findBar->isHidden() ? m_findBar->sizeHint().height() : 0;
    setViewportMargins(0, h, 0, bar);
    const QRect vg = viewport()->geometry();
    m_header->setGeometry(vg.left() + kIndicatorWidth, vg.top() - h, vg.width() - kIndicatorWidth,
                          h);
    if (bar > 0)
        m_findBar->setGeometry(vg.left(), vg.bottom() + 1, vg.width(), bar);
}

// sectionViewportPosition already accounts for the horizontal offset and for moved columns; the
// row's y is its index times the row height.
QRect TDBGrid::cellRect(int row, int column) const
{
    return QRect(kIndicatorWidth + m_header->sectionViewportPosition(column), row * rowHeight(),
                 m_header->sectionSize(column), rowHeight());
}

// Rows are counted from the top of the viewport; callers check the result against m_rows.
int TDBGrid::rowAt(int y) const
{
    return y < 0 ? -1 : y / rowHeight();
}

int TDBGrid::columnAt(int x) const
{
    // logicalIndexAt gives −1 to the right of the last column, just as this function does over the
    // indicator strip.
    return x < kIndicatorWidth ? -1 : m_header->logicalIndexAt(x - kIndicatorWidth);
}

// Text for one cell, or empty for a column or row outside the grid.
QString TDBGrid::cellText(int row, int column) const
{
    const TField *f = m_fields.value(column);
    if (!f || row < 0 || row >= m_rows.size())
        return {};
    const Row &r = m_rows[row];
    // The current row shows the record as it stands now, pending changes included.
    if (row == m_currentRow)
        return f->DisplayText();
    // A stored value that could not be read shows as "?" on rows other than the current one.
    if (r.invalid.value(column))
        return QStringLiteral("?");
    return fieldtext::displayText(f->def(), r.values.value(column), currentLocaleSettings());
}

// Edit shows 'I', Insert '*', and any other state (browse included) '>'; with no current row there
// is no mark.
QChar TDBGrid::indicator() const
{
    const TDataSet *dataSet = DataSet();
    if (!dataSet || m_currentRow < 0)
        return u' ';
    switch (dataSet->State()) {
    case DataSetState::Edit:
        return u'I';
    case DataSetState::Insert:
        return u'*';
    default:
        return u'>';
    }
}

// ---- drawing

void TDBGrid::paintEvent(QPaintEvent *)
{
    // Paints the cells of the rows in the window, in visual column order, then the indicator strip
    // and the current row's mark.
    QPainter p(viewport());
    const QPalette &pal = palette();
    p.fillRect(viewport()->rect(), pal.base());
    const int rh = rowHeight();
    // Up to pageRows rows, so a half-shown last row is drawn too.
    const int rows = qMin(int(m_rows.size()), pageRows());
    const QColor lines = pal.color(QPalette::Mid);
    for (int r = 0; r < rows; ++r) {
        for (int visual = 0; visual < m_fields.size(); ++visual) {
            const int c = m_header->logicalIndex(visual);
            const QRect cell = cellRect(r, c);
            // Cells scrolled out of view are skipped.
            if (cell.right() < 0 || cell.left() > viewport()->width())
                continue;
            // Unreadable values are drawn in red on every row except the current one.
            const bool invalid = r != m_currentRow && m_rows[r].invalid.value(c);
            // The current cell is highlighted only while the grid itself has the focus.
            if (r == m_currentRow && c == m_column && hasFocus())
                p.fillRect(cell.adjusted(0, 0, -1, -1), pal.highlight());
            p.setPen(invalid ? Qt::red
                             : (r == m_currentRow && c == m_column && hasFocus()
                                    ? pal.color(QPalette::HighlightedText)
                                    : pal.color(QPalette::Text)));
            p.drawText(cell.adjusted(2, 0, -3, 0), int(m_fields[c]->Alignment() | Qt::AlignVCenter),
                       cellText(r, c));
            p.setPen(lines);
            p.drawLine(cell.topRight(), cell.bottomRight());
            p.drawLine(cell.bottomLeft(), cell.bottomRight());
        }
    }

    // The indicator column: the first strip of the viewport.
    const QRect column(0, 0, kIndicatorWidth, viewport()->height());
    p.fillRect(column, pal.button());
    p.setPen(lines);
    // A separator line under each drawn row, in the indicator strip as well.
    for (int r = 1; r <= rows; ++r)
        p.drawLine(column.left(), r * rh - 1, column.right(), r * rh - 1);
    p.drawLine(column.topRight(), column.bottomRight());
    // No mark is drawn when the current row is outside the drawn rows.
    if (m_currentRow < 0 || m_currentRow >= rows)
        return;
    const QRect cell(0, m_currentRow * rh, kIndicatorWidth, rh);
    const QPointF c = QRectF(cell).center();
    p.setPen(pal.color(QPalette::WindowText));
    p.setBrush(pal.color(QPalette::WindowText));
    // An arrow for browse, an I-beam for edit, and a star for insert.
    switch (indicator().unicode()) {
    case '>': {
        QPainterPath arrow;
        arrow.moveTo(c.x() - 2, c.y() - 4);
        arrow.lineTo(c.x() + 2, c.y());
        arrow.lineTo(c.x() - 2, c.y() + 4);
        arrow.closeSubpath();
        p.drawPath(arrow);
        break;
    }
    case 'I':
        p.drawLine(QPointF(c.x(), c.y() - 4), QPointF(c.x(), c.y() + 4));
        p.drawLine(QPointF(c.x() - 2, c.y() - 4), QPointF(c.x() + 2, c.y() - 4));
        p.drawLine(QPointF(c.x() - 2, c.y() + 4), QPointF(c.x() + 2, c.y() + 4));
        break;
    case '*':
        p.drawText(cell, Qt::AlignCenter, QStringLiteral("*"));
        break;
    default:
        break;
    }
}
