#include "platform/storage/postgres/libpq.h"

#include "platform/core/error.h"

#include <QString>
#include <QStringList>
#include <dlfcn.h>

namespace pq {

namespace {

// The library by its ABI's name, as the run-time package (libpq5) installs it.
constexpr const char *kLibrary = "libpq.so.5";

bool &isLoaded()
{
    static bool loaded = false;
    return loaded;
}

Functions load()
{
    void *library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *why = dlerror();
        throw Error::storage(
            QStringLiteral("The PostgreSQL client library (%1) cannot be loaded: %2. It comes "
                           "with the package libpq5")
                .arg(QString::fromLatin1(kLibrary), QString::fromLocal8Bit(why ? why : "")),
            0);
    }
    Functions f;
    QStringList missing;
#define VANTOREL_LIBPQ_RESOLVE(name)                                                               \
    f.name = reinterpret_cast<decltype(f.name)>(dlsym(library, #name));                            \
    if (!f.name)                                                                                   \
        missing << QStringLiteral(#name);
    VANTOREL_LIBPQ_FUNCTIONS(VANTOREL_LIBPQ_RESOLVE)
#undef VANTOREL_LIBPQ_RESOLVE
    if (!missing.isEmpty()) {
        dlclose(library);
        throw Error::storage(QStringLiteral("The PostgreSQL client library (%1) is too old: it "
                                            "lacks %2")
                                 .arg(QString::fromLatin1(kLibrary), missing.join(u", ")),
                             0);
    }
    // The library stays loaded for the rest of the program.
    isLoaded() = true;
    return f;
}

} // namespace

const Functions &functions()
{
    // A failed load throws out of the initialisation, which the next call tries again.
    static const Functions loadedFunctions = load();
    return loadedFunctions;
}

bool loaded()
{
    return isLoaded();
}

} // namespace pq
