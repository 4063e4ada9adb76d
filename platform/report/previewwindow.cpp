#include "platform/report/previewwindow.h"

PreviewWindow::PreviewWindow(TQuickRep &report, QWidget *parent) : QDialog(parent), m_report(report)
{
}

PreviewWindow::~PreviewWindow() = default;
