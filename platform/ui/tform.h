#pragma once

#include "platform/ui/handlers.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QEventLoop;

// A form: a top-level window built from its stored description. A form is built either at once
// or in two steps: its window (caption, place, size, font, the form's own events and references)
// when the application creates it, its controls when it is first shown, so that a program does
// not build at start-up the controls of windows that nobody has opened yet. The description
// sets, as properties of the form:
//   "Left", "Top", "Width", "Height"  its designed place and outer size, in pixels at 96 dpi;
//   "Scaled"      whether it adapts to the screen's text size (else it keeps its pixel sizes);
//   "AutoScroll"  whether scroll bars reach controls that a smaller window cuts off;
//   "OnShow", "OnCloseQuery", and "OnClick" on its buttons: the names of its handlers, which
//                 the form subclass publishes in its HandlerTable.
class TForm : public QWidget
{
    Q_OBJECT
public:
    explicit TForm(QWidget *parent = nullptr);
    ~TForm() override;

    // Applies the description's window settings and binds the form's events, and does the same
    // for the controls when they are there already. The application calls it once the form's
    // description has been read.
    virtual void Loaded();

    // Builds the controls of a form that waits with them until it is first shown, applies their
    // settings, binds their events and resolves their references; does nothing once they are
    // there. Showing the form calls it. When a reference cannot be resolved, the form drops
    // what it built, so that it is never shown half bound, and the error is thrown.
    void BuildControls();
    bool ControlsBuilt() const { return !m_buildControls; }

    // Shows the form and runs until it closes: every other window is disabled meanwhile, and the
    // window that was active before gets the focus back afterwards. Returns the modal result.
    int ShowModal();
    // Asks the form to close: runs the close query; a modal form then ends its loop; the main
    // form ends the application once the other forms' close queries let it (see
    // TApplication::CloseQueries).
    void Close();
    // Runs the form's close query; an error in it is shown in the error box. Returns whether the
    // form may close.
    bool CloseQuery();

    int ModalResult() const { return m_modalResult; }
    bool isModal() const { return m_loop != nullptr; }

    // The frame that the designed outer sizes include: borders and caption of a sizeable window.
    static constexpr int kDesignFrameWidth = 8;
    static constexpr int kDesignFrameHeight = 27;

    // How much a scaled form grows on a screen of `dpi` dots per inch: the height of a line of
    // the form's font there over its height at the designed 96 dpi. The stand-in font's own
    // height at 96 dpi is what the layout was designed for.
    static double textScale(const QFont &font, double dpi);
    // The font of a form that does not scale, on a screen of `dpi` dots per inch.
    static QFont unscaledFont(const QFont &font, double dpi);

    void setVisible(bool visible) override;

protected:
    HandlerTable &handlers() { return m_handlers; }
    void closeEvent(QCloseEvent *event) override;
    // For a form whose controls wait until it is first shown: `build` reads their description
    // onto the form. Called by the subclass's constructor, after the window's description.
    void buildControlsWhenShown(std::function<void()> build);

private:
    double screenScale() const;
    void applyWindowSettings();
    void bindFormEvents();
    void loadControls();
    void addScrollBars();
    void runOnShow();

    HandlerTable m_handlers;
    TNotifyEvent m_onShow;
    TCloseQueryEvent m_onCloseQuery;
    std::function<void()> m_buildControls;
    QEventLoop *m_loop = nullptr;
    int m_modalResult = 0;
};
