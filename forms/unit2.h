#pragma once

#include "forms/trecordform.h"

// The staff information form.
class TForm2 : public TRecordForm
{
    Q_OBJECT
public:
    TForm2();
};

extern TForm2 *Form2;
