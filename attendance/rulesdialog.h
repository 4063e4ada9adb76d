#pragma once

#include "attendance/workrules.h"

#include <QDialog>

class ClockNumberPage;
class QCheckBox;
class QLineEdit;
class QTableWidget;

// "考勤规则": the school day and the calendar, edited and stored in the rule files of a folder,
// and the clock numbers of staff (ClockNumberPage).
// OK stores them; text that does not read (a time, a grace, a date), an end before a start or a
// grace below zero gets its message in the error box, and nothing is stored.
class RulesDialog : public QDialog
{
    Q_OBJECT
public:
    RulesDialog(const QString &folder, const attendance::Rules &rules, QWidget *parent = nullptr);

    // The rules as the dialog's fields give them; throws Error with the message for the first
    // text that does not read or rule that cannot be used.
    attendance::Rules rules() const;
    // Stores the rules and closes the dialog; an error leaves it open and stores nothing.
    void accept() override;

    // The fields, for filling in by hand or by a test.
    QLineEdit *field(const QString &objectName) const;
    QTableWidget *calendar() const { return m_calendar; }
    void addEntry();
    void removeEntry();

private:
    void addRow(const attendance::CalendarEntry &entry);

    QString m_folder;
    QList<QCheckBox *> m_weekdays;
    QTableWidget *m_calendar = nullptr;
    ClockNumberPage *m_clockNumbers = nullptr;
};
