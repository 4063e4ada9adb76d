#include "app/startup.h"

#include "app/unit1.h"
#include "attendance/summarywindow.h"
#include "data/unit6.h"
#include "forms/unit2.h"
#include "forms/unit3.h"
#include "forms/unit5.h"
#include "forms/unit8.h"
#include "forms/unit9.h"
#include "platform/db/storageengine.h"
#include "platform/db/tdataset.h"
#include "platform/files/outputfile.h"
#include "platform/ui/passworddialog.h"
#include "platform/ui/tapplication.h"
#include "report/unit4.h"

void CreateModules(TApplication &app)
{
    // A database server that wants a password libpq does not know asks the user for it.
    setCredentialPrompt(askPassword);
    // The files the windows write say what went wrong in the clerk's language.
    setMessageLanguage(MessageLanguage::Chinese);

    app.CreateForm(Form1);
    app.CreateForm(Form2);
    app.CreateForm(Form3);
    app.CreateForm(Form5);
    app.CreateForm(Data1);
    app.CreateForm(Form8);
    app.CreateForm(Form9);
    app.CreateForm(QuickReport4);

    // The monthly summary opens from the report's preview, beside the preview's own commands.
    QuickReport4->PreviewActions << TQRPreviewAction{
        QStringLiteral("MonthlySummary"), QStringLiteral("月考勤汇总"), [](QWidget *window) {
            SummaryWindow summary(QuickReport4->DataSet()->location(), QDate::currentDate(),
                                  window);
            summary.exec();
        }};
}
