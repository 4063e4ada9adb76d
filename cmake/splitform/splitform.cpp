// Cuts a Designer form description into the two parts that uic compiles (see splitform.cmake):
//
//   splitform FORM.ui WINDOW.ui CONTROLS.ui
//
// The cut follows the XML's structure, so that any indentation or line breaking reads the same.
// A part is written only when its text changed, so that uic and the compiler rerun only then.
// Exit status: 0 done, 1 a description that is not a form with controls, or a file error.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstdio>

namespace {

// One output part: the text written so far and the suffix its class name gets.
struct Part
{
    explicit Part(const QString &suffix) : m_suffix(suffix), m_writer(&m_text) {}

    QString m_suffix;
    QByteArray m_text;
    QXmlStreamWriter m_writer;
};

// Where the reader stands in the description, and so which parts take what it reads.
enum class Place {
    Outside,      // before or after the form widget: both parts
    FormOwn,      // the form's own properties and attributes: the window only
    FormControls, // the form's controls (widgets, layouts, their order): the controls only
    TabStops,     // the tab order names controls that the window does not hold: the controls only
};

class FormSplitter
{
public:
    explicit FormSplitter(const QByteArray &description) : m_reader(description) {}

    // Fills both parts; false with a message when the description is not a form with controls.
    bool split(Part *window, Part *controls, QString *error)
    {
        m_window = window;
        m_controls = controls;
        while (!m_reader.atEnd()) {
            m_reader.readNext();
            if (m_reader.hasError())
                break;
            if (m_reader.isStartElement())
                startElement();
            else if (m_reader.isEndElement())
                endElement();
            else
                copy();
        }
        if (m_reader.hasError()) {
            *error = QStringLiteral("line %1: %2")
                         .arg(m_reader.lineNumber())
                         .arg(m_reader.errorString());
            return false;
        }
        if (!m_sawControl) {
            *error = QStringLiteral("expected a form with controls");
            return false;
        }
        return true;
    }

private:
    // The root <ui> is at depth 1, the form and the other parts of the description at depth 2,
    // the form's properties and controls at depth 3.
    void startElement()
    {
        const QStringView name = m_reader.name();
        ++m_depth;
        if (m_depth == 2 && name == u"class") {
            writeClassName(m_reader.readElementText());
            --m_depth;
            return;
        }
        if (m_depth == 2 && name == u"widget" && !m_sawForm) {
            m_sawForm = true;
            copy(); // the form's own tag: both parts
            m_place = Place::FormOwn;
            return;
        }
        if (m_depth == 2 && name == u"tabstops")
            m_place = Place::TabStops;
        const bool inForm = m_place == Place::FormOwn || m_place == Place::FormControls;
        if (m_depth == 3 && inForm) {
            const bool own = name == u"property" || name == u"attribute";
            m_place = own ? Place::FormOwn : Place::FormControls;
            m_sawControl = m_sawControl || name == u"widget";
        }
        copy();
    }

    void endElement()
    {
        // The form's closing tag goes to both parts, the tab order's to the controls only.
        if (m_depth == 2 && m_place != Place::TabStops)
            m_place = Place::Outside;
        copy();
        if (m_depth == 2)
            m_place = Place::Outside;
        --m_depth;
    }

    // The form's class name, with each part's suffix.
    void writeClassName(const QString &className)
    {
        for (Part *part : {m_window, m_controls})
            part->m_writer.writeTextElement(QStringLiteral("class"), className + part->m_suffix);
    }

    void copy()
    {
        if (m_place == Place::Outside || m_place == Place::FormOwn)
            m_window->m_writer.writeCurrentToken(m_reader);
        if (m_place != Place::FormOwn)
            m_controls->m_writer.writeCurrentToken(m_reader);
    }

    QXmlStreamReader m_reader;
    Part *m_window = nullptr;
    Part *m_controls = nullptr;
    Place m_place = Place::Outside;
    int m_depth = 0;
    bool m_sawForm = false;
    bool m_sawControl = false;
};

bool writeIfChanged(const QString &path, const QByteArray &text, QString *error)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.readAll() == text)
        return true;
    file.close();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

int fail(const QString &message)
{
    std::fprintf(stderr, "splitform: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        return fail(QStringLiteral("usage: splitform FORM.ui WINDOW.ui CONTROLS.ui"));
    const QString source = QString::fromLocal8Bit(argv[1]);
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(source, file.errorString()));

    Part window(QStringLiteral("Window"));
    Part controls(QStringLiteral("Controls"));
    QString error;
    if (!FormSplitter(file.readAll()).split(&window, &controls, &error))
        return fail(QStringLiteral("%1: %2").arg(source, error));
    if (!writeIfChanged(QString::fromLocal8Bit(argv[2]), window.m_text, &error) ||
        !writeIfChanged(QString::fromLocal8Bit(argv[3]), controls.m_text, &error))
        return fail(error);
    return 0;
}
