#include "window/journalkeeper.h"

#include "editor/codeeditor.h"
#include "text/recoveryjournal.h"

#include <QCoreApplication>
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

} // namespace

JournalKeeper::JournalKeeper(CodeEditor *editor, const QString &folder)
    : QObject(editor), _editor(editor), _folder(folder)
{
    _timer.setSingleShot(true);
    _timer.setInterval(FlushMs);
    connect(&_timer, &QTimer::timeout, this, &JournalKeeper::_flush);
    QTextDocument *document = editor->document();
    connect(document, &QTextDocument::contentsChange, this, &JournalKeeper::_changed);
    connect(document, &QTextDocument::modificationChanged, this, &JournalKeeper::_modified_changed);
}

JournalKeeper::~JournalKeeper()
{
    // The editor is going by the user's choice or with the window: nothing to recover.
    if (_journal)
        _journal->remove();
}

void JournalKeeper::wait_written()
{
    if (_journal)
        _journal->wait_written();
}

void JournalKeeper::_changed(int position, int removed, int added)
{
    if (_editor->is_loading())
        return;
    QTextDocument *document = _editor->document();
    const qint64 length = document->characterCount() - 1;
    // A change that reaches the document's end counts its last block separator, which the
    // text does not hold: taken off both counts.
    const qint64 past = qMax<qint64>(0, position + added - length);
    if (position > length)
        return;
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
        if (document->isModified())
            _start(std::nullopt);
        else
            _first = FirstEdit{position, taken, text, length, inserted <= FirstEditLimit};
        return;
    }
    _journal->add_edit(position, taken, text, length);
    // Edits that outgrow the text give way to a copy of it.
    if (_journal->edit_bytes() > 2 * length + 64 * 1024)
        _journal->restart_with_copy(document->toRawText());
    if (_journal->buffered_records() >= KeysPerFlush)
        _flush();
    else if (!_timer.isActive())
        _timer.start();
}

void JournalKeeper::_modified_changed(bool modified)
{
    if (!modified) {
        _start_pending = false;
        _timer.stop();
        _first.reset();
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
        if (!std::exchange(_start_pending, false) || _journal || _editor->is_loading()
            || !_editor->document()->isModified())
            return;
        _start(std::exchange(_first, std::nullopt));
    });
}

void JournalKeeper::_start(const std::optional<FirstEdit> &first)
{
    QString error;
    if (!RecoveryJournal::prepare_folder(_folder, &error))
        return;   // no folder of the user's own: the document goes without a journal
    JournalHeader header;
    header.id = QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid())
                    .arg(QUuid::createUuid().toString(QUuid::Id128));
    header.path = _editor->path;
    header.stamp = _editor->disk_stamp.value_or(DiskStamp{});
    header.codec = _editor->encoding;
    header.mode = _editor->current_mode;
    header.line_end = journal_line_end(_editor->line_end);
    const qint64 length = _editor->document()->characterCount() - 1;
    const bool on_file = first && first->whole && !header.path.isEmpty() && _editor->file_is_as_read
                         && header.stamp.exists && length > copy_limit;
    if (on_file)
        header.base_chars = first->length_after - first->inserted.size() + first->removed;
    _journal = std::make_unique<RecoveryJournal>(_folder, header);
    if (on_file)
        _journal->add_edit(first->position, first->removed, first->inserted, first->length_after);
    else
        _journal->add_copy(_editor->document()->toRawText());
    _flush();
}

void JournalKeeper::_flush()
{
    _timer.stop();
    if (_journal)
        _journal->flush();
}
