#pragma once

#include "forms/trecordform.h"

// The overtime records form.
class TForm8 : public TRecordForm
{
    Q_OBJECT
public:
    TForm8();
};

extern TForm8 *Form8;
