/*
 * Provides test helpers for several jobs. A sample items table can be declared and opened. Named
 * locale presets are available. Scratch PostgreSQL servers are driven through a shell script, and
 * throwaway databases are made on them. TableFolder keeps tables either as files in a folder or,
 * when the test server variable is set, in a fresh server database; tests use it to read and
 * change tables behind the program's back, with SQLite or PostgreSQL syntax chosen by whether a
 * server is in use. Message-box and file-dialog recorders install their handler on construction
 * and restore the previous one on destruction, so they nest by scope. Replay helpers drive
 * operation scripts on a dataset and key scripts on widgets.
 */
#include "tests/platform/testsupport.h"

#include "platform/core/error.h"
#include "platform/db/tablestore.h"
#include "platform/db/tdataset.h"
#include "platform/db/tfield.h"
#include "platform/db/ttable.h"
#include "platform/storage/postgres/pgsession.h"
#include "platform/storage/sqlite/sqlite.h"
#include "platform/storage/sqlite/tablefile.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QHash>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QMenu>
#include <QProcess>
#include <QThread>
#include <QtTest>

namespace testtable {

const TableDef &def()
{
    // Built once on first use and shared by every caller.
    static const TableDef def{QStringLiteral("items.DB"),
                              {{QStringLiteral("No"), FieldKind::AutoInc, 0, true},
                               {QStringLiteral("Code"), FieldKind::SmallInt},
                               {QStringLiteral("Name"), FieldKind::String, 8},
                               {QStringLiteral("Day"), FieldKind::Date},
                               {QStringLiteral("Stamp"), FieldKind::DateTime}},
                              {QStringLiteral("Code")}};
    return def;
}

// Returns a CREATE TABLE statement as text only, with the same column names as def(). Nothing is
// run here.
QString uncheckedCreate()
{
    return QStringLiteral("CREATE TABLE items (No INTEGER, Code SMALLINT, Name VARCHAR(8), "
                          "Day DATE, Stamp DATETIME)");
}

// Each FieldDef gets one TField, with the table passed as both constructor arguments, in the
// definition's order.
void declare(TTable &table, const QString &componentName, const QString &folder,
             const TableDef &def)
{
    table.setObjectName(componentName);
    table.setTableName(def.fileName);
    table.setDatabaseName(folder);
    for (const FieldDef &f : def.fields)
        new TField(f, &table, &table);
}

} // namespace testtable

// The table is declared under the component name "items1" and opened at once. An error from Open
// leaves the construction by exception.
OpenItems::OpenItems(const QString &folder) : table(nullptr)
{
    testtable::declare(table, QStringLiteral("items1"), folder);
    table.Open();
}

TField *OpenItems::field(const char *name) const
{
    return table.FieldByName(QString::fromUtf8(name));
}

// Each preset starts from a default LocaleSettings and changes only the members listed. "today" is
// fixed, so relative dates come out the same on every run. "before" and "zero12" differ only in
// the hour's leading zero. An unknown name aborts the test program through qFatal.
LocaleSettings testLocale(const QString &name)
{
    LocaleSettings s;
    s.today = QDate(2024, 6, 15);
    if (name == u"ymd") {
        s.shortDateFormat = QStringLiteral("yyyy-M-d");
        s.dateSeparator = u'-';
    } else if (name == u"dmy") {
        s.shortDateFormat = QStringLiteral("dd/MM/yyyy");
        s.dateSeparator = u'/';
        s.hourLeadingZero = true;
        s.decimalSeparator = u',';
    } else if (name == u"mdy12") {
        s.shortDateFormat = QStringLiteral("M/d/yy");
        s.dateSeparator = u'/';
        s.twelveHourClock = true;
    } else if (name == u"before" || name == u"zero12") {
        s.shortDateFormat = QStringLiteral("yyyy/M/d");
        s.dateSeparator = u'/';
        s.twelveHourClock = true;
        s.hourLeadingZero = name == u"zero12";
        s.designatorBeforeTime = true;
        s.amDesignator = QStringLiteral("上午");
        s.pmDesignator = QStringLiteral("下午");
    } else if (name == u"dots") {
        s.shortDateFormat = QStringLiteral("d.M.yyyy");
        s.dateSeparator = u'.';
        s.timeSeparator = u'.';
        s.decimalSeparator = u',';
    } else if (name == u"dashes") {
        s.shortDateFormat = QStringLiteral("dd/MM/yyyy");
        s.dateSeparator = u'-';
    } else if (name == u"packed") {
        s.shortDateFormat = QStringLiteral("yyyyMMdd'T'");
    } else if (name == u"one number") {
        s.shortDateFormat = QStringLiteral("d");
    } else if (name == u"C") {
        // Replaces every setting from the C locale, which is why "today" must be set again
        // afterwards.
        s = LocaleSettings::fromLocale(QLocale::c());
        s.today = QDate(2024, 6, 15);
    } else {
        qFatal("unknown test locale");
    }
    return s;
}

// Empty when the variable is unset, and TableFolder then keeps its tables as files.
QString testServer()
{
    return qEnvironmentVariable("VANTOREL_TEST_SERVER");
}

// The directory is "/tmp/vantorel-scratch-", then the first 10 hex digits of an MD5 of the test
// executable's path, then the kind. The same executable and kind therefore always map to the same
// directory, while other test executables use their own.
ScratchServer::ScratchServer(const QString &kind)
    : m_dir(QStringLiteral("/tmp/vantorel-scratch-%1-%2")
                .arg(QString::fromLatin1(
                         QCryptographicHash::hash(QCoreApplication::applicationFilePath().toUtf8(),
                                                  QCryptographicHash::Md5)
                             .toHex()
                             .left(10)),
                     kind))
{
}

// m_conninfo is set only when "start" succeeds. Otherwise it stays empty and m_failure holds the
// reason.
ScratchServer::ScratchServer(const QString &kind, const QString &password) : ScratchServer(kind)
{
    QStringList arguments{QStringLiteral("start")};
    if (!password.isEmpty())
        arguments << QStringLiteral("--password") << password;
    QString printed;
    if (script(arguments, &printed)) {
        m_conninfo = printed.trimmed();
        if (!password.isEmpty()) {
            QString quoted = password;
            // Backslashes and single quotes are escaped and the value is wrapped in single quotes,
            // as libpq conninfo values require. For example, it's becomes password='it\'s'.
            quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
            m_conninfo += QStringLiteral(" password='%1'").arg(quoted);
        }
    }
}

ScratchServer::ScratchServer(const QString &kind, const ScratchServer &primary)
    : ScratchServer(kind)
{
    QString printed;
    // Starts a standby of the primary's directory. On success, the connection string is what the
    // script printed.
    if (script({QStringLiteral("standby"), primary.m_dir}, &printed))
        m_conninfo = printed.trimmed();
}

ScratchServer::~ScratchServer()
{
    // Runs whether or not the server is running, and its result is ignored.
    script({QStringLiteral("stop")});
}

// `action` is the script's verb. A server already stopped returns true without running the script.
// A failed script leaves m_running true.
bool ScratchServer::stop(const QString &action)
{
    if (m_running && !script({action}))
        return false;
    m_running = false;
    return true;
}

bool ScratchServer::resume()
{
    if (!m_running && !script({QStringLiteral("resume")}))
        return false;
    m_running = true;
    return true;
}

// `arguments` comes by value, so the directory can be inserted after the verb. For example,
// {"start", "--password", "x"} runs bash SCRIPT start DIR --password x.
bool ScratchServer::script(QStringList arguments, QString *printed)
{
    arguments.insert(1, m_dir);
    QProcess process;
    process.start(QStringLiteral("bash"),
                  QStringList{QStringLiteral(VANTOREL_PGSERVER_SCRIPT)} + arguments);
    // Success needs the script to finish within 120 s, exit normally and exit with code 0.
    const bool ran = process.waitForFinished(120000) &&
                     process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    // Standard output is read even after a failure. m_failure is only ever overwritten, never
    // cleared.
    if (printed)
        *printed = QString::fromUtf8(process.readAllStandardOutput());
    if (!ran) {
        m_failure =
            QStringLiteral("pgserver.sh %1: %2")
                .arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAllStandardError()));
    }
    return ran;
}

ServerDatabase::ServerDatabase(const QString &server) : m_server(server)
{
    // The per-process counter plus the process id keeps names distinct between databases of one
    // run and between runs in parallel.
    static int made = 0;
    m_name =
        QStringLiteral("vantorel_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
    const auto maintenance = PgSession::connect(m_server);
    // One statement each: neither may run inside a transaction, which a list of them makes.
    maintenance->run(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
    maintenance->run(QStringLiteral("CREATE DATABASE %1").arg(m_name));
    m_conninfo = m_server + QStringLiteral(" dbname=") + m_name;
}

ServerDatabase::~ServerDatabase()
{
    // Failures are only warned about, because an exception must not leave a destructor.
    try {
        PgSession::connect(m_server)->run(
            QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
    } catch (const Error &e) {
        qWarning("%s", e.what());
    }
}

TableFolder::TableFolder(const QList<TableDef> &defs) : TableFolder(defs, testServer()) {}

TableFolder::TableFolder(const QList<TableDef> &defs, const QString &server) : m_defs(defs)
{
    // With a server, the tables are created in the new database through its connection string.
    // Without one, each table becomes a file in the folder.
    if (!server.isEmpty())
        m_server = std::make_unique<ServerDatabase>(server);
    for (const TableDef &def : defs) {
        if (m_server)
            createTable(path(), def);
        else
            tablefile::create(file(def.fileName), def);
    }
}

// true gives a folder with no tables. false gives the items table of testtable::def().
TableFolder::TableFolder(bool empty)
    : TableFolder(empty ? QList<TableDef>() : QList<TableDef>{testtable::def()})
{
}

TableFolder::~TableFolder() = default;

QString TableFolder::path() const
{
    if (!m_server)
        return m_dir.path();
    // After makeReadOnly, the connection string also names the reader role, so later sessions
    // connect as that role.
    return m_user.isEmpty() ? m_server->conninfo() : m_server->conninfo() + " user=" + m_user;
}

PgSession &TableFolder::otherProgram() const
{
    // The cached session is replaced whenever path() changes, for example after makeReadOnly
    // switches the user.
    if (!m_other || m_otherPath != path()) {
        m_other = PgSession::connect(path());
        m_otherPath = path();
    }
    return *m_other;
}

// Without a server, the file is made readable by its owner only. The table name is the file name
// before its first dot, lowercased, so "items.DB" gives "items".
void TableFolder::makeReadOnly(const QString &fileName)
{
    if (!m_server) {
        QFile::setPermissions(file(fileName), QFile::ReadOwner);
        return;
    }
    // Users belong to the whole server, so every test shares this one.
    const QString table = fileName.section(u'.', 0, 0).toLower();
    // The exception handler lets the role already exist, including when tests running at the same
    // time create it at once.
    sql(fileName,
        QStringLiteral(
            "DO $$ BEGIN CREATE ROLE vantorel_reader LOGIN; EXCEPTION WHEN "
            "duplicate_object OR unique_violation THEN NULL; END $$; GRANT SELECT ON %1 TO "
            "vantorel_reader")
            .arg(table));
    m_user = QStringLiteral("vantorel_reader");
}

// On a server, `fileName` is not used and the statement goes through the shared session. For a
// file, the database is opened for this call alone and closed before any error is thrown.
void TableFolder::sql(const QString &fileName, const QString &statement) const
{
    if (m_server) {
        otherProgram().run(statement);
        return;
    }
    sqlite3 *db = nullptr;
    sqlite3_open(file(fileName).toUtf8().constData(), &db);
    char *message = nullptr;
    const int rc = sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, &message);
    const QString text = QString::fromUtf8(message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw Error::storage(text, rc);
}

void TableFolder::endConnections() const
{
    Q_ASSERT(m_server);
    // Ends every other backend on the test database, giving each up to 5000 ms.
    otherProgram().run(
        QStringLiteral("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE "
                       "datname = current_database() AND pid <> pg_backend_pid()"));
}

// Inserts a record numbered kHighestAutoNumber into `field`, and removes it again unless `kept`.
// SQLite keeps the field name's case, while the server's column is lowercased.
void TableFolder::useUpNumbers(const QString &fileName, const QString &field, bool kept) const
{
    const QString table = fileName.section(u'.', 0, 0).toLower();
    const QString column = m_server ? field.toLower() : field;
    sql(fileName, QStringLiteral("INSERT INTO \"%1\" (\"%2\") VALUES (%3)")
                      .arg(table, column)
                      .arg(kHighestAutoNumber));
    if (!kept) {
        sql(fileName, QStringLiteral("DELETE FROM \"%1\" WHERE \"%2\" = %3")
                          .arg(table, column)
                          .arg(kHighestAutoNumber));
    }
    // A server's counter goes on from where it stands, whatever number a record was given.
    if (m_server) {
        sql(fileName, QStringLiteral("SELECT setval(pg_get_serial_sequence('\"%1\"', '%2'), %3)")
                          .arg(table, column)
                          .arg(kHighestAutoNumber));
    }
}

// Returns the field's values in key order, joined by commas, with NULL shown as "blank", for
// example "3,blank,5". On a server, a negative limit becomes LIMIT ALL. SQLite treats a negative
// LIMIT as no limit by itself.
QString TableFolder::storedValues(const QString &fileName, const QString &field, int limit) const
{
    const QString table = fileName.section(u'.', 0, 0);
    if (m_server) {
        return scalar(fileName,
                      QStringLiteral("SELECT string_agg(coalesce(CAST(n AS text), 'blank'), ',' "
                                     "ORDER BY k) FROM (SELECT \"%1\" n, \"%2\" k FROM \"%3\" "
                                     "ORDER BY k LIMIT %4) AS q")
                          .arg(field.toLower(), keyColumn(fileName), table.toLower(),
                               limit < 0 ? QStringLiteral("ALL") : QString::number(limit)));
    }
    // With SQLite, order is by rowid, which keyColumn also returns for files.
    return scalar(fileName, QStringLiteral("SELECT group_concat(ifnull(n, 'blank')) FROM (SELECT "
                                           "\"%1\" n FROM \"%2\" ORDER BY rowid LIMIT %3)")
                                .arg(field, table)
                                .arg(limit));
}

QString TableFolder::keyColumn(const QString &fileName) const
{
    if (!m_server)
        return QStringLiteral("rowid");
    // On a server, the key is the table's identity column. A table without one falls back to
    // "_key".
    const QString identity =
        scalar(fileName, QStringLiteral("SELECT attname FROM pg_attribute WHERE attrelid = "
                                        "to_regclass('\"%1\"') AND attidentity <> ''")
                             .arg(fileName.section(u'.', 0, 0).toLower()));
    return identity.isEmpty() ? QStringLiteral("_key") : identity;
}

QList<QStringList> TableFolder::rows(const QString &fileName, const QString &query) const
{
    QList<QStringList> rows;
    if (m_server) {
        const PgResult r = otherProgram().exec(query);
        for (int row = 0; row < r.rows(); ++row) {
            QStringList values;
            for (int column = 0; column < r.columns(); ++column)
                values << (r.isNull(row, column) ? QString()
                                                 : QString::fromUtf8(r.value(row, column)));
            rows << values;
        }
        return rows;
    }
    sqlite3 *db = nullptr;
    sqlite3_open(file(fileName).toUtf8().constData(), &db);
    try {
        SqliteStatement stmt(db, query);
        while (stmt.step()) {
            QStringList values;
            for (int column = 0; column < stmt.columnCount(); ++column)
                values << (stmt.columnType(column) == SQLITE_NULL ? QString()
                                                                  : stmt.columnText(column));
            rows << values;
        }
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
    return rows;
}

QString TableFolder::scalar(const QString &fileName, const QString &query) const
{
    if (m_server) {
        const PgResult r = otherProgram().exec(query);
        // Returns an empty string when there is no row or the first cell is NULL.
        return r.rows() > 0 && !r.isNull(0, 0) ? QString::fromUtf8(r.value(0, 0)) : QString();
    }
    sqlite3 *db = nullptr;
    sqlite3_open(file(fileName).toUtf8().constData(), &db);
    QString value;
    try {
        SqliteStatement stmt(db, query);
        if (stmt.step())
            value = stmt.columnText(0);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
    return value;
}

MessageBoxRecorder::MessageBoxRecorder(int answer) : answer(answer)
{
    m_previous = setMessageBoxHandler([this](const MessageBoxRequest &r) {
        boxes.append(r);
        // Every box is recorded. Queued answers are used first, in order, and `answer` is used
        // once they run out.
        return answers.isEmpty() ? this->answer : answers.takeFirst();
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    setMessageBoxHandler(m_previous);
}

FileDialogAnswer::FileDialogAnswer(QStringList names) : m_names(std::move(names))
{
    m_previous = setFileDialogHandler([this](const FileDialogRequest &r) {
        requests << r;
        // The nth request gets the nth name. Requests after the list runs out get its last name.
        return m_names.value(requests.size() - 1, m_names.last());
    });
}

FileDialogAnswer::~FileDialogAnswer()
{
    setFileDialogHandler(m_previous);
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty result as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // QVERIFY and QCOMPARE only return from this function, so the caller must check
    // QTest::currentTestFailed.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QStringList folderSnapshot(const QString &dir)
{
    QStringList files;
    // Includes hidden and system files, sorted by name. Each entry is the file name plus a
    // SHA-256, so two snapshots compare equal only if no file was added, removed or changed.
    for (const QFileInfo &f :
         QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        files << f.fileName() + u' ' +
                     QCryptographicHash::hash(fileBytes(f.filePath()), QCryptographicHash::Sha256)
                         .toHex();
    }
    return files;
}

void damageAMiddlePage(const TableFolder &folder, const QString &fileName)
{
    const QString table = QFileInfo(fileName).completeBaseName();
    // Uses SQLite's dbstat table, so this works for file folders only. The leaf pages of the
    // table's tree come in tree order.
    const QList<QStringList> leaves =
        folder.rows(fileName, QStringLiteral("SELECT pageno FROM dbstat WHERE name = '%1' AND "
                                             "pagetype = 'leaf' ORDER BY path")
                                  .arg(table));
    QVERIFY(leaves.size() > 4);
    // With 6 leaves, index 3 is taken. dbstat numbers pages from 1, so the page starts at (page −
    // 1) × pageSize bytes.
    const qint64 page = leaves[leaves.size() / 2][0].toLongLong();
    const qint64 pageSize = folder.scalar(fileName, "PRAGMA page_size").toLongLong();
    QByteArray bytes = fileBytes(folder.file(fileName));
    // The page's type made one that no page has.
    bytes[(page - 1) * pageSize] = '\x55';
    writeBytes(folder.file(fileName), bytes);
}

QString errorOf(const std::function<void()> &action)
{
    // Returns an empty string when nothing is thrown. Exceptions other than Error go on to the
    // caller.
    try {
        action();
    } catch (const Error &e) {
        return e.message();
    }
    return {};
}

void verifyGridColumns(const QHeaderView *titles, const QFont &font, const QList<FieldDef> &fields,
                       const QList<int> &digits)
{
    QCOMPARE(titles->count(), fields.size());
    QCOMPARE(digits.size(), fields.size());
    const QFontMetrics fm(font);
    const int zero = fm.horizontalAdvance(u'0');
    for (int i = 0; i < fields.size(); ++i) {
        const QString title = fields[i].name;
        QCOMPARE(titles->model()->headerData(i, Qt::Horizontal).toString(), title);
        // Expected width is the larger of digits × width of "0" + 4 and title width + 4. For
        // example, 5 digits with a 7 px zero and a 30 px title give max(39, 34) = 39.
        QCOMPARE(titles->sectionSize(i),
                 qMax(digits[i] * zero + 4, fm.horizontalAdvance(title) + 4));
    }
    QVERIFY(titles->sectionsMovable());
    QCOMPARE(titles->sectionResizeMode(0), QHeaderView::Interactive);
}

void runOperations(TDataSet &dataSet, const QString &script, TField *field)
{
    // One character per operation. ">" and "<" move two records forward or back.
    static const QHash<QChar, std::function<void(TDataSet &)>> operations{
        {u'O', &TDataSet::Open},
        {u'X', &TDataSet::Close},
        {u'R', &TDataSet::Refresh},
        {u'A', &TDataSet::Append},
        {u'I', &TDataSet::Insert},
        {u'E', &TDataSet::Edit},
        {u'P', &TDataSet::Post},
        {u'C', &TDataSet::Cancel},
        {u'D', &TDataSet::Delete},
        {u'F', &TDataSet::First},
        {u'L', &TDataSet::Last},
        {u'N', &TDataSet::Next},
        {u'B', &TDataSet::Prior},
        {u'>', [](TDataSet &d) { d.MoveBy(2); }},
        {u'<', [](TDataSet &d) { d.MoveBy(-2); }},
    };
    for (qsizetype i = 0; i < script.size(); ++i) {
        // "=" followed by digits sets the field's text to those digits, so "A=12P" appends, sets
        // "12" and posts. An "=" with no digits sets an empty text.
        if (script[i] == u'=') {
            qsizetype end = i + 1;
            while (end < script.size() && script[end].isDigit())
                ++end;
            QVERIFY2(field, "an assignment in a script without a field");
            field->setText(script.mid(i + 1, end - i - 1));
            // Setting i to the last digit lets the loop's increment land on the character after
            // the number.
            i = end - 1;
            continue;
        }
        // An unknown character fails the test and stops the script.
        QVERIFY2(operations.contains(script[i]), qPrintable(script.mid(i, 1)));
        operations.value(script[i])(dataSet);
    }
}

namespace {

void useContextMenu(QWidget *widget, const QString &label)
{
    // A keyboard context-menu event at the widget's centre. The menu is expected to be the active
    // popup once the event has been sent.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, widget->rect().center(),
                            widget->mapToGlobal(widget->rect().center()));
    QApplication::sendEvent(widget, &event);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    const QList<QAction *> actions = menu->actions();
    const auto it = std::find_if(actions.begin(), actions.end(),
                                 [&](QAction *a) { return a->text() == label; });
    // The action must match the label exactly. It is triggered before the menu is closed.
    QVERIFY2(it != actions.end(), qPrintable(label));
    (*it)->trigger();
    menu->close();
}

void pressKey(QWidget *widget, const QString &name)
{
    // Names such as "Ctrl+S" are parsed in portable text and must give exactly one known key.
    const QKeySequence sequence(name, QKeySequence::PortableText);
    QVERIFY2(sequence.count() == 1 && sequence[0].key() != Qt::Key_unknown, qPrintable(name));
    const Qt::Key key = sequence[0].key();
    Qt::KeyboardModifiers modifiers = sequence[0].keyboardModifiers();
    // A keyboard sends Shift+Tab as Backtab with Shift held.
    if (key == Qt::Key_Backtab)
        modifiers |= Qt::ShiftModifier;
    QTest::keyClick(widget, key, modifiers);
}

// The widget that a key goes to: the focus widget when it is `target` or inside it (a cell
// editor that the last key opened), else `target`.
QWidget *receiver(QWidget *target)
{
    QWidget *focus = QApplication::focusWidget();
    return focus && (focus == target || target->isAncestorOf(focus)) ? focus : target;
}

void typeText(QWidget *target, const QString &text)
{
    // The receiver is found again for each character, since a key can open a cell editor. ASCII
    // goes as a key click, while other characters go as text with an unknown key.
    for (char32_t ch : text.toUcs4()) {
        QWidget *widget = receiver(target);
        if (ch < 0x80)
            QTest::keyClick(widget, char(ch));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString::fromUcs4(&ch, 1),
                                Qt::NoModifier);
    }
}

} // namespace

void pressKeys(QWidget *target, const QString &script,
               const std::function<void(const QString &, const QString &)> &command)
{
    // Plain runs of text are typed. {Key} presses a key, {ime:text} commits input-method text,
    // {menu:label} picks a context-menu entry, and any other {name:arg} goes to `command`. A "{"
    // without a closing brace matches neither alternative and is skipped.
    static const QRegularExpression token(QStringLiteral("\\{([^}]+)\\}|[^{]+"));
    for (const QRegularExpressionMatch &m : token.globalMatch(script)) {
        QWidget *w = receiver(target);
        const QString braced = m.captured(1);
        const qsizetype colon = braced.indexOf(u':');
        const QString name = braced.left(colon), argument = braced.mid(colon + 1);
        if (braced.isEmpty()) {
            typeText(target, m.captured(0));
        } else if (colon < 0) {
            pressKey(w, braced);
        } else if (name == u"ime") {
            QInputMethodEvent event;
            event.setCommitString(argument);
            QApplication::sendEvent(w, &event);
        } else if (name == u"menu") {
            useContextMenu(w, argument);
        } else {
            QVERIFY2(command, qPrintable(braced));
            command(name, argument);
        }
        // Stops at the first token that failed a check.
        if (QTest::currentTestFailed())
            return;
    }
}

struct SessionEnder::Private
{
    std::unique_ptr<PgSession> session;
    std::thread thread;
    bool ended = false;
};

SessionEnder::SessionEnder(const QString &conninfo, const QString &waitEvent,
                           std::function<void()> end)
    : d(std::make_unique<Private>())
{
    // Connects as "ender" and holds the advisory lock kHeldLock until the watcher is done.
    d->session = PgSession::connect(conninfo + QStringLiteral(" application_name=ender"));
    d->session->exec(QStringLiteral("SELECT pg_advisory_lock(?1::int8)"), {kHeldLock});
    d->thread = std::thread([this, waitEvent, end = std::move(end)] {
        PgSession &session = *d->session;
        QDeadlineTimer deadline(30000);
        try {
            // Polls every 5 ms for up to 30 s for another backend on this database that waits on
            // `waitEvent`. At the first one found, it calls `end`, or, without `end`, terminates
            // that backend with up to 5000 ms to go. It then leaves the loop.
            while (!deadline.hasExpired() && !d->ended) {
                const PgResult r =
                    session.exec(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = "
                                                "current_database() AND wait_event = ?1 AND pid <> "
                                                "pg_backend_pid()"),
                                 {waitEvent});
                if (r.rows() == 0) {
                    QThread::msleep(5);
                    continue;
                }
                if (end) {
                    end();
                } else {
                    session.exec(QStringLiteral("SELECT pg_terminate_backend(?1::int, 5000)"),
                                 {r.number(0, 0)});
                }
                d->ended = true;
            }
            // Reached only without an error. After an error, the lock is not released through this
            // session.
            session.exec(QStringLiteral("SELECT pg_advisory_unlock(?1::int8)"), {kHeldLock});
        } catch (const Error &) {
            // The server stopped by `end` took the lock with it.
        }
    });
}

SessionEnder::~SessionEnder()
{
    // Joins, so the thread never outlives the state it uses.
    if (d->thread.joinable())
        d->thread.join();
}

bool SessionEnder::ended()
{
    // Blocks until the watcher has ended a session or its 30 s have passed, so ended is read only
    // after the thread has set it.
    if (d->thread.joinable())
        d->thread.join();
    return d->ended;
}
