// Print and Save text as PDF, with or without line numbers.
#include "window/editormain.h"

#include "editor/codeeditor.h"
#include "editor/pythonhighlighter.h"
#include "text/memoryheadroom.h"
#include "tools/pdfexport.h"
#include "window/prompter.h"

#include <QAction>
#include <QGuiApplication>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>

#include <new>

namespace {

// What a copy of a document coloured throughout takes, measured with Qt 6.4, with room.
constexpr qint64 ColouredPrintBytesPerCharacter = 32;

const QString LineNumbersQuestion = QStringLiteral(
    "Include line numbers?\n\nYes = code with line numbers\nNo = document without line numbers");

} // namespace

void EditorMain::_create_print_actions()
{
    // The platform's Print key and Ctrl+P are one key here; it belongs to Print, the
    // command a user expects behind it.
    print_act = _make_action(QStringLiteral("Print"), QKeySequence::Print, &EditorMain::file_print);
    save_as_pdf_act = _make_action(QStringLiteral("Save text as PDF"), QKeySequence(),
                                   &EditorMain::file_save_as_pdf);
}

// Yes: with line numbers, No: without, Cancel: no answer.
std::optional<bool> EditorMain::_ask_line_numbers(const QString &title)
{
    const QMessageBox::StandardButton answer = prompter().question(
        this, title, LineNumbersQuestion, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
        QMessageBox::No);
    if (answer == QMessageBox::Yes)
        return true;
    if (answer == QMessageBox::No)
        return false;
    return std::nullopt;
}

void EditorMain::_print_rendering(CodeEditor *editor, bool numbered, QPrinter &printer)
{
    if (numbered)
        _print_with_line_numbers(editor, &printer);
    else
        _print_document(editor, printer);
}

void EditorMain::_print_document(CodeEditor *editor, QPrinter &printer)
{
    // Qt prints a copy of the document with the formats its lines hold now. A document
    // coloured only where shown holds them on a few lines; the print is made from a copy
    // coloured throughout instead, so it comes out as a small document's does.
    auto *python = qobject_cast<PythonHighlighter *>(editor->_highlighter);
    if (!python || !python->colours_where_shown()) {
        editor->document()->print(&printer);
        return;
    }
    // The coloured copy costs about 25 bytes a character (its blocks, layouts and
    // formats: 4.9 GB for 200 M characters) on top of Qt's own print. When that is not
    // to be had, the print is made as before, coloured where shown, and the user is told.
    const qint64 need = qint64(editor->document()->characterCount()) * ColouredPrintBytesPerCharacter;
    std::unique_ptr<QTextDocument> coloured;
    // A big document keeps the window busy for a while: copying it, colouring every
    // line and Qt's laying out of every page all happen before the first page comes out.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        if (MemoryHeadroom::fits(need))
            coloured = python->coloured_copy(*editor->document());
    } catch (const std::bad_alloc &) {
        coloured.reset();
    }
    if (coloured) {
        coloured->print(&printer);
        coloured.reset();
    } else {
        _show_status(QStringLiteral("Not enough memory to colour every line: only the lines shown were printed in colour."),
                     10000);
        editor->document()->print(&printer);
    }
    QGuiApplication::restoreOverrideCursor();
}

void EditorMain::_print_with_line_numbers(CodeEditor *editor, QPrinter *printer)
{
    // The document's own lines, as its ruler counts them.
    QTextDocument numbered;
    // The numbers and the code line up only in a fixed-width font.
    numbered.setDefaultFont(CodeEditor::default_font());
    QTextCursor cursor(&numbered);
    cursor.insertText(PdfExport::line_numbered_text(editor->document_text()));
    numbered.print(printer);
}

void EditorMain::file_print()
{
    CodeEditor *editor = _command_target(Need::WholeText);
    if (!editor)
        return;
    const std::optional<bool> numbered = _ask_line_numbers(QStringLiteral("Print Options"));
    if (!numbered)
        return;
    QPrinter printer(QPrinter::HighResolution);
    if (!prompter().print_dialog(&printer, this))
        return;
    _print_rendering(editor, *numbered, printer);
}

void EditorMain::file_save_as_pdf()
{
    CodeEditor *editor = _command_target(Need::WholeText, QStringLiteral("Save as PDF"), QStringLiteral("No document open."));
    if (!editor)
        return;
    const std::optional<bool> numbered = _ask_line_numbers(QStringLiteral("PDF Options"));
    if (!numbered)
        return;
    const QString suggested = PdfExport::suggested_pdf_name(tab_title_for(editor->path, false));
    const QString path = prompter().getSaveFileName(this, QStringLiteral("Save as PDF"), suggested,
                                                    QStringLiteral("PDF Files (*.pdf)"));
    if (path.isEmpty())
        return;
    const PdfExport::Result written = PdfExport::write_pdf(
        path, [this, editor, numbered](QPrinter &printer) { _print_rendering(editor, *numbered, printer); });
    if (!written.ok) {
        prompter().critical(this, QStringLiteral("PDF Error"), written.error);
        return;
    }
    _show_status(QStringLiteral("Saved as PDF: %1").arg(path), 3000);
    prompter().information(this, QStringLiteral("Save as PDF"), QStringLiteral("Document saved to:\n%1").arg(path));
}
