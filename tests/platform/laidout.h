#pragma once

// Reports laid out whole, and what their pages show, for the tests of the report engine and of
// the program's reports.
#include "platform/report/reportlayout.h"
#include "platform/report/tquickrep.h"

#include <QList>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <optional>

// A report laid out in one go: its pages and the fonts they use.
struct LaidOut
{
    QList<page::Page> pages;
    QList<page::FontSpec> fonts;
};

// Lays `report` out `rows` at a time, as the preview takes its steps.
inline LaidOut layOutWhole(TQuickRep &report, int rows = 5)
{
    LaidOut laid;
    ReportLayout layout(report, [&](page::Page &&p) { laid.pages << std::move(p); });
    while (!layout.step(rows)) {
    }
    laid.fonts = layout.fonts();
    return laid;
}

// What a page shows, in order from the top: the mark that `mark` gives each text item, those
// without a mark left out.
inline QStringList
marksFromTheTop(const page::Page &p,
                const std::function<std::optional<QString>(const page::Item &)> &mark)
{
    QList<std::pair<qint32, QString>> marks;
    for (const page::Item &i : p.items) {
        if (i.kind != page::ItemKind::Text)
            continue;
        if (const std::optional<QString> m = mark(i))
            marks.append({i.y, *m});
    }
    std::stable_sort(marks.begin(), marks.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList out;
    for (const auto &m : marks)
        out << m.second;
    return out;
}

// "from" to "to" as texts.
inline QStringList numbers(int from, int to)
{
    QStringList n;
    for (int i = from; i <= to; ++i)
        n << QString::number(i);
    return n;
}
