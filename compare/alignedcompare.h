#pragma once

#include "compare/linealignment.h"

#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class CodeEditor;
class QShortcut;

// The aligned comparison of two editors: matches their lines (align_lines), marks both
// sides in their diff layers, and while it is active steps both through the differences
// and keeps their views side by side as either one scrolls. The differences are kept as
// marks in the editors (positions that move with edits), so stepping and scrolling after
// an edit still find the lines they were made for.
class AlignedCompare : public QObject {
    Q_OBJECT
public:
    // With a window as parent, Esc in it stops a matching under way.
    explicit AlignedCompare(QObject *parent = nullptr);

    // Clears both editors' diff layers, matches their texts as they stand, marks them and
    // follows their scrolling until stop(). Returns what the matching found.
    LineAlignment run(CodeEditor *left, CodeEditor *right, const AlignOptions &options = {});
    // The same with the matching on a thread of its own, for big documents: the window
    // answers meanwhile. The texts are taken now; when the matching is done and neither
    // document changed since, the marks go in and following starts. Either way finished
    // tells what came of it.
    void start(CodeEditor *left, CodeEditor *right, const AlignOptions &options = {});
    // Drops a matching under way (finished says it stopped); nothing is marked.
    void cancel();
    bool is_matching() const { return bool(_job); }
    // Documents of more characters than this together are matched by start.
    static inline qsizetype background_chars = qsizetype(4) << 20;
    // Stops following the editors and drops a matching under way; the marks stay.
    void stop();
    bool is_active() const;
    // Puts the cursors of both editors at the start of the next difference after the line
    // of from's cursor (direction 1) or the one before it (-1), with the two lines at the
    // same height. False, and nothing moves, when there is none that way.
    bool step(CodeEditor *from, int direction);
    // The line of the other editor that stands beside line of editor, by the differences
    // as they are now in the two documents.
    int matching_line(CodeEditor *editor, int line) const;

    // "12 changes: 3 added, 2 removed, 7 changed lines", or "No differences found.".
    static QString summary(const LineAlignment &alignment);

    static QColor removed_colour();
protected:
    // An editor hidden by the window (another tab made current, the pane hidden, the tab
    // moved) no longer stands beside the other one: following stops.
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // A matching started by start ended: the summary, or why nothing was marked.
    void finished(const QString &message);

public:
    static QColor added_colour();
    static QColor changed_colour();
    static QColor changed_chars_colour();

private:
    struct Job;
    // The matching and the marks it makes, from the job's texts alone (any thread).
    static void _compute(Job &job);
    // Puts the marks into both editors and starts following them.
    void _apply(CodeEditor *left, CodeEditor *right, const Job &job);
    void _finish(const std::shared_ptr<Job> &job);
    std::shared_ptr<Job> _job;   // the matching under way, if any
    QShortcut *_escape = nullptr;   // enabled while there is one
    QPointer<CodeEditor> _pending_left;
    QPointer<CodeEditor> _pending_right;

    struct Range {
        int first = 0;   // line numbers now
        int count = 0;
    };
    Range _lines_of(CodeEditor *editor, qsizetype hunk) const;
    void _follow(CodeEditor *moved);
    void _scroll_to_line(CodeEditor *editor, int line, int rowFromTop);
    int _top_line(CodeEditor *editor) const;

    QPointer<CodeEditor> _left;
    QPointer<CodeEditor> _right;
    QList<HunkKind> _kinds;   // of each difference, in order, as in both hunk layers
    QList<QMetaObject::Connection> _connections;
    // The top line of each editor when last looked at: a view update follows the other
    // editor only when its own top line moved, so a scroll made by following is never
    // followed back (the alignment map need not be its own inverse inside a hunk).
    int _last_top[2] = {-1, -1};
    bool _syncing = false;
};
