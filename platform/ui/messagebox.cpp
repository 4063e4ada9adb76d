/*
 * Shows application-modal message boxes through a static seam: showMessageBox lets a handler
 * answer while one is set, and otherwise showReal builds a QMessageBox from the request and maps
 * the click to mrOk or mrCancel.
 */
#include "platform/ui/messagebox.h"

#include "platform/ui/dialogseam.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

DialogSeam<MessageBoxHandler> &seam()
{
    static DialogSeam<MessageBoxHandler> s;
    return s;
}

int showReal(const MessageBoxRequest &r)
{
    // With no parent the box centres on the screen instead of over the active window.
    QMessageBox box(r.centredOnScreen ? nullptr : QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(r.caption);
    box.setText(r.text);
    if (!r.details.isEmpty())
        box.setDetailedText(r.details);
    switch (r.icon) {
    case MsgIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgIcon::None:
        break;
    }
    QPushButton *ok = box.addButton(QMessageBox::Ok);
    // The escape button is what both Escape and the close button select.
    if (r.buttons == MsgButtons::OKCancel)
        box.setEscapeButton(box.addButton(QMessageBox::Cancel));
    else
        box.setEscapeButton(ok);
    box.setDefaultButton(ok);
    box.exec();
    // When the box is closed by Escape, clickedButton is the escape button, so with OK alone that
    // counts as mrOk; any other button gives mrCancel.
    return box.clickedButton() == ok ? mrOk : mrCancel;
}

} // namespace

int showMessageBox(const MessageBoxRequest &request)
{
    return seam().ask(showReal, request);
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler h)
{
    return seam().replace(std::move(h));
}
