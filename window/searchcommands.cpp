// Find, Find Next, Find Previous, Replace and Clear Search Highlight on the target editor.
// The results and their marks belong to the editor, so each tab keeps its own search.
#include "window/editormain.h"

#include "editor/codeeditor.h"
#include "text/memoryheadroom.h"
#include "text/textcleaner.h"
#include "text/textsearch.h"
#include "window/prompter.h"

#include <QAction>
#include <QPointer>
#include <QTextCursor>
#include <QTextBlock>
#include <QTextDocument>

#include <new>

namespace {

QTextCharFormat mark_format(const QColor &background)
{
    QTextCharFormat format;
    format.setBackground(background);
    return format;
}

// The text searched is the plain-text view (a no-break space is found as a space, a
// line separator as a line break); it has the document's length, so the positions
// found are the document's.
QString plain_text(const CodeEditor *editor)
{
    return TextCleaner::plain_text_form(editor->document()->toRawText());
}

const QString NoMemoryToSearch = QStringLiteral("Not enough memory to search the document");
const QString NoMemoryToReplace = QStringLiteral("Not enough memory to replace the occurrences");

} // namespace

const QColor EditorMain::FindMarkColor(255, 255, 0, 180);
const QColor EditorMain::ReplaceMarkColor(255, 200, 0, 180);

void EditorMain::_create_search_actions()
{
    find_act = _make_action(QStringLiteral("Find"), QKeySequence::Find, &EditorMain::edit_find);
    find_next_act = _make_action(QStringLiteral("Find Next"), QKeySequence(QStringLiteral("F3")),
                                 &EditorMain::edit_find_next);
    find_prev_act = _make_action(QStringLiteral("Find Previous"),
                                 QKeySequence(QStringLiteral("Shift+F3")),
                                 &EditorMain::edit_find_previous);
    replace_act = _make_action(QStringLiteral("Replace"), QKeySequence(QStringLiteral("Ctrl+H")),
                               &EditorMain::edit_replace);
    clear_search_highlight_act = _make_action(QStringLiteral("Clear Search Highlight"),
                                              QKeySequence(QStringLiteral("Ctrl+Shift+K")),
                                              &EditorMain::clear_search_highlight);
}

void EditorMain::edit_find()
{
    if (!_command_target(Need::WholeText))
        return;
    bool ok = false;
    const QString text = prompter().getText(this, QStringLiteral("Find"), QStringLiteral("Find:"),
                                            QString(), &ok);
    if (!ok || text.isEmpty())
        return;
    _find_all(text);
}

void EditorMain::_find_all(const QString &text)
{
    CodeEditor *editor = _current();
    if (!editor || text.isEmpty())
        return;
    editor->_search_results.clear();
    editor->_current_search_index = -1;
    // The text searched and the results are copies as big as the document; memory
    // running out here ends the search, not the program.
    try {
        editor->_search_results = TextSearch::find_all(plain_text(editor), text);
    } catch (const std::bad_alloc &) {
        editor->_search_results = {};
        QPointer<CodeEditor> guard(editor);
        prompter().critical(this, QStringLiteral("Find"), NoMemoryToSearch);
        if (guard)
            editor->clear_search_highlight();
        return;
    }
    if (editor->_search_results.isEmpty()) {
        QPointer<CodeEditor> guard(editor);
        prompter().information(this, QStringLiteral("Find"), QStringLiteral("No occurrences found."));
        if (guard)
            editor->clear_search_highlight();
        return;
    }
    try {
        editor->_search_highlights.set(editor->_search_results, mark_format(FindMarkColor));
    } catch (const std::bad_alloc &) {
        // The results are there; only their marks did not fit.
        editor->_search_highlights.clear();
    }
    editor->highlight_current_line();
    editor->_current_search_index = 0;
    _select_search_result(editor, 0);
    _show_status(QStringLiteral("Found %1 occurrence(s). Use Find Next/Previous to navigate.")
                     .arg(editor->_search_results.size()),
                 3000);
}

void EditorMain::_select_search_result(CodeEditor *editor, int index)
{
    // The results describe the text as it was searched; after edits one may lie beyond
    // the end, and the cursor then goes only as far as the text allows.
    const auto [start, length] = editor->_search_results.at(index);
    const int last = editor->document()->characterCount() - 1;
    QTextCursor cursor = editor->textCursor();
    if (start >= 0 && start <= last) {
        cursor.setPosition(start);
        if (start + length <= last)
            cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    }
    editor->setTextCursor(cursor);
    editor->centerCursor();
}

void EditorMain::_find_again(bool forward)
{
    CodeEditor *editor = _command_target(Need::WholeText);
    if (!editor)
        return;
    if (editor->_search_results.isEmpty()) {
        // A selection stands in for a search text; one over two lines holds U+2029 where
        // the plain text has LF, and so finds nothing.
        const QString selected = editor->textCursor().selectedText();
        if (!selected.isEmpty())
            _find_all(selected);
        return;
    }
    const int count = int(editor->_search_results.size());
    editor->_current_search_index = TextSearch::step_index(editor->_current_search_index, count, forward);
    _select_search_result(editor, editor->_current_search_index);
    _show_status(QStringLiteral("Result %1 of %2").arg(editor->_current_search_index + 1).arg(count), 2000);
}

void EditorMain::edit_find_next()
{
    _find_again(true);
}

void EditorMain::edit_find_previous()
{
    _find_again(false);
}

void EditorMain::clear_search_highlight()
{
    CodeEditor *editor = _command_target(Need::Editor);
    if (!editor)
        return;
    // Only the marks go; Find Next and Find Previous still step through the results.
    editor->clear_search_highlight();
    _show_status(QStringLiteral("Search highlight cleared."), 2000);
}

void EditorMain::edit_replace()
{
    QPointer<CodeEditor> editor = _command_target(Need::WholeText);
    if (!editor)
        return;
    bool ok = false;
    const QString find = prompter().getText(this, QStringLiteral("Replace"), QStringLiteral("Find:"),
                                            QString(), &ok);
    if (!ok || find.isEmpty())
        return;
    const QString replacement = prompter().getText(this, QStringLiteral("Replace"),
                                                   QStringLiteral("Replace with:"), QString(), &ok);
    if (!ok)
        return;
    const QMessageBox::StandardButton choice = prompter().message_box(
        nullptr, QMessageBox::NoIcon, QStringLiteral("Replace Options"),
        QStringLiteral("Match whole words only?"),
        QStringLiteral("If Yes, 'def' will only match 'def' as a complete word, not 'define' or 'ifdef'"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if ((choice != QMessageBox::Yes && choice != QMessageBox::No) || !editor)
        return;

    QList<int> positions;
    QString question;
    try {
        const QString text = plain_text(editor);
        positions = TextSearch::replace_positions(text, find, choice == QMessageBox::Yes);
        if (!positions.isEmpty())
            question = QStringLiteral("Found %1 occurrence(s).\n\nPreview:\n%2\n\nReplace all?")
                           .arg(QString::number(positions.size()), TextSearch::replace_preview(text, positions));
    } catch (const std::bad_alloc &) {
        prompter().critical(this, QStringLiteral("Replace"), NoMemoryToReplace);
        return;
    }
    if (positions.isEmpty()) {
        prompter().information(this, QStringLiteral("Replace"), QStringLiteral("No occurrences found."));
        return;
    }
    const QMessageBox::StandardButton answer =
        prompter().question(this, QStringLiteral("Replace Confirmation"), question,
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer != QMessageBox::Yes || !editor)
        return;
    if (!_replace_at(editor, positions, int(find.size()), replacement)) {
        prompter().critical(this, QStringLiteral("Replace"), NoMemoryToReplace);
        return;
    }
    prompter().information(this, QStringLiteral("Replace"),
                           QStringLiteral("Replaced %1 occurrence(s).\n\nUse Find Next/Previous to "
                                          "navigate through replaced items.")
                               .arg(positions.size()));
}

bool EditorMain::_replace_at(CodeEditor *editor, const QList<int> &positions, int findLength,
                             const QString &replacement)
{
    // The stretch from the first occurrence to the end of the last is built anew in one
    // pass and put in as one edit: one undo step, and time and memory linear in the text
    // however many occurrences there are (an edit for each would grow the undo stack by
    // one command each). The stretch comes from the raw text, so a no-break space or a
    // line separator between occurrences stays what it is.
    QString span;
    QList<QPair<int, int>> results;
    try {
        span = TextSearch::replaced_span(editor->document()->toRawText(), positions, findLength, replacement);
        results = TextSearch::replaced_results(positions, findLength, int(replacement.size()));
    } catch (const std::bad_alloc &) {
        return false;
    }
    // The document is not safe against running out of memory in the middle of an edit:
    // an edit that would not fit is not started.
    QTextDocument *document = editor->document();
    const qint64 characters = document->characterCount();
    const qint64 lines_replaced = document->findBlock(positions.last() + findLength).blockNumber()
                                  - document->findBlock(positions.first()).blockNumber();
    if (!MemoryHeadroom::fits(MemoryHeadroom::edit_estimate(characters, span.size(), lines_replaced,
                                                            MemoryHeadroom::line_breaks(span))))
        return false;
    QTextCursor cursor = editor->textCursor();
    cursor.beginEditBlock();
    cursor.setPosition(positions.first());
    cursor.setPosition(positions.last() + findLength, QTextCursor::KeepAnchor);
    cursor.insertText(span);
    cursor.endEditBlock();
    span = QString();
    editor->document()->setModified(true);
    _retitle(editor);

    editor->_search_results = std::move(results);
    editor->_current_search_index = 0;
    try {
        editor->_search_highlights.set(editor->_search_results, mark_format(ReplaceMarkColor));
    } catch (const std::bad_alloc &) {
        editor->_search_highlights.clear();
    }
    editor->highlight_current_line();
    _select_search_result(editor, 0);
    return true;
}
