/*
 * Routes every storage operation to the engine that claims a location, so callers never name an
 * engine. Engines are kept in a list in the order they registered. engineFor walks that list and
 * returns the first engine that is not a fallback and claims the location; if none does, it
 * returns the fallback. Each public function here passes its work on through engineFor, so each
 * throws Error when no engine claims the location and there is no fallback. One process-wide
 * credential prompt is kept beside the list: the program sets it with setCredentialPrompt, and
 * engines call it through askCredential.
 */
#include "platform/db/storageengine.h"

#include "platform/core/error.h"
#include "platform/db/querystore.h"
#include "platform/db/tablestore.h"

#include <vector>

namespace {

// The engines in the order they registered. Registration happens while static variables are
// initialised, before anything can ask.
std::vector<StorageEngine *> &engines()
{
    // The list is a function-local static because registration runs from the static initialisers
    // of other files, and their order against this file's is not fixed. A local static is built on
    // its first call, whichever file makes it.
    static std::vector<StorageEngine *> registered;
    return registered;
}

CredentialPrompt &credentialPrompt()
{
    static CredentialPrompt prompt;
    return prompt;
}

} // namespace

bool registerStorageEngine(StorageEngine *engine)
{
    engines().push_back(engine);
    return true;
}

StorageEngine &engineFor(const QString &location)
{
    // The fallback is remembered rather than returned at once, so every other engine is asked
    // first. When several engines are fallbacks, the last one registered wins.
    StorageEngine *fallback = nullptr;
    for (StorageEngine *engine : engines()) {
        if (engine->isFallback())
            fallback = engine;
        else if (engine->claims(location))
            return *engine;
    }
    if (!fallback)
        throw Error(QStringLiteral("No storage engine can keep tables at '%1'").arg(location));
    return *fallback;
}

QString describeLocation(const QString &location)
{
    return engineFor(location).describe(location);
}

std::optional<QString> redactedLocation(const QString &location)
{
    return engineFor(location).redacted(location);
}

bool tablesAreFiles(const QString &location)
{
    return engineFor(location).tablesAreFiles();
}

CredentialPrompt setCredentialPrompt(CredentialPrompt prompt)
{
    // std::exchange stores the new prompt and hands back the old one, so a caller can put the old
    // one back afterwards.
    return std::exchange(credentialPrompt(), std::move(prompt));
}

bool canAskCredentials()
{
    return bool(credentialPrompt());
}

std::optional<QString> askCredential(const QString &place)
{
    // Calling an empty std::function throws std::bad_function_call, so when no prompt is set the
    // answer is nothing.
    if (!credentialPrompt())
        return std::nullopt;
    return credentialPrompt()(place);
}

std::unique_ptr<TableStore> openTableStore(const QString &location, const QString &tableName)
{
    return engineFor(location).openTable(location, tableName);
}

QString tableLocation(const QString &location, const QString &tableName)
{
    return engineFor(location).tableLocation(location, tableName);
}

bool tableExists(const QString &location, const QString &tableName)
{
    return engineFor(location).tableExists(location, tableName);
}

void requireLocation(const QString &location)
{
    engineFor(location).requireLocation(location);
}

bool canCreateTables(const QString &location, QString *why)
{
    return engineFor(location).canCreateTables(location, why);
}

void createTable(const QString &location, const TableDef &def)
{
    engineFor(location).createTable(location, def);
}

void inOneTransaction(const QString &location, const std::function<void()> &work)
{
    engineFor(location).inOneTransaction(location, work);
}

std::unique_ptr<QueryStore> openQueryStore(const QString &location, const QString &sql,
                                           const QList<QVariant> &parameters)
{
    return engineFor(location).openQuery(location, sql, parameters);
}

std::unique_ptr<ReadSnapshot> openReadSnapshot(const QString &location)
{
    return engineFor(location).openSnapshot(location);
}

void useStorageFromOneThread()
{
    // Every registered engine is told, not only one that claims some location.
    for (StorageEngine *engine : engines())
        engine->useFromOneThread();
}
