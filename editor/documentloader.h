#pragma once

class QPlainTextEdit;
class QString;

// Puts a whole text into an editor the way QPlainTextEdit::setPlainText does, without the
// work setPlainText spends on top of building the document.
//
// After fill() the editor holds the same text and blocks, its cursor stands at the start
// with the character format the editor had for typing, the undo and redo history is empty
// with undo/redo left enabled or disabled as it was, and the document is not modified.
// The QTextDocument is the same object as before, so every connection made to it or to
// the editor stays in place.
class DocumentLoader {
public:
    static void fill(QPlainTextEdit *editor, const QString &text);
};
