#pragma once

#include "editor/codeeditor.h"

#include <QSize>
#include <QString>
#include <QTest>

// Gives an editor its size and text and shows it on its own; true once it is on screen.
// Most editor tests start from this: a shown editor of a few hundred numbered lines.
inline bool show_with_text(CodeEditor &editor, QSize size, const QString &text)
{
    editor.resize(size);
    editor.setPlainText(text);
    editor.show();
    return QTest::qWaitForWindowExposed(&editor);
}
