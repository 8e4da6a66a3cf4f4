#include "editor/documentloader.h"

#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>

void DocumentLoader::fill(QPlainTextEdit *editor, const QString &text)
{
    QTextDocument *doc = editor->document();
    // setPlainText types the text in with the format the editor would type with next.
    const QTextCharFormat format = editor->textCursor().charFormat();

    // Turning undo off drops both stacks now and keeps the load from recording one
    // command per line; it is switched back to what the caller had afterwards.
    const bool undoWasEnabled = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    {
        // One edit block: the layout, the block count and the editor's listeners hear
        // about the change once, after the last line is in. The format goes in with the
        // text, which spares setPlainText's second walk over every fragment to set it.
        QTextCursor cursor(doc);
        cursor.beginEditBlock();
        doc->clear();
        cursor.insertText(text, format);
        cursor.endEditBlock();
    }
    doc->setUndoRedoEnabled(undoWasEnabled);
    doc->setModified(false);

    QTextCursor start(doc);
    start.setCharFormat(format);
    editor->setTextCursor(start);
}
