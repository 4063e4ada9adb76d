#include "tests/testsupport.h"

#include "tools/tabletool.h"

AttendanceFolder::AttendanceFolder(bool empty) : TableFolder(true)
{
    if (!empty)
        tabletool::createTables(path());
}
