#pragma once

#include <QDialog>

class TQuickRep;

// The report's preview window (stub until built).
class PreviewWindow : public QDialog
{
    Q_OBJECT
public:
    explicit PreviewWindow(TQuickRep &report, QWidget *parent = nullptr);
    ~PreviewWindow() override;

private:
    TQuickRep &m_report;
};
