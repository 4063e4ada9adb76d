#include "forms/unit3.h"

#include "ui_unit3_controls.h"
#include "ui_unit3_window.h"

TForm3 *Form3 = nullptr;

TForm3::TForm3()
{
    Ui::TForm3Window().setupUi(this);
    buildControlsWhenShown([this] { Ui::TForm3Controls().setupUi(this); });
    // A trip counts in the month it begins.
    setFilterFields(QStringLiteral("员工号"), QStringLiteral("出差开始时间"));
}
