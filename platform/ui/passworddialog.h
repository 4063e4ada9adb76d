#pragma once

#include <QString>
#include <functional>
#include <optional>

// The password a database server asks for, asked of the user over the active window and kept
// nowhere; none when the user cancels. `server` names the server as messages name it. The
// question goes through one seam, so that a test can answer it instead of a person.
std::optional<QString> askPassword(const QString &server);

// Replaces how passwords are asked for (an empty handler restores the real dialog); returns the
// old one.
using PasswordDialogHandler = std::function<std::optional<QString>(const QString &server)>;
PasswordDialogHandler setPasswordDialogHandler(PasswordDialogHandler handler);
