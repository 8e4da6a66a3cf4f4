// Open, Save, Save As and the unsaved-changes question.
#include "window/editormain.h"

#include "editor/codeeditor.h"
#include "editor/progressiveloader.h"
#include "text/backgroundrelease.h"
#include "text/encodingdetector.h"
#include "text/fileprobe.h"
#include "text/lineends.h"
#include "text/safefilewriter.h"
#include "text/textcleaner.h"
#include "text/textcodec.h"
#include "text/textfile.h"
#include "window/dialogfolder.h"
#include "window/prompter.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextDocument>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <new>
#include <optional>
#include <system_error>

namespace {

// Characters taken out of the document, encoded and written at a time by Save.
constexpr int SaveSliceChars = 1 << 20;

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

namespace {

// A file read for editing: detected, decoded with replacement and cleaned as
// _normalize_line_endings does, with what the cleaning changed. Touches no widget, so a
// big file is read on a thread of its own.
struct OpenedText {
    bool ok = false;
    QString error;
    QString codec;
    QString text;
    ReadReport report;
    qsizetype lines = 0;   // counted for a big file only
};

// Decodes a file's bytes whole in the codec detection chose, and lets the bytes go
// before the editor copies the text.
void decode_whole(BytesResult &bytes, OpenedText &opened)
{
    TextResult decoded = TextFile::decodeForEditing(bytes.bytes, opened.codec);
    BackgroundRelease::release(std::exchange(bytes.bytes, QByteArray()));
    if (!decoded.ok) {
        opened.error = decoded.error;
        return;
    }
    opened.ok = true;
    opened.text = std::move(decoded.text);
    opened.report = decoded.report;
}

OpenedText read_for_editing(const QString &path)
{
    OpenedText opened;
    // One read serves detection and decoding; detection on the bytes in memory gives
    // the same codec as probing the file again would.
    BytesResult bytes = TextFile::readBytes(path);
    if (!bytes.ok) {
        opened.error = bytes.error;
        return opened;
    }
    opened.codec = EncodingDetector::detect(bytes.bytes);
    decode_whole(bytes, opened);
    return opened;
}

// The beginning of a big file, for its first screen while the whole is read: bytes up to
// the last line break in the first HeadBytes, decoded as they alone would be and cut
// after their last decoded line break, so nothing half read (a split character, a
// carriage return without its line feed) is in it. Empty when no head is worth showing.
struct HeadText {
    QString text;
    qint64 bytes = 0;   // how many of the file's bytes it came from
};

constexpr qint64 HeadBytes = 64 * 1024;

HeadText read_head_for_editing(const QString &path)
{
    HeadText head;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return head;
    QByteArray bytes = file.read(HeadBytes);
    const qsizetype lastBreak = bytes.lastIndexOf('\n');
    if (lastBreak < 0)
        return head;
    bytes.truncate(lastBreak + 1);
    const QString codec = EncodingDetector::detect(bytes);
    // Without a mark, UTF-16 is a guess from the whole content; a beginning alone says
    // too little to show it.
    if (codec == QLatin1String("utf-16"))
        return head;
    TextResult decoded = TextFile::decodeForEditing(bytes, codec);
    const qsizetype lastLine = decoded.ok ? decoded.text.lastIndexOf(QLatin1Char('\n')) : -1;
    if (lastLine < 0)
        return head;
    decoded.text.truncate(lastLine + 1);
    head.text = std::move(decoded.text);
    head.bytes = bytes.size();
    return head;
}

// The hand-over between the thread that reads a big file and the window: the decoded
// text in pieces as they are ready, then the rest of what was read (codec, report).
struct BackgroundRead {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<QString> pieces;
    bool done = false;
    OpenedText result;
    // The load was stopped or its tab closed: the reader stops at its next piece and
    // what it read goes.
    std::atomic<bool> abandoned = false;

    void push(QString piece)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (abandoned)
            pieces.clear();
        else
            pieces.push_back(std::move(piece));
    }
    void finish(OpenedText opened)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (abandoned)
            pieces.clear();   // here, on the reader's thread, not on the window's
        result = std::move(opened);
        done = true;
        ready.notify_all();
    }
    // Moves the pieces ready so far into out; with wait, once the read is done. True
    // when it is done (result is then the caller's to take).
    bool take_ready(std::deque<QString> &out, bool wait)
    {
        std::unique_lock<std::mutex> hold(lock);
        if (wait)
            ready.wait(hold, [this] { return done; });
        out.swap(pieces);
        return done;
    }
};

// The codec that decodes the pieces after the first: the same but without the mark a
// codec drops at the start. Empty for codecs whose pieces are not cut here (UTF-16 and
// UTF-32 are decoded whole).
QString codec_after_first_piece(const QString &codec)
{
    if (codec == QLatin1String("utf-8") || codec == QLatin1String("utf-8-sig"))
        return QStringLiteral("utf-8");
    if (codec == QLatin1String("latin-1"))
        return codec;
    return QString();
}

// Reads a big file for editing as read_for_editing does, and hands the text over in
// pieces as each is decoded and cleaned, so the window can put in the first while the
// rest is decoded. Each piece ends after a line break byte: no character, CR LF pair or
// ill-formed sequence is ever split, so the pieces together are exactly the text a
// decode of the whole would give. The counts of the whole come at the end.
void read_in_pieces(const QString &path, BackgroundRead &job)
{
    OpenedText opened;
    BytesResult bytes = TextFile::readBytes(path);
    if (!bytes.ok) {
        opened.error = bytes.error;
        job.finish(std::move(opened));
        return;
    }
    opened.codec = EncodingDetector::detect(bytes.bytes);
    const QString rest = codec_after_first_piece(opened.codec);
    if (rest.isEmpty()) {
        decode_whole(bytes, opened);
        opened.lines = std::count(opened.text.cbegin(), opened.text.cend(), QLatin1Char('\n')) + 1;
        job.push(std::exchange(opened.text, QString()));
        job.finish(std::move(opened));
        return;
    }
    const std::optional<TextCodec> first = TextCodec::forName(opened.codec);
    const std::optional<TextCodec> next = TextCodec::forName(rest);
    const QByteArrayView all(bytes.bytes);
    CleanCounts cleaned;
    LineEndCounts ends;   // a piece never splits a CR LF, so the pieces' counts add up
    qsizetype replacements = 0;
    qsizetype breaks = 0;
    for (qsizetype from = 0; from < all.size();) {
        if (job.abandoned)
            break;
        qsizetype to = all.size();
        const qsizetype piece = qMax<qsizetype>(1, ProgressiveLoader::read_piece_bytes);
        if (from + piece < all.size()) {
            const qsizetype lineEnd = bytes.bytes.indexOf('\n', from + piece);
            to = lineEnd < 0 ? all.size() : lineEnd + 1;
        }
        DecodeResult decoded = (from == 0 ? *first : *next).decode(all.sliced(from, to - from), DecodeMode::Replace);
        CleanCounts counts;
        QString text = TextCleaner::normalizeLineEndings(std::move(decoded.text), &counts, &ends);
        cleaned += counts;
        replacements += decoded.replacements;
        breaks += std::count(text.cbegin(), text.cend(), QLatin1Char('\n'));
        job.push(std::move(text));
        from = to;
    }
    opened.report = ReadReport::make(bytes.bytes, opened.codec, replacements, cleaned, ends);
    BackgroundRelease::release(std::exchange(bytes.bytes, QByteArray()));
    opened.lines = breaks + 1;
    opened.ok = true;
    job.finish(std::move(opened));
}

} // namespace

CodeEditor *EditorMain::_read_into_tab(QTabWidget *pane, const QString &path)
{
    // A big file is read and decoded on a thread of its own, so the tab and the window
    // answer at once; the text then goes in in slices.
    const qint64 size = QFileInfo(path).size();
    if (size >= ProgressiveLoader::threshold)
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
    editor->file_line_ends = report.lineEnds;
    editor->line_end = _line_end_for_opened(report.lineEnds);
    editor->document()->setModified(false);
    _remember_disk_stamp(editor, true);
    editor->set_mode(is_python_path(path) ? QStringLiteral("python") : QStringLiteral("plain text"),
                     dark_mode);
    _retitle(editor);
    _set_target_editor(editor);
    _update_encoding_status(editor);
    _remember_recent(path);
    if (codec != QLatin1String("utf-8") && codec != default_encoding)
        _show_status(QStringLiteral("Opened with %1 encoding").arg(TextCodec::upperName(codec)), 4000);
    _show_read_notice(editor, report);
}

CodeEditor *EditorMain::_read_into_tab_in_background(QTabWidget *pane, const QString &path, qint64 size)
{
    CodeEditor *editor = _new_tab(pane);
    editor->path = path;
    _retitle(editor);
    ProgressiveLoader *loader = _start_progressive_fill(editor, QString(), false);
    // The first screen comes from the file's beginning, before the whole is read.
    HeadText head = read_head_for_editing(path);
    if (!head.text.isEmpty()) {
        // The ruler is sized for the whole file's lines, guessed from the head's.
        const qint64 lines = head.text.count(QLatin1Char('\n')) * size / qMax<qint64>(1, head.bytes);
        editor->reserve_ruler_for(int(qMin<qint64>(lines + 1, INT_MAX)));
        loader->show_head(std::move(head.text));
    }
    loader->expect_characters(size);
    auto job = std::make_shared<BackgroundRead>();
    auto read = [job, path] {
        try {
            read_in_pieces(path, *job);
        } catch (const std::bad_alloc &) {
            OpenedText failed;
            failed.error = no_memory_to_open(path);
            job->finish(std::move(failed));
        }
    };
    QThread *reader = QThread::create(read);
    reader->setStackSize(1024 * 1024);
    // The window waits for its readers when it goes, so none outlives what it reads for.
    reader->setParent(this);
    connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    // The loader asks for text when it has put in all it has (with now, from a caller
    // that needs the whole text, which then waits for the reader); the reader finishing
    // brings the rest. Once the read is done, the tab is bound to its file.
    auto ended = std::make_shared<bool>(false);
    auto take = [this, editor, loader, job, ended, path](bool now) {
        if (*ended)
            return;
        std::deque<QString> ready;
        const bool done = job->take_ready(ready, now);
        if (done && !job->result.ok) {
            *ended = true;
            _close_failed_load(editor);
            prompter().critical(this, QStringLiteral("Open Error"), job->result.error);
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
    };
    connect(reader, &QThread::finished, loader, [take] { take(false); });
    connect(loader, &QObject::destroyed, reader, [job] { job->abandoned = true; });
    connect(loader, &ProgressiveLoader::text_needed, loader, take);
    reader->start();
    if (!reader->isRunning() && !reader->isFinished()) {
        // No thread could be made (memory is short): the file is read here instead.
        delete reader;
        read();
        take(false);
    }
    return editor;
}

void EditorMain::_open_external_paths(const QStringList &paths)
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
    for (const QString &path : chosen)
        _open_in_tabs(pane, path);
}

// One slice of a save: its text cleaned as saving cleans it, what the cleaning left
// out, what the codec lacks, and (when writing) its bytes.
struct EditorMain::SaveSlice {
    CleanCounts left_out;
    Unencodable lost;
    qsizetype lines = 0;            // line breaks in it
    qsizetype lines_to_first = 0;   // line breaks before its first unencodable character
    QByteArray bytes;
};

namespace {

qsizetype count_breaks(QStringView text)
{
    return std::count(text.begin(), text.end(), QLatin1Char('\n'));
}

EditorMain::SaveSlice prepare_slice(QStringView piece, const TextCodec &codec, bool encode, LineEnd end)
{
    EditorMain::SaveSlice slice;
    // The document's raw text separates its blocks with U+2029: line breaks in the file.
    QString lines = TextCleaner::blockSeparatorsToLineBreaks(piece.toString());
    QString text = TextCleaner::normalizeLineEndings(std::move(lines), &slice.left_out);
    slice.lost = codec.unencodable(text);
    slice.lines = count_breaks(text);
    if (slice.lost.count > 0)
        slice.lines_to_first = count_breaks(QStringView(text).first(slice.lost.firstIndex));
    if (encode)
        slice.bytes = end == LineEnd::Lf ? codec.encode(text) : codec.encode(with_line_ends(std::move(text), end, slice.lines));
    return slice;
}

// The text cut into slices, a surrogate pair or a CR LF never split between two.
QList<QStringView> save_slices(QStringView text)
{
    QList<QStringView> slices;
    for (qsizetype from = 0; from < text.size();) {
        qsizetype to = qMin(text.size(), from + SaveSliceChars);
        if (to < text.size() && (text.at(to - 1).isHighSurrogate() || text.at(to - 1) == QLatin1Char('\r')))
            --to;
        slices.append(text.sliced(from, to - from));
        from = to;
    }
    return slices;
}

// Prepares the slices on several threads at once and hands them to take() in their
// order, each as soon as it and those before it are ready: the file is written while
// the slices after are still being encoded. When memory runs short for that (each
// thread needs its own), the slices not yet taken are prepared one by one on this
// thread instead, so a save that fits in memory slice by slice still succeeds. Stops
// when take() says false; returns whether every slice was taken.
bool for_each_save_slice(QStringView text, const TextCodec &codec, bool encode, LineEnd end,
                         const std::function<bool(EditorMain::SaveSlice &&)> &take)
{
    const QList<QStringView> slices = save_slices(text);
    const size_t ahead = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    bool parallel = ahead > 1;
    // Slices being prepared, from slices[taken] on; a future dropped from here waits for
    // its thread as it goes.
    std::deque<std::future<EditorMain::SaveSlice>> pending;
    for (qsizetype taken = 0; taken < slices.size(); ++taken) {
        std::optional<EditorMain::SaveSlice> slice;
        try {
            while (parallel && taken + qsizetype(pending.size()) < slices.size() && pending.size() < ahead)
                pending.push_back(std::async(std::launch::async, prepare_slice,
                                             slices[taken + qsizetype(pending.size())], std::cref(codec), encode,
                                             end));
            if (!pending.empty()) {
                slice = pending.front().get();
                pending.pop_front();
            }
        } catch (const std::bad_alloc &) {
            parallel = false;
        } catch (const std::system_error &) {   // no thread could be started
            parallel = false;
        }
        if (!slice) {
            pending.clear();
            slice = prepare_slice(slices[taken], codec, encode, end);
        }
        if (!take(std::move(*slice)))
            return false;
    }
    return true;
}

QString not_enough_memory(const QString &path)
{
    return QStringLiteral("%1: Not enough memory to encode the document").arg(path);
}

} // namespace

// What a slice adds to a save's check: what its clean leaves out, the characters the
// codec lacks and the line of the first of them.
void EditorMain::SaveCheck::add(const SaveSlice &slice)
{
    dropped += slice.left_out;
    if (slice.lost.count > 0 && unencodable == 0) {
        first_unencodable = slice.lost.first;
        first_unencodable_line = lines_before + slice.lines_to_first + 1;
    }
    unencodable += slice.lost.count;
    lines_before += slice.lines;
}

EditorMain::SaveCheck EditorMain::_check_save(QStringView text, const TextCodec &codec) const
{
    SaveCheck check;
    for_each_save_slice(text, codec, false, LineEnd::Lf, [&](SaveSlice &&slice) {
        check.add(slice);
        return true;
    });
    return check;
}

bool EditorMain::_write_slices(QStringView text, SafeFileWriter &file, const TextCodec &codec, SaveCheck *check,
                               LineEnd end)
{
    return for_each_save_slice(text, codec, true, end, [&](SaveSlice &&slice) {
        if (check)
            check->add(slice);
        return file.write_chunk(slice.bytes);
    });
}

EditorMain::SaveOutcome EditorMain::_write_editor_file(CodeEditor *editor, QString *error)
{
    // Running out of memory while the text is taken out or encoded fails the save; the
    // writer then leaves the file as it was, and the document keeps its changes.
    try {
        return _encode_and_write(editor, error);
    } catch (const std::bad_alloc &) {
        *error = not_enough_memory(editor->path);
        return SaveOutcome::Failed;
    }
}

EditorMain::SaveOutcome EditorMain::_encode_and_write(CodeEditor *editor, QString *error)
{
    // An unknown codec fails here, before the file is touched.
    const std::optional<TextCodec> codec = TextCodec::forName(editor->encoding);
    if (!codec) {
        *error = TextFile::unknownCodecMessage(editor->encoding);
        return SaveOutcome::Failed;
    }
    SafeFileWriter file(editor->path);
    if (!file.open() || !file.write_chunk(_mark_to_write(editor, *codec))) {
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
    if (file.in_place()) {
        if (!_confirm_lossy_save(editor, _check_save(text, *codec))) {
            file.cancel();
            return SaveOutcome::Cancelled;
        }
        if (!_write_slices(text, file, *codec, nullptr, editor->line_end)) {
            *error = file.error();
            return SaveOutcome::Failed;
        }
    } else {
        SaveCheck check;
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
    return SaveOutcome::Written;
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
    const SaveOutcome outcome = _write_editor_file(editor, &error);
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
    _retitle(editor);
    _remember_recent(editor->path);
    const qint64 size = QFileInfo(editor->path).size();
    _show_status(QStringLiteral("✓ Saved: %1 (%2, %3 bytes)")
                     .arg(base_name(editor->path), TextCodec::upperName(editor->encoding))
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
