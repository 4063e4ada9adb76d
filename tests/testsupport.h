#pragma once

#include "tests/platform/testsupport.h"

// A temporary folder holding the five tables of the program, made as vantorel-tables makes
// them, or nothing when `empty`.
class AttendanceFolder : public TableFolder
{
public:
    explicit AttendanceFolder(bool empty = false);
};
