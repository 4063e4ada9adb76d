/*
 * Lets the clerk choose how a punch file is read and then imports it. The constructor opens the
 * file once, detects its encoding and guesses its format, and selects both in the choices.
 * `refresh` re-reads a sample of the file whenever the format or encoding changes, and for CSV it
 * refills the column choices. `fileLayout` turns the choices' item data back into a layout.
 * `accept` passes that layout and the same open `m_file` to `importPunches`; `m_file` stays open
 * for the dialog's life and is read by every one of these steps.
 */
#include "attendance/punchimportdialog.h"

#include "platform/core/error.h"
#include "platform/ui/guard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using attendance::PunchFormat;

namespace {

// The number of sample lines shown in the preview, also named in its label.
constexpr int kPreviewRows = 20;

// Adds a labelled row to `form` holding a combo box that sizes itself to its items; the object
// name identifies the box and `parent` owns it.
QComboBox *addChoice(QFormLayout *form, const QString &label, const char *name, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    form->addRow(label, box);
    return box;
}

} // namespace

PunchImportDialog::PunchImportDialog(const QString &location, const QString &fileName,
                                     QWidget *parent)
    : QDialog(parent), m_location(location), m_file(fileName)
{
    const QFileInfo info(fileName);
    // The checks run in this order so the message names the first reason that holds; the device's
    // own error text is used only for a file that exists and is no folder.
    if (!info.exists() || info.isDir() || !m_file.open(QIODevice::ReadOnly)) {
        throw Error(QStringLiteral("打不开文件“%1”：%2")
                        .arg(fileName, !info.exists() ? QStringLiteral("没有这个文件")
                                       : info.isDir() ? QStringLiteral("这是文件夹")
                                                      : m_file.errorString()));
    }
    // The encoding is found first because the format guess reads the file in that encoding.
    const TextEncoding encoding = detectEncoding(m_file, TextLanguage::Chinese);
    const PunchFormat format = attendance::guessFormat(m_file, encoding);

    setWindowTitle(QStringLiteral("导入打卡记录"));
    auto *layout = new QVBoxLayout(this);
    auto *file = new QFormLayout;
    auto *name = new QLabel(QDir::toNativeSeparators(fileName), this);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    file->addRow(QStringLiteral("文件："), name);
    m_format = addChoice(file, QStringLiteral("格式："), "format", this);
    m_format->addItem(QStringLiteral("考勤机记录（员工号、日期时间、状态 0 入 1 出）"),
                      int(PunchFormat::AttendanceLog));
    m_format->addItem(QStringLiteral("CSV（第一行是标题）"), int(PunchFormat::Csv));
    m_format->setCurrentIndex(m_format->findData(int(format)));
    m_encoding = addChoice(file, QStringLiteral("编码："), "encoding", this);
    // Each item's data is the enum value as an int, which `fileLayout` casts back.
    for (const TextEncoding e :
         {TextEncoding::Utf8, TextEncoding::Gbk, TextEncoding::Utf16LE, TextEncoding::Utf16BE})
        m_encoding->addItem(encodingName(e), int(e));
    m_encoding->setCurrentIndex(m_encoding->findData(int(encoding)));
    // The preview does not depend on this choice, so it is not connected to `refresh`; only
    // `accept` reads it.
    m_kinds = addChoice(file, QStringLiteral("出入判断："), "kinds", this);
    m_kinds->addItem(QStringLiteral("自动"), int(attendance::PunchKinds::Auto));
    m_kinds->addItem(QStringLiteral("按机器状态"), int(attendance::PunchKinds::Status));
    m_kinds->addItem(QStringLiteral("按时间"), int(attendance::PunchKinds::Time));
    layout->addLayout(file);

    m_columns = new QGroupBox(QStringLiteral("CSV 的列"), this);
    auto *columns = new QFormLayout(m_columns);
    m_staff = addChoice(columns, QStringLiteral("员工号："), "staff", m_columns);
    m_date = addChoice(columns, QStringLiteral("日期（或日期和时间）："), "date", m_columns);
    m_time = addChoice(columns, QStringLiteral("时间："), "time", m_columns);
    m_inOut = addChoice(columns, QStringLiteral("出入："), "inOut", m_columns);
    layout->addWidget(m_columns);

    layout->addWidget(
        new QLabel(QStringLiteral("前 %1 行（左边是行号）：").arg(kPreviewRows), this));
    m_preview = new QTableWidget(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->verticalHeader()->setDefaultSectionSize(m_preview->fontMetrics().height() + 6);
    layout->addWidget(m_preview, 1);

    m_skipUnknown = new QCheckBox(
        QStringLiteral("跳过员工表中没有的员工号（这些行不导入，在结果中列出）"), this);
    m_skipUnknown->setObjectName(QStringLiteral("skipUnknown"));
    layout->addWidget(m_skipUnknown);

    m_problemsTitle = new QLabel(QStringLiteral("没有导入："), this);
    m_problems = new QPlainTextEdit(this);
    m_problems->setObjectName(QStringLiteral("problems"));
    m_problems->setReadOnly(true);
    // Kept hidden until a refused import fills it in `accept`.
    m_problemsTitle->hide();
    m_problems->hide();
    layout->addWidget(m_problemsTitle);
    layout->addWidget(m_problems, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("导入"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &PunchImportDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PunchImportDialog::reject);
    layout->addWidget(buttons);

    // Fills the preview once, before the signals are connected, so the selections made above do
    // not trigger extra refreshes; later changes of format or encoding refresh inside `guarded`.
    refresh();
    for (QComboBox *box : {m_format, m_encoding}) {
        connect(box, &QComboBox::currentIndexChanged, this,
                [this] { guarded([this] { refresh(); }); });
    }
    resize(760, 600);
}

PunchImportDialog::~PunchImportDialog() = default;

attendance::PunchFileLayout PunchImportDialog::fileLayout() const
{
    attendance::PunchFileLayout l;
    l.format = PunchFormat(m_format->currentData().toInt());
    l.encoding = TextEncoding(m_encoding->currentData().toInt());
    // Column indices are read only for CSV and are 0-based, with -1 meaning none; other formats
    // keep `PunchColumns`' defaults.
    if (l.format == PunchFormat::Csv) {
        l.columns.staff = m_staff->currentData().toInt();
        l.columns.date = m_date->currentData().toInt();
        l.columns.time = m_time->currentData().toInt();
        l.columns.inOut = m_inOut->currentData().toInt();
    }
    return l;
}

void PunchImportDialog::refresh()
{
    const attendance::PunchFileLayout l = fileLayout();
    const attendance::PunchFileSample sample =
        attendance::samplePunchFile(m_file, l.format, l.encoding, kPreviewRows);
    const bool csv = l.format == PunchFormat::Csv;
    // A log's columns are found on each line (a name may come before the time): numbered,
    // unless the file names them.
    QStringList titles = sample.header;
    // Header titles are padded to the sample's column count, cut to `kSampleColumns`, and blanks
    // become 1-based names. For example, header ["工号","时间"] with 4 columns gives ["工号","时间","第 3
    // 列","第 4 列"].
    while (titles.size() < sample.columnCount)
        titles << QString();
    // A file of many columns is no clock machine's; those beyond are not shown.
    titles = titles.mid(0, attendance::kSampleColumns);
    for (qsizetype i = 0; i < titles.size(); ++i) {
        if (titles[i].isEmpty())
            titles[i] = QStringLiteral("第 %1 列").arg(i + 1);
    }
    m_columns->setVisible(csv);
    // Only columns the header covers become choices, so columns that are numbered only in the
    // preview cannot be chosen.
    if (csv)
        fillColumnChoices(titles.mid(0, sample.header.size()));

    // `clear` drops both the items and the header labels, so the counts and labels are set again
    // after it.
    m_preview->clear();
    m_preview->setColumnCount(int(titles.size()));
    m_preview->setHorizontalHeaderLabels(titles);
    m_preview->setRowCount(int(sample.rows.size()));
    // Rows numbered by their lines in the file, as a refusal names them.
    QStringList lines;
    for (const qint64 line : sample.lines)
        lines << QString::number(line);
    m_preview->setVerticalHeaderLabels(lines);
    for (int r = 0; r < sample.rows.size(); ++r) {
        for (int c = 0; c < sample.rows[r].size(); ++c)
            m_preview->setItem(r, c, new QTableWidgetItem(sample.rows[r][c]));
    }
    m_preview->resizeColumnsToContents();
}

// Must read the current selection before the boxes are cleared below, since clearing loses it. On
// the first call the boxes are still empty, so the guess from the titles is used instead.
void PunchImportDialog::fillColumnChoices(const QStringList &titles)
{
    // The columns chosen stay chosen when the encoding changes the titles; the first time they
    // are guessed from the titles.
    attendance::PunchColumns chosen = fileLayout().columns;
    if (!m_columnsGuessed) {
        chosen = attendance::guessColumns(titles);
        m_columnsGuessed = true;
    }
    const struct
    {
        QComboBox *box;
        int chosen;
        const char16_t *none;
    } choices[] = {
        {m_staff, chosen.staff, u"（请选择）"},
        {m_date, chosen.date, u"（请选择）"},
        {m_time, chosen.time, u"（无：日期列带时间）"},
        {m_inOut, chosen.inOut, u"（无：按打卡时间判断出入）"},
    };
    for (const auto &c : choices) {
        c.box->clear();
        // Item 0 is always the "none" entry with data -1; the column items follow with their
        // 0-based index as data.
        c.box->addItem(QString::fromUtf16(c.none), -1);
        for (qsizetype i = 0; i < titles.size(); ++i)
            c.box->addItem(QStringLiteral("第 %1 列：%2").arg(i + 1).arg(titles[i]), int(i));
        // A remembered column that no longer exists gives -1 from `findData`, which falls back to
        // item 0. For example, a chosen index of 5 with only 3 titles selects "none".
        c.box->setCurrentIndex(std::max(0, c.box->findData(c.chosen)));
    }
}

void PunchImportDialog::accept()
{
    // If `importPunches` throws, `m_result` keeps its earlier value and the dialog stays open. A
    // refused result shows its lines below and leaves the dialog open, so pressing OK again runs
    // the import once more on the same file with the current choices.
    guarded([this] {
        m_result =
            attendance::importPunches(m_location, m_file, fileLayout(), m_skipUnknown->isChecked(),
                                      attendance::PunchKinds(m_kinds->currentData().toInt()));
        if (!m_result.refused) {
            QDialog::accept();
            return;
        }
        m_problems->setPlainText(attendance::resultLines(m_result));
        m_problemsTitle->show();
        m_problems->show();
        showErrorBox(attendance::resultHeadline(m_result) +
                     QStringLiteral("各行的问题列在对话框下方。"));
    });
}
