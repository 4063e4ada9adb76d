#pragma once

#include "platform/core/lazylibrary.h"

#include <libpq-fe.h>

// libpq, the PostgreSQL client library, loaded when a server is first named rather than when the
// program starts: a program that keeps its tables in files never loads it, nor the libraries it
// pulls in (TLS, Kerberos, LDAP). The server engine calls libpq only through the functions of
// this namespace, which have libpq's names and types.
namespace pq {

LazyLibrary &library();

VANTOREL_LAZY_FUNCTION(library, PQclear)
VANTOREL_LAZY_FUNCTION(library, PQfinish)
VANTOREL_LAZY_FUNCTION(library, PQfreemem)
VANTOREL_LAZY_FUNCTION(library, PQconninfoFree)
VANTOREL_LAZY_FUNCTION(library, PQbackendPID)
VANTOREL_LAZY_FUNCTION(library, PQcmdTuples)
VANTOREL_LAZY_FUNCTION(library, PQconnectdbParams)
VANTOREL_LAZY_FUNCTION(library, PQconnectionNeedsPassword)
VANTOREL_LAZY_FUNCTION(library, PQconninfoParse)
VANTOREL_LAZY_FUNCTION(library, PQconsumeInput)
VANTOREL_LAZY_FUNCTION(library, PQdescribePrepared)
VANTOREL_LAZY_FUNCTION(library, PQenterPipelineMode)
VANTOREL_LAZY_FUNCTION(library, PQerrorMessage)
VANTOREL_LAZY_FUNCTION(library, PQexec)
VANTOREL_LAZY_FUNCTION(library, PQexecPrepared)
VANTOREL_LAZY_FUNCTION(library, PQexitPipelineMode)
VANTOREL_LAZY_FUNCTION(library, PQfmod)
VANTOREL_LAZY_FUNCTION(library, PQfname)
VANTOREL_LAZY_FUNCTION(library, PQftype)
VANTOREL_LAZY_FUNCTION(library, PQgetResult)
VANTOREL_LAZY_FUNCTION(library, PQgetisnull)
VANTOREL_LAZY_FUNCTION(library, PQgetlength)
VANTOREL_LAZY_FUNCTION(library, PQgetvalue)
VANTOREL_LAZY_FUNCTION(library, PQnfields)
VANTOREL_LAZY_FUNCTION(library, PQnotifies)
VANTOREL_LAZY_FUNCTION(library, PQntuples)
VANTOREL_LAZY_FUNCTION(library, PQpipelineSync)
VANTOREL_LAZY_FUNCTION(library, PQprepare)
VANTOREL_LAZY_FUNCTION(library, PQresultErrorField)
VANTOREL_LAZY_FUNCTION(library, PQresultStatus)
VANTOREL_LAZY_FUNCTION(library, PQsendFlushRequest)
VANTOREL_LAZY_FUNCTION(library, PQsendQueryParams)
VANTOREL_LAZY_FUNCTION(library, PQsendQueryPrepared)
VANTOREL_LAZY_FUNCTION(library, PQsetNoticeReceiver)
VANTOREL_LAZY_FUNCTION(library, PQsocket)
VANTOREL_LAZY_FUNCTION(library, PQstatus)
VANTOREL_LAZY_FUNCTION(library, PQtransactionStatus)

} // namespace pq
