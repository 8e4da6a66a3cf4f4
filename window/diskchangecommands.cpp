// A document's file changed by another program, and a Save that would change a file
// nobody edited: what each tab knows of its file, the notice when the file changed, the
// question before Save writes over it, and Reload.
#include "window/editormain.h"

#include "editor/codeeditor.h"
#include "editor/documentnotice.h"
#include "editor/progressiveloader.h"
#include "text/diskstamp.h"
#include "text/lineends.h"
#include "text/readreport.h"
#include "text/textcodec.h"
#include "window/prompter.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>

namespace {

QTabWidget *pane_of(QTabWidget *left, QTabWidget *right, QWidget *editor)
{
    if (left->indexOf(editor) >= 0)
        return left;
    return right->indexOf(editor) >= 0 ? right : nullptr;
}

// "FF FE": bytes as the notices write them.
QString spaced_hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QByteArray file_head(const QString &path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(size) : QByteArray();
}

bool notice_shows(const CodeEditor *editor, const QString &text)
{
    return editor->_notice && !editor->_notice->isHidden() && !text.isEmpty() && editor->_notice->text() == text;
}

} // namespace

void EditorMain::_remember_disk_stamp(CodeEditor *editor, bool read)
{
    editor->disk_stamp = DiskStamp::read(editor->path);
    editor->file_is_as_read = read;
    editor->file_reads_back = read;
    editor->disk_change_told.reset();
    if (notice_shows(editor, editor->disk_notice_text))
        editor->_notice->dismiss();
    editor->disk_notice_text.clear();
    if (!_disk_watcher) {
        _disk_watcher = new QFileSystemWatcher(this);
        connect(_disk_watcher, &QFileSystemWatcher::fileChanged, this, [this] { _check_disk_changes(); });
    }
    // Watched anew: the file may be another one now (a save renames a new file over it),
    // and the watcher follows the one it was given.
    if (!editor->path.isEmpty()) {
        _disk_watcher->removePath(editor->path);
        if (editor->disk_stamp->exists)
            _disk_watcher->addPath(editor->path);
    }
    // Other tabs on the same file learn of a save here: the watch they shared was just
    // given to the new file.
    for (CodeEditor *other : _all_editors()) {
        if (other != editor)
            _check_disk_change(other);
    }
}

void EditorMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        _check_disk_changes();
}

void EditorMain::_renew_disk_notice(CodeEditor *editor)
{
    // Whether Reload drops edits follows the modified state; the look at the file waits
    // until the step that changed the state (a save, say) has stamped the file.
    if (notice_shows(editor, editor->disk_notice_text))
        QTimer::singleShot(0, editor, [this, editor] { _check_disk_change(editor); });
}

void EditorMain::_check_disk_changes()
{
    for (CodeEditor *editor : _all_editors())
        _check_disk_change(editor);
}

void EditorMain::_check_disk_change(CodeEditor *editor)
{
    // A loading document is stamped once its file is read; an old tab being reloaded
    // is about to go.
    if (!editor || editor->path.isEmpty() || !editor->disk_stamp || editor->is_loading()
        || _being_reloaded.contains(editor))
        return;
    const DiskStamp now = DiskStamp::read(editor->path);
    if (!now.changed_since(*editor->disk_stamp)) {
        if (notice_shows(editor, editor->disk_notice_text))
            editor->_notice->dismiss();
        return;
    }
    // A notice dismissed stays away until the file changes again.
    if (now == editor->disk_change_told && !notice_shows(editor, editor->disk_notice_text))
        return;
    if (_disk_watcher && now.exists && !now.same_file(editor->disk_change_told.value_or(*editor->disk_stamp))) {
        _disk_watcher->removePath(editor->path);
        _disk_watcher->addPath(editor->path);
    }
    const QString name = base_name(editor->path);
    QString text;
    if (!now.exists)
        text = QStringLiteral("%1 is no longer on disk. Save writes it again.").arg(name);
    else if (editor->document()->isModified())
        text = QStringLiteral("%1 changed on disk. Reload reads it again and drops the edits made in this tab.")
                   .arg(name);
    else
        text = QStringLiteral("%1 changed on disk.").arg(name);
    editor->disk_change_told = now;
    editor->disk_notice_text = text;
    DocumentNotice *notice = editor->show_notice(text, now.exists ? QStringLiteral("Reload") : QString());
    // This notice is about the file on disk, not about its line endings.
    notice->set_line_end_action(QString());
    disconnect(notice, &DocumentNotice::action_clicked, this, nullptr);
    connect(notice, &DocumentNotice::action_clicked, this, [this, editor] { _reload_from_disk(editor); });
}

bool EditorMain::_confirm_save_to_disk(CodeEditor *editor)
{
    const DiskStamp now = DiskStamp::read(editor->path);
    const QString name = base_name(editor->path);
    if (editor->disk_stamp && now.changed_since(*editor->disk_stamp)) {
        if (!now.exists) {
            prompter().information(this, QStringLiteral("File Deleted"),
                                   QStringLiteral("%1 is no longer on disk; Save creates it again.").arg(name));
            return true;
        }
        const QMessageBox::StandardButton answer = prompter().overwrite_reload_question(
            this, QStringLiteral("File Changed on Disk"),
            QStringLiteral("%1 has changed on disk since it was opened.").arg(name));
        if (answer == QMessageBox::Reset) {
            // After the question's caller is done with the editor this replaces.
            QTimer::singleShot(0, editor, [this, editor] { _reload_from_disk(editor); });
        }
        return answer == QMessageBox::Save;
    }
    if (editor->document()->isModified() || !editor->file_is_as_read || !now.exists)
        return true;
    const QStringList changes = _unedited_save_changes(editor);
    if (changes.isEmpty())
        return true;
    const QString question = QStringLiteral("Save will change %1 although it was not edited: %2.\n\nSave anyway?")
                                 .arg(name, joined_list(changes));
    if (prompter().save_anyway_question(this, QStringLiteral("File Will Change"), question) != QMessageBox::Save)
        return false;
    // The user was told what opening removed; the question about it is not asked again.
    editor->ask_about_read_losses = false;
    return true;
}

QStringList EditorMain::_unedited_save_changes(CodeEditor *editor) const
{
    // From what opening reported and the file's first bytes: nothing here reads a big
    // file again.
    QStringList changes;
    const std::optional<TextCodec> codec = TextCodec::for_name(editor->encoding);
    if (!codec)
        return changes;
    const ReadReport &report = editor->read_report;
    const QByteArray mark = _mark_to_write(editor, *codec);
    if (!mark.isEmpty() && !file_head(editor->path, mark.size()).startsWith(mark)) {
        changes << (report.utf16_without_mark
                        ? QStringLiteral("it was read as UTF-16 by a guess, and Save writes the byte-order mark %1 "
                                         "before its bytes")
                        : QStringLiteral("Save writes the byte-order mark %1 before its bytes"))
                       .arg(spaced_hex(mark));
    }
    if (report.codec == editor->encoding && report.lost_file_content())
        changes << QStringLiteral("opening %1, which the file still holds and Save leaves out")
                       .arg(report.lost_content_phrase());
    if (report.codec == editor->encoding && report.cleaned.no_break_spaces)
        changes << counted(report.cleaned.no_break_spaces, "no-break space is written as a space",
                           "no-break spaces are written as spaces");
    if (!line_end_notice(editor->file_line_ends, editor->line_end).isEmpty())
        changes << QStringLiteral("its lines end in %1 in the file, and Save writes %2")
                       .arg(line_end_counts_phrase(editor->file_line_ends), line_end_name(editor->line_end));
    return changes;
}

QByteArray EditorMain::_mark_to_write(CodeEditor *editor, const TextCodec &codec) const
{
    const QByteArray own = codec.byte_order_mark();
    if (!own.isEmpty() || editor->read_report.codec != editor->encoding)
        return own;
    return editor->read_report.kept_mark();
}

CodeEditor *EditorMain::_switch_to_open_file(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const DiskStamp stamp = DiskStamp::read(path);
    for (CodeEditor *editor : _all_editors()) {
        if (editor->path.isEmpty() || _being_reloaded.contains(editor))
            continue;
        const bool same = (!canonical.isEmpty() && QFileInfo(editor->path).canonicalFilePath() == canonical)
                          || stamp.same_file(DiskStamp::read(editor->path));
        if (!same)
            continue;
        QTabWidget *pane = pane_of(left_tabs, right_tabs, editor);
        pane->setCurrentWidget(editor);
        editor->setFocus();
        _update_encoding_status(editor);
        return editor;
    }
    return nullptr;
}

void EditorMain::_reload_from_disk(CodeEditor *editor)
{
    QTabWidget *pane = editor ? pane_of(left_tabs, right_tabs, editor) : nullptr;
    if (!pane || _being_reloaded.contains(editor))
        return;
    // The open skips this tab when it looks for one already showing the file.
    _being_reloaded.append(editor);
    CodeEditor *fresh = _open_in_tabs(pane, editor->path);
    if (!fresh) {   // the Open Error told why; the tab stays as it was
        _being_reloaded.removeAll(editor);
        return;
    }
    _move_tab_within(pane, pane->indexOf(fresh), pane->indexOf(editor) + 1);
    QPointer<CodeEditor> old = editor;
    auto replace = [this, old, fresh] {
        _being_reloaded.removeAll(old);
        QTabWidget *pane = old ? pane_of(left_tabs, right_tabs, old) : nullptr;
        if (!pane)
            return;
        const int index = pane->indexOf(old);
        pane->removeTab(index);
        old->deleteLater();
        if (pane->indexOf(fresh) >= 0)
            _move_tab_within(pane, pane->indexOf(fresh), index);
        fresh->setFocus();
    };
    if (!fresh->loader) {
        replace();
        return;
    }
    // A big file: the old tab stays, not editable, until the new one is wholly in; a
    // read that fails or is stopped closes the new tab and gives the old one back.
    old->setReadOnly(true);
    connect(fresh->loader, &ProgressiveLoader::finished, fresh, replace);
    connect(fresh, &QObject::destroyed, this, [this, old] {
        if (old && _being_reloaded.removeAll(old) > 0)
            old->setReadOnly(false);
    });
}
