/*
 * Gives every lazy xlsx function its one libxlsxwriter handle.
 */
#include "attendance/xlsx.h"

namespace xlsx {

LazyLibrary &library()
{
    // A function-local static, so it is built on the first call and shared by all later ones.
    static LazyLibrary libxlsxwriter("libxlsxwriter.so.4", "libxlsxwriter4");
    return libxlsxwriter;
}

} // namespace xlsx
