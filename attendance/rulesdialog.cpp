/*
 * Shows the attendance rules for editing and turns the edits back into Rules. The constructor
 * copies the rules' schedules into m_schedules and builds four tabs: schedules, assignments,
 * calendar and clock numbers. The schedule page shows one schedule at a time (m_current) in line
 * edits. Choosing, adding or renaming a schedule first takes the fields back through keepFields,
 * which throws when they do not read. rules() reads the whole dialog again into a fresh Rules,
 * taking the default out at m_default. accept() checks both the rules and the clock numbers before
 * it writes either.
 */
#include "attendance/rulesdialog.h"

#include "attendance/clocknumberpage.h"
#include "attendance/editlist.h"
#include "attendance/rulefiles.h"
#include "data/tables.h"
#include "platform/core/error.h"
#include "platform/db/fieldtext.h"
#include "platform/db/localesettings.h"
#include "platform/db/tabledef.h"
#include "platform/ui/guard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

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

// Column indexes of m_calendar, in the order of the headers given in calendarPage.
enum CalendarColumn { First, Last, Mark, Note };
// Column indexes of m_assignments, in the order of the headers given in assignmentPage.
enum AssignmentColumn { Department, Staff, Assigned };

// Formats a date as the calendar table's second declared field shows it under the current locale
// settings, so the rows match the record forms.
QString dateText(const QDate &date)
{
    return fieldtext::displayText(tables::calendar().fields[1], date, currentLocaleSettings());
}

// Parses text through the same field as dateText. rules() catches an Error from this call and puts
// the row before its message.
QDate dateFromText(const QString &text)
{
    return fieldtext::valueFromText(tables::calendar().fields[1], text, currentLocaleSettings())
        .toDate();
}

} // namespace

// m_current and m_default both start at 0. So the first schedule from rules.schedules() is shown
// first and is also taken as the default.
RulesDialog::RulesDialog(const QString &location, const attendance::Rules &rules, QWidget *parent)
    : QDialog(parent), m_location(location)
{
    setWindowTitle(QStringLiteral("考勤规则"));
    auto *layout = new QVBoxLayout(this);
    // The dialog edits copies. `rules` itself is never changed; only rules() builds new ones.
    for (const attendance::Schedule *s : rules.schedules())
        m_schedules << *s;

    m_pages = new QTabWidget(this);
    m_pages->addTab(schedulePage(), QStringLiteral("班次"));
    m_pages->addTab(assignmentPage(rules), QStringLiteral("分配"));
    m_pages->addTab(calendarPage(rules), QStringLiteral("校历"));
    // The clock number page reads and stores its own data at `location`. accept() asks it to check
    // its numbers before anything is written.
    m_clockNumbers = new ClockNumberPage(location, this);
    m_pages->addTab(m_clockNumbers, QStringLiteral("考勤号"));
    layout->addWidget(m_pages, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &RulesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RulesDialog::reject);
    layout->addWidget(buttons);
    resize(560, 560);
}

QWidget *RulesDialog::schedulePage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *choice = new QFormLayout;
    m_chosen = new QComboBox(page);
    m_chosen->setObjectName(QStringLiteral("schedule"));
    m_defaultChoice = new QComboBox(page);
    m_defaultChoice->setObjectName(QStringLiteral("defaultSchedule"));
    // The combos are filled before their signals are connected. listSchedules also blocks their
    // signals, so filling them does not call chooseSchedule.
    listSchedules();
    // A change to the index that is already current is ignored. If chooseSchedule throws because
    // the fields do not read, guarded reports the failure and the combo is put back on m_current.
    // Its signals are blocked for that, so this handler does not run again.
    connect(m_chosen, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index != m_current && !guarded([&] { chooseSchedule(index); })) {
            const QSignalBlocker quiet(m_chosen);
            m_chosen->setCurrentIndex(m_current);
        }
    });
    // Only the index is recorded here. The default is applied when rules() takes it out of the
    // list.
    connect(m_defaultChoice, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_default = index;
    });
    auto *chosenRow = new QHBoxLayout;
    chosenRow->addWidget(m_chosen, 1);
    chosenRow->addLayout(editlist::rowButtons(
        page, [this] { addSchedule(); }, [this] { removeSchedule(); }));
    choice->addRow(QStringLiteral("班次："), chosenRow);
    choice->addRow(QStringLiteral("默认班次："), m_defaultChoice);
    layout->addLayout(choice);

    auto *day = new QGroupBox(QStringLiteral("作息时间"), page);
    auto *form = new QFormLayout(day);
    auto *name = new QLineEdit(day);
    name->setObjectName(QStringLiteral("name"));
    form->addRow(QStringLiteral("名称："), name);
    // The object names come from kTimes so that field() can find each edit by name. showSchedule
    // and scheduleOfFields rely on kTimes' order: four times, then two graces.
    for (const auto &time : kTimes) {
        auto *edit = new QLineEdit(day);
        edit->setObjectName(QString::fromLatin1(time.name));
        form->addRow(QString::fromUtf16(time.label), edit);
    }
    auto *weekdays = new QHBoxLayout;
    const QString names = QStringLiteral("一二三四五六日");
    // Box d is Monday for d = 0 through Sunday for d = 6. It stands for bit d of
    // Schedule::weekdays and for worksOn(d + 1).
    for (int d = 0; d < 7; ++d) {
        auto *box = new QCheckBox(QStringLiteral("周") + names[d], day);
        m_weekdays << box;
        weekdays->addWidget(box);
    }
    form->addRow(QStringLiteral("工作日："), weekdays);
    m_judging = new QComboBox(day);
    // showSchedule and scheduleOfFields convert between a combo index and the enum with int casts.
    // So the items must be added in the enums' value order; the same holds for punching below.
    for (auto judging :
         {attendance::Schedule::Judging::ByStatus, attendance::Schedule::Judging::ByTime})
        m_judging->addItem(attendance::judgingText(judging));
    form->addRow(QStringLiteral("判断方式："), m_judging);
    m_punching = new QComboBox(day);
    for (auto punching :
         {attendance::Schedule::Punching::InAndOut, attendance::Schedule::Punching::InOnly,
          attendance::Schedule::Punching::Nothing})
        m_punching->addItem(attendance::punchingText(punching));
    form->addRow(QStringLiteral("打卡要求："), m_punching);
    layout->addWidget(day);
    layout->addStretch();
    // Fills the fields with schedule m_current, which is 0 when the page is built.
    showSchedule();
    return page;
}

// Department rows come first, sorted by name, with the staff cell blank. Staff rows follow, sorted
// by number, with the department cell blank. rules() sorts each row into one kind or the other by
// which cell is filled.
QWidget *RulesDialog::assignmentPage(const attendance::Rules &rules)
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    m_assignments = editlist::makeList(
        {QStringLiteral("部门"), QStringLiteral("员工号"), QStringLiteral("班次")}, page);
    m_assignments->setObjectName(QStringLiteral("assignments"));
    QStringList departments = rules.departmentSchedules.keys();
    departments.sort();
    for (const QString &department : std::as_const(departments))
        addAssignmentRow(department, QString(), rules.departmentSchedules.value(department));
    QList<int> staff = rules.staffSchedules.keys();
    std::sort(staff.begin(), staff.end());
    for (int number : std::as_const(staff))
        addAssignmentRow(QString(), QString::number(number), rules.staffSchedules.value(number));
    layout->addWidget(new QLabel(QStringLiteral("员工号填写时为本人的班次，优先于部门的班次；"
                                                "未分配的员工用默认班次。"),
                                 page));
    layout->addWidget(m_assignments, 1);
    layout->addLayout(editlist::rowButtons(
        page, [this] { addAssignment(); }, [this] { removeAssignment(); }));
    return page;
}

QWidget *RulesDialog::calendarPage(const attendance::Rules &rules)
{
    auto *calendarBox = new QGroupBox(QStringLiteral("校历（休：放假；班：调休上班）"), this);
    auto *calendarLayout = new QVBoxLayout(calendarBox);
    m_calendar = editlist::makeList({QStringLiteral("开始日期"), QStringLiteral("结束日期"),
                                     QStringLiteral("类型"), QStringLiteral("说明")},
                                    calendarBox);
    for (const CalendarEntry &entry : rules.calendar)
        addRow(entry);
    calendarLayout->addWidget(m_calendar);
    calendarLayout->addLayout(editlist::rowButtons(
        calendarBox, [this] { addEntry(); }, [this] { removeEntry(); }));
    return calendarBox;
}

// findChild searches every descendant for the first QLineEdit with that object name. Callers use
// the result without checking it, so each name used must exist.
QLineEdit *RulesDialog::field(const QString &objectName) const
{
    return findChild<QLineEdit *>(objectName);
}

// Signals are blocked while the combos are cleared and refilled. Otherwise clearing would report
// index -1 and the first item would report 0, which would run chooseSchedule or move m_default.
// Both combos are then set back from m_current and m_default.
void RulesDialog::listSchedules()
{
    const QSignalBlocker quietChosen(m_chosen);
    const QSignalBlocker quietDefault(m_defaultChoice);
    m_chosen->clear();
    m_defaultChoice->clear();
    for (const attendance::Schedule &s : std::as_const(m_schedules)) {
        m_chosen->addItem(s.name);
        m_defaultChoice->addItem(s.name);
    }
    m_chosen->setCurrentIndex(m_current);
    m_defaultChoice->setCurrentIndex(m_default);
}

void RulesDialog::showSchedule()
{
    const attendance::Schedule &s = m_schedules[m_current];
    field(QStringLiteral("name"))->setText(s.name);
    // Listed in the same order as kTimes, so values[i] goes into the edit named kTimes[i].name.
    const QString values[] = {
        attendance::timeText(s.start),       attendance::timeText(s.end),
        attendance::timeText(s.lunchStart),  attendance::timeText(s.lunchEnd),
        QString::number(s.lateGraceMinutes), QString::number(s.earlyGraceMinutes)};
    for (size_t i = 0; i < std::size(kTimes); ++i)
        field(QString::fromLatin1(kTimes[i].name))->setText(values[i]);
    for (int d = 0; d < 7; ++d)
        m_weekdays[d]->setChecked(s.worksOn(d + 1));
    m_judging->setCurrentIndex(int(s.judging));
    m_punching->setCurrentIndex(int(s.punching));
}

// Reads the four times first, then the graces, weekdays and combos. The empty name and
// Schedule::problem are checked last, so a field that does not read is reported before them.
attendance::Schedule RulesDialog::scheduleOfFields() const
{
    attendance::Schedule s;
    s.name = field(QStringLiteral("name"))->text().trimmed();
    int *times[] = {&s.start, &s.end, &s.lunchStart, &s.lunchEnd};
    for (size_t i = 0; i < std::size(times); ++i) {
        const QString text = field(QString::fromLatin1(kTimes[i].name))->text();
        *times[i] = attendance::timeFromText(text);
        // timeFromText gives a negative value for text that does not read. The message names the
        // field by its kTimes label.
        if (*times[i] < 0) {
            throw Error(QStringLiteral("%1“%2”不是时刻，应写作 08:00 或 08:00:30。")
                            .arg(QString::fromUtf16(kTimes[i].label), text));
        }
    }
    int *graces[] = {&s.lateGraceMinutes, &s.earlyGraceMinutes};
    for (size_t i = 0; i < std::size(graces); ++i) {
        // kTimes[4] and kTimes[5] are the late and early graces. "5 " reads as 5 after trimming,
        // while "5.5" or "" fails toInt and throws.
        const QString text = field(QString::fromLatin1(kTimes[4 + i].name))->text().trimmed();
        bool ok = false;
        *graces[i] = text.toInt(&ok);
        if (!ok) {
            throw Error(QStringLiteral("%1“%2”不是整数分钟。")
                            .arg(QString::fromUtf16(kTimes[4 + i].label), text));
        }
    }
    // Example: Monday to Friday checked sets bits 0 to 4, which gives 0x1F (31).
    s.weekdays = 0;
    for (int d = 0; d < 7; ++d) {
        if (m_weekdays[d]->isChecked())
            s.weekdays |= 1u << d;
    }
    s.judging = attendance::Schedule::Judging(m_judging->currentIndex());
    s.punching = attendance::Schedule::Punching(m_punching->currentIndex());
    if (s.name.isEmpty())
        throw Error(QStringLiteral("班次名称不能为空。"));
    const QString problem = s.problem();
    // The schedule's name is put before the problem only when there is more than one schedule to
    // tell apart.
    if (!problem.isEmpty())
        throw Error(m_schedules.size() > 1 ? QStringLiteral("班次“%1”：%2").arg(s.name, problem)
                                           : problem);
    return s;
}

// All checks run before anything changes, so a throw leaves m_schedules as it was. The duplicate
// check compares against every schedule except the chosen one.
void RulesDialog::keepFields()
{
    const attendance::Schedule s = scheduleOfFields();
    const QString old = m_schedules[m_current].name;
    for (int i = 0; i < m_schedules.size(); ++i) {
        if (i != m_current && m_schedules[i].name == s.name)
            throw Error(QStringLiteral("班次名称“%1”重复。").arg(s.name));
    }
    m_schedules[m_current] = s;
    // On a rename, each assignment row naming the old schedule (after trimming) is rewritten. For
    // example, rows with "班次2" become "晚班" when 班次2 is renamed. The combos are then refilled with
    // the new name.
    if (old != s.name) {
        for (int row = 0; row < m_assignments->rowCount(); ++row) {
            QTableWidgetItem *item = m_assignments->item(row, Assigned);
            if (item && item->text().trimmed() == old)
                item->setText(s.name);
        }
        listSchedules();
    }
}

void RulesDialog::chooseSchedule(int index)
{
    if (index < 0 || index >= m_schedules.size())
        return;
    // If keepFields throws, m_current stays where it was and the handler in schedulePage puts the
    // combo back.
    keepFields();
    m_current = index;
    listSchedules();
    showSchedule();
}

// The new schedule copies the chosen one's fields once they are kept. Its name is "班次N", with N
// starting at the count plus one and rising until the name is free. Example: with 班次1 and 班次3, N
// starts at 3; 班次3 is taken, so the new name is 班次4. The new schedule becomes the chosen one.
void RulesDialog::addSchedule()
{
    keepFields();
    attendance::Schedule s = m_schedules[m_current];
    int n = int(m_schedules.size()) + 1;
    const auto taken = [this](const QString &name) {
        return std::any_of(m_schedules.cbegin(), m_schedules.cend(),
                           [&](const attendance::Schedule &other) { return other.name == name; });
    };
    do
        s.name = QStringLiteral("班次%1").arg(n++);
    while (taken(s.name));
    m_schedules << s;
    m_current = int(m_schedules.size()) - 1;
    listSchedules();
    showSchedule();
}

// Does not call keepFields, because the chosen schedule is dropped and its unkept edits with it.
// The assignment check compares the stored name, not the name field.
void RulesDialog::removeSchedule()
{
    const QString name = m_schedules[m_current].name;
    // With a single schedule, the default combo can only hold index 0, so the last schedule is
    // always refused here. m_schedules therefore never empties, which showSchedule's
    // m_schedules[m_current] needs.
    if (m_current == m_default)
        throw Error(
            QStringLiteral("班次“%1”是默认班次，不能删除；请先选另一个班次为默认班次。").arg(name));
    for (int row = 0; row < m_assignments->rowCount(); ++row) {
        const QTableWidgetItem *item = m_assignments->item(row, Assigned);
        if (item && item->text().trimmed() == name)
            throw Error(QStringLiteral("班次“%1”已分配（分配第 %2 行），不能删除。")
                            .arg(name)
                            .arg(row + 1));
    }
    m_schedules.removeAt(m_current);
    // A default after the removed schedule moves up one place to keep naming the same schedule.
    // The chosen index is clamped, so removing the last schedule in the list chooses the one
    // before it.
    if (m_default > m_current)
        --m_default;
    m_current = std::min(m_current, int(m_schedules.size()) - 1);
    listSchedules();
    showSchedule();
}

// Every row gets an item in each column. rules() still checks for missing items on its own.
void RulesDialog::addAssignmentRow(const QString &department, const QString &staff,
                                   const QString &schedule)
{
    const int row = m_assignments->rowCount();
    m_assignments->insertRow(row);
    m_assignments->setItem(row, Department, new QTableWidgetItem(department));
    m_assignments->setItem(row, Staff, new QTableWidgetItem(staff));
    m_assignments->setItem(row, Assigned, new QTableWidgetItem(schedule));
}

void RulesDialog::addAssignment()
{
    // A new row gets the stored name of the chosen schedule, and its department cell is handed to
    // editlist::editLastRow.
    addAssignmentRow(QString(), QString(), m_schedules[m_current].name);
    editlist::editLastRow(m_assignments, Department);
}

void RulesDialog::removeAssignment()
{
    editlist::removeCurrentRow(m_assignments);
}

void RulesDialog::addRow(const CalendarEntry &entry)
{
    const int row = m_calendar->rowCount();
    m_calendar->insertRow(row);
    // A first date that is not valid shows as a blank cell.
    auto *first = new QTableWidgetItem(entry.first.isValid() ? dateText(entry.first) : QString());
    // The record number goes with the entry, so that storing rewrites it rather than adding.
    first->setData(Qt::UserRole, entry.record);
    m_calendar->setItem(row, First, first);
    // A one-day entry shows a blank end date. rules() reads a blank end as the first date, so the
    // entry keeps its span.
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
    // A new entry covers today only, taking the date from the locale settings.
    entry.first = currentLocaleSettings().currentDate();
    entry.last = entry.first;
    addRow(entry);
    editlist::editLastRow(m_calendar, First);
}

void RulesDialog::removeEntry()
{
    editlist::removeCurrentRow(m_calendar);
}

// Works on copies so it can stay const. The chosen schedule's unkept fields count here without
// calling keepFields. Every failure throws Error with the assignment or calendar row number in
// front, and nothing is returned.
attendance::Rules RulesDialog::rules() const
{
    attendance::Rules rules;
    QList<attendance::Schedule> schedules = m_schedules;
    schedules[m_current] = scheduleOfFields();
    // The assignments follow a new name of the schedule chosen, as on choosing another.
    const QString oldName = m_schedules[m_current].name;
    const QString newName = schedules[m_current].name;
    // The default is taken out of the list; the others keep their order in rules.others.
    rules.schedule = schedules.takeAt(m_default);
    rules.others = schedules;

    for (int row = 0; row < m_assignments->rowCount(); ++row) {
        const auto text = [&](int column) {
            const QTableWidgetItem *item = m_assignments->item(row, column);
            return item ? item->text().trimmed() : QString();
        };
        const QString where = QStringLiteral("分配第 %1 行：").arg(row + 1);
        const QString schedule = text(Assigned) == oldName ? newName : text(Assigned);
        // When the staff cell is filled, it wins over the department cell. Numbers must lie in the
        // signed 16-bit range, -32768 to 32767. A later row with the same staff number or
        // department replaces an earlier one.
        if (!text(Staff).isEmpty()) {
            bool ok = false;
            const int number = text(Staff).toInt(&ok);
            if (!ok || number < -32768 || number > 32767)
                throw Error(where + QStringLiteral("员工号“%1”不是整数。").arg(text(Staff)));
            rules.staffSchedules.insert(number, schedule);
        } else if (!text(Department).isEmpty()) {
            rules.departmentSchedules.insert(text(Department), schedule);
        } else {
            throw Error(where + QStringLiteral("部门和员工号都为空。"));
        }
        if (!rules.scheduleNamed(schedule))
            throw Error(where + QStringLiteral("班次“%1”不存在。").arg(schedule));
    }

    for (int row = 0; row < m_calendar->rowCount(); ++row) {
        const auto text = [&](int column) {
            const QTableWidgetItem *item = m_calendar->item(row, column);
            return item ? item->text().trimmed() : QString();
        };
        const QString where = QStringLiteral("校历第 %1 行：").arg(row + 1);
        CalendarEntry entry;
        // The record number that addRow stored goes back into the entry, so that writeRules can
        // match it.
        entry.record = m_calendar->item(row, First)->data(Qt::UserRole).toLongLong();
        try {
            entry.first = dateFromText(text(First));
            entry.last = text(Last).isEmpty() ? entry.first : dateFromText(text(Last));
        } catch (const Error &e) {
            throw Error(where + e.message());
        }
        // The type cell must equal markText's text for one of the two marks; anything else is
        // refused.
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
    // Checks the rules as a whole after every row has been read by itself.
    const QString problem = rules.problem();
    if (!problem.isEmpty())
        throw Error(problem);
    return rules;
}

void RulesDialog::accept()
{
    // Order matters: rules() and the clock numbers are both checked before writeRules. The clock
    // numbers are stored only after the rules are written. The dialog closes only when guarded
    // reports that every step succeeded.
    if (guarded([this] {
            const attendance::Rules r = rules();
            m_clockNumbers->numbers(); // refused before anything is stored
            attendance::writeRules(m_location, r);
            m_clockNumbers->store();
        }))
        QDialog::accept();
}
