#pragma once

#include "forms/trecordform.h"

// The leave records form.
class TForm5 : public TRecordForm
{
    Q_OBJECT
public:
    TForm5();
};

extern TForm5 *Form5;
