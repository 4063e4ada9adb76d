#include "attendance/rulesdialog.h"

#include "attendance/clocknumberpage.h"
#include "attendance/rulefiles.h"
#include "data/tables.h"
#include "platform/db/fieldtext.h"
#include "platform/db/localesettings.h"
#include "platform/db/tabledef.h"
#include "platform/error.h"
#include "platform/ui/guard.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using attendance::CalendarEntry;

// The fields of the school day: object name, label.
const struct
{
    const char *name;
    const char16_t *label;
} kTimes[] = {
    {"start", u"上班时间："},
    {"end", u"下班时间："},
    {"lunchStart", u"午休开始："},
    {"lunchEnd", u"午休结束："},
    {"lateGrace", u"迟到宽限（分钟）："},
    {"earlyGrace", u"早退宽限（分钟）："},
};

enum CalendarColumn { First, Last, Mark, Note };

QString dateText(const QDate &date)
{
    return fieldtext::displayText(tables::calendar().fields[1], date, currentLocaleSettings());
}

QDate dateFromText(const QString &text)
{
    return fieldtext::valueFromText(tables::calendar().fields[1], text, currentLocaleSettings())
        .toDate();
}

} // namespace

RulesDialog::RulesDialog(const QString &folder, const attendance::Rules &rules, QWidget *parent)
    : QDialog(parent), m_folder(folder)
{
    setWindowTitle(QStringLiteral("考勤规则"));
    auto *layout = new QVBoxLayout(this);

    auto *day = new QGroupBox(QStringLiteral("作息时间"), this);
    auto *form = new QFormLayout(day);
    const attendance::Schedule &s = rules.schedule;
    const QString values[] = {
        attendance::timeText(s.start),       attendance::timeText(s.end),
        attendance::timeText(s.lunchStart),  attendance::timeText(s.lunchEnd),
        QString::number(s.lateGraceMinutes), QString::number(s.earlyGraceMinutes)};
    for (size_t i = 0; i < std::size(kTimes); ++i) {
        auto *edit = new QLineEdit(values[i], day);
        edit->setObjectName(QString::fromLatin1(kTimes[i].name));
        form->addRow(QString::fromUtf16(kTimes[i].label), edit);
    }
    auto *weekdays = new QHBoxLayout;
    const QString names = QStringLiteral("一二三四五六日");
    for (int d = 0; d < 7; ++d) {
        auto *box = new QCheckBox(QStringLiteral("周") + names[d], day);
        box->setChecked(s.worksOn(d + 1));
        m_weekdays << box;
        weekdays->addWidget(box);
    }
    form->addRow(QStringLiteral("工作日："), weekdays);
    layout->addWidget(day);

    auto *calendarBox = new QGroupBox(QStringLiteral("校历（休：放假；班：调休上班）"), this);
    auto *calendarLayout = new QVBoxLayout(calendarBox);
    m_calendar = new QTableWidget(0, 4, calendarBox);
    m_calendar->setHorizontalHeaderLabels({QStringLiteral("开始日期"), QStringLiteral("结束日期"),
                                           QStringLiteral("类型"), QStringLiteral("说明")});
    m_calendar->horizontalHeader()->setStretchLastSection(true);
    m_calendar->verticalHeader()->hide();
    for (const CalendarEntry &entry : rules.calendar)
        addRow(entry);
    calendarLayout->addWidget(m_calendar);
    auto *rowButtons = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("添加"), calendarBox);
    auto *remove = new QPushButton(QStringLiteral("删除"), calendarBox);
    connect(add, &QPushButton::clicked, this, [this] { guarded([this] { addEntry(); }); });
    connect(remove, &QPushButton::clicked, this, [this] { guarded([this] { removeEntry(); }); });
    rowButtons->addWidget(add);
    rowButtons->addWidget(remove);
    rowButtons->addStretch();
    calendarLayout->addLayout(rowButtons);
    layout->addWidget(calendarBox, 1);
    m_clockNumbers = new ClockNumberPage(folder, this);
    layout->addWidget(m_clockNumbers, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &RulesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RulesDialog::reject);
    layout->addWidget(buttons);
    resize(560, 720);
}

QLineEdit *RulesDialog::field(const QString &objectName) const
{
    return findChild<QLineEdit *>(objectName);
}

void RulesDialog::addRow(const CalendarEntry &entry)
{
    const int row = m_calendar->rowCount();
    m_calendar->insertRow(row);
    auto *first = new QTableWidgetItem(entry.first.isValid() ? dateText(entry.first) : QString());
    // The record number goes with the entry, so that storing rewrites it rather than adding.
    first->setData(Qt::UserRole, entry.record);
    m_calendar->setItem(row, First, first);
    m_calendar->setItem(row, Last,
                        new QTableWidgetItem(entry.last.isValid() && entry.last != entry.first
                                                 ? dateText(entry.last)
                                                 : QString()));
    m_calendar->setItem(row, Mark, new QTableWidgetItem(attendance::markText(entry.mark)));
    m_calendar->setItem(row, Note, new QTableWidgetItem(entry.note));
}

void RulesDialog::addEntry()
{
    CalendarEntry entry;
    entry.first = currentLocaleSettings().currentDate();
    entry.last = entry.first;
    addRow(entry);
    m_calendar->setCurrentCell(m_calendar->rowCount() - 1, First);
    m_calendar->editItem(m_calendar->item(m_calendar->rowCount() - 1, First));
}

void RulesDialog::removeEntry()
{
    const int row = m_calendar->currentRow();
    if (row >= 0)
        m_calendar->removeRow(row);
}

attendance::Rules RulesDialog::rules() const
{
    attendance::Rules rules;
    attendance::Schedule &s = rules.schedule;
    int *times[] = {&s.start, &s.end, &s.lunchStart, &s.lunchEnd};
    for (size_t i = 0; i < std::size(times); ++i) {
        const QString text = field(QString::fromLatin1(kTimes[i].name))->text();
        *times[i] = attendance::timeFromText(text);
        if (*times[i] < 0) {
            throw Error(QStringLiteral("%1“%2”不是时刻，应写作 08:00 或 08:00:30。")
                            .arg(QString::fromUtf16(kTimes[i].label), text));
        }
    }
    int *graces[] = {&s.lateGraceMinutes, &s.earlyGraceMinutes};
    for (size_t i = 0; i < std::size(graces); ++i) {
        const QString text = field(QString::fromLatin1(kTimes[4 + i].name))->text().trimmed();
        bool ok = false;
        *graces[i] = text.toInt(&ok);
        if (!ok) {
            throw Error(QStringLiteral("%1“%2”不是整数分钟。")
                            .arg(QString::fromUtf16(kTimes[4 + i].label), text));
        }
    }
    s.weekdays = 0;
    for (int d = 0; d < 7; ++d) {
        if (m_weekdays[d]->isChecked())
            s.weekdays |= 1u << d;
    }
    const QString problem = s.problem();
    if (!problem.isEmpty())
        throw Error(problem);

    for (int row = 0; row < m_calendar->rowCount(); ++row) {
        const auto text = [&](int column) {
            const QTableWidgetItem *item = m_calendar->item(row, column);
            return item ? item->text().trimmed() : QString();
        };
        const QString where = QStringLiteral("校历第 %1 行：").arg(row + 1);
        CalendarEntry entry;
        entry.record = m_calendar->item(row, First)->data(Qt::UserRole).toLongLong();
        try {
            entry.first = dateFromText(text(First));
            entry.last = text(Last).isEmpty() ? entry.first : dateFromText(text(Last));
        } catch (const Error &e) {
            throw Error(where + e.message());
        }
        if (text(Mark) == attendance::markText(CalendarEntry::Mark::DayOff))
            entry.mark = CalendarEntry::Mark::DayOff;
        else if (text(Mark) == attendance::markText(CalendarEntry::Mark::WorkingDay))
            entry.mark = CalendarEntry::Mark::WorkingDay;
        else
            throw Error(where + QStringLiteral("类型“%1”应为“休”或“班”。").arg(text(Mark)));
        // Cut to the field's size at a character boundary, as the record forms do.
        try {
            entry.note = fieldtext::valueFromText(tables::calendar().fields[4], text(Note),
                                                  currentLocaleSettings())
                             .toString();
        } catch (const Error &e) {
            throw Error(where + e.message());
        }
        const QString entryProblem = entry.problem();
        if (!entryProblem.isEmpty())
            throw Error(where + entryProblem);
        rules.calendar << entry;
    }
    return rules;
}

void RulesDialog::accept()
{
    if (guarded([this] {
            const attendance::Rules r = rules();
            m_clockNumbers->numbers(); // refused before anything is stored
            attendance::writeRules(m_folder, r);
            m_clockNumbers->store();
        }))
        QDialog::accept();
}
