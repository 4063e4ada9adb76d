/*
 * Resolves a library's functions on demand: the first resolve opens the library and keeps the
 * handle, so later calls only look up symbols, and a missing library or function throws Error
 * naming it.
 */
#include "platform/core/lazylibrary.h"

#include "platform/core/error.h"

#include <dlfcn.h>

LazyLibrary::LazyLibrary(const char *fileName, const char *package)
    : m_fileName(fileName), m_package(package)
{
}

void *LazyLibrary::resolve(const char *name)
{
    if (!m_handle) {
        // RTLD_NOW binds all of the library's symbols now, so an unresolved dependency fails here
        // rather than inside a later call.
        m_handle = dlopen(m_fileName, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            const char *why = dlerror();
            throw Error(QStringLiteral("The library %1 cannot be loaded (%2); it comes with the "
                                       "package %3")
                            .arg(QString::fromLatin1(m_fileName),
                                 QString::fromLocal8Bit(why ? why : "not found"),
                                 QString::fromLatin1(m_package)));
        }
    }
    void *function = dlsym(m_handle, name);
    if (!function) {
        throw Error(QStringLiteral("The library %1 lacks %2: it is older than the program needs")
                        .arg(QString::fromLatin1(m_fileName), QString::fromLatin1(name)));
    }
    return function;
}
