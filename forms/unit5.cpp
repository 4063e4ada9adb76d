#include "forms/unit5.h"

#include "ui_unit5_controls.h"
#include "ui_unit5_window.h"

TForm5 *Form5 = nullptr;

TForm5::TForm5()
{
    Ui::TForm5Window().setupUi(this);
    buildControlsWhenShown([this] { Ui::TForm5Controls().setupUi(this); });
    // Leave counts in the month it begins.
    setFilterFields(QStringLiteral("员工号"), QStringLiteral("请假开始时间"));
}
