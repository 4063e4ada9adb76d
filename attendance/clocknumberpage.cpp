/*
 * Edits one location's clock numbers as a two-column table, filled at construction from
 * readClockNumbers, whose list is also kept in m_read. numbers() turns the rows into ClockNumber
 * values. It throws Error at the first row that does not read, then at the first problem
 * clockNumbersProblem finds. store() sorts that result by clock number and passes it to
 * writeClockNumbers only when it differs from m_read, which then takes its place.
 */
#include "attendance/clocknumberpage.h"

#include "attendance/editlist.h"
#include "platform/core/error.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Column indices, in the order of the titles given to makeList.
enum Column { Clock, Staff };

} // namespace

ClockNumberPage::ClockNumberPage(const QString &location, QWidget *parent)
    : QWidget(parent), m_location(location), m_read(attendance::readClockNumbers(location))
{
    setObjectName(QStringLiteral("clockNumbers"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box =
        new QGroupBox(QStringLiteral("考勤号（考勤机上的编号与员工号不同时填写，最多九位）"), this);
    auto *layout = new QVBoxLayout(box);
    m_table = editlist::makeList({QStringLiteral("考勤号"), QStringLiteral("员工号")}, box);
    for (const attendance::ClockNumber &n : std::as_const(m_read))
        addRow(n);
    layout->addWidget(m_table);
    layout->addLayout(editlist::rowButtons(
        box, [this] { addNumber(); }, [this] { removeNumber(); }));
    outer->addWidget(box);
}

void ClockNumberPage::addRow(const attendance::ClockNumber &number)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    m_table->setItem(
        row, Clock, new QTableWidgetItem(number.clock ? QString::number(number.clock) : QString()));
    m_table->setItem(
        row, Staff, new QTableWidgetItem(number.clock ? QString::number(number.staff) : QString()));
}

void ClockNumberPage::addNumber()
{
    addRow({});
    editlist::editLastRow(m_table, Clock);
}

void ClockNumberPage::removeNumber()
{
    editlist::removeCurrentRow(m_table);
}

QList<attendance::ClockNumber> ClockNumberPage::numbers() const
{
    QList<attendance::ClockNumber> numbers;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const auto text = [&](int column) {
            const QTableWidgetItem *item = m_table->item(row, column);
            return item ? item->text().trimmed() : QString();
        };
        // A row left empty is no number.
        if (text(Clock).isEmpty() && text(Staff).isEmpty())
            continue;
        const QString where = QStringLiteral("考勤号第 %1 行：").arg(row + 1);
        bool clockRead = false;
        bool staffRead = false;
        // Read as 64 bits so that text beyond the int range is refused by the range test rather
        // than wrapped. After that test int(clock) always fits, as kMostClockNumber is below 2^31.
        const qint64 clock = text(Clock).toLongLong(&clockRead);
        const int staff = text(Staff).toInt(&staffRead);
        if (!clockRead || clock < 1 || clock > attendance::kMostClockNumber) {
            throw Error(where + QStringLiteral("考勤号“%1”不是 1 到 %2 的整数。")
                                    .arg(text(Clock))
                                    .arg(attendance::kMostClockNumber));
        }
        if (!staffRead || staff < -32768 || staff > 32767) {
            throw Error(where +
                        QStringLiteral("员工号“%1”不是 -32768 到 32767 的整数。").arg(text(Staff)));
        }
        numbers << attendance::ClockNumber{int(clock), staff};
    }
    const QString problem = attendance::clockNumbersProblem(m_location, numbers);
    if (!problem.isEmpty())
        throw Error(problem + u'。');
    return numbers;
}

void ClockNumberPage::store()
{
    QList<attendance::ClockNumber> numbers = this->numbers();
    // Sorted as m_read is, since readClockNumbers gives clock order. So rows entered as 7 then 5
    // still compare equal to a stored 5 and 7.
    std::sort(numbers.begin(), numbers.end(),
              [](const auto &a, const auto &b) { return a.clock < b.clock; });
    // Unchanged, nothing is written: no kqhm.DB is made where none is wanted.
    if (numbers != m_read) {
        attendance::writeClockNumbers(m_location, numbers);
        // m_read is replaced only after the write returns, so after a failed write the next
        // store() tries again.
        m_read = numbers;
    }
}
