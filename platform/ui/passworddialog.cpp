/*
 * Asks for a database password in a dialog built by hand. askPassword goes through a static seam,
 * so a handler, while one is set, answers in place of the dialog. Otherwise askReal lays out a
 * wrapped label that names the server, a masked line edit and OK and Cancel buttons with their own
 * texts, and runs the dialog modally.
 */
#include "platform/ui/passworddialog.h"

#include "platform/ui/dialogseam.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

DialogSeam<PasswordDialogHandler> &seam()
{
    static DialogSeam<PasswordDialogHandler> s;
    return s;
}

std::optional<QString> askReal(const QString &server)
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("连接数据库"));
    // Wide enough for a usual connection string on one line.
    dialog.setMinimumWidth(dialog.fontMetrics().averageCharWidth() * 60);
    // The layout and the widgets added to it end up owned by the dialog, so they are freed when
    // the dialog leaves scope.
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(QStringLiteral("数据库服务器要求输入密码：\n%1").arg(server));
    label->setWordWrap(true);
    layout->addWidget(label);
    auto *password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    layout->addWidget(password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Focus is set before exec, so typing goes straight into the field.
    password->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The text is read while the dialog still exists; an accepted empty field gives "", not none.
    return password->text();
}

} // namespace

std::optional<QString> askPassword(const QString &server)
{
    return seam().ask(askReal, server);
}

PasswordDialogHandler setPasswordDialogHandler(PasswordDialogHandler h)
{
    return seam().replace(std::move(h));
}
