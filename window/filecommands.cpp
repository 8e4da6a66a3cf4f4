// Open, Save, Save As and the unsaved-changes question.
#include "window/editormain.h"

#include "editor/codeeditor.h"
#include "editor/progressiveloader.h"
#include "text/backgroundread.h"
#include "text/backgroundrelease.h"
#include "text/fileprobe.h"
#include "text/lineends.h"
#include "text/piecereader.h"
#include "text/safefilewriter.h"
#include "text/saveslicer.h"
#include "text/textcodec.h"
#include "text/textfile.h"
#include "window/dialogfolder.h"
#include "window/journalkeeper.h"
#include "window/prompter.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>

#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <optional>

namespace {


// The extension is the last component's text from its last dot on; dots that start the
// component do not count, so ".py" alone has none.
QString extension_of(const QString &path)
{
    QString name = EditorMain::base_name(path);
    qsizetype lead = 0;
    while (lead < name.size() && name.at(lead) == QLatin1Char('.'))
        ++lead;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= lead && lead < name.size() ? name.mid(dot) : QString();
}

bool is_python_path(const QString &path)
{
    const QString extension = extension_of(path).toLower();
    return extension == QLatin1String(".py") || extension == QLatin1String(".pyw");
}

// An existing folder a file dialog may start in: never one of the kernel's pseudo file
// systems, whose entries can block the dialog for good.
bool is_existing_folder(const QString &folder)
{
    return !DialogFolder::usable_folder(folder).isEmpty();
}

} // namespace

void EditorMain::_create_file_actions()
{
    open_act = _make_action(QStringLiteral("Open"), QKeySequence::Open, &EditorMain::file_open);
    save_act = _make_action(QStringLiteral("Save"), QKeySequence::Save, &EditorMain::file_save);
    save_as_act = _make_action(QStringLiteral("Save As"), QKeySequence(QStringLiteral("Ctrl+Shift+S")),
                               &EditorMain::file_save_as);
}

CodeEditor *EditorMain::_open_in_tabs(QTabWidget *pane, const QString &path)
{
    // A file too big for the memory left ends in the box, with no tab, instead of an
    // abort that would lose every other document. Whatever the failed open added to
    // the pane goes again.
    if (CodeEditor *open = _switch_to_open_file(path)) {
        _remember_recent(open->path);
        return open;
    }
    const int tabs_before = pane->count();
    _offer_backup_copies(path);
    try {
        return _read_into_tab(pane, path);
    } catch (const std::bad_alloc &) {
        while (pane->count() > tabs_before) {
            QWidget *added = pane->widget(pane->count() - 1);
            pane->removeTab(pane->count() - 1);
            delete added;
        }
        prompter().critical(this, QStringLiteral("Open Error"),
                            no_memory_to_open(path));
        return nullptr;
    }
}

CodeEditor *EditorMain::_read_into_tab(QTabWidget *pane, const QString &path)
{
    // A big file is read and decoded on a thread of its own, so the tab and the window
    // answer at once; the text then goes in in slices.
    const qint64 size = QFileInfo(path).size();
    if (size >= tuning.threshold)
        return _read_into_tab_in_background(pane, path, size);
    OpenedText opened = read_for_editing(path);
    if (!opened.ok) {
        prompter().critical(this, QStringLiteral("Open Error"), opened.error);
        return nullptr;
    }
    CodeEditor *editor = _new_tab(pane, std::move(opened.text));
    _bind_opened(editor, path, opened.codec, opened.report);
    return editor;
}

void EditorMain::_bind_opened(CodeEditor *editor, const QString &path, const QString &codec,
                              const ReadReport &report)
{
    editor->path = path;
    editor->encoding = codec;
    editor->file_line_ends = report.line_ends;
    editor->line_end = _line_end_for_opened(report.line_ends);
    editor->document()->setModified(false);
    _remember_disk_stamp(editor, true);
    // A big file took its mode when its tab was made, so that its first screen is
    // coloured already; setting it again would only start the colouring over.
    const QString mode = is_python_path(path) ? QStringLiteral("python") : QStringLiteral("plain text");
    if (editor->current_mode != mode)
        editor->set_mode(mode, dark_mode);
    _retitle(editor);
    _set_target_editor(editor);
    _update_encoding_status(editor);
    _remember_recent(path);
    if (codec != QLatin1String("utf-8") && codec != default_encoding)
        _show_status(QStringLiteral("Opened with %1 encoding").arg(TextCodec::upper_name(codec)), 4000);
    _show_read_notice(editor, report);
}

CodeEditor *EditorMain::_read_into_tab_in_background(QTabWidget *pane, const QString &path, qint64 size)
{
    CodeEditor *editor = _new_tab(pane);
    editor->path = path;
    _retitle(editor);
    ProgressiveLoader *loader = _start_progressive_fill(editor, QString(), false);
    editor->set_mode(is_python_path(path) ? QStringLiteral("python") : QStringLiteral("plain text"), dark_mode);
    // The first screen comes from the file's beginning, before the whole is read.
    HeadText head = read_head_for_editing(path);
    if (!head.text.isEmpty()) {
        // The ruler is sized for the whole file's lines, guessed from the head's.
        const qint64 lines = head.text.count(QLatin1Char('\n')) * size / qMax<qint64>(1, head.bytes);
        editor->reserve_ruler_for(int(qMin<qint64>(lines + 1, INT_MAX)));
        loader->show_head(std::move(head.text));
    }
    loader->expect_characters(size);
    auto job = std::make_shared<BackgroundRead>(path, tuning.read_piece_bytes, size);
    QThread *reader = BackgroundRead::reader_thread(job, this);
    // The loader asks for text when it has put in all it has; the reader finishing
    // brings the rest. Once the read is done, the tab is bound to its file.
    auto ended = std::make_shared<bool>(false);
    auto take = [this, editor, loader, job, ended, path] {
        if (*ended)
            return;
        std::deque<QString> ready;
        const bool done = job->take_ready(ready);
        if (done && !job->result.ok) {
            *ended = true;
            _close_failed_load(editor);
            prompter().critical(this, QStringLiteral("Open Error"),
                                job->out_of_memory ? no_memory_to_open(path) : job->result.error);
            return;
        }
        for (QString &piece : ready)
            loader->append(std::move(piece));
        if (!done)
            return;
        *ended = true;
        editor->reserve_ruler_for(int(qMin<qsizetype>(job->result.lines, INT_MAX)));
        loader->end_of_text();
        _bind_opened(editor, path, job->result.codec, job->result.report);
        if (job->result.grew)
            _show_growth_notice(editor, job->result.report);
    };
    connect(reader, &QThread::finished, loader, take);
    connect(loader, &QObject::destroyed, reader, [job] { job->abandon(); });
    connect(loader, &ProgressiveLoader::text_needed, loader, take);
    // Without a thread (memory is short) the file was read here.
    if (!job->start(reader))
        take();
    return editor;
}

void EditorMain::_show_growth_notice(CodeEditor *editor, const ReadReport &report)
{
    // A file being written meanwhile (a log) is read as far as it was long when the open
    // began; a save would write it back that long.
    QString text = QStringLiteral("%1 grew while it was read; the rest was not read.").arg(base_name(editor->path));
    if (report.has_news())
        text += QLatin1Char(' ') + report.notice_text();
    editor->show_notice(text);
}

void EditorMain::_open_external_paths(const QStringList &paths)
{
    _open_in_batch(left_tabs, paths, [this](const QStringList &opened) { _open_each_external_path(opened); });
}

void EditorMain::_open_in_batch(QTabWidget *pane, const QStringList &paths,
                                const std::function<void(const QStringList &)> &open_each)
{
    // Qt's tab bar lays every tab out again for each tab added or retitled, so each
    // tab costs as much as the tabs already there and thousands at once take minutes
    // (1,000 took 52 s). Only the first MaxTabsAtOnce paths open; the box says how many
    // were left. A hidden bar only notes that its layout is stale where it can, so the
    // bar is hidden while they go in.
    const QStringList opened = paths.mid(0, MaxTabsAtOnce);
    const bool batch = opened.size() > 1;
    QTabBar *bar = pane->tabBar();
    const bool bar_shown = bar->isVisible();
    if (batch) {
        setUpdatesEnabled(false);
        bar->hide();
    }
    open_each(opened);
    if (batch) {
        bar->setVisible(bar_shown);
        setUpdatesEnabled(true);
    }
    if (paths.size() > opened.size())
        prompter().information(this, QStringLiteral("Open"),
                               QStringLiteral("Opened the first %1 of %2 files; %3 were not opened.")
                                   .arg(opened.size())
                                   .arg(paths.size())
                                   .arg(paths.size() - opened.size()));
}

void EditorMain::_open_each_external_path(const QStringList &paths)
{
    for (const QString &path : paths) {
        const PathState state = FileProbe::probe(path);
        if (state.kind == PathState::Regular) {
            _open_in_tabs(left_tabs, path);
        } else if (state.kind == PathState::Missing) {
            // A file to be: bound now, created by the first save.
            CodeEditor *editor = _new_tab(left_tabs);
            editor->path = path;
            _remember_disk_stamp(editor);
            _retitle(editor);
        } else if (state.kind == PathState::Unknown) {
            // Not known to be missing (no search permission, a loop of links): an empty
            // tab bound to it could overwrite a file the user cannot see from here.
            _refuse_path(path, state.reason);
        }
    }
}

void EditorMain::_refuse_path(const QString &path, const QString &reason)
{
    prompter().critical(this, QStringLiteral("Open Error"), QStringLiteral("Cannot open %1: %2").arg(path, reason));
}

void EditorMain::file_open()
{
    const QString start = is_existing_folder(last_open_folder) ? last_open_folder : QString();
    const QStringList chosen = prompter().getOpenFileNames(this, QStringLiteral("Open"), start, AllFilesFilter);
    if (chosen.isEmpty())
        return;
    // A pseudo folder is not kept: the folder used before stays the start of the next Open.
    if (const QString folder = QFileInfo(chosen.first()).path(); !DialogFolder::is_pseudo_file_system(folder)) {
        last_open_folder = folder;
        settings.setValue(QStringLiteral("last_open_folder"), last_open_folder);
    }
    CodeEditor *target = _current();
    QTabWidget *pane = target && right_tabs->indexOf(target) >= 0 ? right_tabs : left_tabs;
    _open_in_batch(pane, chosen, [this, pane](const QStringList &opened) {
        for (const QString &path : opened)
            _open_in_tabs(pane, path);
    });
}

namespace {

QString not_enough_memory(const QString &path)
{
    return QStringLiteral("%1: Not enough memory to encode the document").arg(path);
}

// The mark Save writes before the text gives no character when the file is read again:
// the codec's own is skipped, a kept U+FEFF is taken out as opening takes it out.
bool reads_as_nothing(const QByteArray &mark, const QString &codec)
{
    return mark.isEmpty() || TextFile::decode_for_editing(mark, codec).text.isEmpty();
}

} // namespace

SaveCheck EditorMain::_check_save(QStringView text, const TextCodec &codec) const
{
    return check_save(text, codec);
}

bool EditorMain::_write_slices(QStringView text, SafeFileWriter &file, const TextCodec &codec, SaveCheck *check,
                               LineEnd end)
{
    SaveSlicing how;
    how.line_end = end;
    return for_each_save_slice(text, codec, how, [&](SaveSlice &&slice) {
        if (check)
            check->add(slice);
        return file.write_chunk(slice.bytes);
    }).complete;
}

EditorMain::SaveOutcome EditorMain::_write_editor_file(CodeEditor *editor, QString *error, QString *written)
{
    // Running out of memory while the text is taken out or encoded fails the save; the
    // writer then leaves the file as it was, and the document keeps its changes.
    try {
        return _encode_and_write(editor, error, written);
    } catch (const std::bad_alloc &) {
        *error = not_enough_memory(editor->path);
        return SaveOutcome::Failed;
    }
}

EditorMain::SaveOutcome EditorMain::_encode_and_write(CodeEditor *editor, QString *error, QString *written)
{
    // An unknown codec fails here, before the file is touched.
    const std::optional<TextCodec> codec = TextCodec::for_name(editor->encoding);
    if (!codec) {
        *error = TextFile::unknown_codec_message(editor->encoding);
        return SaveOutcome::Failed;
    }
    SafeFileWriter file(editor->path);
    const QByteArray mark = _mark_to_write(editor, *codec);
    if (!file.open() || !file.write_chunk(mark)) {
        *error = file.error();
        return SaveOutcome::Failed;
    }
    // The text is taken out of the document once, in one copy (Qt's public calls that give
    // it in pieces cost ten times as long), and goes out encoded slice by slice, so its
    // bytes are never held whole. The question about losses comes before anything reaches
    // the file: a temporary file is written while the text is checked and takes the
    // file's place only after the answer; a file rewritten in place is checked first.
    // The copy's memory goes back on another thread, whichever way the save ends.
    struct RawText {
        QString text;
        ~RawText() { BackgroundRelease::release(std::move(text)); }
    } raw{editor->document()->toRawText()};
    const QString &text = raw.text;
    SaveCheck check;
    if (file.in_place()) {
        check = _check_save(text, *codec);
        if (!_confirm_lossy_save(editor, check)) {
            file.cancel();
            return SaveOutcome::Cancelled;
        }
        if (!_write_slices(text, file, *codec, nullptr, editor->line_end)) {
            *error = file.error();
            return SaveOutcome::Failed;
        }
    } else {
        if (!_write_slices(text, file, *codec, &check, editor->line_end)) {
            *error = file.error();
            return SaveOutcome::Failed;
        }
        if (!_confirm_lossy_save(editor, check)) {
            file.cancel();
            return SaveOutcome::Cancelled;
        }
    }
    if (!file.commit()) {
        *error = file.error();
        return SaveOutcome::Failed;
    }
    *written = text;
    return check.reads_back_as_text() && reads_as_nothing(mark, editor->encoding) ? SaveOutcome::Exact
                                                                                  : SaveOutcome::Written;
}

bool EditorMain::_save_widget(CodeEditor *editor)
{
    if (_still_loading(editor))
        return false;
    if (editor->path.isEmpty())
        return _save_as_widget(editor);
    if (!_confirm_save_to_disk(editor))
        return false;
    QString error;
    QString written;
    const SaveOutcome outcome = _write_editor_file(editor, &error, &written);
    if (outcome == SaveOutcome::Cancelled)
        return false;
    if (outcome == SaveOutcome::Failed) {
        prompter().critical(this, QStringLiteral("Save Error"), QStringLiteral("Failed to save file:\n%1").arg(error));
        return false;
    }
    editor->document()->setModified(false);
    editor->ask_about_read_losses = false;
    // The file's lines now end as Save wrote them.
    editor->file_line_ends = LineEndCounts::all(editor->line_end, editor->document()->blockCount() - 1);
    _renew_line_end_notice(editor);
    _remember_disk_stamp(editor);
    // A file that reads back as the text is the base of the next journal, as an opened one
    // is; otherwise the text written is, so that the first keystroke does not copy it again.
    editor->file_reads_back = outcome == SaveOutcome::Exact;
    auto *keeper = editor->findChild<JournalKeeper *>(QString(), Qt::FindDirectChildrenOnly);
    if (keeper && !editor->file_reads_back)
        keeper->keep_saved_text(std::move(written));
    else
        BackgroundRelease::release(std::move(written));
    _retitle(editor);
    _remember_recent(editor->path);
    const qint64 size = QFileInfo(editor->path).size();
    _show_status(QStringLiteral("✓ Saved: %1 (%2, %3 bytes)")
                     .arg(base_name(editor->path), TextCodec::upper_name(editor->encoding))
                     .arg(size),
                 4000);
    return true;
}

bool EditorMain::_save_as_widget(CodeEditor *editor)
{
    if (_still_loading(editor))
        return false;
    const QString untitled = QStringLiteral("Untitled.txt");
    QString start = untitled;
    if (!editor->path.isEmpty() && QFileInfo(editor->path).isFile()
        && !DialogFolder::is_pseudo_file_system(editor->path))
        start = editor->path;
    else if (is_existing_folder(last_save_folder))
        start = QDir(last_save_folder).filePath(untitled);
    else if (is_existing_folder(last_open_folder))
        start = QDir(last_open_folder).filePath(untitled);

    const QString chosen = prompter().getSaveFileName(this, QStringLiteral("Save As"), start, AllFilesFilter);
    if (chosen.isEmpty())
        return false;
    last_save_folder = QFileInfo(chosen).path();
    settings.setValue(QStringLiteral("last_save_folder"), last_save_folder);
    editor->path = chosen;
    // The dialog asked before a file there is written over.
    _remember_disk_stamp(editor);
    _retitle(editor);
    return _save_widget(editor);
}

void EditorMain::file_save()
{
    // Saving checks for a load itself (_save_widget), since closing saves too.
    if (CodeEditor *target = _command_target(Need::Editor)) {
        _save_widget(target);
        _update_encoding_status(target);
    }
}

void EditorMain::file_save_as()
{
    if (CodeEditor *target = _command_target(Need::Editor)) {
        _save_as_widget(target);
        _update_encoding_status(target);
    }
}

bool EditorMain::_maybe_save_editor(CodeEditor *editor)
{
    if (!editor || !editor->document()->isModified())
        return true;
    const QString name = display_name(editor->path);
    const QMessageBox::StandardButton answer = prompter().question(
        this, QStringLiteral("Save Changes?"),
        QStringLiteral("\"%1\" has unsaved changes.\n\nSave before closing?").arg(name),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Save)
        return _save_widget(editor);
    return answer == QMessageBox::Discard;
}
