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

// What Qt's print of a document takes, and a copy of it coloured throughout on top,
// measured with Qt 6.4 (printing 1 M characters of coloured code took 130 MB), with room.
constexpr qint64 PrintBytesPerCharacter = 112;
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

bool EditorMain::_memory_to_print(CodeEditor *editor, bool numbered, const QString &title)
{
    // The numbered print is a second document of the text and its numbers.
    const qint64 characters = editor->document()->characterCount();
    if (MemoryHeadroom::fits(characters * PrintBytesPerCharacter * (numbered ? 2 : 1)))
        return true;
    prompter().critical(this, title, QStringLiteral("Not enough memory to print the document."));
    return false;
}

QString EditorMain::_print_rendering(CodeEditor *editor, bool numbered, QPrinter &printer)
{
    if (!numbered)
        return _print_document(editor, printer);
    _print_with_line_numbers(editor, &printer);
    return QString();
}

QString EditorMain::_print_document(CodeEditor *editor, QPrinter &printer)
{
    // Qt prints a copy of the document with the formats its lines hold now. A document
    // coloured only where shown holds them on a few lines; the print is made from a copy
    // coloured throughout instead, so it comes out as a small document's does.
    auto *python = qobject_cast<PythonHighlighter *>(editor->_highlighter);
    if (!python || !python->colours_where_shown()) {
        editor->document()->print(&printer);
        return QString();
    }
    // The coloured copy costs about 25 bytes a character (its blocks, layouts and
    // formats: 4.9 GB for 200 M characters) on top of Qt's own print. When that is not
    // to be had, the print is made as before, coloured where shown, and the user is told.
    const qint64 need = qint64(editor->document()->characterCount())
                        * (PrintBytesPerCharacter + ColouredPrintBytesPerCharacter);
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
    QString note;
    if (coloured) {
        coloured->print(&printer);
        coloured.reset();
    } else {
        note = QStringLiteral("Not enough memory to colour every line: only the lines shown were printed in colour.");
        editor->document()->print(&printer);
    }
    QGuiApplication::restoreOverrideCursor();
    return note;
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
    if (!_memory_to_print(editor, *numbered, QStringLiteral("Print Error")))
        return;
    QPrinter printer(QPrinter::HighResolution);
    if (!prompter().print_dialog(&printer, this))
        return;
    if (const QString note = _print_rendering(editor, *numbered, printer); !note.isEmpty())
        _show_status(note, 10000);
}

void EditorMain::file_save_as_pdf()
{
    CodeEditor *editor = _command_target(Need::WholeText, QStringLiteral("Save as PDF"), QStringLiteral("No document open."));
    if (!editor)
        return;
    const std::optional<bool> numbered = _ask_line_numbers(QStringLiteral("PDF Options"));
    if (!numbered || !_memory_to_print(editor, *numbered, QStringLiteral("PDF Error")))
        return;
    const QString suggested = PdfExport::suggested_pdf_name(tab_title_for(editor->path, false));
    const QString path = prompter().getSaveFileName(this, QStringLiteral("Save as PDF"), suggested,
                                                    QStringLiteral("PDF Files (*.pdf)"));
    if (path.isEmpty())
        return;
    QString note;
    const PdfExport::Result written = PdfExport::write_pdf(path, [this, editor, numbered, &note](QPrinter &printer) {
        note = _print_rendering(editor, *numbered, printer);
    });
    if (!written.ok) {
        prompter().critical(this, QStringLiteral("PDF Error"), written.error);
        return;
    }
    _show_status(QStringLiteral("Saved as PDF: %1").arg(path), 3000);
    QString text = QStringLiteral("Document saved to:\n%1").arg(path);
    if (!note.isEmpty())
        text += QStringLiteral("\n\n") + note;
    prompter().information(this, QStringLiteral("Save as PDF"), text);
}
