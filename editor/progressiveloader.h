#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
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
    // Texts of at least this many characters load in slices; smaller ones at once. A
    // benchmark raises it to measure the one-shot load on the same path.
    static inline qsizetype threshold = 4 * 1024 * 1024;
    // A big file is read, decoded and handed to its loader this many bytes at a time.
    // Tests lower it so that small files come in many pieces.
    static inline qsizetype read_piece_bytes = 8 * 1024 * 1024;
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
    // and then, and finish_now() asks for the rest at once.
    void append(QString piece);
    void end_of_text();
    // How many characters the whole text is expected to have, for the progress.
    void expect_characters(qsizetype characters);
    // Puts in everything that is left before returning.
    void finish_now();
    // Stops where it is; what is in stays, and stopped() follows.
    void stop();

    bool is_done() const { return _done; }
    // Stopped because memory ran out, rather than by a user.
    bool ran_out_of_memory() const { return _out_of_memory; }
    int percent() const;

signals:
    // Every piece so far is in and more are to come. With now (from finish_now()),
    // whoever reads the text must append all of it and call end_of_text() before
    // returning; otherwise it appends what is ready, if anything.
    void text_needed(bool now);
    void progress(int percent);
    void finished();
    void stopped();

private:
    void _slice();
    void _put_in_a_slice();
    // Moves on to the next piece when the current one is in; false when none is here.
    bool _next_piece();
    // Appends the text up to the line end at or after until.
    void _append_through(qsizetype until);
    void _end(bool complete);
    void _tell_editor();
    void _hold_editor();

    QPointer<QPlainTextEdit> _editor;
    QString _text;   // the piece being put in
    std::deque<QString> _pieces;   // the pieces after it
    bool _text_complete = false;   // end_of_text() came
    qsizetype _characters_in = 0;   // of the pieces before _text
    qsizetype _characters_queued = 0;   // of _pieces
    qsizetype _characters_expected = 0;
    QString _head;   // what show_head put in, until the text comes
    qsizetype _position = 0;
    qsizetype _chunk = 64 * 1024;   // characters per append, tuned to the slice time
    QTextCharFormat _format;
    bool _undo_was_enabled = true;
    bool _read_only_was = false;
    bool _done = false;
    bool _waiting = false;   // the text has not come yet
    bool _out_of_memory = false;
    QTimer _next;
    QElapsedTimer _since_told;
    int _blocks_told = 0;   // blocks the editor knew of when last told
    qint64 _tell_every_ms = TellEditorMs;
};
