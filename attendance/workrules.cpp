/*
 * Validation, display text and lookups for attendance rules. A schedule holds working hours, a
 * lunch break and grace minutes as seconds or minutes. Calendar entries mark date ranges as
 * working or rest days. Rules maps staff numbers and departments to schedules by name. Each
 * problem method returns the first fault found as a message, or an empty string when there is
 * none. Lookups fall back in order: staff member, then department, then the default schedule; and
 * calendar entry, then the schedule's weekdays. Times of day convert between seconds since
 * midnight and text "H:MM" or "H:MM:SS".
 */
#include "attendance/workrules.h"

#include <QStringList>

namespace attendance {

namespace {

// Also the largest valid time: 24:00 is accepted as an end of day.
constexpr int kSecondsPerDay = 24 * 3600;

// The value of `minWidth` to `maxWidth` ASCII digits; -1 for anything else. Full-width digits are
// refused as everywhere else in the program.
int digitsValue(QStringView text, int minWidth, int maxWidth)
{
    // At most two digits are ever asked for, so the value cannot overflow. For example, "07" gives
    // 7, while "7a" and "123" give -1.
    if (text.size() < minWidth || text.size() > maxWidth)
        return -1;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

qint64 Schedule::dailyMs() const
{
    // The hours from start to end less the lunch break, in milliseconds. For 09:00 to 18:00 with
    // lunch 12:00 to 13:00, that is 32400 to 64800 seconds less 3600, which is 28800 seconds.
    return qint64(end - start - (lunchEnd - lunchStart)) * kMsPerSecond;
}

QString Schedule::problem(Setting *at) const
{
    // When `at` is non-null it receives the setting to blame. Checks run in order and the first
    // failure wins.
    const auto wrong = [at](Setting setting, const QString &why) {
        if (at)
            *at = setting;
        return why;
    };
    if (start < 0 || end > kSecondsPerDay)
        return wrong(start < 0 ? Setting::Start : Setting::End,
                     QStringLiteral("上班和下班时间必须在一天之内。"));
    if (end <= start)
        return wrong(Setting::End, QStringLiteral("下班时间必须晚于上班时间。"));
    if (lunchEnd < lunchStart)
        return wrong(Setting::LunchEnd, QStringLiteral("午休结束时间不能早于午休开始时间。"));
    // Equal ends mean no lunch break; where they stand then does not matter.
    if (lunchStart != lunchEnd && (lunchStart < start || lunchEnd > end))
        return wrong(lunchStart < start || lunchStart >= end ? Setting::LunchStart
                                                             : Setting::LunchEnd,
                     QStringLiteral("午休时间必须在上班时间之内。"));
    if (dailyMs() <= 0)
        return wrong(Setting::LunchEnd, QStringLiteral("除去午休，一天必须有工作时间。"));
    if (lateGraceMinutes < 0)
        return wrong(Setting::LateGrace, QStringLiteral("迟到宽限不能为负数。"));
    if (earlyGraceMinutes < 0)
        return wrong(Setting::EarlyGrace, QStringLiteral("早退宽限不能为负数。"));
    // Grace must be shorter than the working day. With 480 working minutes, 479 is accepted and
    // 480 is refused.
    if (lateGraceMinutes * 60 * kMsPerSecond >= dailyMs())
        return wrong(Setting::LateGrace, QStringLiteral("迟到宽限必须短于一天的工作时间。"));
    if (earlyGraceMinutes * 60 * kMsPerSecond >= dailyMs())
        return wrong(Setting::EarlyGrace, QStringLiteral("早退宽限必须短于一天的工作时间。"));
    return {};
}

QString CalendarEntry::problem(bool *lastWrong) const
{
    // Every problem but the first's is the last day's.
    if (lastWrong)
        *lastWrong = first.isValid();
    if (!first.isValid())
        return QStringLiteral("开始日期为空。");
    if (!last.isValid())
        return QStringLiteral("结束日期为空。");
    if (last < first)
        return QStringLiteral("结束日期早于开始日期。");
    return {};
}

QString markText(CalendarEntry::Mark mark)
{
    return mark == CalendarEntry::Mark::WorkingDay ? QStringLiteral("班") : QStringLiteral("休");
}

QString judgingText(Schedule::Judging judging)
{
    return judging == Schedule::Judging::ByTime ? QStringLiteral("按时间")
                                                : QStringLiteral("按出入情况");
}

QString punchingText(Schedule::Punching punching)
{
    switch (punching) {
    case Schedule::Punching::InOnly:
        return QStringLiteral("只打上班卡");
    case Schedule::Punching::Nothing:
        return QStringLiteral("免打卡");
    case Schedule::Punching::InAndOut:
        // InAndOut leaves the switch to the shared text below.
        break;
    }
    return QStringLiteral("上下班打卡");
}

std::optional<Schedule::Judging> judgingFromText(QStringView text)
{
    for (auto judging : {Schedule::Judging::ByStatus, Schedule::Judging::ByTime}) {
        // Input is trimmed and compared with the display text, so judgingText and this function
        // reverse each other.
        if (text.trimmed() == judgingText(judging))
            return judging;
    }
    return std::nullopt;
}

std::optional<Schedule::Punching> punchingFromText(QStringView text)
{
    for (auto punching :
         {Schedule::Punching::InAndOut, Schedule::Punching::InOnly, Schedule::Punching::Nothing}) {
        if (text.trimmed() == punchingText(punching))
            return punching;
    }
    return std::nullopt;
}

QList<const Schedule *> Rules::schedules() const
{
    // The default schedule comes first. The pointers point into this object and stay valid only
    // while it is unchanged.
    QList<const Schedule *> all{&schedule};
    for (const Schedule &other : others)
        all << &other;
    return all;
}

const Schedule *Rules::scheduleNamed(const QString &name) const
{
    // Names compare exactly, untrimmed. The default schedule is checked first, so it wins over a
    // duplicate name.
    if (name == schedule.name)
        return &schedule;
    for (const Schedule &other : others) {
        if (other.name == name)
            return &other;
    }
    return nullptr;
}

const Schedule &Rules::scheduleOf(int staff, const QString &department) const
{
    // An assignment to a schedule that is not there (refused when stored) leaves the default.
    const auto own = staffSchedules.constFind(staff);
    if (own != staffSchedules.cend()) {
        if (const Schedule *found = scheduleNamed(*own))
            return *found;
    }
    // Spaces around a department's name are not seen in a window, so they do not tell two apart.
    const auto group = departmentSchedules.constFind(department.trimmed());
    if (group != departmentSchedules.cend()) {
        if (const Schedule *found = scheduleNamed(*group))
            return *found;
    }
    return schedule;
}

QString Rules::problem() const
{
    QStringList names;
    for (const Schedule *s : schedules()) {
        // Emptiness is judged after trimming, but duplicates compare names exactly.
        if (s->name.trimmed().isEmpty())
            return QStringLiteral("班次名称不能为空。");
        if (names.contains(s->name))
            return QStringLiteral("班次名称“%1”重复。").arg(s->name);
        names << s->name;
        const QString why = s->problem();
        if (!why.isEmpty())
            return others.isEmpty() ? why : QStringLiteral("班次“%1”：%2").arg(s->name, why);
    }
    for (auto it = departmentSchedules.cbegin(); it != departmentSchedules.cend(); ++it) {
        // Department and staff assignments must name an existing schedule.
        if (!names.contains(it.value()))
            return QStringLiteral("部门“%1”的班次“%2”不存在。").arg(it.key(), it.value());
    }
    for (auto it = staffSchedules.cbegin(); it != staffSchedules.cend(); ++it) {
        if (!names.contains(it.value()))
            return QStringLiteral("员工号 %1 的班次“%2”不存在。").arg(it.key()).arg(it.value());
    }
    return {};
}

int Rules::dayMiddle(int staff) const
{
    // A staff member without a recorded department gets an empty one, which leaves their own
    // assignment or the default.
    return scheduleOf(staff, staffDepartments.value(staff)).middle();
}

bool Rules::isWorkingDay(const QDate &day) const
{
    return isWorkingDay(day, schedule);
}

bool Rules::isWorkingDay(const QDate &day, const Schedule &s) const
{
    if (!day.isValid())
        return false;
    // A calendar entry overrides the weekly pattern. Without one, dayOfWeek gives 1 for Monday
    // through 7 for Sunday.
    if (const auto mark = calendarMark(day))
        return *mark == CalendarEntry::Mark::WorkingDay;
    return s.worksOn(day.dayOfWeek());
}

std::optional<CalendarEntry::Mark> Rules::calendarMark(const QDate &day) const
{
    const CalendarEntry *decider = nullptr;
    for (const CalendarEntry &entry : calendar) {
        // An entry that cannot be used decides nothing; on equal record numbers (entries not yet
        // stored) the later one in the list wins, as it would once stored.
        if (!entry.first.isValid() || !entry.last.isValid() || entry.last < entry.first)
            continue;
        if (day < entry.first || entry.last < day)
            continue;
        // The highest record number wins. If entry 3 marks a day as rest and entry 5 marks it as
        // working, the day is working.
        if (!decider || entry.record >= decider->record)
            decider = &entry;
    }
    if (decider)
        return decider->mark;
    return std::nullopt;
}

QString timeText(int secondsOfDay)
{
    // Out-of-range values give an empty string, while 86400 gives "24:00".
    if (secondsOfDay < 0 || secondsOfDay > kSecondsPerDay)
        return {};
    const int hours = secondsOfDay / 3600;
    const int minutes = secondsOfDay / 60 % 60;
    const int seconds = secondsOfDay % 60;
    QString text = QStringLiteral("%1:%2")
                       .arg(hours, 2, 10, QLatin1Char('0'))
                       .arg(minutes, 2, 10, QLatin1Char('0'));
    // Seconds are shown only when non-zero: 30600 gives "08:30", and 30645 gives "08:30:45".
    if (seconds != 0)
        text += QStringLiteral(":%1").arg(seconds, 2, 10, QLatin1Char('0'));
    return text;
}

int timeFromText(QStringView text)
{
    text = text.trimmed();
    const qsizetype firstColon = text.indexOf(u':');
    if (firstColon < 0)
        return -1;
    const qsizetype secondColon = text.indexOf(u':', firstColon + 1);
    const QStringView minutesText = secondColon < 0
                                        ? text.mid(firstColon + 1)
                                        : text.mid(firstColon + 1, secondColon - firstColon - 1);
    const int hours = digitsValue(text.first(firstColon), 1, 2);
    // Minutes need exactly two digits, so "8:05" gives 29100 while "8:5" gives -1.
    const int minutes = digitsValue(minutesText, 2, 2);
    const int seconds = secondColon < 0 ? 0 : digitsValue(text.mid(secondColon + 1), 2, 2);
    if (hours < 0 || minutes < 0 || seconds < 0 || minutes > 59 || seconds > 59)
        return -1;
    // 24:00 and 24:00:00 give kSecondsPerDay. Any other time with hour 24 is refused below.
    if (hours == 24 && minutes == 0 && seconds == 0)
        return kSecondsPerDay;
    if (hours > 23)
        return -1;
    return hours * 3600 + minutes * 60 + seconds;
}

} // namespace attendance
