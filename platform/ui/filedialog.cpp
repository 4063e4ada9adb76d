#include "platform/ui/filedialog.h"

#include <QApplication>
#include <QFileDialog>

namespace {

FileDialogHandler &handler()
{
    static FileDialogHandler h;
    return h;
}

QString askReal(const FileDialogRequest &r)
{
    QFileDialog dialog(QApplication::activeWindow(), r.caption, QString(), r.filter);
    dialog.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A name typed into the open dialog that names no file comes back too, so that the caller
    // says what is wrong with it.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(r.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

QString askFileName(const FileDialogRequest &request)
{
    return handler() ? handler()(request) : askReal(request);
}

FileDialogHandler setFileDialogHandler(FileDialogHandler h)
{
    FileDialogHandler old = std::move(handler());
    handler() = std::move(h);
    return old;
}
