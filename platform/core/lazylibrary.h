#pragma once

#include <QString>
#include <utility>

// A shared library loaded when a function of it is first called rather than when the program
// starts, for libraries that only some of the program's work needs (a database server's client,
// a workbook writer): a program that never does that work never loads them, nor the libraries
// they pull in, and starts sooner. The library is loaded by its ABI's name and stays loaded.
class LazyLibrary
{
public:
    // `fileName` is the library's ABI name ("libpq.so.5"), `package` the Debian package that
    // installs it, for the message when it is missing.
    LazyLibrary(const char *fileName, const char *package);

    // The address of the function `name`, the library loaded on the first call. Throws Error,
    // naming the library and its package, when the library or the function cannot be found.
    void *resolve(const char *name);

private:
    const char *m_fileName;
    const char *m_package;
    void *m_handle = nullptr;
};

// Declares, in the current namespace, a function `name` that calls the function of that name
// and type (as the library's header declares it) in the library that `library()` gives: the
// function is resolved on its first call. Code that calls the library through these functions
// needs the library's header only, and does not link the library.
#define VANTOREL_LAZY_FUNCTION(library, name)                                                      \
    template <typename... Args> inline auto name(Args &&...args)                                   \
    {                                                                                              \
        static const auto function =                                                               \
            reinterpret_cast<decltype(&::name)>((library)().resolve(#name));                       \
        return function(std::forward<Args>(args)...);                                              \
    }
