#pragma once

#include <QString>
#include <functional>

class QWidget;

// A long job run on the user-interface thread in small steps, with a modal progress window: a
// bar from 0 to 100, a line under it and a "Cancel" button. Between steps the event queue is
// heard, so that the windows repaint and Cancel gets through.
struct ProgressJob
{
    QString objectName; // of the progress window, for finding it
    QString caption;
    // Does a little more of the job; returns whether the job has ended.
    std::function<bool()> step;
    // How far the job has come, 0 to 100; the bar follows it in steps of 5.
    std::function<int()> percent;
    // The line under the bar, given the percentage the bar shows.
    std::function<QString(int shown)> line;
};

// Runs the job to its end, or until the user presses Cancel or closes the progress window;
// returns whether it ended. Errors of a step propagate; the window has gone by then.
bool runWithProgress(const ProgressJob &job, QWidget *parent);
