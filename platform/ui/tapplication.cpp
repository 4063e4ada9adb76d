/*
 * Runs the program's top-level objects. CreateForm hands each new object to adopt, which keeps it
 * in creation order, and to created, which calls its Loaded hook and resolves its reference
 * properties. A reference "Module.Component" whose module does not exist yet waits in m_pending
 * until that module is created. Run reports any reference still waiting, runs the event loop with
 * the first form as the main window, and then destroys all objects, last created first.
 */
#include "platform/ui/tapplication.h"

#include "platform/core/error.h"
#include "platform/core/referrer.h"
#include "platform/ui/guard.h"
#include "platform/ui/tdatamodule.h"
#include "platform/ui/tform.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>

// Set by the constructor; the destructor clears it only while it still points at that object.
TApplication *Application = nullptr;

TApplication::TApplication(const QString &executable) : m_title(titleFromExecutable(executable))
{
    Application = this;
    // The title labels the program's entry in the taskbar; window titles stay the forms' own.
    QCoreApplication::setApplicationName(m_title);
    // Closing the last window does not end the event loop; an explicit exit such as Terminate
    // does.
    QApplication::setQuitOnLastWindowClosed(false);
    // The forms are laid out pixel by pixel for the classic look: grey button faces, raised
    // buttons, group box titles set into the frame.
    QApplication::setStyle(QStringLiteral("Windows"));
    // The forms are designed in "MS Sans Serif", which holds no Chinese; a CJK face stands in.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Noto Sans CJK SC"),
                                QStringLiteral("WenQuanYi Zen Hei"),
                                QStringLiteral("Droid Sans Fallback")});
}

TApplication::~TApplication()
{
    // Modules are destroyed while Application is still set, so their destructors can still reach
    // it and its title.
    DestroyModules();
    if (Application == this)
        Application = nullptr;
}

QString TApplication::titleFromExecutable(const QString &executable)
{
    QString name = QFileInfo(executable).fileName();
    // Example: "/opt/SALES.run.x" gives "SALES", then "Sales"; a name of one character keeps its
    // case.
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString TApplication::title()
{
    return Application ? Application->m_title : QString();
}

void TApplication::adopt(std::unique_ptr<QObject> object)
{
    // Both vectors grow together, so the same index names the same object in each; DestroyModules
    // depends on this when it pops them in pairs.
    m_order.push_back(object.get());
    m_owned.push_back(std::move(object));
}

void TApplication::created(QObject *module)
{
    // A form's Loaded runs before its references are resolved, and a data module's only after; the
    // first form created becomes the main form.
    if (auto *form = qobject_cast<TForm *>(module)) {
        form->Loaded();
        if (!m_mainForm)
            m_mainForm = form;
    }
    QList<QObject *> objects = module->findChildren<QObject *>();
    // The module itself is put first, so its own reference properties are resolved too.
    objects.prepend(module);
    resolveReferences(module, objects);
    // References that waited for this module.
    for (qsizetype i = 0; i < m_pending.size();) {
        const Pending p = m_pending[i];
        if (p.module.compare(module->objectName(), Qt::CaseInsensitive) == 0) {
            m_pending.removeAt(i);
            // The QPointer is null when the referrer was destroyed while it waited; that entry is
            // just dropped.
            if (p.referrer)
                resolve(module, p.referrer, p.property, p.component);
        } else {
            ++i;
        }
    }
    if (auto *dataModule = qobject_cast<TDataModule *>(module))
        dataModule->Loaded();
}

QObject *TApplication::FindModule(const QString &name) const
{
    // With duplicate names, the module created first wins.
    for (QObject *m : m_order) {
        if (m->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return m;
    }
    return nullptr;
}

void TApplication::resolveControls(TForm *form)
{
    // Only the entries this call adds are checked: once the program is running they are removed
    // and thrown together as one Error, and before that they stay and wait.
    const qsizetype pendingBefore = m_pending.size();
    resolveReferences(form, form->findChildren<QObject *>());
    if (m_running && m_pending.size() > pendingBefore) {
        const QStringList missing = pendingFrom(pendingBefore);
        m_pending.resize(pendingBefore);
        throw Error(unresolvedMessage(missing));
    }
}

void TApplication::resolveReferences(QObject *module, const QList<QObject *> &objects)
{
    for (QObject *object : objects) {
        auto *referrer = dynamic_cast<Referrer *>(object);
        if (!referrer)
            continue;
        for (const QByteArray &property : referrer->referenceProperties()) {
            const QString text = object->property(property.constData()).toString();
            if (text.isEmpty())
                continue;
            // The text is split at its first dot: "Orders.Table1" looks for Table1 in module
            // Orders, and a text with no dot looks within the current module.
            const qsizetype dot = text.indexOf(u'.');
            if (dot < 0) {
                resolve(module, object, property, text);
                continue;
            }
            const QString moduleName = text.left(dot);
            const QString component = text.mid(dot + 1);
            if (QObject *target = FindModule(moduleName))
                resolve(target, object, property, component);
            else
                m_pending.append({moduleName, component, object, property});
        }
    }
}

void TApplication::resolve(QObject *module, QObject *referrer, const QByteArray &property,
                           const QString &componentName)
{
    // A module answers to its own name; otherwise findChild searches all of its descendants by
    // object name.
    QObject *component = module->objectName() == componentName
                             ? module
                             : module->findChild<QObject *>(componentName);
    if (!component) {
        throw Error(QStringLiteral("%1.%2: component '%3.%4' not found")
                        .arg(referrer->objectName(), QString::fromLatin1(property),
                             module->objectName(), componentName));
    }
    // Each referrer that reaches this point passed the Referrer check in resolveReferences,
    // directly or through a pending entry.
    dynamic_cast<Referrer *>(referrer)->resolveReference(property, component);
}

QStringList TApplication::pendingReferences() const
{
    return pendingFrom(0);
}

QStringList TApplication::pendingFrom(qsizetype first) const
{
    QStringList texts;
    for (qsizetype i = first; i < m_pending.size(); ++i)
        texts << m_pending[i].module + u'.' + m_pending[i].component;
    return texts;
}

QString TApplication::unresolvedMessage(const QStringList &references)
{
    return QStringLiteral("Unresolved references: %1").arg(references.join(QStringLiteral(", ")));
}

int TApplication::Run()
{
    // Set before the check, so resolveControls now throws instead of queueing references.
    m_running = true;
    if (!m_pending.isEmpty())
        showErrorBox(unresolvedMessage(pendingReferences()));
    int code = 0;
    // Without a form the event loop never runs: the code stays 0 and the modules are destroyed at
    // once.
    if (m_mainForm) {
        m_mainForm->show();
        m_mainForm->activateWindow();
        code = QApplication::exec();
    }
    DestroyModules();
    return code;
}

void TApplication::Terminate()
{
    QCoreApplication::exit(0);
}

bool TApplication::CloseQueries()
{
    for (QObject *module : m_order) {
        auto *form = qobject_cast<TForm *>(module);
        if (form && form != m_mainForm && !form->CloseQuery())
            return false;
    }
    return true;
}

void TApplication::DestroyModules()
{
    // Cleared first, so MainForm never returns a form that is being destroyed.
    m_mainForm = nullptr;
    while (!m_owned.empty()) {
        m_owned.pop_back();
        m_order.pop_back();
    }
}
