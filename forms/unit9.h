#pragma once

#include "forms/trecordform.h"

// The attendance (clock-in and clock-out) records form.
class TForm9 : public TRecordForm
{
    Q_OBJECT
public:
    TForm9();
};

extern TForm9 *Form9;
