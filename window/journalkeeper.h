#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class CodeEditor;
class RecoveryJournal;

// Time the keepers spent in their own calls on the window's thread (benchmarks).
struct JournalWindowTime {
    qint64 calls = 0;
    qint64 total_ns = 0;
    qint64 longest_ns = 0;
};

// Keeps the recovery journal of one editor's document while it has unsaved changes: it
// starts with the first change, hears every edit after it (contentsChange; keys typed one
// after another make one record of a batch), hands them to the journal's writer at most
// FlushMs after the first unwritten one or after KeysPerFlush edits, and removes the journal when the document is unmodified again
// (saved, or undone to the saved text) and when the editor goes (the user closed it or
// discarded its changes, or the window ended). Only a crash or a kill leaves it behind.
// A child of the editor; text that is still loading is not journaled.
class JournalKeeper : public QObject {
    Q_OBJECT
public:
    JournalKeeper(CodeEditor *editor, const QString &folder);
    ~JournalKeeper() override;

    static constexpr int KeysPerFlush = 32;
    static constexpr int FlushMs = 1000;
    // A document of more characters than this, still as read from its file, journals its
    // edits on top of that file instead of starting with a copy of its text. The window
    // gives its own load threshold: what it loads as a big text it journals as one.
    qint64 copy_limit = 4 << 20;

    using WindowTime = JournalWindowTime;
    static inline WindowTime window_time;

    // The journal being written, or null while the document has no unsaved changes.
    RecoveryJournal *journal() const { return _journal.get(); }
    // Everything so far written and synced (tests).
    void wait_written();
    // The text a Save just wrote to a file that does not give it back when read again
    // (characters it lost or changed): the next journal starts with it as its copy, so the
    // first keystroke after the Save does not copy the document. Shared with Save's copy;
    // let go at the first change that does not follow on from it directly.
    void keep_saved_text(QString text);

private:
    // The first change of an unmodified document, kept until the document says it is
    // modified: only then is a journal started.
    struct FirstEdit {
        qint64 position = 0;
        qint64 removed = 0;
        QString inserted;
        qint64 length_after = 0;
        bool whole = true;   // false: too long to keep, the journal starts with a copy
    };
    void _changed(int position, int removed, int added);
    void _modified_changed(bool modified);
    // Starts the journal: on the file with the first change, or with a copy of the text.
    // True when on the file, where the changes after the first are still to be added.
    bool _start(const std::optional<FirstEdit> &first);
    void _flush();
    void _drop_saved_text();
    // Keys typed one after another (or taken back with Backspace) make one record of the
    // batch: true when this edit went into the one kept.
    bool _extend_typed(qint64 position, qint64 removed, const QString &inserted, qint64 length_after);
    void _put_typed();

    CodeEditor *_editor;
    QString _folder;
    std::unique_ptr<RecoveryJournal> _journal;
    std::optional<FirstEdit> _first;
    std::optional<FirstEdit> _typed;   // the record being typed, not yet handed to the journal
    QString _saved_text;               // see keep_saved_text; null when none is kept
    int _unflushed = 0;                // edits since the last flush
    bool _start_pending = false;
    QTimer _timer;
};
