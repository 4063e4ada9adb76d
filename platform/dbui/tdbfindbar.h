#pragma once

#include "platform/db/tablestore.h"
#include "platform/db/tdatalink.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;
class TDBGrid;

// A filter that a grid's context menu offers, taken from the current record.
struct GridFilterChoice
{
    enum Kind {
        SameValue, // the records whose `field` holds the current record's value
        SameMonth, // the records whose date `field` falls in the current record's month
    };
    Kind kind = SameValue;
    QString field;
    QString label; // the menu item's text
};

// The find bar of a data grid, which the grid shows over its lower edge: a text box, the field
// looked in ("全部字段" or one field), and what the last search found. Enter goes to the next
// match, Shift+Enter to the previous one, Escape closes the bar and gives the focus back where
// it was. A search settles a pending record first, as a move does, and looks in the display
// texts of the stored records (see TextSearch) that the filter shows, in the storage.
//
// The bar also keeps the grid's filters (GridFilterChoice): while one is on, it stays in view,
// says what is filtered, and offers a button that removes it.
class TDBFindBar : public QWidget, public TDataLink
{
    Q_OBJECT
public:
    explicit TDBFindBar(TDBGrid *grid);
    ~TDBFindBar() override;

    // Shows the bar with the focus in its text box, its text selected.
    void openFind();
    // Hides the find part (the whole bar unless a filter is on) and gives the focus back.
    void closeFind();
    bool findShown() const;
    // Goes to the next (previous) match of the text in the box, which keeps it while the bar
    // is closed; opens the bar when there is none. Throws as TDataSet::Find.
    void find(bool forward);

    void setFilterChoices(const QList<GridFilterChoice> &choices);
    const QList<GridFilterChoice> &filterChoices() const { return m_choices; }
    bool filterOn(int choice) const;
    // Whether the choice can be turned on or off now: on, or the current record has a value.
    bool filterAvailable(int choice) const;
    // Turns the choice on, by the current record's value (settling a pending record first),
    // or off again. Throws as TDataSet::setFilter.
    void toggleFilter(int choice);
    // Turns every filter off; the current record stays.
    void clearFilter();
    bool filtered() const { return !m_filters.isEmpty(); }

    void dataEvent(DataEvent event, TField *field) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // A choice that is on, with the value it was turned on by.
    struct ActiveFilter
    {
        int choice;
        QVariant value; // SameValue: the field's value; SameMonth: the month's first day
    };

    TextSearch search() const;
    void fillFields();
    // Counts the matches of the text now, unless the count is known for it.
    void updateCount();
    // Counts them once the event loop has shown what changed.
    void countLater();
    void showStatus();
    void applyFilters(const QList<ActiveFilter> &filters);
    void showFilter();
    void updateVisibility();
    RecordFilter recordFilter(const QList<ActiveFilter> &filters) const;
    QString filterDescription() const;
    int fieldIndex(const QString &name) const;

    TDBGrid *m_grid;
    QWidget *m_findRow;
    QLineEdit *m_text;
    QComboBox *m_field;
    QLabel *m_status;
    QWidget *m_filterRow;
    QLabel *m_filterText;
    QTimer *m_countTimer;
    QPointer<QWidget> m_returnFocus;

    // The number of matches, known for one text, field and version of the dataset's records.
    struct Count
    {
        QString text;
        int field = -1;
        quint64 version = 0;
        int matches = -1; // -1: not known
    } m_count;
    // The text, field and version now, the matches not known.
    Count countKey() const;
    // Whether m_count holds the matches of countKey().
    bool knowsCount() const;
    QString m_wrapped; // how the last search went round, "" when it did not

    QList<GridFilterChoice> m_choices;
    QList<ActiveFilter> m_filters;
};
