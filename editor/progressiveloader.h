#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringView>
#include <QTextCharFormat>
#include <QTimer>

#include <deque>

class QPlainTextEdit;

// Fills an editor with a big text in slices between turns of the event loop, so the
// first screen shows at once and the window keeps painting and answering while the rest
// goes in. Each slice appends whole lines at the end for a few milliseconds; the editor
// is read-only meanwhile and its undo history stays off.
//
// The end state is that of DocumentLoader::fill: the same text and blocks, the cursor
// at the start, an empty undo history with undo as it was, the document not modified.
class ProgressiveLoader : public QObject {
    Q_OBJECT
public:
    // The sizes at which texts go to a loader and files are read in pieces are the
    // window's (LoadTuning).
    // How long one slice may hold the event loop.
    static constexpr int SliceMs = 12;
    // How often the editor hears that the document grew (its scroll bars, a repaint).
    static constexpr int TellEditorMs = 250;
    // How often a loader that has put in everything read so far looks for more.
    static constexpr int WaitForTextMs = 5;

    // The loader belongs to the editor: deleting the editor stops it.
    ProgressiveLoader(QPlainTextEdit *editor, QString text);
    // A loader whose text is still being read elsewhere: the editor is read-only and
    // counts as loading from now on; start_with() brings the text.
    explicit ProgressiveLoader(QPlainTextEdit *editor);

    // Puts in the first screen now and schedules the rest.
    void start();
    // While the text is still being read: shows its beginning (decoded as the whole will
    // probably be) as the first screen. The text that comes keeps it when it starts with
    // it, and starts over otherwise.
    void show_head(QString head);
    // The whole text at once: append(text), then end_of_text().
    void start_with(QString text);
    // The text in pieces as they are read, in order; end_of_text() says no more come.
    // Until then a loader that has put in every piece asks for more (text_needed) now
    // and then.
    void append(QString piece);
    void end_of_text();
    // How many characters the whole text is expected to have, for the progress.
    void expect_characters(qsizetype characters);
    // Stops where it is; what is in stays, and stopped() follows.
    void stop();

    bool is_done() const { return _state >= State::Finished; }
    // Stopped because memory ran out, rather than by a user.
    bool ran_out_of_memory() const { return _state == State::OutOfMemory; }
    int percent() const;

signals:
    // Every piece so far is in and more are to come: whoever reads the text appends
    // what is ready, if anything.
    void text_needed();
    void progress(int percent);
    // Text was just put in at position, the end of the document. The view is of the
    // loader's own copy and holds only during the call: a listener that needs the new
    // lines' text reads it here rather than back out of the document.
    void appended(int position, QStringView text);
    void finished();
    void stopped();

private:
    // One life cycle, in this order; a load ends in one of the last three.
    enum class State {
        Waiting,       // no text has come yet
        ShowingHead,   // no text has come yet; show_head put in its beginning
        Reading,       // pieces come in, more to follow
        AllRead,       // end_of_text() came; the rest is being put in
        Finished,      // all of the text is in
        Stopped,       // stop() ended it
        OutOfMemory,   // memory ran out on the way
    };
    bool _text_has_come() const { return _state != State::Waiting && _state != State::ShowingHead; }
    bool _text_complete() const { return _state == State::AllRead || _state == State::Finished; }

    void _slice();
    void _put_in_a_slice();
    // Moves on to the next piece when the current one is in; false when none is here.
    bool _next_piece();
    // Appends the text up to the line end at or after until. The first screen may cut a
    // line far longer than a slice; the slices after it put each line in whole, since
    // every append to a line lays all of it out again.
    void _append_through(qsizetype until, bool cut_long_lines = false);
    // Whether the rest of the piece can go in: it holds a line break, or it is the end
    // of the text. A line that runs on into the pieces after it takes them in first
    // (each piece is looked through once); false while its end has not been read yet.
    bool _gather_line();
    // Ends the load in state end (Finished, Stopped or OutOfMemory).
    void _end(State end);
    void _tell_editor();
    void _hold_editor();

    QPointer<QPlainTextEdit> _editor;
    QString _text;   // the piece being put in
    std::deque<QString> _pieces;   // the pieces after it
    State _state = State::Waiting;
    qsizetype _characters_in = 0;   // of the pieces before _text
    qsizetype _characters_queued = 0;   // of _pieces
    qsizetype _characters_expected = 0;
    QString _head;   // what show_head put in, until the text comes
    qsizetype _position = 0;
    qsizetype _no_break_before = 0;   // _text holds no line break in [_position + 1, this)
    qsizetype _chunk = 64 * 1024;   // characters per append, tuned to the slice time
    QTextCharFormat _format;
    bool _undo_was_enabled = true;
    bool _read_only_was = false;
    QTimer _next;
    QElapsedTimer _since_told;
    int _blocks_told = 0;   // blocks the editor knew of when last told
    qint64 _tell_every_ms = TellEditorMs;
};
