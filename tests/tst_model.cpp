// A long random run of dataset and record-form operations on a table, checked step by step
// against a small model of what each operation does. A disagreement is shrunk to the shortest
// run that still shows one, printed with its seed.
#include "data/tables.h"
#include "forms/trecordform.h"
#include "platform/core/error.h"
#include "platform/db/localesettings_p.h"
#include "platform/db/sqltext.h"
#include "platform/db/tdatasource.h"
#include "platform/db/tfield.h"
#include "platform/db/ttable.h"
#include "platform/storage/sqlite/sqlite.h"
#include "tests/testsupport.h"

#include <QtTest>
#include <chrono>
#include <optional>
#include <random>

namespace {

// The table a run works on: the field with an edit box, the field that another program writes,
// the field whose values must differ between records (-1 for none), and whether record numbers
// of deleted records never come back (else the next is one past the last).
struct Subject
{
    const TableDef *def;
    QString component;
    int box;
    int employee;
    int unique;
    bool autoNumber;
};
const Subject *subject = nullptr;
// Whether the run's table is on a server (VANTOREL_TEST_SERVER) rather than in a table file.
bool server = false;

int fieldCount()
{
    return int(subject->def->fields.size());
}

const FieldDef &fieldDef(int field)
{
    return subject->def->fields[field];
}

enum class Op {
    Append,
    Insert,
    Edit,
    Post,
    Cancel,
    Delete,
    First,
    Last,
    Next,
    Prior,
    MoveBy,
    GotoKey,
    Refresh,
    SetText,   // the field's text assignment
    Type,      // text typed into the box, collected when the table settles
    AddButton, // the form's add button
    CloseForm, // closing the form, the save question answered with OK or Cancel
    Reopen,    // the program ends and starts again: the table closes and opens
    // Another program writes to the file: a record with an employee number, a deletion and a
    // change of a record's employee number.
    OtherInsert,
    OtherDelete,
    OtherUpdate,
};

// One operation, complete in itself so that a run can be replayed with steps left out.
struct Step
{
    Op op = Op::First;
    int field = 0;
    QString text;
    QVariant value; // what the text stands for
    bool refused = false;
    qint64 number = 0; // distance, key, or the answer to the save question
};

// Values as comparable text; blank is "-", text is quoted.
QString canon(int field, const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("-");
    switch (fieldDef(field).kind) {
    case FieldKind::DateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case FieldKind::String:
        return u'"' + v.toString() + u'"';
    default:
        return QString::number(v.toLongLong());
    }
}

QString describe(const Step &s)
{
    const QString record =
        s.number ? QStringLiteral("record %1").arg(s.number) : QStringLiteral("the current record");
    const QString typed = QStringLiteral("'%1'%2").arg(
        s.text, s.refused ? QStringLiteral(" (refused)") : " = " + canon(s.field, s.value));
    switch (s.op) {
    case Op::MoveBy:
        return QStringLiteral("MoveBy(%1)").arg(s.number);
    case Op::GotoKey:
        return QStringLiteral("GotoKey(%1)").arg(s.number);
    case Op::SetText:
        return QStringLiteral("%1.setText %2").arg(fieldDef(s.field).name, typed);
    case Op::Type:
        return QStringLiteral("type %1 into the %2 box").arg(typed, fieldDef(s.field).name);
    case Op::CloseForm:
        return QStringLiteral("close the form, answer %1")
            .arg(s.number == mrOk ? QStringLiteral("OK") : QStringLiteral("Cancel"));
    case Op::OtherInsert:
        return QStringLiteral("another program adds a record with %1 %2")
            .arg(fieldDef(subject->employee).name, canon(subject->employee, s.value));
    case Op::OtherDelete:
        return QStringLiteral("another program deletes %1").arg(record);
    case Op::OtherUpdate:
        return QStringLiteral("another program sets %1 of %2 to %3")
            .arg(fieldDef(subject->employee).name, record, canon(subject->employee, s.value));
    default:
        break;
    }
    const char *names[] = {"Append",  "Insert", "Edit", "Post",       "Cancel", "Delete",
                           "First",   "Last",   "Next", "Prior",      "",       "",
                           "Refresh", "",       "",     "add button", "",       "Close, Open"};
    return QString::fromLatin1(names[int(s.op)]);
}

// ---- typed text and what it stands for

using Rng = std::mt19937_64;

int pick(Rng &rng, int lo, int hi)
{
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

bool chance(Rng &rng, int percent)
{
    return pick(rng, 1, 100) <= percent;
}

template <typename T, std::size_t N> const T &oneOf(Rng &rng, const T (&list)[N])
{
    return list[pick(rng, 0, int(N) - 1)];
}

void typeInteger(Rng &rng, Step &s)
{
    if (chance(rng, 15)) {
        const char *refused[] = {"40000", "-32769", "abc", "12a", "1.5", "+", "- 5", "1 2"};
        s.text = QString::fromUtf8(oneOf(rng, refused));
        s.refused = true;
        return;
    }
    const qint64 v = chance(rng, 70) ? pick(rng, 0, 300) : pick(rng, -32768, 32767);
    s.value = v;
    s.text = QString::number(v);
    if (chance(rng, 10))
        s.text = "  " + s.text;
    else if (v >= 0 && chance(rng, 10))
        s.text = "+" + s.text;
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Dates as the locale of the test writes them (year/month/day, 24-hour clock).
void typeDateTime(Rng &rng, Step &s)
{
    if (chance(rng, 12)) {
        const char *refused[] = {"2026/2/30", "2026/13/1", "2026/1/1 25:00:00", "abc",
                                 "2026/1/1 12:60:00"};
        s.text = QString::fromUtf8(oneOf(rng, refused));
        s.refused = true;
        return;
    }
    const bool timeOnly = chance(rng, 5);
    const int year = pick(rng, 1990, 2035), month = pick(rng, 1, 12);
    const int day = pick(rng, 1, QDate(year, month, 1).daysInMonth());
    QDate date = timeOnly ? QDate(1899, 12, 30) : QDate(year, month, day);
    QString text;
    if (!timeOnly) {
        const bool shortYear = chance(rng, 10);
        if (shortYear) // two digits land within 50 years before today's year and 49 after
            date.setDate(year % 100 >= 76 ? 1900 + year % 100 : 2000 + year % 100, month, day);
        text = QStringLiteral("%1/%2/%3")
                   .arg(shortYear ? twoDigits(year % 100) : QString::number(year),
                        chance(rng, 30) ? twoDigits(month) : QString::number(month),
                        QString::number(day));
    }
    QTime time(0, 0);
    if (timeOnly || chance(rng, 60)) {
        time = QTime(pick(rng, 0, 23), pick(rng, 0, 59), 0);
        QString t = QString::number(time.hour()) + u':' + twoDigits(time.minute());
        if (chance(rng, 70)) {
            time = time.addSecs(pick(rng, 0, 59));
            t += u':' + twoDigits(time.second());
            if (chance(rng, 20)) {
                const int ms = pick(rng, 0, 999);
                time = time.addMSecs(ms);
                t += QStringLiteral(".%1").arg(ms, 3, 10, QLatin1Char('0'));
            }
        }
        text = timeOnly ? t : text + u' ' + t;
    }
    s.text = text;
    s.value = QDateTime(date, time, Qt::UTC);
}

// Text of ASCII and Chinese characters; it is cut to the field's size in GBK bytes.
void typeString(Rng &rng, Step &s, int size)
{
    static const QString ascii = QStringLiteral("abcxyzABC 0123456789-");
    static const QString chinese = QStringLiteral("事病年假婚丧产探亲调休出差会议培训学习");
    QString text, kept;
    int bytes = 0;
    bool cut = false;
    for (int i = 0, n = pick(rng, 1, size + 4); i < n; ++i) {
        const bool wide = chance(rng, 50);
        const QString &from = wide ? chinese : ascii;
        const QChar c = from[pick(rng, 0, int(from.size()) - 1)];
        text += c;
        bytes += wide ? 2 : 1;
        cut = cut || bytes > size;
        if (!cut)
            kept += c;
    }
    if (chance(rng, 8)) {
        text.insert(pick(rng, 0, int(text.size())), QStringLiteral("😀"));
        s.refused = true;
    }
    s.text = text;
    s.value = kept;
}

void typeText(Rng &rng, Step &s)
{
    if (chance(rng, 6)) {
        s.text = QString(); // blank
        return;
    }
    switch (fieldDef(s.field).kind) {
    case FieldKind::DateTime:
        typeDateTime(rng, s);
        break;
    case FieldKind::String:
        typeString(rng, s, fieldDef(s.field).size);
        break;
    default:
        typeInteger(rng, s);
        break;
    }
}

// ---- the model

// An operation the model expects to end with an error, and a part of what its message says where
// the cause is one the user must be told of.
struct ModelError
{
    QString says;
};

// What the table should do, on a list of stored rows in their storage order. The current record
// is a copy as it was last read: a change that another program makes to it shows only once the
// table reads it again.
struct Model
{
    struct Row
    {
        qint64 key;
        QList<QVariant> values;
        qint64 version = 0; // new with each write of the record, by anyone
    };
    using Found = std::optional<Row>;
    QList<Row> rows;
    Found current;
    DataSetState state = DataSetState::Browse;
    QList<QVariant> pending;
    QList<bool> assigned;
    bool modified = false;
    qint64 insertBefore = 0;
    bool bof = true, eof = true;
    qint64 nextKey = 1;      // where record numbers never come back
    qint64 writes = 0;       // the versions given so far
    std::optional<Step> box; // text typed into the box and not yet collected
    int boxes = 0;           // message boxes shown

    bool pendingRecord() const
    {
        return state == DataSetState::Edit || state == DataSetState::Insert;
    }
    qint64 currentKey() const { return current ? current->key : 0; }
    QList<QVariant> values() const
    {
        if (pendingRecord())
            return pending;
        return current ? current->values : QList<QVariant>(fieldCount());
    }

    // ---- reading, by key as the storage does
    int find(qint64 key) const
    {
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].key == key)
                return i;
        }
        return -1;
    }
    // The rows after `key` (or before it, nearest first), passing over `skip` of them.
    Found step(qint64 key, bool forward, int skip = 0) const
    {
        if (forward) {
            for (const Row &row : rows) {
                if (row.key > key && skip-- == 0)
                    return row;
            }
        } else {
            for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
                if (it->key < key && skip-- == 0)
                    return *it;
            }
        }
        return std::nullopt;
    }
    Found firstRow() const { return rows.isEmpty() ? Found() : Found(rows.first()); }
    Found lastRow() const { return rows.isEmpty() ? Found() : Found(rows.last()); }
    // The record of `key`, else the nearest after it, else the nearest before; none for 0.
    Found nearest(qint64 key) const
    {
        if (key == 0)
            return std::nullopt;
        if (const int i = find(key); i >= 0)
            return rows[i];
        if (Found r = step(key, true))
            return r;
        return step(key, false);
    }
    void moveTo(Found record)
    {
        bof = eof = !record;
        current = std::move(record);
    }
    void resync(qint64 key)
    {
        Found r = nearest(key);
        moveTo(r ? r : lastRow());
    }

    // ---- storing
    // Whether another record than `key` holds the unique value of `values`.
    bool taken(const QList<QVariant> &values, qint64 key) const
    {
        if (subject->unique < 0 || values[subject->unique].isNull())
            return false;
        for (const Row &row : rows) {
            if (row.key != key && row.values[subject->unique] == values[subject->unique])
                return true;
        }
        return false;
    }
    qint64 newKey()
    {
        const qint64 key = subject->autoNumber ? nextKey : rows.isEmpty() ? 1 : rows.last().key + 1;
        nextKey = key + 1;
        return key;
    }
    // A new record refused for a value taken: a server's counter, which no transaction rolls
    // back, has given its number away all the same.
    void refuseNew()
    {
        if (server)
            newKey();
        throw ModelError();
    }
    Row newRow(const QList<QVariant> &values)
    {
        const qint64 key = newKey();
        Row row{key, values, ++writes};
        for (int f = 0; f < fieldCount(); ++f) {
            if (fieldDef(f).kind == FieldKind::AutoInc)
                row.values[f] = key;
        }
        return row;
    }

    // ---- the pending record
    void assign(int field, const QVariant &value)
    {
        if (!pendingRecord() || fieldDef(field).readOnly)
            throw ModelError();
        pending[field] = value;
        assigned[field] = true;
        modified = true;
    }
    void collect()
    {
        if (!box)
            return;
        if (box->refused)
            throw ModelError(); // the text stays in the box
        const QVariant value = box->value;
        box.reset();
        assign(subject->box, value);
    }
    void settle()
    {
        if (!pendingRecord())
            return;
        collect();
        if (modified)
            post();
        else
            cancel();
    }
    void startPending(DataSetState s, qint64 before)
    {
        pending = s == DataSetState::Edit ? current->values : QList<QVariant>(fieldCount());
        assigned = QList<bool>(fieldCount(), false);
        modified = false;
        insertBefore = before;
        state = s;
    }
    void leavePending()
    {
        pending.clear();
        assigned.clear();
        modified = false;
        box.reset();
        state = DataSetState::Browse;
    }

    // ---- operations
    void append()
    {
        settle();
        eof = true;
        startPending(DataSetState::Insert, 0);
    }
    void insert()
    {
        settle();
        startPending(DataSetState::Insert, currentKey());
    }
    void edit()
    {
        if (pendingRecord())
            return;
        if (!current)
            return insert();
        holdAsShown();
        startPending(DataSetState::Edit, 0);
    }
    // Edits, and deletes without an edit, take the record only as it is shown: gone, the
    // nearest record is current; changed by another program since it was read, it shows as
    // stored; and nothing is done. Else it is current as stored now.
    void holdAsShown()
    {
        const int i = find(currentKey());
        if (i < 0) {
            resync(currentKey());
            throw ModelError();
        }
        const bool changed = rows[i].values != current->values;
        current = rows[i];
        if (changed)
            throw ModelError();
    }
    void post()
    {
        if (!pendingRecord())
            throw ModelError();
        collect();
        qint64 key = currentKey();
        if (state == DataSetState::Insert) {
            if (taken(pending, 0))
                refuseNew(); // the record stays pending
            rows.append(newRow(pending));
            key = rows.last().key;
        } else if (assigned.contains(true)) {
            const int i = find(key);
            if (i < 0)
                throw ModelError{
                    "deleted by another program"}; // on either engine: it stays pending
            if (server && rows[i].version != current->version) {
                // Another program changed it without the record lock: a server keeps rows'
                // versions and refuses to store over that change, showing it, where a table file
                // has no versions and stores over it. What was typed stays pending.
                current = rows[i];
                throw ModelError{"changed by another user"};
            }
            if (subject->unique >= 0 && assigned[subject->unique] && taken(pending, key))
                throw ModelError(); // its value taken: it stays pending
            for (int f = 0; f < fieldCount(); ++f) {
                if (assigned[f])
                    rows[i].values[f] = pending[f];
            }
            rows[i].version = ++writes;
        }
        leavePending();
        resync(key);
    }
    void cancel()
    {
        if (!pendingRecord())
            return;
        leavePending();
        resync(currentKey());
    }
    void remove()
    {
        if (state == DataSetState::Insert)
            return cancel();
        if (!current)
            throw ModelError();
        if (state == DataSetState::Browse)
            holdAsShown();
        const qint64 key = currentKey();
        if (const int i = find(key); i >= 0)
            rows.removeAt(i);
        leavePending();
        // The following record becomes current, the preceding one after the last.
        Found next = step(key, true);
        moveTo(next ? next : step(key, false));
    }
    void first()
    {
        settle();
        current = firstRow();
        bof = true;
        eof = !current;
    }
    void last()
    {
        settle();
        current = lastRow();
        eof = true;
        bof = !current;
    }
    void moveBy(int distance)
    {
        settle();
        if (distance == 0)
            return;
        const bool forward = distance > 0;
        const qint64 from = currentKey();
        Found target = current ? step(from, forward, std::abs(distance) - 1) : Found();
        if (target) {
            bof = eof = false;
            current = target;
            return;
        }
        // Stopped at the end: its flag is set, and the other cleared if the record changed.
        if (current)
            target = forward ? lastRow() : firstRow();
        (forward ? eof : bof) = true;
        if (!target || target->key == from)
            return;
        (forward ? bof : eof) = false;
        current = target;
    }
    void gotoKey(qint64 key)
    {
        settle();
        if (key != currentKey())
            moveTo(nearest(key));
    }
    void refresh()
    {
        settle();
        Found r = nearest(currentKey());
        moveTo(r ? r : firstRow());
    }
    void setText(const Step &s)
    {
        if (s.refused)
            throw ModelError();
        assign(s.field, s.value);
    }
    void type(const Step &s)
    {
        if (pendingRecord())
            box = s;
    }
    void closeForm(int answer)
    {
        if (!pendingRecord())
            return;
        ++boxes; // the save question
        if (answer != mrOk)
            return;
        try {
            post();
        } catch (const ModelError &) {
            ++boxes; // the error box; the form stays open
        }
    }
    void reopen()
    {
        leavePending();
        current = firstRow();
        bof = true;
        eof = !current;
    }
    // Another program's writes.
    void otherInserts(qint64 employee)
    {
        QList<QVariant> values(fieldCount());
        values[subject->employee] = employee;
        values[subject->box] = QStringLiteral("外");
        if (taken(values, 0))
            refuseNew();
        rows.append(newRow(values));
    }
    void otherDeletes(qint64 key)
    {
        if (const int i = find(key); i >= 0)
            rows.removeAt(i);
    }
    void otherUpdates(qint64 key, qint64 employee)
    {
        const int i = find(key);
        if (i < 0)
            return;
        QList<QVariant> values = rows[i].values;
        values[subject->employee] = employee;
        if (taken(values, key))
            throw ModelError();
        rows[i].values = values;
        rows[i].version = ++writes;
    }

    // Returns the error the operation ends with, if any.
    std::optional<ModelError> apply(const Step &s)
    {
        try {
            switch (s.op) {
            case Op::Append:
            case Op::AddButton:
                append();
                break;
            case Op::Insert:
                insert();
                break;
            case Op::Edit:
                edit();
                break;
            case Op::Post:
                post();
                break;
            case Op::Cancel:
                cancel();
                break;
            case Op::Delete:
                remove();
                break;
            case Op::First:
                first();
                break;
            case Op::Last:
                last();
                break;
            case Op::Next:
                moveBy(1);
                break;
            case Op::Prior:
                moveBy(-1);
                break;
            case Op::MoveBy:
                moveBy(int(s.number));
                break;
            case Op::GotoKey:
                gotoKey(s.number);
                break;
            case Op::Refresh:
                refresh();
                break;
            case Op::SetText:
                setText(s);
                break;
            case Op::Type:
                type(s);
                break;
            case Op::CloseForm:
                closeForm(int(s.number));
                break;
            case Op::Reopen:
                reopen();
                break;
            case Op::OtherInsert:
                otherInserts(s.value.toLongLong());
                break;
            case Op::OtherDelete:
                otherDeletes(s.number ? s.number : currentKey());
                break;
            case Op::OtherUpdate:
                otherUpdates(s.number ? s.number : currentKey(), s.value.toLongLong());
                break;
            }
        } catch (const ModelError &e) {
            return e;
        }
        return std::nullopt;
    }
};

// The next operation, weighted by what the model holds now: the table grows towards a size that
// changes every `phase` steps (empty among them, so that the ends meet), and pending records get
// typed into.
Step generate(Rng &rng, const Model &m, int index, int phase)
{
    Step s;
    const bool pending = m.pendingRecord();
    const int size = int(m.rows.size());
    const int targets[] = {40, 0, 3, 12};
    const int target = targets[index / phase % 4];
    struct Weight
    {
        Op op;
        int weight;
    };
    const Weight weights[] = {
        {Op::Append, size < target ? 6 : 2},
        {Op::Insert, size < target ? 3 : 1},
        {Op::Edit, pending ? 1 : 8},
        {Op::Post, pending ? 8 : 1},
        {Op::Cancel, pending ? 3 : 1},
        {Op::Delete, size > target ? 10 : 2},
        {Op::First, 3},
        {Op::Last, 3},
        {Op::Next, 5},
        {Op::Prior, 4},
        {Op::MoveBy, 4},
        {Op::GotoKey, 4},
        {Op::Refresh, 2},
        {Op::SetText, pending ? 30 : 2},
        {Op::Type, pending ? 6 : 1},
        {Op::AddButton, 2},
        {Op::CloseForm, pending ? 4 : 1},
        {Op::Reopen, 1},
        {Op::OtherInsert, 1},
        {Op::OtherDelete, 1},
        {Op::OtherUpdate, 1},
    };
    int total = 0;
    for (const Weight &w : weights)
        total += w.weight;
    int roll = pick(rng, 1, total);
    for (const Weight &w : weights) {
        if ((roll -= w.weight) <= 0) {
            s.op = w.op;
            break;
        }
    }
    switch (s.op) {
    case Op::MoveBy:
        s.number = chance(rng, 10) ? 0 : pick(rng, -8, 8);
        break;
    case Op::GotoKey:
        s.number = size > 0 && chance(rng, 80) ? m.rows[pick(rng, 0, size - 1)].key
                                               : pick(rng, 1, int(m.nextKey) + 2);
        break;
    case Op::SetText:
        // Now and then a read-only field, which refuses every text.
        do
            s.field = pick(rng, 0, fieldCount() - 1);
        while (fieldDef(s.field).readOnly && !chance(rng, 10));
        typeText(rng, s);
        break;
    case Op::Type:
        s.field = subject->box;
        typeText(rng, s);
        break;
    case Op::CloseForm:
        s.number = chance(rng, 50) ? mrOk : mrCancel;
        break;
    case Op::OtherInsert:
    case Op::OtherDelete:
    case Op::OtherUpdate:
        // Mostly the record the table shows (0), since that is where it matters.
        s.number = m.current && chance(rng, 70) ? 0
                   : size > 0                   ? m.rows[pick(rng, 0, size - 1)].key
                                                : 1;
        s.value = qint64(pick(rng, 0, 300));
        break;
    default:
        break;
    }
    return s;
}

// ---- the real thing

// An edit box as the table sees it: it holds typed text until the table collects it, and drops
// it when another record is shown.
class Box : public TDataLink
{
public:
    void dataEvent(DataEvent event, TField *) override
    {
        if (event == DataEvent::UpdateData && changed) {
            field->setText(text);
            changed = false;
        }
        if (event == DataEvent::RecordChanged || event == DataEvent::ActiveChanged)
            changed = false;
    }
    TField *field = nullptr;
    QString text;
    bool changed = false;
};

// A record form on the run's table: the table, its data source, and the box.
class Form : public TRecordForm
{
public:
    explicit Form(const QString &folder) : table(nullptr), source(nullptr)
    {
        setObjectName("Form");
        tables::declare(table, *subject->def, subject->component, folder);
        source.setDataSet(&table);
        resolveReference("DataSource", &source);
        setProperty("OnShow", "FormShow");
        setProperty("OnCloseQuery", "FormCloseQuery");
        Loaded();
        box.field = table.Fields()[subject->box];
        box.setDataSource(&source);
    }
    TTable table;
    TDataSource source;
    Box box;
};

// Runs a step: on the form, or for another program's steps with SQL straight on the table.
void perform(Form &form, const AttendanceFolder &other, const Step &s)
{
    TTable &t = form.table;
    const QString table = subject->def->baseName().toLower();
    const QString file = subject->def->fileName;
    const QString employee = QString::number(s.value.toLongLong());
    const QString key = QString::number(s.number ? s.number : t.currentKey());
    const QString employeeField = sqltext::quoted(fieldDef(subject->employee).name);
    switch (s.op) {
    case Op::Append:
        return t.Append();
    case Op::Insert:
        return t.Insert();
    case Op::Edit:
        return t.Edit();
    case Op::Post:
        return t.Post();
    case Op::Cancel:
        return t.Cancel();
    case Op::Delete:
        return t.Delete();
    case Op::First:
        return t.First();
    case Op::Last:
        return t.Last();
    case Op::Next:
        return t.Next();
    case Op::Prior:
        return t.Prior();
    case Op::MoveBy:
        return t.MoveBy(int(s.number));
    case Op::GotoKey:
        return t.GotoKey(s.number);
    case Op::Refresh:
        return t.Refresh();
    case Op::SetText:
        return t.Fields()[s.field]->setText(s.text);
    case Op::Type:
        if (t.isEditing()) {
            form.box.text = s.text;
            form.box.changed = true;
        }
        return;
    case Op::AddButton:
        return form.Button2Click(nullptr);
    case Op::CloseForm:
        form.Close();
        return form.FormShow(nullptr); // shown again later
    case Op::Reopen:
        t.Close();
        return t.Open();
    case Op::OtherInsert:
        return other.sql(file, QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (%4, '外')")
                                   .arg(table, employeeField,
                                        sqltext::quoted(fieldDef(subject->box).name), employee));
    case Op::OtherDelete:
        return other.sql(
            file,
            QStringLiteral("DELETE FROM %1 WHERE %2 = %3").arg(table, other.keyColumn(file), key));
    case Op::OtherUpdate:
        return other.sql(file,
                         QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %4 = %5")
                             .arg(table, employeeField, employee, other.keyColumn(file), key));
    }
}

QString stateName(DataSetState s)
{
    const char *names[] = {"Inactive", "Browse", "Edit", "Insert"};
    return QString::fromLatin1(names[int(s)]);
}

// The rows of the table, read with SQL straight from it: the row number, then the values.
QStringList storedRows(const AttendanceFolder &folder)
{
    const QString file = subject->def->fileName;
    const QString key = folder.keyColumn(file);
    QStringList names;
    for (const FieldDef &f : subject->def->fields)
        names << sqltext::quoted(f.name);
    QStringList rows;
    for (const QStringList &row :
         folder.rows(file, QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1")
                               .arg(key, names.join(u','), subject->def->baseName().toLower()))) {
        QStringList values{row[0]};
        for (int i = 0; i < fieldCount(); ++i) {
            const QString &text = row[i + 1];
            if (text.isNull())
                values << QStringLiteral("-");
            else if (fieldDef(i).kind == FieldKind::String)
                values << u'"' + text + u'"';
            else if (fieldDef(i).kind == FieldKind::DateTime && folder.onServer())
                // A server writes the time its own way, without the fraction's trailing zeros.
                values << canon(i, QDateTime::fromString(text, Qt::ISODateWithMs));
            else
                values << text;
        }
        rows << values.join(u'|');
    }
    return rows;
}

QStringList modelRows(const Model &m)
{
    QStringList rows;
    for (const Model::Row &row : m.rows) {
        QStringList values{QString::number(row.key)};
        for (int i = 0; i < fieldCount(); ++i)
            values << canon(i, row.values[i]);
        rows << values.join(u'|');
    }
    return rows;
}

// What differs between the table and the model after a step, or "" when nothing does; `error`
// is the message of the error the step ended with.
QString compare(Form &form, const Model &m, const MessageBoxRecorder &boxes,
                const std::optional<QString> &error, const std::optional<ModelError> &expected)
{
    TTable &t = form.table;
    QStringList diffs;
    const auto check = [&](const QString &what, const auto &real, const auto &model) {
        if (real != model)
            diffs << QStringLiteral("%1: table %2, model %3")
                         .arg(what, QVariant::fromValue(real).toString(),
                              QVariant::fromValue(model).toString());
    };
    if (error.has_value() != expected.has_value())
        diffs << (error ? QStringLiteral("the table reported an error, the model none: ") + *error
                        : QStringLiteral("the model expected an error, the table gave none"));
    else if (error && !error->contains(expected->says))
        diffs << QStringLiteral("the table's error '%1' does not say '%2'")
                     .arg(*error, expected->says);
    check("state", stateName(t.State()), stateName(m.state));
    check("current key", t.currentKey(), m.currentKey());
    if (m.state == DataSetState::Insert)
        check("insert before", t.insertBeforeKey(), m.insertBefore);
    check("Bof", t.Bof(), m.bof);
    check("Eof", t.Eof(), m.eof);
    check("IsEmpty", t.IsEmpty(), !m.current);
    check("Modified", t.Modified(), m.modified);
    check("message boxes", int(boxes.boxes.size()), m.boxes);
    const QList<QVariant> values = m.values();
    for (int i = 0; i < fieldCount(); ++i) {
        TField *f = t.Fields()[i];
        check(f->FieldName(), canon(i, f->Value()), canon(i, values[i]));
    }
    check("RecordCount", t.RecordCount(), int(m.rows.size()));
    // What a grid reads around the current record, without moving.
    if (m.current) {
        const auto keys = [](const QList<StoredRecord> &records) {
            QStringList list;
            for (const StoredRecord &r : records)
                list << QString::number(r.key);
            return list.join(u',');
        };
        QStringList after, before;
        for (const Model::Row &row : m.rows) {
            if (row.key >= m.currentKey() && after.size() < 3)
                after << QString::number(row.key);
            if (row.key < m.currentKey())
                before << QString::number(row.key);
        }
        before = before.mid(std::max<qsizetype>(0, before.size() - 3));
        check("records from the current", keys(t.recordsFrom(m.currentKey(), 3)), after.join(u','));
        check("records before the current", keys(t.recordsBefore(m.currentKey(), 3)),
              before.join(u','));
    }
    return diffs.join(QStringLiteral("; "));
}

struct Failure
{
    int step = -1; // index of the step after which the table and the model differ
    QString what;
};

// Runs the steps on a fresh table and a fresh model; the stored rows are compared every
// `fileEvery` steps and at the end.
std::optional<Failure> replay(const QList<Step> &steps, int fileEvery)
{
    AttendanceFolder folder;
    Form form(folder.path());
    MessageBoxRecorder boxes(mrOk);
    form.FormShow(nullptr);
    Model m;
    std::optional<Failure> failure;
    for (int i = 0; i < steps.size() && !failure; ++i) {
        boxes.answer = int(steps[i].number);
        std::optional<QString> error;
        QString what;
        try {
            perform(form, folder, steps[i]);
        } catch (const Error &e) {
            error = e.message();
        } catch (const std::exception &e) {
            what = QStringLiteral("unexpected exception: %1").arg(e.what());
        }
        const std::optional<ModelError> expected = m.apply(steps[i]);
        if (what.isEmpty())
            what = compare(form, m, boxes, error, expected);
        if (what.isEmpty() && ((i + 1) % fileEvery == 0 || i + 1 == steps.size())) {
            const QStringList stored = storedRows(folder), expected = modelRows(m);
            if (stored != expected)
                what = QStringLiteral("stored rows\n  file:  %1\n  model: %2")
                           .arg(stored.join(u' '), expected.join(u' '));
        }
        if (!what.isEmpty())
            failure = Failure{i, what};
    }
    return failure;
}

// Shortens a failing run while it still fails, until `budget` is spent: first leaves out ever
// shorter runs of steps at the start (failures mostly need only the last few steps and some
// records), then ever shorter runs anywhere.
QList<Step> shrink(QList<Step> steps, std::chrono::seconds budget)
{
    QElapsedTimer clock;
    clock.start();
    const auto inTime = [&] { return clock.elapsed() < budget.count() * 1000; };
    // Keeps `candidate`, up to the step where it fails, when it does.
    const auto tryKeep = [&](const QList<Step> &candidate) {
        const auto f = replay(candidate, candidate.size() < 2000 ? 1 : 50);
        if (f)
            steps = candidate.mid(0, f->step + 1);
        return bool(f);
    };
    for (qsizetype cut = steps.size() / 2; cut >= 1 && inTime();) {
        if (!tryKeep(steps.mid(cut)))
            cut /= 2;
        cut = std::min(cut, steps.size() / 2);
    }
    for (qsizetype chunk = steps.size() / 2; chunk >= 1; chunk /= 2) {
        for (qsizetype at = 0; at < steps.size() && inTime();) {
            QList<Step> candidate = steps;
            candidate.remove(at, std::min(chunk, steps.size() - at));
            if (!tryKeep(candidate))
                at += chunk;
        }
    }
    return steps;
}

quint64 seedFromEnvironment()
{
    // A fixed seed in CI; another one for exploring.
    bool ok = false;
    const quint64 seed = qEnvironmentVariable("VANTOREL_MODEL_SEED").toULongLong(&ok);
    return ok ? seed : 20261212;
}

} // namespace

class ModelTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void randomRunAgreesWithTheModel_data();
    void randomRunAgreesWithTheModel();
};

void ModelTest::initTestCase()
{
    LocaleSettings locale;
    locale.shortDateFormat = QStringLiteral("yyyy/M/d");
    locale.dateSeparator = u'/';
    locale.today = QDate(2026, 12, 12);
    setCurrentLocaleSettings(locale);
    // Each post syncs the file and its journal, milliseconds apiece on a disk, which is nearly
    // all of a long run's time; a memory file system stores the same bytes without the wait.
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
}

void ModelTest::randomRunAgreesWithTheModel_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("phase"); // steps before the table's target size changes
    // Leave records: record numbers, numbers, date-times and text. Staff records: no record
    // number, and a unique employee number, so that posts fail and records stay pending.
    // On a server every step costs round trips to it, some 5 to 10 ms, so the runs there are
    // shorter: the leave run's target sizes change sooner so that it still meets each of them;
    // the staff run keeps long phases, since taken employee numbers need a full table.
    if (!testServer().isEmpty()) {
        QTest::newRow("leave") << 0 << 2000 << 500;
        QTest::newRow("staff") << 1 << 3000 << 1500;
        return;
    }
    QTest::newRow("leave") << 0 << 100000 << 1500;
    QTest::newRow("staff") << 1 << 30000 << 1500;
}

void ModelTest::randomRunAgreesWithTheModel()
{
    QFETCH(int, table);
    QFETCH(int, count);
    QFETCH(int, phase);
    server = !testServer().isEmpty();
    // A server numbers the records of a table without an auto-numbered field itself (a hidden
    // key), and its counter never gives a number twice.
    static const Subject subjects[] = {
        {&tables::leave(), QStringLiteral("qinjia"), 4, 1, -1, true},
        {&tables::staff(), QStringLiteral("renyuan1"), 1, 0, 0, server},
    };
    subject = &subjects[table];
    const quint64 seed = seedFromEnvironment();
    if (qEnvironmentVariableIntValue("VANTOREL_MODEL_STEPS") > 0)
        count = qEnvironmentVariableIntValue("VANTOREL_MODEL_STEPS");
    // The model is run once while generating, so that each step can depend on its state.
    Rng rng(seed);
    Model m;
    QList<Step> steps;
    steps.reserve(count);
    for (int i = 0; i < count; ++i) {
        steps << generate(rng, m, i, phase);
        m.apply(steps.last());
    }
    const std::optional<Failure> failure = replay(steps, 50);
    if (!failure)
        return;
    const QList<Step> shortest = shrink(steps.mid(0, failure->step + 1), std::chrono::seconds(120));
    const std::optional<Failure> last = replay(shortest, 1);
    QString report = QStringLiteral("seed %1: the table and the model differ after step %2 of %3 "
                                    "(%4)\nshortest sequence found:\n")
                         .arg(seed)
                         .arg(failure->step + 1)
                         .arg(count)
                         .arg(failure->what);
    for (qsizetype i = 0; i < shortest.size(); ++i)
        report += QStringLiteral("  %1. %2\n").arg(i + 1).arg(describe(shortest[i]));
    report += QStringLiteral("then: %1").arg(last ? last->what : QStringLiteral("(passes)"));
    QFAIL(qPrintable(report));
}

QTEST_MAIN(ModelTest)
#include "tst_model.moc"
