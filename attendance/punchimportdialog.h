#pragma once

#include "attendance/punchimport.h"

#include <QDialog>
#include <QFile>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QTableWidget;

// "导入打卡记录": how a file of punches is read, shown on its first 20 lines. The format and the
// encoding come as detected and can be changed; for CSV the columns of staff number, date, time
// (or none: the date column holds it) and in/out (or none) are chosen; how in and out are
// told (attendance::PunchKinds: auto, the machine's status, the time of day); and whether lines of
// unknown staff numbers are left out. OK imports; a refused import lists its lines in the
// dialog, which stays open, and stores nothing.
class PunchImportDialog : public QDialog
{
    Q_OBJECT
public:
    // Throws Error when the file cannot be opened or is empty.
    PunchImportDialog(const QString &location, const QString &fileName, QWidget *parent = nullptr);
    ~PunchImportDialog() override;

    // The layout that the choices give.
    attendance::PunchFileLayout fileLayout() const;
    // What the import did, once it has run.
    const attendance::PunchImportResult &importResult() const { return m_result; }
    // Imports and closes the dialog; a refusal or an error leaves it open, having stored nothing.
    void accept() override;

private:
    void refresh();
    void fillColumnChoices(const QStringList &titles);

    QString m_location;
    QFile m_file;
    attendance::PunchImportResult m_result;
    bool m_columnsGuessed = false;

    QComboBox *m_format = nullptr;
    QComboBox *m_encoding = nullptr;
    QComboBox *m_kinds = nullptr;
    QGroupBox *m_columns = nullptr;
    QComboBox *m_staff = nullptr;
    QComboBox *m_date = nullptr;
    QComboBox *m_time = nullptr;
    QComboBox *m_inOut = nullptr;
    QTableWidget *m_preview = nullptr;
    QCheckBox *m_skipUnknown = nullptr;
    QLabel *m_problemsTitle = nullptr;
    QPlainTextEdit *m_problems = nullptr;
};
