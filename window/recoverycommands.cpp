// Recovery journals: each editor's unsaved changes kept on disk as they are made, and
// the documents a crash or a kill left unsaved offered back at the next start.
#include "window/editormain.h"

#include "editor/codeeditor.h"
#include "editor/progressiveloader.h"
#include "text/recoveryjournal.h"
#include "window/journalkeeper.h"
#include "window/prompter.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextDocument>

namespace {

LineEnd line_end_named(const QString &name)
{
    if (name == QLatin1String("crlf"))
        return LineEnd::CrLf;
    if (name == QLatin1String("cr"))
        return LineEnd::Cr;
    return LineEnd::Lf;
}

QString when_text(qint64 ms)
{
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms), QLocale::ShortFormat);
}

// One line of the question's list: the document's name, when it was last edited and how
// much it changed, and what is special about it.
QString recovery_line(const RecoveredDocument &document)
{
    QString line = QStringLiteral("%1: last edited %2, %3 characters added, %4 removed")
                       .arg(EditorMain::display_name(document.header.path), when_text(document.last_edit_ms))
                       .arg(document.inserted)
                       .arg(document.removed);
    if (document.source_changed)
        line += QStringLiteral(" (its file changed on disk since: it opens as a new document)");
    if (document.damaged)
        line += QStringLiteral(" (the journal is damaged: what is whole of it is recovered)");
    return line;
}

} // namespace

void EditorMain::_journal_editor(CodeEditor *editor)
{
    if (editor->findChild<JournalKeeper *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    if (recovery_folder.isEmpty())
        recovery_folder = RecoveryJournal::default_folder();
    auto *keeper = new JournalKeeper(editor, recovery_folder);
    keeper->copy_limit = tuning.threshold;
}

QString EditorMain::recovery_question_text(int documents)
{
    if (documents == 1)
        return QStringLiteral("Quillmire closed without saving 1 document. Recover it?");
    return QStringLiteral("Quillmire closed without saving %1 documents. Recover them?").arg(documents);
}

void EditorMain::offer_recovery()
{
    // Once per running window: a second launch handed over here does not ask again.
    if (std::exchange(_recovery_offered, true))
        return;
    if (recovery_folder.isEmpty())
        recovery_folder = RecoveryJournal::default_folder();
    QList<RecoveredDocument> usable;
    QStringList lines;
    QStringList skipped;
    for (RecoveredDocument &document : RecoveryJournal::scan(recovery_folder)) {
        if (document.ok) {
            lines << recovery_line(document);
            usable.append(std::move(document));
        } else {
            skipped << QStringLiteral("%1 (%2)").arg(QFileInfo(document.file).fileName(), document.problem);
        }
    }
    // A journal that is not the user's, a link or unreadable is never followed: it is told of
    // and left where it is.
    if (!skipped.isEmpty())
        _show_status(QStringLiteral("Recovery journals not read: %1").arg(skipped.join(QStringLiteral("; "))), 10000);
    if (usable.isEmpty())
        return;
    if (!skipped.isEmpty())
        lines << QStringLiteral("Not read: %1").arg(skipped.join(QStringLiteral("; ")));
    const QMessageBox::StandardButton answer = prompter().recovery_question(
        this, QStringLiteral("Recover Unsaved Documents"), recovery_question_text(int(usable.size())),
        lines.join(QLatin1Char('\n')));
    if (answer == QMessageBox::Cancel)
        return;   // Later: the journals stay for the next start
    for (const RecoveredDocument &document : usable) {
        // The recovered tab keeps a journal of its own from its first moment.
        if (answer == QMessageBox::Yes)
            _open_recovered(document);
        QFile::remove(document.file);
    }
}

CodeEditor *EditorMain::_open_recovered(const RecoveredDocument &document)
{
    const JournalHeader &header = document.header;
    // Both are offered: the file as it is now in its tab, the recovered text beside it.
    if (document.source_changed && QFileInfo(header.path).isFile())
        _open_in_tabs(left_tabs, header.path);
    CodeEditor *editor = _new_tab(left_tabs, document.text);
    // A big text goes in in slices: the tab is bound once all of it is in.
    if (editor->is_loading())
        connect(editor->loader, &ProgressiveLoader::finished, editor,
                [this, editor, document] { _bind_recovered(editor, document); });
    else
        _bind_recovered(editor, document);
    return editor;
}

void EditorMain::_bind_recovered(CodeEditor *editor, const RecoveredDocument &document)
{
    const JournalHeader &header = document.header;
    // A file changed since is left as it is: the recovered text is a new document beside it.
    if (!header.path.isEmpty() && !document.source_changed) {
        editor->path = header.path;
        _remember_disk_stamp(editor);
    }
    if (!header.codec.isEmpty())
        editor->encoding = header.codec;
    editor->line_end = line_end_named(header.line_end);
    if (!header.mode.isEmpty())
        editor->set_mode(header.mode, dark_mode);
    // Off and on again, so the document is modified and its keeper starts a journal
    // whatever the fill left the state at.
    editor->document()->setModified(false);
    editor->document()->setModified(true);
    QString text = QStringLiteral("Recovered from the unsaved changes of %1.").arg(when_text(document.last_edit_ms));
    if (document.source_changed)
        text += QStringLiteral(" Its file %1 changed on disk since, so this is a new document; the file is as it is on disk.")
                    .arg(header.path);
    if (document.damaged)
        text += QStringLiteral(" The journal was damaged (%1): the last changes may be missing.").arg(document.problem);
    editor->show_notice(text);
    _retitle(editor);
    _update_encoding_status(editor);
}
