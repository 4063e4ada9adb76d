/*
 * Draws and lays out a row of navigator buttons, one per NavigateButton kind, and maps each click
 * to a call on the linked dataset. Each button gets its glyph from glyphOf, drawn on a 10 by 10
 * grid and scaled to the button's size. The constructor builds the buttons in enum order, so
 * m_buttons[i] is always the button of kind i; updateButtons and layoutButtons rely on that. Every
 * data event except UpdateData re-enables the buttons from the dataset's state.
 */
#include "platform/dbui/tdbnavigator.h"

#include "platform/db/tdataset.h"
#include "platform/db/tdatasource.h"
#include "platform/dbui/deleteconfirm.h"
#include "platform/ui/guard.h"

#include <QAbstractButton>
#include <QMetaEnum>
#include <QPainter>
#include <QPainterPath>
#include <qdrawutil.h>

namespace {

// A glyph on a 10 by 10 grid: shapes to fill and lines to draw.
struct Glyph
{
    QPainterPath fill;
    QPainterPath stroke;
};

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

Glyph glyphOf(TDBNavigator::NavigateButton kind)
{
    Glyph g;
    // Winding fill, so overlapping shapes added to one path fill as a union instead of cancelling
    // each other out.
    g.fill.setFillRule(Qt::WindingFill);
    switch (kind) {
    case TDBNavigator::nbFirst:
        g.fill.addRect(1, 1, 1.6, 8);
        g.fill.addPath(polygon({{9, 1}, {9, 9}, {3.4, 5}}));
        break;
    case TDBNavigator::nbPrior:
        g.fill = polygon({{7.5, 1}, {7.5, 9}, {2.5, 5}});
        break;
    case TDBNavigator::nbNext:
        g.fill = polygon({{2.5, 1}, {2.5, 9}, {7.5, 5}});
        break;
    case TDBNavigator::nbLast:
        g.fill.addPath(polygon({{1, 1}, {1, 9}, {6.6, 5}}));
        g.fill.addRect(7.4, 1, 1.6, 8);
        break;
    case TDBNavigator::nbInsert:
        g.fill.addRect(1, 4.2, 8, 1.6);
        g.fill.addRect(4.2, 1, 1.6, 8);
        break;
    case TDBNavigator::nbDelete:
        g.fill.addRect(1, 4.2, 8, 1.6);
        break;
    case TDBNavigator::nbEdit:
        g.fill = polygon({{1, 7.5}, {9, 7.5}, {5, 2.5}});
        break;
    case TDBNavigator::nbPost:
        g.stroke.moveTo(1.5, 5.5);
        g.stroke.lineTo(4, 8);
        g.stroke.lineTo(8.5, 2);
        break;
    case TDBNavigator::nbCancel:
        g.stroke.moveTo(2, 2);
        g.stroke.lineTo(8, 8);
        g.stroke.moveTo(8, 2);
        g.stroke.lineTo(2, 8);
        break;
    case TDBNavigator::nbRefresh: {
        // Three quarters of a circle from the top round by the left, with the head at the right.
        const QRectF circle(1.7, 2.2, 6.6, 6.6);
        g.stroke.arcMoveTo(circle, 90);
        // Starts at the top and sweeps 270 degrees counterclockwise round by the left; the
        // arrowhead polygon closes the gap on the right.
        g.stroke.arcTo(circle, 90, 270);
        g.fill = polygon({{6.6, 5.8}, {10, 5.8}, {8.3, 3.4}});
        break;
    }
    }
    return g;
}

// A navigator button: a raised face that sinks while pressed, with its glyph drawn over it,
// embossed grey while disabled.
class NavButton : public QAbstractButton
{
public:
    NavButton(TDBNavigator::NavigateButton kind, QWidget *parent)
        : QAbstractButton(parent), m_glyph(glyphOf(kind))
    {
        // The buttons never take the keyboard focus, so a click leaves the focus where it was.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const bool down = isDown();
        qDrawWinButton(&p, rect(), palette(), down, &palette().brush(QPalette::Button));
        // The glyph side is two fifths of the shorter edge, kept between 6 and 24 px: a 24 by 25
        // button gives 24 * 2 / 5 = 9.
        const int size = std::clamp(std::min(width(), height()) * 2 / 5, 6, 24);
        // Centres the glyph and moves it one pixel down and right while pressed, matching the
        // sunken face.
        const QPoint offset = rect().center() - QPoint(size / 2, size / 2) + QPoint(down, down);
        if (isEnabled()) {
            drawGlyph(p, offset, size, palette().color(QPalette::Active, QPalette::ButtonText));
        } else {
            // A disabled glyph is drawn twice, light offset by (1,1) under dark, which gives the
            // embossed look.
            drawGlyph(p, offset + QPoint(1, 1), size, palette().color(QPalette::Light));
            drawGlyph(p, offset, size, palette().color(QPalette::Dark));
        }
    }

private:
    void drawGlyph(QPainter &p, QPoint at, int size, const QColor &color) const
    {
        p.save();
        p.translate(at);
        // Scaling maps the 10-unit grid to `size` pixels; the pen width of 1.6 is in grid units
        // and scales with it.
        p.scale(size / 10.0, size / 10.0);
        p.fillPath(m_glyph.fill, color);
        p.strokePath(m_glyph.stroke, QPen(color, 1.6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        // Restoring the painter matters because a disabled button calls this twice and the second
        // call must not inherit the first call's translation and scale.
        p.restore();
    }

    Glyph m_glyph;
};

} // namespace

TDBNavigator::TDBNavigator(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    const QMetaEnum names = QMetaEnum::fromType<NavigateButton>();
    for (int i = 0; i < kButtonCount; ++i) {
        const auto kind = NavigateButton(i);
        auto *b = new NavButton(kind, this);
        // Each button is named after its enum key, so it can be found by name.
        b->setObjectName(QString::fromLatin1(names.valueToKey(i)));
        connect(b, &QAbstractButton::clicked, this,
                [this, kind] { guarded([&] { BtnClick(kind); }); });
        m_buttons.append(b);
    }
    resize(240, 25);
    layoutButtons();
    updateButtons();
}

TDBNavigator::~TDBNavigator()
{
    // Detaches from the data source before the navigator goes away.
    setDataSource(nullptr);
}

void TDBNavigator::resolveReference(const QByteArray &property, QObject *component)
{
    // After a new data source is set, the buttons are refreshed at once, without waiting for a
    // data event.
    setDataSource(TDataSource::fromReference(this, property, component));
    updateButtons();
}

void TDBNavigator::BtnClick(NavigateButton kind)
{
    TDataSet *table = DataSet();
    // With no dataset, or a closed one, a click does nothing.
    if (!table || !table->Active())
        return;
    switch (kind) {
    case nbFirst:
        table->First();
        break;
    case nbPrior:
        table->Prior();
        break;
    case nbNext:
        table->Next();
        break;
    case nbLast:
        table->Last();
        break;
    case nbInsert:
        table->Insert();
        break;
    case nbDelete:
        // Delete runs only when confirmDelete returns true.
        if (confirmDelete())
            table->Delete();
        break;
    case nbEdit:
        table->Edit();
        break;
    case nbPost:
        table->Post();
        break;
    case nbCancel:
        table->Cancel();
        break;
    case nbRefresh:
        table->Refresh();
        break;
    }
}

void TDBNavigator::dataEvent(DataEvent event, TField *)
{
    // UpdateData is skipped; every other event may change the position or state, so the buttons
    // are refreshed.
    if (event != DataEvent::UpdateData)
        updateButtons();
}

void TDBNavigator::updateButtons()
{
    const TDataSet *table = DataSet();
    const bool open = table && table->Active();
    const bool canModify = open && table->CanModify();
    const bool editing = open && table->isEditing();
    // The entries must stay in enum order. With the table closed every entry is false. Edit needs
    // Browse state, Post and Cancel need an edit in progress, and Delete needs at least one
    // record.
    const bool enabled[kButtonCount] = {
        open && !table->Bof(),                               // nbFirst
        open && !table->Bof(),                               // nbPrior
        open && !table->Eof(),                               // nbNext
        open && !table->Eof(),                               // nbLast
        canModify,                                           // nbInsert
        canModify && !table->IsEmpty(),                      // nbDelete
        canModify && table->State() == DataSetState::Browse, // nbEdit
        canModify && editing,                                // nbPost
        canModify && editing,                                // nbCancel
        canModify,                                           // nbRefresh
    };
    for (int i = 0; i < kButtonCount; ++i)
        m_buttons[i]->setEnabled(enabled[i]);
}

void TDBNavigator::layoutButtons()
{
    // Integer division: on a 245 px wide navigator with ten buttons, each button is 24 px wide and
    // 5 px stay unused at the right.
    const int w = width() / kButtonCount;
    for (int i = 0; i < kButtonCount; ++i)
        m_buttons[i]->setGeometry(i * w, 0, w, height());
}

void TDBNavigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}
