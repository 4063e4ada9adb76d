/*
 * Overtime records form: window built now, controls when shown; filters by employee and overtime
 * month.
 */
#include "forms/unit8.h"

#include "ui_unit8_controls.h"
#include "ui_unit8_window.h"

TForm8 *Form8 = nullptr;

TForm8::TForm8()
{
    Ui::TForm8Window().setupUi(this);
    buildControlsWhenShown([this] { Ui::TForm8Controls().setupUi(this); });
    setFilterFields(QStringLiteral("员工号"), QStringLiteral("加班日期"));
}
