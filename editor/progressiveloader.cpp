#include "editor/progressiveloader.h"

#include "text/backgroundrelease.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <utility>

namespace {

// Enough for a first screen on any monitor, and quick to lay out.
constexpr qsizetype FirstScreenCharacters = 32 * 1024;
// A line without a break for this long is put in over several appends.
constexpr qsizetype LongLineCut = 1024 * 1024;

} // namespace

ProgressiveLoader::ProgressiveLoader(QPlainTextEdit *editor, QString text)
    : QObject(editor), _editor(editor), _text(std::move(text))
{
    _next.setSingleShot(true);
    connect(&_next, &QTimer::timeout, this, &ProgressiveLoader::_slice);
}

ProgressiveLoader::ProgressiveLoader(QPlainTextEdit *editor)
    : ProgressiveLoader(editor, QString())
{
    _hold_editor();
}

void ProgressiveLoader::_hold_editor()
{
    QTextDocument *doc = _editor->document();
    _format = _editor->textCursor().charFormat();
    _undo_was_enabled = doc->isUndoRedoEnabled();
    _read_only_was = _editor->isReadOnly();
    doc->setUndoRedoEnabled(false);
    _editor->setReadOnly(true);
}

void ProgressiveLoader::show_head(QString head)
{
    if (_state != State::Waiting || head.isEmpty())
        return;
    _state = State::ShowingHead;
    _head = std::move(head);
    _text = _head;
    _position = 0;
    _append_through(_text.size(), true);
    _text = QString();
    _tell_editor();
}

void ProgressiveLoader::start_with(QString text)
{
    append(std::move(text));
    end_of_text();
}

void ProgressiveLoader::append(QString piece)
{
    if (is_done())
        return;
    if (_text_has_come()) {
        _characters_queued += piece.size();
        _pieces.push_back(std::move(piece));
        _next.start(0);
        return;
    }
    _state = State::Reading;
    _text = std::move(piece);
    _since_told.invalidate();
    // The head already shown stays when the text goes on from it; anything else (the
    // whole file decoded otherwise than its beginning suggested) replaces it.
    if (!_head.isEmpty() && QStringView(_text).startsWith(_head)) {
        _position = _head.size();
    } else {
        _editor->document()->clear();
        _position = 0;
    }
    _head = QString();
    _append_through(qMax(_position, FirstScreenCharacters), true);
    _tell_editor();
    _next.start(0);
}

void ProgressiveLoader::end_of_text()
{
    if (is_done() || _text_complete())
        return;
    // A text that ends before any of it came is empty: the head shown goes.
    if (!_text_has_come())
        append(QString());
    _state = State::AllRead;
    _next.start(0);
}

void ProgressiveLoader::expect_characters(qsizetype characters)
{
    _characters_expected = characters;
}

int ProgressiveLoader::percent() const
{
    if (_state == State::Finished)
        return 100;
    if (!_text_has_come())
        return 0;
    const qsizetype in = _characters_in + _position;
    const qsizetype known = _characters_in + _text.size() + _characters_queued;
    if (_text_complete())
        return known == 0 ? 100 : int(in * 100 / known);
    // Still reading: never 100 before the end.
    return int(qMin<qsizetype>(99, in * 100 / qMax(qMax(known, _characters_expected), qsizetype(1))));
}

bool ProgressiveLoader::_next_piece()
{
    if (_pieces.empty())
        return false;
    _characters_in += _text.size();
    BackgroundRelease::release(std::exchange(_text, std::move(_pieces.front())));
    _pieces.pop_front();
    _characters_queued -= _text.size();
    _position = 0;
    _no_break_before = 0;
    return true;
}

bool ProgressiveLoader::_gather_line()
{
    // What lies between _position + 1 and _no_break_before was looked through already.
    const auto has_break = [this] {
        if (_text.indexOf(QLatin1Char('\n'), qMax(_no_break_before, _position + 1)) >= 0)
            return true;
        _no_break_before = _text.size();
        return false;
    };
    if (has_break())
        return true;
    while (!_pieces.empty()) {
        // The rest of the line and the next piece become one piece.
        const qsizetype searched = _text.size() - _position;
        QString joined;
        joined.reserve(searched + _pieces.front().size());
        joined.append(QStringView(_text).mid(_position));
        joined.append(_pieces.front());
        _characters_in += _position;
        _characters_queued -= _pieces.front().size();
        BackgroundRelease::release(std::exchange(_pieces.front(), QString()));
        _pieces.pop_front();
        BackgroundRelease::release(std::exchange(_text, std::move(joined)));
        _position = 0;
        _no_break_before = searched;
        if (has_break())
            return true;
    }
    return _text_complete();
}

void ProgressiveLoader::start()
{
    _hold_editor();
    _state = State::Waiting;
    start_with(std::move(_text));
}

void ProgressiveLoader::_append_through(qsizetype until, bool cut_long_lines)
{
    // Each slice adds whole lines. The first screen ends before a line break, and cuts
    // a line longer than LongLineCut (never between the halves of a surrogate pair);
    // after it a line goes in whole with its break, however long, in one append: the
    // layout lays the whole line out again on each change to it, so an append per slice
    // would make a long line quadratic. Whatever ends the piece without a break waits
    // for the rest of its line (_gather_line).
    qsizetype end = _text.size();
    const qsizetype from = qMax(until, _position + 1);
    if (from < _text.size()) {
        const qsizetype lineEnd = _text.indexOf(QLatin1Char('\n'), from);
        if (cut_long_lines) {
            const qsizetype longest = from + LongLineCut;
            // A line longer than that is cut where the first screen ends: all of it
            // goes in again later, so the first piece of it should be quick to lay out.
            end = lineEnd >= 0 && lineEnd <= longest ? lineEnd : from;
        } else if (lineEnd >= 0) {
            // With its break: what comes next starts a block of its own and does not
            // touch this line (a change at its end would lay it out again).
            end = lineEnd + 1;
        }
        if (end < _text.size() && _text.at(end).isLowSurrogate())
            ++end;
    }
    if (!cut_long_lines && end == _text.size() && !(_text_complete() && _pieces.empty())) {
        // The piece ends inside a line: only the lines before its last break go in now.
        const qsizetype lastBreak = _text.lastIndexOf(QLatin1Char('\n'));
        if (lastBreak < _position)
            return;
        end = lastBreak + 1;
    }
    QTextDocument *doc = _editor->document();
    // Filling is not editing: the document keeps the modified flag its owner gave it.
    const bool modified = doc->isModified();
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    const int at = cursor.position();
    // The layout tells the editor after every append that the document grew, and the
    // editor then counts every line of it again to size its scroll bar: a cost that
    // grows with the document, paid per append. It hears about growth now and then
    // instead (_tell_editor).
    const QSignalBlocker quiet(doc->documentLayout());
    cursor.beginEditBlock();
    cursor.insertText(QString::fromRawData(_text.constData() + _position, end - _position), _format);
    cursor.endEditBlock();
    const QStringView added = QStringView(_text).sliced(_position, end - _position);
    _position = end;
    doc->setModified(modified);
    emit appended(at, added);
}

void ProgressiveLoader::_tell_editor()
{
    // What the blocked layout signals would have said: the document's new size (the
    // scroll bars follow it) and that the visible part may have changed.
    QElapsedTimer cost;
    cost.start();
    QAbstractTextDocumentLayout *layout = _editor->document()->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
    // Text added below the visible part needs no repaint; the scroll bars show it.
    const QTextBlock lastShown = _editor->cursorForPosition(QPoint(0, _editor->viewport()->height())).block();
    if (lastShown.blockNumber() + 1 >= _blocks_told)
        emit layout->update(QRectF(0., 0., 1000000000., 1000000000.));
    _blocks_told = _editor->document()->blockCount();
    // Sizing the scroll bar counts every line, so telling costs more as the document
    // grows: it is done less often then, at most a tenth of the time.
    _tell_every_ms = qMax<qint64>(TellEditorMs, cost.elapsed() * 10);
    _since_told.restart();
    emit progress(percent());
}

void ProgressiveLoader::_slice()
{
    if (!_editor || is_done())
        return;
    // An allocation failure here would otherwise end the program; the load stops instead
    // and its owner closes the half-filled document.
    try {
        _put_in_a_slice();
    } catch (const std::bad_alloc &) {
        _next.stop();
        _end(State::OutOfMemory);
    }
}

void ProgressiveLoader::_put_in_a_slice()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < SliceMs) {
        if (_position >= _text.size() && !_next_piece())
            break;
        if (!_gather_line())
            break;
        QElapsedTimer one;
        one.start();
        const qsizetype from = _position;
        _append_through(_position + _chunk);
        // Aim each append at a quarter of the slice, so one slice never overruns by much.
        // An append cut short by the end of a piece says nothing of the rate: timed on a
        // few characters it would make the next append huge.
        if (_position - from >= _chunk) {
            const double took = double(qMax<qint64>(1, one.nsecsElapsed()));
            const double aim = SliceMs * 1e6 / 4;
            _chunk = qsizetype(qBound(16.0 * 1024, double(_chunk) * aim / took, 4.0 * 1024 * 1024));
        }
    }
    // A line whose end is still to be read counts as all in: its rest is asked for.
    const bool allIn = (_position >= _text.size() || !_gather_line()) && _pieces.empty();
    if (allIn && _text_complete()) {
        _end(State::Finished);
        return;
    }
    if (allIn)
        emit text_needed();
    if (!_since_told.isValid() || _since_told.elapsed() >= _tell_every_ms)
        _tell_editor();
    // Waiting for the reader: a look now and then, not a turn of the loop each time.
    const bool waiting = allIn && !_text_complete();
    _next.start(waiting ? WaitForTextMs : 0);
}

void ProgressiveLoader::stop()
{
    if (is_done())
        return;
    _next.stop();
    _end(State::Stopped);
}

void ProgressiveLoader::_end(State end)
{
    _state = end;
    _tell_editor();
    QTextDocument *doc = _editor->document();
    const bool modified = doc->isModified();
    doc->setUndoRedoEnabled(_undo_was_enabled);
    doc->setModified(modified);
    _editor->setReadOnly(_read_only_was);
    QTextCursor start(doc);
    start.setCharFormat(_format);
    _editor->setTextCursor(start);
    BackgroundRelease::release(std::exchange(_text, QString()));
    while (!_pieces.empty()) {
        BackgroundRelease::release(std::move(_pieces.front()));
        _pieces.pop_front();
    }
    _characters_queued = 0;
    if (end == State::Finished)
        emit finished();
    else
        emit stopped();
}
