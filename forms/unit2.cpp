#include "forms/unit2.h"

#include "ui_unit2_controls.h"
#include "ui_unit2_window.h"

TForm2 *Form2 = nullptr;

TForm2::TForm2()
{
    Ui::TForm2Window().setupUi(this);
    buildControlsWhenShown([this] { Ui::TForm2Controls().setupUi(this); });
    // Staff records have no date: the staff table offers no month.
    setFilterFields(QStringLiteral("员工号"), QString());
}
