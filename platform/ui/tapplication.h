#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class TForm;

// The application object: it owns the top-level objects (forms, data modules, reports) in the
// order of their creation, publishes them by name, resolves the references between them, runs
// the event loop with the first form as the main window, and destroys them in reverse order.
class TApplication : public QObject
{
    Q_OBJECT
public:
    // `executable` is the path of the running program; it gives the title.
    explicit TApplication(const QString &executable);
    ~TApplication() override;

    // The running application's title ("" when there is none).
    static QString title();

    // Creates a top-level object of class T from its stored description, owned by the
    // application, publishes it under its name and resolves references (see Loader).
    template <class T> void CreateForm(T *&reference)
    {
        auto owned = std::make_unique<T>();
        T *object = owned.get();
        reference = object;
        adopt(std::move(owned));
        created(object);
    }

    // The object published under `name`, letter case not minded; nullptr when there is none.
    QObject *FindModule(const QString &name) const;
    TForm *MainForm() const { return m_mainForm; }

    // Resolves the references of the controls that `form` built after its creation. Once the
    // program runs, every module exists: a reference that would wait is an Error.
    void resolveControls(TForm *form);

    // Shows the main form and runs the event loop until the main form is closed; then destroys
    // the objects in reverse creation order. Returns the exit code.
    int Run();
    // Ends the event loop at once.
    void Terminate();
    // Before the program ends: runs the close query of every form but the main form, in
    // creation order, so that a form holding unsaved work can ask about it. Stops at the first
    // that refuses (its error shown) and returns false; the program then keeps running.
    bool CloseQueries();
    // Destroys the top-level objects, last created first.
    void DestroyModules();

private:
    // The tests look inside through tapplication_p.h; the program does not.
    friend class TApplicationInternals;

    struct Pending
    {
        QString module;
        QString component;
        QPointer<QObject> referrer;
        QByteArray property;
    };

    // The file name without folder, cut before its first ".", every character after the first
    // in lower case.
    static QString titleFromExecutable(const QString &executable);
    void adopt(std::unique_ptr<QObject> object);
    void created(QObject *module);
    void resolveReferences(QObject *module, const QList<QObject *> &objects);
    // The pending references from the `first` on, as "Module.Component" texts.
    QStringList pendingFrom(qsizetype first) const;
    // References still waiting for their module, as "Module.Component" texts.
    QStringList pendingReferences() const;
    static QString unresolvedMessage(const QStringList &references);
    void resolve(QObject *module, QObject *referrer, const QByteArray &property,
                 const QString &componentName);

    QString m_title;
    std::vector<std::unique_ptr<QObject>> m_owned;
    std::vector<QObject *> m_order;
    TForm *m_mainForm = nullptr;
    QList<Pending> m_pending;
    bool m_running = false;
};

// The one application object of the program.
extern TApplication *Application;
