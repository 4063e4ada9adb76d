#pragma once

#include "platform/core/lazylibrary.h"

#include <xlsxwriter.h>

// libxlsxwriter, loaded when a workbook is first written rather than when the program starts:
// it pulls in a zip and a crypto library that nothing else needs. The exports call it only
// through the functions of this namespace, which have the library's names and types.
namespace xlsx {

LazyLibrary &library();

VANTOREL_LAZY_FUNCTION(library, workbook_new)
VANTOREL_LAZY_FUNCTION(library, workbook_add_format)
VANTOREL_LAZY_FUNCTION(library, workbook_add_worksheet)
VANTOREL_LAZY_FUNCTION(library, workbook_close)
VANTOREL_LAZY_FUNCTION(library, format_set_align)
VANTOREL_LAZY_FUNCTION(library, format_set_bg_color)
VANTOREL_LAZY_FUNCTION(library, format_set_bold)
VANTOREL_LAZY_FUNCTION(library, format_set_num_format)
VANTOREL_LAZY_FUNCTION(library, worksheet_fit_to_pages)
VANTOREL_LAZY_FUNCTION(library, worksheet_freeze_panes)
VANTOREL_LAZY_FUNCTION(library, worksheet_repeat_rows)
VANTOREL_LAZY_FUNCTION(library, worksheet_set_column)
VANTOREL_LAZY_FUNCTION(library, worksheet_set_landscape)
VANTOREL_LAZY_FUNCTION(library, worksheet_set_paper)
VANTOREL_LAZY_FUNCTION(library, worksheet_write_blank)
VANTOREL_LAZY_FUNCTION(library, worksheet_write_number)
VANTOREL_LAZY_FUNCTION(library, worksheet_write_string)
VANTOREL_LAZY_FUNCTION(library, lxw_strerror)

} // namespace xlsx
