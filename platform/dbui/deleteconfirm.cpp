/*
 * Builds the request described in the header and returns true only when the box answers mrOk.
 */
#include "platform/dbui/deleteconfirm.h"

#include "platform/ui/messagebox.h"

bool confirmDelete()
{
    MessageBoxRequest request{QStringLiteral("Delete record?"), QStringLiteral("Confirm"),
                              MsgButtons::OKCancel, MsgIcon::Question};
    request.centredOnScreen = true;
    return showMessageBox(request) == mrOk;
}
