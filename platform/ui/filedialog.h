#pragma once

#include <QString>
#include <functional>

// File name dialogs go through one seam, so that a test can answer them instead of a person.
struct FileDialogRequest
{
    bool save = false; // a save dialog, else an open dialog
    QString caption;
    QString filter;        // "Description (*.EXT)"
    QString defaultSuffix; // added to a typed name without one
};

// Asks for a file name over the active window; "" when the user cancels. A save dialog does not
// take the name of a table file (see protectFiles): it says so and asks again.
QString askFileName(const FileDialogRequest &request);

// Replaces how names are asked for (an empty handler restores the real dialogs); returns the
// old one.
using FileDialogHandler = std::function<QString(const FileDialogRequest &)>;
FileDialogHandler setFileDialogHandler(FileDialogHandler handler);
