#pragma once

// What the tests look at inside the application object. The program does not include this file.

#include "platform/ui/tapplication.h"

#include <QStringList>
#include <vector>

class TApplicationInternals
{
public:
    static QString titleFromExecutable(const QString &executable)
    {
        return TApplication::titleFromExecutable(executable);
    }
    // The top-level objects in creation order.
    static const std::vector<QObject *> &modules(const TApplication &app) { return app.m_order; }
    static QStringList pendingReferences(const TApplication &app)
    {
        return app.pendingReferences();
    }
};
