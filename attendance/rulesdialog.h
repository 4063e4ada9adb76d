#pragma once

#include "attendance/workrules.h"

#include <QDialog>

class ClockNumberPage;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QTabWidget;
class QTableWidget;

// "考勤规则": the schedules, which department and which member of staff keeps which, the
// calendar and the clock numbers of staff (ClockNumberPage), edited on pages of their own and
// stored in the rule tables at a location. OK stores them; text that does not read (a time, a
// grace, a date), an end before a start, a grace below zero or an assignment to no schedule gets
// its message in the error box, and nothing is stored.
class RulesDialog : public QDialog
{
    Q_OBJECT
public:
    RulesDialog(const QString &location, const attendance::Rules &rules, QWidget *parent = nullptr);

    // The rules as the dialog's fields give them; throws Error with the message for the first
    // text that does not read or rule that cannot be used.
    attendance::Rules rules() const;
    // Stores the rules and closes the dialog; an error leaves it open and stores nothing.
    void accept() override;

    // The pages, so that more can be added.
    QTabWidget *pages() const { return m_pages; }
    // The fields of the schedule chosen, for filling in by hand or by a test.
    QLineEdit *field(const QString &objectName) const;
    QComboBox *judging() const { return m_judging; }
    QComboBox *punching() const { return m_punching; }
    QTableWidget *calendar() const { return m_calendar; }
    QTableWidget *assignments() const { return m_assignments; }
    void addEntry();
    void removeEntry();

    // The schedules: the one chosen, and the commands of the schedule page. Choosing another
    // refuses (Error) while the fields of the one chosen do not read.
    int currentSchedule() const { return m_current; }
    void chooseSchedule(int index);
    void addSchedule();
    // Refuses (Error) the default schedule and one that is assigned.
    void removeSchedule();
    QComboBox *scheduleChoice() const { return m_chosen; }
    QComboBox *defaultChoice() const { return m_defaultChoice; }
    void addAssignment();
    void removeAssignment();

private:
    QWidget *schedulePage();
    QWidget *assignmentPage(const attendance::Rules &rules);
    QWidget *calendarPage(const attendance::Rules &rules);
    void addRow(const attendance::CalendarEntry &entry);
    void addAssignmentRow(const QString &department, const QString &staff, const QString &schedule);
    void showSchedule();
    // The fields read as the schedule chosen; throws Error naming the field that does not read.
    attendance::Schedule scheduleOfFields() const;
    // Takes the fields into the schedule chosen; a new name follows into the assignments.
    void keepFields();
    void listSchedules();

    QString m_location;
    QList<attendance::Schedule> m_schedules;
    int m_current = 0;
    int m_default = 0;
    QTabWidget *m_pages = nullptr;
    QComboBox *m_chosen = nullptr;
    QComboBox *m_defaultChoice = nullptr;
    QComboBox *m_judging = nullptr;
    QComboBox *m_punching = nullptr;
    QList<QCheckBox *> m_weekdays;
    QTableWidget *m_assignments = nullptr;
    QTableWidget *m_calendar = nullptr;
    ClockNumberPage *m_clockNumbers = nullptr;
};
