/*
 * Attendance records form: window built now, controls when shown; filters by employee and 出入时间
 * month.
 */
#include "forms/unit9.h"

#include "ui_unit9_controls.h"
#include "ui_unit9_window.h"

TForm9 *Form9 = nullptr;

TForm9::TForm9()
{
    Ui::TForm9Window().setupUi(this);
    buildControlsWhenShown([this] { Ui::TForm9Controls().setupUi(this); });
    setFilterFields(QStringLiteral("员工号"), QStringLiteral("出入时间"));
}
