#pragma once

#include <libpq-fe.h>

#include <utility>

// libpq, the PostgreSQL client library, loaded when a connection string is first used rather
// than when the program starts: a program that keeps its tables in files never loads it, nor the
// libraries it pulls in (TLS, Kerberos, LDAP). The server engine calls libpq only through the
// functions of this namespace, which have libpq's names and types. The first call loads the
// library; when it cannot be loaded, the call throws a storage Error saying so.
namespace pq {

#define VANTOREL_LIBPQ_FUNCTIONS(X)                                                                \
    X(PQclear)                                                                                     \
    X(PQfinish)                                                                                    \
    X(PQfreemem)                                                                                   \
    X(PQconninfoFree)                                                                              \
    X(PQbackendPID) X(PQcmdTuples) X(PQconnectdbParams) X(PQconnectionNeedsPassword)               \
        X(PQconninfoParse) X(PQconsumeInput) X(PQdescribePrepared) X(PQenterPipelineMode)          \
            X(PQerrorMessage) X(PQexec) X(PQexecPrepared) X(PQexitPipelineMode) X(PQfmod)          \
                X(PQfname) X(PQftype) X(PQgetResult) X(PQgetisnull) X(PQgetlength) X(PQgetvalue)   \
                    X(PQnfields) X(PQnotifies) X(PQntuples) X(PQpipelineSync) X(PQprepare)         \
                        X(PQresultErrorField) X(PQresultStatus) X(PQsendFlushRequest)              \
                            X(PQsendQueryParams) X(PQsendQueryPrepared) X(PQsetNoticeReceiver)     \
                                X(PQsocket) X(PQstatus) X(PQtransactionStatus)

struct Functions
{
#define VANTOREL_LIBPQ_POINTER(name) decltype(&::name) name = nullptr;
    VANTOREL_LIBPQ_FUNCTIONS(VANTOREL_LIBPQ_POINTER)
#undef VANTOREL_LIBPQ_POINTER
};

// libpq's functions, the library loaded on the first call. Throws when it cannot be loaded.
const Functions &functions();
// Whether the library is loaded (nothing of it is to be freed before).
bool loaded();

#define VANTOREL_LIBPQ_CALL(name)                                                                  \
    template <typename... Args> inline auto name(Args &&...args)                                   \
    {                                                                                              \
        return functions().name(std::forward<Args>(args)...);                                      \
    }
VANTOREL_LIBPQ_FUNCTIONS(VANTOREL_LIBPQ_CALL)
#undef VANTOREL_LIBPQ_CALL

} // namespace pq
