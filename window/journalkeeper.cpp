#include "window/journalkeeper.h"

#include "editor/codeeditor.h"
#include "text/backgroundrelease.h"
#include "text/recoveryjournal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextCursor>
#include <QTextDocument>
#include <QUuid>

namespace {

QString journal_line_end(LineEnd end)
{
    switch (end) {
    case LineEnd::CrLf:
        return QStringLiteral("crlf");
    case LineEnd::Cr:
        return QStringLiteral("cr");
    case LineEnd::Lf:
        break;
    }
    return QStringLiteral("lf");
}

// A first change longer than this is not kept: the journal starts with a copy instead.
constexpr int FirstEditLimit = 1 << 20;

// Adds the time from its making to its end to JournalKeeper::window_time.
class WindowTimer {
public:
    WindowTimer() { _timer.start(); }
    ~WindowTimer()
    {
        const qint64 spent = _timer.nsecsElapsed();
        JournalKeeper::WindowTime &time = JournalKeeper::window_time;
        ++time.calls;
        time.total_ns += spent;
        time.longest_ns = qMax(time.longest_ns, spent);
    }
    WindowTimer(const WindowTimer &) = delete;
    WindowTimer &operator=(const WindowTimer &) = delete;

private:
    QElapsedTimer _timer;
};

} // namespace

JournalKeeper::JournalKeeper(CodeEditor *editor, const QString &folder)
    : QObject(editor), _editor(editor), _folder(folder)
{
    _timer.setSingleShot(true);
    _timer.setInterval(FlushMs);
    connect(&_timer, &QTimer::timeout, this, [this] {
        const WindowTimer timed;
        _flush();
    });
    QTextDocument *document = editor->document();
    connect(document, &QTextDocument::contentsChange, this, &JournalKeeper::_changed);
    connect(document, &QTextDocument::modificationChanged, this, &JournalKeeper::_modified_changed);
}

JournalKeeper::~JournalKeeper()
{
    // The editor is going by the user's choice or with the window: nothing to recover.
    if (_journal)
        _journal->remove();
    _drop_saved_text();
}

void JournalKeeper::keep_saved_text(QString text)
{
    _drop_saved_text();
    // A small text is copied at once when the journal starts; a journal already kept
    // or a change already heard came after the text was taken.
    if (_journal || _first || _editor->document()->isModified() || text.size() <= copy_limit) {
        BackgroundRelease::release(std::move(text));
        return;
    }
    _saved_text = std::move(text);
}

void JournalKeeper::_drop_saved_text()
{
    if (!_saved_text.isNull())
        BackgroundRelease::release(std::exchange(_saved_text, QString()));
}

void JournalKeeper::wait_written()
{
    _put_typed();
    if (_journal)
        _journal->wait_written();
}

bool JournalKeeper::_extend_typed(qint64 position, qint64 removed, const QString &inserted, qint64 length_after)
{
    if (!_typed)
        return false;
    FirstEdit &typed = *_typed;
    const qint64 end = typed.position + typed.inserted.size();
    // A key typed after the last one.
    if (removed == 0 && position == end && length_after == typed.length_after + inserted.size()) {
        typed.inserted += inserted;
        typed.length_after = length_after;
        return true;
    }
    // Backspace over what the record puts in.
    if (inserted.isEmpty() && removed > 0 && position + removed == end && removed <= typed.inserted.size()
        && length_after == typed.length_after - removed) {
        typed.inserted.chop(removed);
        typed.length_after = length_after;
        return true;
    }
    return false;
}

void JournalKeeper::_put_typed()
{
    if (_typed && _journal)
        _journal->add_edit(_typed->position, _typed->removed, _typed->inserted, _typed->length_after);
    _typed.reset();
}

void JournalKeeper::_changed(int position, int removed, int added)
{
    const WindowTimer timed;
    if (_editor->is_loading()) {
        _drop_saved_text();   // the text changes unheard
        return;
    }
    QTextDocument *document = _editor->document();
    const qint64 length = document->characterCount() - 1;
    // A change that reaches the document's end counts its last block separator, which the
    // text does not hold: taken off both counts.
    const qint64 past = qMax<qint64>(0, position + added - length);
    if (position > length) {
        _drop_saved_text();
        return;
    }
    const qint64 inserted = added - past;
    const qint64 taken = qMax<qint64>(0, removed - past);
    QString text;
    if (inserted > 0 && (_journal || inserted <= FirstEditLimit)) {
        QTextCursor cursor(document);
        cursor.setPosition(position);
        cursor.setPosition(int(position + inserted), QTextCursor::KeepAnchor);
        text = cursor.selectedText();
    }
    if (!_journal) {
        // Changes come before the modified state they bring.
        if (!document->isModified()) {
            // The text kept from a Save is the base of the first change after it only.
            if (_first)
                _drop_saved_text();
            _first = FirstEdit{position, taken, text, length, inserted <= FirstEditLimit};
            return;
        }
        // A change before the journal's deferred start (keys come faster than the event
        // loop turns): the journal starts from the first change kept, and this one
        // follows it unless the journal's copy of the text already holds it.
        if (!_start(std::exchange(_first, std::nullopt)))
            return;
    }
    if (!_extend_typed(position, taken, text, length)) {
        _put_typed();
        _typed = FirstEdit{position, taken, text, length, true};
    }
    ++_unflushed;
    // Edits that outgrow the text give way to a copy of it.
    if (_journal->edit_bytes() > 2 * length + 64 * 1024) {
        _typed.reset();
        _journal->restart_with_copy(document->toRawText());
    }
    if (_unflushed >= KeysPerFlush)
        _flush();
    else if (!_timer.isActive())
        _timer.start();
}

void JournalKeeper::_modified_changed(bool modified)
{
    const WindowTimer timed;
    if (!modified) {
        // Back to the saved text by a way the keeper cannot follow: a fill, a reload.
        if (_first)
            _drop_saved_text();
        _start_pending = false;
        _timer.stop();
        _first.reset();
        _typed.reset();
        _unflushed = 0;
        if (_journal) {
            _journal->remove();
            _journal.reset();
        }
        return;
    }
    // Filling a document flips the state on and off again at once: the journal starts on
    // the next turn of the event loop, when the document is still modified then.
    if (_journal || _editor->is_loading() || _start_pending)
        return;
    _start_pending = true;
    QTimer::singleShot(0, this, [this] {
        const WindowTimer timed;
        if (!std::exchange(_start_pending, false) || _journal || _editor->is_loading()
            || !_editor->document()->isModified())
            return;
        _start(std::exchange(_first, std::nullopt));
    });
}

bool JournalKeeper::_start(const std::optional<FirstEdit> &first)
{
    QString error;
    if (!RecoveryJournal::prepare_folder(_folder, &error)) {
        _drop_saved_text();
        return false;   // no folder of the user's own: the document goes without a journal
    }
    JournalHeader header;
    header.id = QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid())
                    .arg(QUuid::createUuid().toString(QUuid::Id128));
    header.path = _editor->path;
    header.stamp = _editor->disk_stamp.value_or(DiskStamp{});
    header.codec = _editor->encoding;
    header.mode = _editor->current_mode;
    header.line_end = journal_line_end(_editor->line_end);
    const qint64 length = _editor->document()->characterCount() - 1;
    const bool on_file = first && first->whole && !header.path.isEmpty() && _editor->file_reads_back
                         && header.stamp.exists && length > copy_limit;
    const qint64 length_before = first ? first->length_after - first->inserted.size() + first->removed : -1;
    // The text of the Save before the first change, when it is still the text it changed.
    const bool on_saved = !on_file && first && first->whole && _saved_text.size() == length_before;
    if (on_file)
        header.base_chars = length_before;
    _journal = std::make_unique<RecoveryJournal>(_folder, header);
    if (on_saved)
        _journal->add_copy(std::exchange(_saved_text, QString()));
    _drop_saved_text();
    if (on_file || on_saved)
        _journal->add_edit(first->position, first->removed, first->inserted, first->length_after);
    else
        _journal->add_copy(_editor->document()->toRawText());
    _flush();
    return on_file || on_saved;
}

void JournalKeeper::_flush()
{
    _timer.stop();
    _unflushed = 0;
    _put_typed();
    if (_journal)
        _journal->flush();
}
