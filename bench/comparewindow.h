#pragma once

// The window the compare benchmarks measure.

#include "editor/codeeditor.h"
#include "window/editormain.h"

#include <QCoreApplication>
#include <QTest>

#include <cstdio>

// A shown window in compare mode with left and right in its two panes, both wholly in:
// a big text goes in over many event-loop turns, and a comparison is of whole documents.
inline EditorMain *shown_compare_window(const QString &left, const QString &right, CodeEditor **a, CodeEditor **b)
{
    auto *window = new EditorMain();
    window->resize(1400, 900);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        std::fprintf(stderr, "window was not exposed\n");
    *a = window->_new_tab(window->left_tabs, left);
    window->_enter_compare_mode();
    *b = window->_new_tab(window->right_tabs, right);
    for (CodeEditor *editor : {*a, *b}) {
        while (editor->is_loading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return window;
}
