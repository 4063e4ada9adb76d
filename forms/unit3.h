#pragma once

#include "forms/trecordform.h"

// The business trip records form.
class TForm3 : public TRecordForm
{
    Q_OBJECT
public:
    TForm3();
};

extern TForm3 *Form3;
