#include "platform/report/progresswindow.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Between two looks at the event queue, so that Cancel is heard and the windows repaint,
// however slowly the percentage rises.
constexpr int kEventsEveryMs = 50;

// Modal to the whole application, so that nothing else happens to what the job works on
// meanwhile; closing it counts as Cancel.
class ProgressWindow : public QDialog
{
public:
    ProgressWindow(const ProgressJob &job, QWidget *parent) : QDialog(parent)
    {
        setObjectName(job.objectName);
        setWindowTitle(job.caption);
        setWindowModality(Qt::ApplicationModal);
        m_bar.setRange(0, 100);
        m_bar.setValue(0);
        m_bar.setTextVisible(false);
        m_cancel.setText(QStringLiteral("Cancel"));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(&m_bar);
        layout->addWidget(&m_line);
        layout->addWidget(&m_cancel, 0, Qt::AlignHCenter);
        setMinimumWidth(320);
        connect(&m_cancel, &QPushButton::clicked, this, &ProgressWindow::reject);
    }

    void setProgress(int percent, const QString &line)
    {
        m_bar.setValue(percent);
        m_line.setText(line);
    }
    bool cancelled() const { return m_cancelled; }
    void reject() override
    {
        m_cancelled = true;
        QDialog::reject();
    }

private:
    QProgressBar m_bar;
    QLabel m_line;
    QPushButton m_cancel;
    bool m_cancelled = false;
};

} // namespace

bool runWithProgress(const ProgressJob &job, QWidget *parent)
{
    ProgressWindow window(job, parent);
    window.show();
    int shown = -1;
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    for (bool ended = false; !ended;) {
        const int reached = job.percent() / 5 * 5;
        if (reached != shown || sinceEvents.hasExpired(kEventsEveryMs)) {
            shown = reached;
            window.setProgress(shown, job.line(shown));
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
        if (window.cancelled())
            return false;
        ended = job.step();
    }
    window.setProgress(100, job.line(100));
    return true;
}
