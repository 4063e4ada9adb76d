#pragma once

#include "attendance/clocknumbers.h"

#include <QWidget>

class QTableWidget;

// The clock numbers kept at a location (kqhm.DB), edited as a table of 考勤号 and 员工号, for the
// rules dialog. Nothing is stored until store() is called.
class ClockNumberPage : public QWidget
{
    Q_OBJECT
public:
    // Throws the storage's message when the clock numbers cannot be read.
    explicit ClockNumberPage(const QString &location, QWidget *parent = nullptr);

    // The numbers as the table gives them; throws Error naming the row for text that does not
    // read, and the problem of clockNumbersProblem against the staff there.
    QList<attendance::ClockNumber> numbers() const;
    // Stores numbers() when they differ from those read (see writeClockNumbers); throws as
    // numbers() does, storing nothing, and the storage's message when a write fails.
    void store();

    QTableWidget *table() const { return m_table; }
    void addNumber();
    void removeNumber();

private:
    void addRow(const attendance::ClockNumber &number);

    QString m_location;
    QList<attendance::ClockNumber> m_read;
    QTableWidget *m_table = nullptr;
};
