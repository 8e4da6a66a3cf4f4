#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextCharFormat>
#include <QTimer>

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
    // How long one slice may hold the event loop.
    static constexpr int SliceMs = 12;
    // How often the editor hears that the document grew (its scroll bars, a repaint).
    static constexpr int TellEditorMs = 250;

    // The loader belongs to the editor: deleting the editor stops it.
    ProgressiveLoader(QPlainTextEdit *editor, QString text);
    // A loader whose text is still being read elsewhere: the editor is read-only and
    // counts as loading from now on; start_with() brings the text.
    explicit ProgressiveLoader(QPlainTextEdit *editor);

    // Puts in the first screen now and schedules the rest.
    void start();
    // While the text is still being read: shows its beginning (decoded as the whole will
    // probably be) as the first screen. start_with() keeps it when the whole text starts
    // with it, and starts over otherwise.
    void show_head(QString head);
    void start_with(QString text);
    // Puts in everything that is left before returning.
    void finish_now();
    // Stops where it is; what is in stays, and stopped() follows.
    void stop();

    bool is_done() const { return _done; }
    // Stopped because memory ran out, rather than by a user.
    bool ran_out_of_memory() const { return _out_of_memory; }
    int percent() const;

signals:
    // finish_now() was called before the text came: whoever reads it must call
    // start_with() before returning.
    void text_needed();
    void progress(int percent);
    void finished();
    void stopped();

private:
    void _slice();
    void _put_in_a_slice();
    // Appends the text up to the line end at or after until.
    void _append_through(qsizetype until);
    void _end(bool complete);
    void _tell_editor();
    void _hold_editor();

    QPointer<QPlainTextEdit> _editor;
    QString _text;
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
