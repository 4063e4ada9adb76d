/*
 * A find and filter bar attached to a TDBGrid, built from two rows: a find row and a filter row.
 * The bar as a whole is visible exactly when one of the rows is, and every change is reported to
 * the grid through findBarChanged. A search runs TDataSet::Find with a TextSearch built from the
 * text box and the field list. Match counts come from MatchCount and are cached in m_count, keyed
 * by text, field index and dataset version, so a recount happens only when one of these changes.
 * Active filters are kept as ActiveFilter entries and turned into one RecordFilter that is set on
 * the dataset.
 */
#include "platform/dbui/tdbfindbar.h"

#include "platform/db/fieldtext.h"
#include "platform/db/localesettings.h"
#include "platform/db/tdataset.h"
#include "platform/db/tfield.h"
#include "platform/dbui/tdbgrid.h"
#include "platform/ui/guard.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Typing pauses this long before the matches are counted: on a large table a count reads every
// record.
constexpr int kCountDelayMs = 250;

// The buttons take no focus, so clicking one leaves the focus in the text box or the grid.
QToolButton *flatButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedHeight(b->fontMetrics().height() + 2);
    return b;
}

QHBoxLayout *rowLayout(QWidget *row)
{
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    return layout;
}

} // namespace

TDBFindBar::TDBFindBar(TDBGrid *grid)
    : QWidget(grid), m_grid(grid), m_findRow(new QWidget(this)), m_text(new QLineEdit(m_findRow)),
      m_field(new QComboBox(m_findRow)), m_status(new QLabel(m_findRow)),
      m_filterRow(new QWidget(this)), m_filterText(new QLabel(m_filterRow)),
      m_countTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("findBar"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    m_text->setObjectName(QStringLiteral("findText"));
    m_field->setObjectName(QStringLiteral("findField"));
    m_field->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Each row as high as a row of the grid, which keeps as many of its rows as it can.
    const int height = fontMetrics().height() + 4;
    m_text->setFixedHeight(height);
    m_field->setFixedHeight(height);
    m_status->setObjectName(QStringLiteral("findStatus"));
    m_filterText->setObjectName(QStringLiteral("filterText"));
    // A long description is cut at the bar's edge rather than widening it.
    m_filterText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    QHBoxLayout *find = rowLayout(m_findRow);
    find->addWidget(m_text, 1);
    find->addWidget(m_field);
    find->addWidget(m_status);
    QToolButton *closeButton = flatButton(QStringLiteral("×"), QStringLiteral("findClose"), this);
    closeButton->setToolTip(QStringLiteral("关闭"));
    find->addWidget(closeButton);
    QHBoxLayout *filter = rowLayout(m_filterRow);
    filter->addWidget(m_filterText, 1);
    QToolButton *remove =
        flatButton(QStringLiteral("取消筛选"), QStringLiteral("filterRemove"), this);
    filter->addWidget(remove);
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(2, 0, 2, 1);
    rows->setSpacing(0);
    rows->addWidget(m_filterRow);
    rows->addWidget(m_findRow);

    m_countTimer->setSingleShot(true);
    m_countTimer->setInterval(kCountDelayMs);
    connect(m_countTimer, &QTimer::timeout, this, [this] { guarded([this] { updateCount(); }); });
    // textEdited fires only for user typing. The wrap note goes, and the stale count disappears
    // because the new text no longer matches m_count. Restarting the single-shot timer means
    // counting waits until kCountDelayMs after the last keystroke.
    connect(m_text, &QLineEdit::textEdited, this, [this] {
        m_wrapped.clear();
        showStatus();
        m_countTimer->start();
    });
    // Picking a field counts at once, with no typing delay.
    connect(m_field, &QComboBox::activated, this, [this] {
        m_wrapped.clear();
        guarded([this] { updateCount(); });
    });
    connect(closeButton, &QToolButton::clicked, this, &TDBFindBar::closeFind);
    connect(remove, &QToolButton::clicked, this, [this] { guarded([this] { clearFilter(); }); });

    // Both rows start hidden, and so does the bar; openFind and showFilter show them.
    m_findRow->hide();
    m_filterRow->hide();
    hide();
    // The bar follows the grid's data source from the start; the grid hands it any later source in
    // resolveReference.
    setDataSource(grid->DataSource());
}

TDBFindBar::~TDBFindBar()
{
    setDataSource(nullptr);
}

// ---- finding

bool TDBFindBar::findShown() const
{
    return isVisible() && m_findRow->isVisible();
}

void TDBFindBar::openFind()
{
    // Only a widget outside the bar is remembered, so reopening while the focus is in the text box
    // keeps the earlier target; QPointer turns a destroyed widget into null.
    QWidget *focus = QApplication::focusWidget();
    if (focus && !isAncestorOf(focus))
        m_returnFocus = focus;
    // The field list is refreshed before the row shows, in case the table's fields changed while
    // the bar was closed.
    fillFields();
    m_findRow->show();
    updateVisibility();
    m_text->setFocus(Qt::ShortcutFocusReason);
    m_text->selectAll();
    showStatus();
    countLater();
}

void TDBFindBar::closeFind()
{
    // Checked before hiding, because hiding the row moves the focus. The focus is handed back only
    // when it was inside the bar.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    m_countTimer->stop();
    m_findRow->hide();
    updateVisibility();
    if (!hadFocus)
        return;
    // If the remembered widget is gone, hidden or disabled, the grid takes the focus instead.
    if (m_returnFocus && m_returnFocus->isVisible() && m_returnFocus->isEnabled())
        m_returnFocus->setFocus(Qt::OtherFocusReason);
    else
        m_grid->setFocus(Qt::OtherFocusReason);
}

TextSearch TDBFindBar::search() const
{
    TextSearch search;
    // The box keeps its text while the bar is closed, for F3.
    search.text = m_text->text();
    // Item 0 is "全部字段" and leaves search.fields empty; item i maps to field i − 1 in Fields()
    // order, the order fillFields uses (item 3 searches field 2).
    if (m_field->currentIndex() > 0)
        search.fields << m_field->currentIndex() - 1;
    search.locale = currentLocaleSettings();
    return search;
}

void TDBFindBar::find(bool forward)
{
    TDataSet *dataSet = DataSet();
    if (!dataSet || !dataSet->Active())
        return;
    const TextSearch what = search();
    if (what.text.isEmpty()) {
        openFind();
        return;
    }
    // A count waiting on the timer is dropped; countLater schedules a new one after the move.
    m_countTimer->stop();
    const TDataSet::FindResult result = dataSet->Find(what, forward);
    m_wrapped.clear();
    // NotFound means Find went through every record, so the count for the current key is known to
    // be zero without a separate MatchCount.
    if (result == TDataSet::FindResult::NotFound) {
        // Every record was looked at: none matches.
        m_count = countKey();
        m_count.matches = 0;
        // With the bar open, the status reads "无匹配" instead, so the beep is only for F3 while the
        // bar is closed.
        if (!findShown())
            QApplication::beep();
    } else if (result == TDataSet::FindResult::FoundFromStart) {
        // The note depends on the direction: going forward the search went round from the start,
        // backward from the end.
        m_wrapped = forward ? QStringLiteral("已从头开始") : QStringLiteral("已从末尾开始");
    }
    showStatus();
    countLater();
}

// QTimer::singleShot with 0 runs after the current event has been handled, so the moved grid
// repaints before the count reads the table.
void TDBFindBar::countLater()
{
    // The records shown first: on a large table a count reads every record.
    if (!knowsCount() && findShown() && !m_text->text().isEmpty())
        QTimer::singleShot(0, this, [this] { guarded([this] { updateCount(); }); });
}

void TDBFindBar::updateCount()
{
    TDataSet *dataSet = DataSet();
    const TextSearch what = search();
    // The state is checked again, because the table, the text or the bar may have changed between
    // scheduling and running.
    if (!dataSet || !dataSet->Active() || what.text.isEmpty()) {
        showStatus();
        return;
    }
    // The timer and countLater can both fire for the same text; knowsCount makes the second call
    // only refresh the status.
    if (!knowsCount()) {
        m_count = countKey();
        m_count.matches = dataSet->MatchCount(what);
    }
    showStatus();
}

// Version 0 without a dataset; matches is −1, meaning not known, until a caller fills it in.
TDBFindBar::Count TDBFindBar::countKey() const
{
    const TDataSet *dataSet = DataSet();
    return {m_text->text(), m_field->currentIndex(), dataSet ? dataSet->version() : 0, -1};
}

// An empty text is never counted. Any change to the text, the field index or the dataset's version
// makes the stored count stale: a count taken for "a" is not used once the box holds "ab".
bool TDBFindBar::knowsCount() const
{
    const Count now = countKey();
    return m_count.matches >= 0 && !now.text.isEmpty() && m_count.text == now.text &&
           m_count.field == now.field && m_count.version == now.version;
}

// The wrap note and the count are joined with a full-width comma; with neither, the label is
// emptied.
void TDBFindBar::showStatus()
{
    QStringList parts;
    if (!m_wrapped.isEmpty())
        parts << m_wrapped;
    if (knowsCount())
        parts << (m_count.matches == 0 ? QStringLiteral("无匹配")
                                       : QStringLiteral("%1 条匹配").arg(m_count.matches));
    m_status->setText(parts.join(QStringLiteral("，")));
}

// The first item always means all fields; the table's field names follow it only while the table
// is open.
void TDBFindBar::fillFields()
{
    const TDataSet *dataSet = DataSet();
    QStringList names{QStringLiteral("全部字段")};
    if (dataSet && dataSet->Active()) {
        for (const TField *f : dataSet->Fields())
            names << f->FieldName();
    }
    QStringList shown;
    for (int i = 0; i < m_field->count(); ++i)
        shown << m_field->itemText(i);
    // When the names are unchanged the list is left alone, which keeps the chosen field across
    // closing and reopening the bar.
    if (shown == names)
        return;
    // After clear and addItems the combo box falls back to item 0, all fields.
    m_field->clear();
    m_field->addItems(names);
}

void TDBFindBar::keyPressEvent(QKeyEvent *event)
{
    // Keys that the text box and the field list leave stop here: they are not the grid's.
    switch (event->key()) {
    case Qt::Key_Escape:
        closeFind();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const bool forward = !(event->modifiers() & Qt::ShiftModifier);
        guarded([&] { find(forward); });
        break;
    }
    default:
        break;
    }
    // Every key is accepted, even the ones ignored here, so none of them travels on to the grid
    // behind the bar.
    event->accept();
}

// ---- filters

void TDBFindBar::setFilterChoices(const QList<GridFilterChoice> &choices)
{
    // m_filters refers to choices by their index in this list.
    m_choices = choices;
}

// The field's position in Fields(), which is how RecordFilter conditions name their field.
int TDBFindBar::fieldIndex(const QString &name) const
{
    const TDataSet *dataSet = DataSet();
    return int(dataSet->Fields().indexOf(dataSet->FieldByName(name)));
}

bool TDBFindBar::filterOn(int choice) const
{
    return std::any_of(m_filters.begin(), m_filters.end(),
                       [choice](const ActiveFilter &f) { return f.choice == choice; });
}

bool TDBFindBar::filterAvailable(int choice) const
{
    const TDataSet *dataSet = DataSet();
    // A filter that is on can always be turned off, whatever the current record holds.
    if (filterOn(choice))
        return true;
    // Turning a filter on takes its value from a stored current record. There is none in an empty
    // or closed table, or while a new record is being inserted.
    if (!dataSet || !dataSet->Active() || dataSet->IsEmpty() ||
        dataSet->State() == DataSetState::Insert)
        return false;
    const TField *f = dataSet->FindField(m_choices.value(choice).field);
    return f && !f->IsNull();
}

// Out-of-range choices are ignored.
void TDBFindBar::toggleFilter(int choice)
{
    TDataSet *dataSet = DataSet();
    if (!dataSet || choice < 0 || choice >= m_choices.size())
        return;
    // The value is the current record's as stored.
    dataSet->settle();
    // The change is worked out on a copy. m_filters is replaced only after the dataset has
    // accepted the new filter (see applyFilters), so a failure leaves the old state.
    QList<ActiveFilter> filters = m_filters;
    if (filterOn(choice)) {
        filters.removeIf([choice](const ActiveFilter &f) { return f.choice == choice; });
    } else {
        if (!filterAvailable(choice))
            return;
        const GridFilterChoice &c = m_choices[choice];
        QVariant value = dataSet->FieldByName(c.field)->Value();
        // A SameMonth value may come from a date-time field; only its date part is used.
        if (c.kind == GridFilterChoice::SameMonth) {
            const QDate day =
                value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
            // Any day of a month becomes that month's first day, the form ActiveFilter keeps for
            // SameMonth.
            value = QDate(day.year(), day.month(), 1);
        }
        filters.append({choice, value});
    }
    applyFilters(filters);
}

void TDBFindBar::clearFilter()
{
    if (m_filters.isEmpty())
        return;
    applyFilters({});
}

void TDBFindBar::applyFilters(const QList<ActiveFilter> &filters)
{
    // setFilter runs first. If it throws, nothing below runs and the bar still describes the
    // filters the dataset has.
    DataSet()->setFilter(recordFilter(filters));
    m_filters = filters;
    showFilter();
    m_wrapped.clear();
    showStatus();
    countLater();
}

// Each active filter adds its conditions to one RecordFilter.
RecordFilter TDBFindBar::recordFilter(const QList<ActiveFilter> &filters) const
{
    RecordFilter filter;
    for (const ActiveFilter &f : filters) {
        const GridFilterChoice &c = m_choices[f.choice];
        const int field = fieldIndex(c.field);
        // SameValue is a single Equal condition on the stored value.
        if (c.kind == GridFilterChoice::SameValue) {
            filter.conditions.append({field, FieldCondition::Equal, f.value});
            continue;
        }
        // The month's first day and the next month's, in the field's kind.
        const QDate first = f.value.toDate();
        // The month is the half-open range from its first day up to, but excluding, the next
        // month's first day. addMonths carries a December value into January of the next year.
        const QDate next = first.addMonths(1);
        // For a date-time field the bounds are midnight UTC, so a time late on the month's last
        // day still falls below the upper bound.
        const bool withTime = DataSet()->Fields()[field]->DataType() == FieldKind::DateTime;
        const auto bound = [withTime](const QDate &day) {
            return withTime ? QVariant(QDateTime(day, QTime(0, 0), Qt::UTC)) : QVariant(day);
        };
        filter.conditions.append({field, FieldCondition::AtLeast, bound(first)});
        filter.conditions.append({field, FieldCondition::Below, bound(next)});
    }
    return filter;
}

// A month shows as "year年month月"; a value shows as "field = text", formatted as the field would
// display it.
QString TDBFindBar::filterDescription() const
{
    QStringList parts;
    for (const ActiveFilter &f : m_filters) {
        const GridFilterChoice &c = m_choices[f.choice];
        if (c.kind == GridFilterChoice::SameMonth) {
            const QDate month = f.value.toDate();
            parts << QStringLiteral("%1年%2月").arg(month.year()).arg(month.month());
        } else {
            const TField *field = DataSet()->FieldByName(c.field);
            parts << QStringLiteral("%1 = %2").arg(
                c.field, fieldtext::displayText(field->def(), f.value, currentLocaleSettings()));
        }
    }
    return QStringLiteral("筛选：") + parts.join(QStringLiteral("，"));
}

void TDBFindBar::showFilter()
{
    const QString description = m_filters.isEmpty() ? QString() : filterDescription();
    m_filterText->setText(description);
    // The tooltip repeats the text, so a description cut at the bar's edge can still be read in
    // full.
    m_filterText->setToolTip(description);
    m_filterRow->setVisible(!m_filters.isEmpty());
    updateVisibility();
}

void TDBFindBar::updateVisibility()
{
    // isHidden looks only at each widget's own flag, so this works while the bar or its grid is
    // itself not visible.
    const bool wanted = !m_findRow->isHidden() || !m_filterRow->isHidden();
    if (wanted != !isHidden())
        setVisible(wanted);
    // The grid is told every time, because it sizes its bottom margin from whether the bar is
    // hidden and then rebuilds its rows.
    m_grid->findBarChanged();
}

// Only opening or closing the table matters here.
void TDBFindBar::dataEvent(DataEvent event, TField *)
{
    if (event != DataEvent::ActiveChanged)
        return;
    // A closed table has dropped its filter; an opened one shows every record.
    m_filters.clear();
    // The cached count and wrap note belonged to the old records.
    m_count = {};
    m_wrapped.clear();
    showFilter();
    showStatus();
    if (Active() && findShown())
        fillFields();
}
