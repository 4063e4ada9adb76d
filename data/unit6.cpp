/*
 * Builds the data module from a fixed list of component declarations: each data source, table and
 * the report query is created as a direct child, named, and then found again by name to fill the
 * public member pointers. When the module's create handler runs, it chooses where the tables live
 * (environment variable, then vantorel.ini, then the program's folder), warns when a password had
 * to be removed, gives that location to every dataset and protects the table files there.
 * Connect() later checks that same location through renyuan1.
 */
#include "data/unit6.h"

#include "platform/db/storageengine.h"
#include "platform/ui/messagebox.h"

#include "data/tables.h"
#include "platform/db/tablestore.h"
#include "platform/db/tdatasource.h"
#include "platform/db/tfield.h"
#include "platform/db/tquery.h"
#include "platform/db/ttable.h"
#include "platform/ui/inifile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

TData1 *Data1 = nullptr;

namespace {

// Chooses the branch of the constructor's switch that makes the component.
enum class Kind { DataSource, Table, Query };

// The module's description: its components in order, each with its one setting: the dataset of
// a data source, the table file of a table.
struct ComponentDecl
{
    const char16_t *name;
    Kind kind;
    const char16_t *setting;
};

// Twelve components. A data source names its dataset only by a string, so it may come before that
// dataset ("renyuan" before "renyuan1"). Every table setting must be a file name
// tables::byFileName() knows, because the constructor dereferences its result; the query has no
// setting.
constexpr ComponentDecl kComponents[] = {
    {u"renyuan", Kind::DataSource, u"renyuan1"}, {u"renyuan1", Kind::Table, u"ryxx.DB"},
    {u"Query1", Kind::Query, nullptr},           {u"chucai", Kind::Table, u"ccjl.DB"},
    {u"chucai1", Kind::DataSource, u"chucai"},   {u"qinjia", Kind::Table, u"qjjl.DB"},
    {u"qinjia1", Kind::DataSource, u"qinjia"},   {u"jiaban", Kind::Table, u"jbjl.DB"},
    {u"jiaban1", Kind::DataSource, u"jiaban"},   {u"cqjl1", Kind::DataSource, u"cqjl"},
    {u"cqjl", Kind::Table, u"cqjl.DB"},          {u"DataSource1", Kind::DataSource, u"Query1"},
};

// Searches direct children only and returns nullptr when the name is missing or the child is of
// another type, which leaves the matching member pointer null.
template <class T> T *component(QObject *module, const QString &name)
{
    return module->findChild<T *>(name, Qt::FindDirectChildrenOnly);
}

} // namespace

TData1::TData1()
{
    setObjectName(QStringLiteral("Data1"));
    setProperty("OnCreate", QStringLiteral("DataModuleCreate"));
    // The "OnCreate" property names the handler, and this registration binds that name to the
    // method.
    handlers().add(QStringLiteral("DataModuleCreate"), this, &TData1::DataModuleCreate);

    for (const ComponentDecl &c : kComponents) {
        QObject *object = nullptr;
        switch (c.kind) {
        case Kind::DataSource: {
            auto *source = new TDataSource(this);
            source->setDataSetName(QString::fromUtf16(c.setting));
            object = source;
            break;
        }
        case Kind::Table: {
            // Its field objects follow it; they belong to the module, not to the table.
            auto *table = new TTable(this);
            // The location is left empty here; the tables get a real one only in
            // DataModuleCreate(). Their field objects are parented to the module.
            tables::declare(*table, *tables::byFileName(QString::fromUtf16(c.setting)),
                            QString::fromUtf16(c.name), QString(), this);
            object = table;
            break;
        }
        case Kind::Query: {
            auto *query = new TQuery(this);
            query->setSQL(tables::reportQueryLines());
            // Every query field is owned by the module and named from the list, for example
            // Query1NY for 年月.
            for (const tables::QueryField &f : tables::reportQueryFields())
                (new TField(f.def, query, this))->setObjectName(f.objectName);
            object = query;
            break;
        }
        }
        // Names data sources and the query, which nothing else names; tables get the same name
        // that declare() already gave them.
        object->setObjectName(QString::fromUtf16(c.name));
    }

    // The lookups run only after the loop, so each component already exists whatever its position
    // in kComponents.
    renyuan = component<TDataSource>(this, QStringLiteral("renyuan"));
    renyuan1 = component<TTable>(this, QStringLiteral("renyuan1"));
    Query1 = component<TQuery>(this, QStringLiteral("Query1"));
    chucai = component<TTable>(this, QStringLiteral("chucai"));
    chucai1 = component<TDataSource>(this, QStringLiteral("chucai1"));
    qinjia = component<TTable>(this, QStringLiteral("qinjia"));
    qinjia1 = component<TDataSource>(this, QStringLiteral("qinjia1"));
    jiaban = component<TTable>(this, QStringLiteral("jiaban"));
    jiaban1 = component<TDataSource>(this, QStringLiteral("jiaban1"));
    cqjl1 = component<TDataSource>(this, QStringLiteral("cqjl1"));
    cqjl = component<TTable>(this, QStringLiteral("cqjl"));
    DataSource1 = component<TDataSource>(this, QStringLiteral("DataSource1"));
}

QString TData1::executableFolder()
{
    // Not the current folder: the tables are always those next to the program.
    const QString path = QCoreApplication::applicationFilePath();
    // Qt reports this path with '/' separators, and the slash is kept: "/opt/app/vantorel" gives
    // "/opt/app/". A path with no slash gives an empty string.
    return path.left(path.lastIndexOf(u'/') + 1);
}

QString TData1::databaseLocation(const QString &programFolder, QString *warning)
{
    // The environment variable wins over the ini file; trimming makes a value of only spaces count
    // as unset.
    QString server = qEnvironmentVariable("VANTOREL_DATABASE").trimmed();
    QString source = QStringLiteral("The environment variable VANTOREL_DATABASE");
    if (server.isEmpty()) {
        const QString ini = QDir(programFolder).filePath(QStringLiteral("vantorel.ini"));
        server =
            iniValue(ini, QStringLiteral("database"), QStringLiteral("server")).value_or(QString());
        // From here on, the warning names the ini file rather than the variable.
        source = QDir::toNativeSeparators(ini);
    }
    if (server.isEmpty())
        return programFolder;
    // A file beside the program is read by anyone who can read the program, and a variable is
    // often set in a launcher or script that others read: the password goes where libpq keeps
    // its own, one rule for both.
    const std::optional<QString> withoutSecrets = redactedLocation(server);
    // A result that differs from the input means something was removed; a nullopt or an unchanged
    // result lets the server string be used as written.
    if (withoutSecrets && *withoutSecrets != server) {
        // The warning is written only when the caller passed somewhere to put it.
        if (warning) {
            *warning = QStringLiteral("%1 holds a password for the database server; it is not "
                                      "used. Keep it in the password file of PostgreSQL "
                                      "(~/.pgpass) or in the environment variable PGPASSWORD, "
                                      "or type it when the server asks for it.")
                           .arg(source);
        }
        return *withoutSecrets;
    }
    return server;
}

void TData1::DataModuleCreate(QObject * /*Sender*/)
{
    QString warning;
    const QString location = databaseLocation(executableFolder(), &warning);
    if (!warning.isEmpty()) {
        showMessageBox({warning, QStringLiteral("Vantorel"), MsgButtons::OK, MsgIcon::Warning});
    }
    // Only components that are datasets get the location; data sources hold none of their own.
    for (QObject *c : Components()) {
        if (auto *dataset = qobject_cast<TDataSet *>(c))
            dataset->setDatabaseName(location);
    }
    // Nothing the windows save may land on a table.
    tables::protectFiles(location);
}

void TData1::Connect()
{
    // Every dataset received the same location in DataModuleCreate(), so checking renyuan1's alone
    // covers them all.
    requireLocation(renyuan1->DatabaseName());
}
