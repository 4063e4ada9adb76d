#include "platform/ui/filedialog.h"

#include "platform/core/error.h"
#include "platform/files/outputfile.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/messagebox.h"

#include <QApplication>
#include <QFileDialog>

namespace {

DialogSeam<FileDialogHandler> &seam()
{
    static DialogSeam<FileDialogHandler> s;
    return s;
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
    for (;;) {
        const QString name = seam().ask(askReal, request);
        if (!request.save || name.isEmpty())
            return name;
        try {
            refuseProtected(name);
            return name;
        } catch (const Error &e) {
            // Refused in the dialog, as a name it cannot take, and asked again.
            showMessageBox({e.message(), request.caption, MsgButtons::OK, MsgIcon::Warning});
        }
    }
}

FileDialogHandler setFileDialogHandler(FileDialogHandler h)
{
    return seam().replace(std::move(h));
}
