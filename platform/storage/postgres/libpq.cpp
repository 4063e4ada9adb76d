/*
 * One libpq loader for the process, created on first call.
 */
#include "platform/storage/postgres/libpq.h"

namespace pq {

LazyLibrary &library()
{
    static LazyLibrary libpq("libpq.so.5", "libpq5");
    return libpq;
}

} // namespace pq
