/*
 * Builds the report's bands and printed controls from two declaration tables when it is
 * constructed, turning designed pixel positions into the report's own units. Every band is created
 * before any control, so each control declaration can find its band by type. When the "DataSet"
 * reference is resolved, the dataset reaches the report through the DataSetReportSource member.
 * That member becomes the report's data source only while a dataset is set.
 */
#include "report/unit4.h"

#include "platform/core/error.h"
#include "platform/db/tdataset.h"

TQuickReport4 *QuickReport4 = nullptr;

namespace {

// Designed at 96 pixels per inch; the report measures in tenths of a millimetre.
constexpr double px(double pixels)
{
    // One inch is 25.4 mm, or 254 tenths, over 96 pixels, so 96 px gives 254 and 8 px gives about
    // 21.17. The result is not rounded here.
    return pixels * 254.0 / 96.0;
}

const page::FontSpec kHeadingFont{QStringLiteral("黑体"), 160, false, false, 134, 0xff000000};

// Chooses which control class makeControl creates and what `shows` is assigned to: a label's
// caption, a field's name, or nothing for system data.
enum class Kind { Label, DBText, SysData };

// One printed control: its band, its name, its kind, the designed rectangle in pixels, whether it
// takes the heading font, and whether it draws a right frame line.
struct ControlDecl
{
    TQRBandType band;
    const char *name;
    Kind kind;
    const char *shows; // caption or field name
    double left, top, width, height;
    bool headingFont;
    bool rightFrame;
};

// clang-format off
const ControlDecl kControls[] = {
    {TQRBandType::rbPageHeader, "QRLabel1",   Kind::Label,   "人员信息", 144, 8, 85, 25, true,  false},
    {TQRBandType::rbTitle,      "QRLabel2",   Kind::Label,   "员工号",   8,   8, 50, 25, false, true},
    {TQRBandType::rbTitle,      "QRLabel3",   Kind::Label,   "姓名",     72,  8, 34, 25, false, true},
    {TQRBandType::rbTitle,      "QRLabel4",   Kind::Label,   "部门",     128, 8, 34, 25, false, true},
    {TQRBandType::rbDetail,     "QRDBText6",  Kind::DBText,  "员工号",   8,   8, 49, 25, false, false},
    {TQRBandType::rbDetail,     "QRDBText5",  Kind::DBText,  "姓名",     72,  8, 33, 25, false, false},
    {TQRBandType::rbDetail,     "QRDBText4",  Kind::DBText,  "部门",     128, 8, 33, 25, false, false},
    {TQRBandType::rbSummary,    "QRLabel5",   Kind::Label,   "总记录",   48,  16, 49, 17, false, false},
    {TQRBandType::rbSummary,    "QRSysData1", Kind::SysData, "",         104, 16, 78, 17, false, false},
};

// One band: its type, its name, its height in pixels, and which of its four frame edges are drawn.
struct BandDecl
{
    TQRBandType type;
    const char *name;
    double height;
    bool top, bottom, left, right;
};

// Each band type appears once here, so the constructor's lookup by type finds exactly one band.
const BandDecl kBands[] = {
    {TQRBandType::rbPageHeader, "TitleBand1",        40, true,  true,  true,  true},
    {TQRBandType::rbTitle,      "ColumnHeaderBand1", 35, false, true,  true,  true},
    {TQRBandType::rbDetail,     "QRBand1",           35, false, true,  true,  true},
    {TQRBandType::rbSummary,    "SummaryBand1",      40, false, false, false, false},
};
// clang-format on

TQRPrintable *makeControl(const ControlDecl &decl, TQRBand *band)
{
    TQRPrintable *control = nullptr;
    switch (decl.kind) {
    case Kind::Label: {
        auto *label = new TQRLabel(band);
        label->Caption = QString::fromUtf8(decl.shows);
        control = label;
        break;
    }
    case Kind::DBText: {
        auto *text = new TQRDBText(band);
        text->DataField = QString::fromUtf8(decl.shows);
        control = text;
        break;
    }
    case Kind::SysData:
        control = new TQRSysData(band);
        break;
    }
    // The settings shared by every kind are applied after the switch, on the common base.
    control->setObjectName(QString::fromLatin1(decl.name));
    control->Left = px(decl.left);
    control->Top = px(decl.top);
    control->Width = px(decl.width);
    control->Height = px(decl.height);
    // Only heading controls get kHeadingFont. The others keep the font they were created with.
    if (decl.headingFont)
        control->Font = kHeadingFont;
    // Assigned in every case, so a false value clears the right line rather than leaving it
    // untouched.
    control->Frame.Right = decl.rightFrame;
    return control;
}

} // namespace

TQuickReport4::TQuickReport4()
{
    setObjectName(QStringLiteral("QuickReport4"));
    Font = page::FontSpec{QStringLiteral("Arial"), 100, false, false, 1, 0xff000000};
    Options = TQROption::FirstPageHeader | TQROption::LastPageFooter;
    PrintIfEmpty = true;
    // Bands come first because makeControl needs band(decl.band) to return an existing band.
    for (const BandDecl &decl : kBands) {
        auto *band = new TQRBand(decl.type, this);
        band->setObjectName(QString::fromLatin1(decl.name));
        band->Height = px(decl.height);
        band->Frame = TQRFrame{decl.top, decl.bottom, decl.left, decl.right};
    }
    // Controls are made in table order. The returned pointer is not kept here.
    for (const ControlDecl &decl : kControls)
        makeControl(decl, band(decl.band));
}

void TQuickReport4::setDataSet(TDataSet *dataSet)
{
    m_rows.setDataSet(dataSet);
    // Passing null still clears the row source, and it detaches the source from the report.
    setDataSource(dataSet ? &m_rows : nullptr);
}

void TQuickReport4::resolveReference(const QByteArray &property, QObject *component)
{
    auto *dataSet = qobject_cast<TDataSet *>(component);
    // A wrong property name and a component that is not a dataset both end in the same error.
    if (property != "DataSet" || !dataSet)
        throw Error(QStringLiteral("QuickReport4: the report's dataset must be a dataset"));
    setDataSet(dataSet);
}
