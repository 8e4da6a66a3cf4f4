#include "compare/alignedcompare.h"

#include "compare/diffhighlighter.h"
#include "compare/parallelrun.h"
#include "editor/codeeditor.h"

#include <QEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QThread>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

#include <algorithm>
#include <vector>

namespace {

// Marks of one side, in the order of the text.
struct SideMarks {
    QList<int> changed;   // starts of changed lines (empty marks, painted full width)
    QList<int> only;      // starts of lines only this side has
    QList<int> charStarts, charEnds;
    QList<int> gaps;
    QList<int> hunkStarts, hunkEnds;
};

// Where line `line` of a side ends (before its break), kept inside the text.
int line_end(const QList<int> &starts, int line, qsizetype textSize)
{
    return int(qMin<qsizetype>(starts.at(line + 1) - 1, textSize));
}

QTextCharFormat line_format(const QColor &colour)
{
    QTextCharFormat format;
    format.setBackground(colour);
    format.setProperty(QTextFormat::FullWidthSelection, true);
    return format;
}

QTextCharFormat plain_format(const QColor &colour)
{
    QTextCharFormat format;
    format.setBackground(colour);
    return format;
}

void set_empty_marks(MarkLayer &layer, const QList<int> &positions, const QTextCharFormat &format)
{
    layer.set_bounds(positions, positions, format);
}

// The character marks of a changed pair cost their LCS; past this many cells in all, the
// remaining pairs get their differing middles marked whole.
constexpr qsizetype CharDiffTotal = qsizetype(1) << 26;

} // namespace

// One matching: the texts as they were taken, and what came of them.
struct AlignedCompare::Job {
    QString leftText;
    QString rightText;
    AlignOptions options;
    int leftRevision = 0;
    int rightRevision = 0;
    LineAlignment alignment;
    SideMarks left;
    SideMarks right;

    void take_texts(QTextDocument *left, QTextDocument *right);
};

// The raw texts of two documents, each taken on a thread of its own while this one
// waits: walking a document's fragments, two for each line, and paging in the fresh memory
// they are copied to is what toRawText costs, and the two documents take that time side by
// side. The threads only read; this thread, the documents' own, touches nothing until they
// are done.
void AlignedCompare::Job::take_texts(QTextDocument *left, QTextDocument *right)
{
    run_in_parallel(2, [&](int side) {
        if (side == 0)
            leftText = left->toRawText();
        else
            rightText = right->toRawText();
    }, 2);
}

AlignedCompare::AlignedCompare(QObject *parent)
    : QObject(parent)
{
    if (auto *window = qobject_cast<QWidget *>(parent)) {
        _escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
        _escape->setContext(Qt::WindowShortcut);
        _escape->setEnabled(false);
        connect(_escape, &QShortcut::activated, this, &AlignedCompare::cancel);
    }
}

QColor AlignedCompare::removed_colour() { return QColor(255, 170, 170, 220); }
QColor AlignedCompare::added_colour() { return QColor(160, 235, 160, 220); }
QColor AlignedCompare::changed_colour() { return DiffHighlighter::mark_colour(); }
QColor AlignedCompare::changed_chars_colour() { return QColor(255, 140, 0, 255); }

QString AlignedCompare::summary(const LineAlignment &alignment)
{
    const qsizetype changes = alignment.hunks.size();
    if (changes == 0)
        return QStringLiteral("No differences found.");
    return QStringLiteral("%1 %2: %3 added, %4 removed, %5 changed lines")
        .arg(changes)
        .arg(changes == 1 ? QStringLiteral("change") : QStringLiteral("changes"))
        .arg(alignment.count(HunkKind::Added))
        .arg(alignment.count(HunkKind::Removed))
        .arg(alignment.count(HunkKind::Changed));
}

namespace {

// The changed pairs of lines of a matching, counted across its hunks: pair k of hunk h is
// pair pairBase[h] + k.
struct Pairs {
    const LineAlignment &alignment;
    QStringView leftText, rightText;
    std::vector<qsizetype> pairBase;

    explicit Pairs(const LineAlignment &a, QStringView l, QStringView r)
        : alignment(a), leftText(l), rightText(r)
    {
        pairBase.push_back(0);
        for (const LineHunk &h : a.hunks)
            pairBase.push_back(pairBase.back() + qMin(h.left_count, h.right_count));
    }
    qsizetype size() const { return pairBase.back(); }
    // The lines of pair `pair` (a pair number across all hunks), white space at their
    // ends left out, and where each starts.
    struct Lines {
        QStringView left, right;
        int leftStart, rightStart;
    };
    Lines at(qsizetype hunk, qsizetype pair) const
    {
        const LineHunk &h = alignment.hunks.at(hunk);
        const int l = h.left_start + int(pair - pairBase[size_t(hunk)]);
        const int r = h.right_start + int(pair - pairBase[size_t(hunk)]);
        const int ls = alignment.left_starts.at(l), rs = alignment.right_starts.at(r);
        return {DiffHighlighter::without_trailing_space(
                    leftText.sliced(ls, line_end(alignment.left_starts, l, leftText.size()) - ls)),
                DiffHighlighter::without_trailing_space(
                    rightText.sliced(rs, line_end(alignment.right_starts, r, rightText.size()) - rs)),
                ls, rs};
    }
    qsizetype hunk_of(qsizetype pair) const
    {
        return qsizetype(std::upper_bound(pairBase.begin(), pairBase.end(), pair) - pairBase.begin()) - 1;
    }
};

// The marks of a run of changed pairs [from, to): the pairs' line starts and the
// characters that differ within them, the budget of character diffs carried on from the
// pairs before.
struct PairMarks {
    qsizetype from = 0, to = 0;
    qsizetype cost = 0;   // of the pairs' character diffs, as the budget counts it
    QList<int> leftChanged, rightChanged;
    QList<int> leftCharStarts, leftCharEnds, rightCharStarts, rightCharEnds;
};

template <typename Each>
void for_pairs(const Pairs &pairs, qsizetype from, qsizetype to, Each each)
{
    qsizetype hunk = pairs.hunk_of(from);
    for (qsizetype pair = from; pair < to; ++pair) {
        while (pair >= pairs.pairBase[size_t(hunk) + 1])
            ++hunk;
        each(pairs.at(hunk, pair));
    }
}

void mark_pairs(const Pairs &pairs, qsizetype budget, PairMarks &out)
{
    for_pairs(pairs, out.from, out.to, [&](const Pairs::Lines &p) {
        out.leftChanged.append(p.leftStart);
        out.rightChanged.append(p.rightStart);
        const CharDifference chars = char_difference(p.left, p.right, qBound<qsizetype>(0, budget, CharDiffBudget));
        budget -= p.left.size() * p.right.size();
        for (const auto &[at, length] : chars.left) {
            out.leftCharStarts.append(p.leftStart + at);
            out.leftCharEnds.append(p.leftStart + at + length);
        }
        for (const auto &[at, length] : chars.right) {
            out.rightCharStarts.append(p.rightStart + at);
            out.rightCharEnds.append(p.rightStart + at + length);
        }
    });
}

} // namespace

void AlignedCompare::_compute(Job &job)
{
    job.alignment = align_lines(job.leftText, job.rightText, job.options);
    const LineAlignment &alignment = job.alignment;
    const QStringView leftText = job.leftText, rightText = job.rightText;
    SideMarks &a = job.left, &b = job.right;
    auto place = [](SideMarks &side, const QList<int> &starts, int first, int count, qsizetype size) {
        const int start = int(qMin<qsizetype>(starts.at(first), size));
        side.hunkStarts.append(start);
        side.hunkEnds.append(count > 0 ? line_end(starts, first + count - 1, size) : start);
        if (count == 0)
            side.gaps.append(start);
    };
    for (const LineHunk &h : alignment.hunks) {
        place(a, alignment.left_starts, h.left_start, h.left_count, leftText.size());
        place(b, alignment.right_starts, h.right_start, h.right_count, rightText.size());
        const int pairs = qMin(h.left_count, h.right_count);
        for (int l = h.left_start + pairs; l < h.left_start + h.left_count; ++l)
            a.only.append(alignment.left_starts.at(l));
        for (int r = h.right_start + pairs; r < h.right_start + h.right_count; ++r)
            b.only.append(alignment.right_starts.at(r));
    }

    // The changed pairs, in runs on several threads when there are many (every line of a
    // million changed). Each run's budget is what the pairs before it left: their costs
    // are summed first, which is cheap beside the character diffs.
    const Pairs pairs(alignment, leftText, rightText);
    const int runs = pairs.size() < 20000 ? 1 : 4 * parallel_threads();
    std::vector<PairMarks> marks(static_cast<size_t>(runs));
    for (int k = 0; k < runs; ++k) {
        marks[size_t(k)].from = pairs.size() * k / runs;
        marks[size_t(k)].to = pairs.size() * (k + 1) / runs;
    }
    if (runs > 1) {
        run_in_parallel(runs, [&](int k) {
            PairMarks &run = marks[size_t(k)];
            for_pairs(pairs, run.from, run.to,
                      [&run](const Pairs::Lines &p) { run.cost += p.left.size() * p.right.size(); });
        });
    }
    std::vector<qsizetype> budgets{CharDiffTotal};
    for (const PairMarks &run : marks)
        budgets.push_back(budgets.back() - run.cost);
    run_in_parallel(runs, [&](int k) { mark_pairs(pairs, budgets[size_t(k)], marks[size_t(k)]); });
    for (const PairMarks &run : marks) {
        a.changed += run.leftChanged;
        b.changed += run.rightChanged;
        a.charStarts += run.leftCharStarts;
        a.charEnds += run.leftCharEnds;
        b.charStarts += run.rightCharStarts;
        b.charEnds += run.rightCharEnds;
    }
}

void AlignedCompare::_apply(CodeEditor *left, CodeEditor *right, const Job &job)
{
    const QTextCharFormat changed = line_format(changed_colour());
    const QTextCharFormat chars = plain_format(changed_chars_colour());
    // A gap on one side stands for the other side's lines: it takes their colour, darker.
    struct Side {
        CodeEditor *editor;
        const SideMarks &marks;
        QColor own;
        QColor gap;
    };
    for (const Side &side : {Side{left, job.left, removed_colour(), QColor(0, 150, 0)},
                             Side{right, job.right, added_colour(), QColor(210, 0, 0)}}) {
        CodeEditor *editor = side.editor;
        set_empty_marks(editor->_diff_highlights, side.marks.changed, changed);
        set_empty_marks(editor->_diff_side_lines, side.marks.only, line_format(side.own));
        editor->_diff_chars.set_bounds(side.marks.charStarts, side.marks.charEnds, chars);
        set_empty_marks(editor->_diff_gaps, side.marks.gaps, plain_format(side.gap));
        editor->_diff_hunks.set_bounds(side.marks.hunkStarts, side.marks.hunkEnds, QTextCharFormat());
        editor->highlight_current_line();
        editor->viewport()->update();
    }

    _left = left;
    _right = right;
    for (const LineHunk &h : job.alignment.hunks)
        _kinds.append(h.kind);
    _last_top[0] = _top_line(left);
    _last_top[1] = _top_line(right);
    for (CodeEditor *editor : {left, right}) {
        // Every view update, since QPlainTextEdit scrolls for the cursor with the scroll
        // bar's signals blocked; _follow acts only when the top line changed.
        _connections.append(connect(editor, &QPlainTextEdit::updateRequest, this,
                                    [this, editor] { _follow(editor); }));
        _connections.append(connect(editor, &QObject::destroyed, this, &AlignedCompare::stop));
        editor->installEventFilter(this);
    }
}

bool AlignedCompare::eventFilter(QObject *watched, QEvent *event)
{
    // A minimised window hides its widgets too, spontaneously: that one does not count.
    if (event->type() == QEvent::Hide && !event->spontaneous() && (watched == _left || watched == _right))
        stop();
    return QObject::eventFilter(watched, event);
}

LineAlignment AlignedCompare::run(CodeEditor *left, CodeEditor *right, const AlignOptions &options)
{
    stop();
    DiffHighlighter::clear_both(left, right);
    Job job;
    job.leftText = left->document()->toRawText();
    job.rightText = right->document()->toRawText();
    job.options = options;
    _compute(job);
    _apply(left, right, job);
    return job.alignment;
}

void AlignedCompare::start(CodeEditor *left, CodeEditor *right, const AlignOptions &options)
{
    stop();
    DiffHighlighter::clear_both(left, right);
    auto job = std::make_shared<Job>();
    job->take_texts(left->document(), right->document());
    job->options = options;
    job->leftRevision = left->document()->revision();
    job->rightRevision = right->document()->revision();
    _job = job;
    if (_escape)
        _escape->setEnabled(true);
    _pending_left = left;
    _pending_right = right;
    // The thread shares the job only: a job dropped meanwhile (cancel, stop, another
    // comparison) is finished and freed without touching the editors.
    QThread *thread = QThread::create([job] { _compute(*job); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, [this, job] { _finish(job); });
    thread->start();
}

void AlignedCompare::_finish(const std::shared_ptr<Job> &job)
{
    if (job != _job)
        return;
    _job.reset();
    if (_escape)
        _escape->setEnabled(false);
    CodeEditor *left = _pending_left;
    CodeEditor *right = _pending_right;
    // Another tab made current meanwhile: the two no longer stand side by side.
    if (!left || !right || left->isHidden() || right->isHidden()) {
        emit finished(QStringLiteral("Compare Aligned stopped."));
        return;
    }
    if (left->document()->revision() != job->leftRevision
        || right->document()->revision() != job->rightRevision) {
        emit finished(QStringLiteral("The documents changed while they were compared; nothing is marked."));
        return;
    }
    _apply(left, right, *job);
    emit finished(summary(job->alignment));
}

void AlignedCompare::cancel()
{
    if (!_job)
        return;
    _job.reset();
    if (_escape)
        _escape->setEnabled(false);
    emit finished(QStringLiteral("Compare Aligned stopped."));
}

void AlignedCompare::stop()
{
    cancel();
    for (const QMetaObject::Connection &connection : std::as_const(_connections))
        disconnect(connection);
    _connections.clear();
    for (CodeEditor *editor : {_left.data(), _right.data()}) {
        if (editor)
            editor->removeEventFilter(this);
    }
    _left.clear();
    _right.clear();
    _kinds.clear();
}

bool AlignedCompare::is_active() const
{
    return _left && _right;
}

int AlignedCompare::_top_line(CodeEditor *editor) const
{
    return editor->top_line();
}

AlignedCompare::Range AlignedCompare::_lines_of(CodeEditor *editor, qsizetype hunk) const
{
    const MarkLayer &hunks = editor->_diff_hunks;
    QTextDocument *document = editor->document();
    const int first = document->findBlock(hunks.start(hunk)).blockNumber();
    const HunkKind none = editor == _left ? HunkKind::Added : HunkKind::Removed;
    if (_kinds.at(hunk) == none)
        return {first, 0};
    const int last = document->findBlock(hunks.end(hunk)).blockNumber();
    return {first, qMax(last - first + 1, 0)};
}

int AlignedCompare::matching_line(CodeEditor *editor, int line) const
{
    if (!is_active() || (editor != _left && editor != _right))
        return line;
    CodeEditor *other = editor == _left ? _right.data() : _left.data();
    const qsizetype count = qMin(_kinds.size(), qMin(editor->_diff_hunks.size(), other->_diff_hunks.size()));
    if (count == 0)
        return line;
    // The last difference starting at or before the line; lines before the first one
    // keep the offset the first one starts with.
    qsizetype low = 0, high = count;
    while (low < high) {
        const qsizetype mid = (low + high) / 2;
        if (_lines_of(editor, mid).first <= line)
            low = mid + 1;
        else
            high = mid;
    }
    const qsizetype hunk = qMax<qsizetype>(low - 1, 0);
    const Range here = _lines_of(editor, hunk);
    const Range there = _lines_of(other, hunk);
    const int mapped = map_line_through(line, here.first, here.count, there.first, there.count);
    return qBound(0, mapped, other->document()->blockCount() - 1);
}

void AlignedCompare::_scroll_to_line(CodeEditor *editor, int line, int rowFromTop)
{
    const QTextBlock block = editor->document()->findBlockByNumber(line);
    if (!block.isValid())
        return;
    // The scroll bar counts rows: a block's first row number, which is its number
    // without word wrap.
    editor->verticalScrollBar()->setValue(block.firstLineNumber() - rowFromTop);
}

void AlignedCompare::_follow(CodeEditor *moved)
{
    if (!is_active() || _syncing)
        return;
    const int side = moved == _left ? 0 : 1;
    const int top = _top_line(moved);
    if (top == _last_top[side])
        return;
    _last_top[side] = top;
    CodeEditor *other = side == 0 ? _right.data() : _left.data();
    _syncing = true;
    _scroll_to_line(other, matching_line(moved, top), 0);
    _syncing = false;
    _last_top[1 - side] = _top_line(other);
}

bool AlignedCompare::step(CodeEditor *from, int direction)
{
    if (!is_active())
        return false;
    if (from != _left && from != _right)
        from = _left;
    CodeEditor *other = from == _left ? _right.data() : _left.data();
    const qsizetype count = qMin(_kinds.size(), qMin(from->_diff_hunks.size(), other->_diff_hunks.size()));
    const int line = from->textCursor().blockNumber();
    // The first difference starting after the line, or the last one starting before it.
    qsizetype low = 0, high = count;
    while (low < high) {
        const qsizetype mid = (low + high) / 2;
        const int first = _lines_of(from, mid).first;
        if (direction > 0 ? first <= line : first < line)
            low = mid + 1;
        else
            high = mid;
    }
    const qsizetype hunk = direction > 0 ? low : low - 1;
    if (hunk < 0 || hunk >= count)
        return false;

    const int rows = from->viewport()->height() / qMax(from->fontMetrics().lineSpacing(), 1);
    const int rowFromTop = rows / 3;
    _syncing = true;
    for (CodeEditor *editor : {from, other}) {
        QTextCursor cursor(editor->document());
        cursor.setPosition(qBound(0, editor->_diff_hunks.start(hunk), editor->document()->characterCount() - 1));
        editor->setTextCursor(cursor);
        _scroll_to_line(editor, _lines_of(editor, hunk).first, rowFromTop);
    }
    _syncing = false;
    _last_top[0] = _top_line(_left);
    _last_top[1] = _top_line(_right);
    return true;
}
