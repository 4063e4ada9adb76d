// The data module: its components, their binding to the program's folder, and opening tables.
#include "data/tables.h"
#include "data/unit6.h"
#include "platform/db/tdatasource.h"
#include "platform/db/tfield.h"
#include "platform/db/tquery.h"
#include "platform/db/ttable.h"
#include "platform/ui/tapplication.h"
#include "tests/testsupport.h"
#include "tools/tabletool.h"

#include <QtTest>

// Each test builds its own TData1 and points its datasets where needed, except the folder test,
// which creates the form through TApplication.
class DataModuleTest : public QObject
{
    Q_OBJECT
private slots:
    void componentsInOrderWithTheirSettings();
    void fieldObjectsFollowTheDeclarations();
    void boundToTheProgramsFolderNotTheCurrentOne();
    void serverChosenBySettingsOrEnvironment_data();
    void serverChosenBySettingsOrEnvironment();
    void openingNeedsTheFilesNotTheStartUp();
    void destroyingClosesEveryDatasetLastComponentFirst();
};

// Only data sources, tables and queries are recorded, in Components() order; field objects and
// anything else are passed over. The two lists pair by position: "renyuan" is the source of
// renyuan1, and DataSource1, the last component, is the source of Query1.
void DataModuleTest::componentsInOrderWithTheirSettings()
{
    TData1 data;
    QStringList names, settings;
    for (QObject *c : data.Components()) {
        if (auto *source = qobject_cast<TDataSource *>(c)) {
            names << c->objectName();
            settings << QStringLiteral("source of ") + source->dataSetName();
        } else if (auto *table = qobject_cast<TTable *>(c)) {
            names << c->objectName();
            settings << QStringLiteral("table ") + table->TableName();
        } else if (qobject_cast<TQuery *>(c)) {
            names << c->objectName();
            settings << QStringLiteral("query");
        }
    }
    QCOMPARE(names, QStringList({"renyuan", "renyuan1", "Query1", "chucai", "chucai1", "qinjia",
                                 "qinjia1", "jiaban", "jiaban1", "cqjl1", "cqjl", "DataSource1"}));
    QCOMPARE(settings, QStringList({"source of renyuan1", "table ryxx.DB", "query", "table ccjl.DB",
                                    "source of chucai", "table qjjl.DB", "source of qinjia",
                                    "table jbjl.DB", "source of jiaban", "source of cqjl",
                                    "table cqjl.DB", "source of Query1"}));
    // The text is the report lines joined with CR LF, plus one more CR LF. Because the end check
    // finds two breaks after the last condition, the last of those lines is blank.
    QCOMPARE(data.Query1->text(), tables::reportQueryLines().join(QStringLiteral("\r\n")) + "\r\n");
    QVERIFY(
        data.Query1->text().startsWith("Select * from CCJL,CQJL,JBJL,QJJL,RYXX\r\n  Where\r\n"));
    QVERIFY(data.Query1->text().endsWith("  QJJL.员工号 = RYXX.员工号\r\n\r\n"));
}

void DataModuleTest::fieldObjectsFollowTheDeclarations()
{
    TData1 data;
    QStringList staff;
    for (TField *f : data.renyuan1->Fields())
        staff << f->FieldName();
    QCOMPARE(staff, QStringList({"员工号", "姓名", "部门"}));
    // Field objects are owned by the data module, not by their dataset.
    QCOMPARE(data.renyuan1->Fields()[0]->parent(), &data);

    QCOMPARE(data.Query1->Fields().size(), 19);
    TField *first = data.Query1->FieldByName("员工号");
    // A field object's name comes from the declarations, not from its field name.
    QCOMPARE(first->objectName(), QStringLiteral("Query1BDEDesigner2"));
    QVERIFY(data.Query1->FieldByName("旷工次数")->Calculated());
    QCOMPARE(data.cqjl->FieldByName("出入情况")->Size(), 2);
    QVERIFY(data.qinjia->FieldByName("记录号")->ReadOnly());
    // Asking for a field the dataset does not declare throws, and the message begins with the
    // dataset's object name.
    try {
        data.chucai->FieldByName("请假原因");
        QFAIL("a field the table does not declare was found");
    } catch (const Error &e) {
        QCOMPARE(e.message(), QStringLiteral("chucai: Field '请假原因' not found"));
    }
}

void DataModuleTest::boundToTheProgramsFolderNotTheCurrentOne()
{
    AttendanceFolder elsewhere(true);
    const QString previous = QDir::currentPath();
    // The current folder is an empty one only while the form is created. It is restored before any
    // check, so a failing comparison does not leave the test running elsewhere.
    QDir::setCurrent(elsewhere.path());
    TApplication app(QCoreApplication::applicationFilePath());
    app.CreateForm(Data1);
    QDir::setCurrent(previous);

    // Each dataset must name the test program's own folder with a trailing slash, and creating the
    // form must not open any of them.
    const QString folder = QCoreApplication::applicationDirPath() + u'/';
    for (QObject *c : Data1->Components()) {
        if (auto *dataset = qobject_cast<TDataSet *>(c)) {
            QCOMPARE(dataset->DatabaseName(), folder);
            QCOMPARE(dataset->State(), DataSetState::Inactive);
        }
    }
}

void DataModuleTest::serverChosenBySettingsOrEnvironment_data()
{
    // An empty environment value counts as unset: the rows without one expect the ini's server or
    // the folder.
    QTest::addColumn<QString>("ini"); // vantorel.ini's text; none when null
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("expected"); // "folder" for the program's folder
    QTest::addColumn<QString>("warned");   // where a password was found: "" for nowhere

    const QString server = QStringLiteral("host=office-pc dbname=attendance user=clerk1");
    QTest::newRow("no settings") << QString() << QString() << "folder"
                                 << "";
    QTest::newRow("server") << "[database]\nserver=" + server + "\n" << QString() << server << "";
    // Section and key names match in any case, spaces around the key and the value are dropped,
    // and a line starting with ';' is skipped; the value itself, quotes and commas included, is
    // kept.
    QTest::newRow("taken as written") << "; the office's server\r\n[Database]\r\n  Server = "
                                         "options='-c a=b,c' " +
                                             server + "  \r\n"
                                      << QString() << "options='-c a=b,c' " + server << "";
    // A set VANTOREL_DATABASE replaces the ini's server outright, even when the ini's last line
    // has no line ending.
    QTest::newRow("environment wins") << "[database]\nserver=" + server << "dbname=other"
                                      << "dbname=other"
                                      << "";
    QTest::newRow("environment alone") << QString() << "postgresql://office-pc/attendance"
                                       << "postgresql://office-pc/attendance"
                                       << "";
    // A blank value, a server key under another section, and a line starting with '#' all fall
    // back to the program's folder.
    QTest::newRow("blank server") << "[database]\nserver=\n"
                                  << QString() << "folder"
                                  << "";
    QTest::newRow("another section") << "[report]\nserver=" + server + "\n[database]\n"
                                     << QString() << "folder"
                                     << "";
    QTest::newRow("commented out") << "[database]\n#server=" + server + "\n"
                                   << QString() << "folder"
                                   << "";
    // Passwords stay out of a file beside the program: left out, with a warning.
    QTest::newRow("password in the ini")
        << "[database]\nserver=host=office-pc password='s3cret word' dbname=attendance\n"
        << QString() << "dbname=attendance host=office-pc"
        << "vantorel.ini";
    // Nor is one in the environment used: the same rule, told the same way.
    QTest::newRow("password from the environment") << "[database]\nserver=dbname=other\n"
                                                   << "host=office-pc password=s3cret"
                                                   << "host=office-pc"
                                                   << "VANTOREL_DATABASE";
}

void DataModuleTest::serverChosenBySettingsOrEnvironment()
{
    QFETCH(QString, ini);
    QFETCH(QString, environment);
    QFETCH(QString, expected);
    QFETCH(QString, warned);
    QTemporaryDir program;
    // Null ini text means no vantorel.ini is written at all.
    if (!ini.isNull()) {
        QFile file(program.filePath(QStringLiteral("vantorel.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini.toUtf8());
    }
    // The variable is put back before any check, so a failing comparison cannot leave it set for
    // later rows.
    const QByteArray before = qgetenv("VANTOREL_DATABASE");
    qputenv("VANTOREL_DATABASE", environment.toUtf8());
    QString warning;
    // A password is dropped whole, even a quoted one with a space in it, and the remaining keys
    // come back as the expected texts show, with dbname before host.
    const QString location = TData1::databaseLocation(program.path(), &warning);
    qputenv("VANTOREL_DATABASE", before);
    QCOMPARE(location, expected == u"folder" ? program.path() : expected);
    // When no warning is expected there must be none. Otherwise the warning names where the
    // password was found and points to ~/.pgpass and PGPASSWORD; in no case does it repeat the
    // secret.
    QVERIFY2(warned.isEmpty() ? warning.isEmpty() : warning.contains(warned), qPrintable(warning));
    QVERIFY(warned.isEmpty() || (warning.contains("~/.pgpass") && warning.contains("PGPASSWORD")));
    QVERIFY(!warning.contains("s3cret"));
}

void DataModuleTest::openingNeedsTheFilesNotTheStartUp()
{
    // The module is built directly, without the application's start-up, and each dataset is
    // pointed at a folder that has no tables.
    AttendanceFolder folder(true);
    TData1 data;
    for (QObject *c : data.Components()) {
        if (auto *dataset = qobject_cast<TDataSet *>(c))
            dataset->setDatabaseName(folder.path());
    }
    try {
        data.renyuan1->Open();
        QFAIL("a missing table file opened");
    } catch (const Error &e) {
        // Opening a missing table throws with the file's path in the message, and the dataset
        // stays Inactive.
        QVERIFY2(e.message().contains(folder.file("ryxx.DB")), qPrintable(e.message()));
    }
    QCOMPARE(data.renyuan1->State(), DataSetState::Inactive);

    // Once the files are there, the same datasets open.
    tabletool::createTables(folder.path());
    // The same dataset objects that failed before now open, because the files exist.
    data.renyuan1->Open();
    data.chucai->Open();
    QCOMPARE(data.renyuan1->State(), DataSetState::Browse);
    QCOMPARE(data.chucai->State(), DataSetState::Browse);
}

void DataModuleTest::destroyingClosesEveryDatasetLastComponentFirst()
{
    AttendanceFolder folder;
    auto *data = new TData1;
    QStringList destroyed;
    for (QObject *c : data->Components()) {
        if (auto *dataset = qobject_cast<TDataSet *>(c))
            dataset->setDatabaseName(folder.path());
        // Fields are left out. Each other component adds its name, taken when connecting, as it is
        // destroyed; `destroyed` outlives the delete, which is when these handlers run.
        if (!qobject_cast<TField *>(c))
            connect(c, &QObject::destroyed, this,
                    [&destroyed, name = c->objectName()] { destroyed << name; });
    }
    // Two datasets are opened so the deletion has open ones among its components.
    data->chucai->Open();
    data->cqjl->Open();
    delete data;
    // Destruction runs from the last component, DataSource1, to the first, renyuan.
    QCOMPARE(destroyed.first(), QStringLiteral("DataSource1"));
    QCOMPARE(destroyed.last(), QStringLiteral("renyuan"));
}

QTEST_MAIN(DataModuleTest)
#include "tst_datamodule.moc"
