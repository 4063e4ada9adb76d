#pragma once

// A look at what a PreviewWindow holds and shows, for the tests; not part of its interface.

#include "platform/report/previewwindow.h"

class PreviewWindowInspector
{
public:
    explicit PreviewWindowInspector(const PreviewWindow &window) : m_window(window) {}

    // The pages shown (generated so far, or loaded); nullptr once the window has closed.
    const PageStore *pages() const { return m_window.m_store.get(); }
    // The number of the page shown, from 1; 0 while there is none.
    int shownPage() const { return m_window.m_shown; }
    bool layoutRunning() const { return m_window.m_layout != nullptr; }

private:
    const PreviewWindow &m_window;
};
