#include "editor/codeeditor.h"

#include "editor/documentnotice.h"
#include "editor/documentrelease.h"
#include "editor/linenumberarea.h"
#include "editor/longblocks.h"
#include "editor/progressiveloader.h"
#include "editor/pythonhighlighter.h"
#include "text/textcleaner.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSet>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

namespace {

// Digits of the larger of 1 and n.
int decimal_digits(int n)
{
    int digits = 1;
    for (int rest = qMax(1, n); rest >= 10; rest /= 10)
        ++digits;
    return digits;
}

bool has_right_to_left(const QString &text, int from, int to)
{
    for (int i = from; i < to && i < text.size(); ++i) {
        switch (text[i].direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

CodeEditor::CodeEditor(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setFont(default_font());
    _line_area = new LineNumberArea(this);
    connect(this, &QPlainTextEdit::blockCountChanged, this, &CodeEditor::update_line_number_area_width);
    connect(this, &QPlainTextEdit::updateRequest, this, &CodeEditor::update_line_number_area);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &CodeEditor::highlight_current_line);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { emit cursor_moved(this); });
    connect(this, &QPlainTextEdit::selectionChanged, this, [this] { emit cursor_moved(this); });
    // The marks of both layers move with the text; a scroll, a resize or an edit can bring
    // others into view.
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) {
                _search_highlights.follow_change(position, removed, added);
                _diff_highlights.follow_change(position, removed, added);
                _diff_side_lines.follow_change(position, removed, added);
                _diff_chars.follow_change(position, removed, added);
                _diff_gaps.follow_change(position, removed, added);
                _diff_hunks.follow_change(position, removed, added);
            });
    connect(this, &QPlainTextEdit::updateRequest, this, &CodeEditor::_follow_view);

    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // The left bar mirrors the normal one: values flow both ways, the range and the
    // steps only from the normal bar, which is the one the text layout drives.
    // QPlainTextEdit moves the normal bar with its signals blocked when the cursor
    // scrolls the view (keys, Ctrl+End) and sets its page step without a signal, so
    // every view update copies the normal bar's state as well.
    _left_scroll = new QScrollBar(Qt::Vertical, this);
    _left_scroll->setFixedWidth(LeftScrollWidth);
    QScrollBar *vbar = verticalScrollBar();
    connect(_left_scroll, &QScrollBar::valueChanged, vbar, &QScrollBar::setValue);
    connect(vbar, &QScrollBar::valueChanged, this, &CodeEditor::_sync_left_scroll);
    connect(vbar, &QScrollBar::rangeChanged, this, &CodeEditor::_sync_left_scroll);
    _sync_left_scroll();

    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::NoWrap);

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &CodeEditor::_context_menu);
    connect(document(), &QTextDocument::modificationChanged, this, &CodeEditor::_on_mod_changed);

    update_line_number_area_width(0);
    highlight_current_line();
}

QFont CodeEditor::default_font()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Some platforms name the family without a size; the usual text size then.
    if (font.pointSizeF() <= 0)
        font.setPointSizeF(QApplication::font().pointSizeF());
    font.setStyleHint(QFont::Monospace);
    return font;
}

QString CodeEditor::document_text() const
{
    // The raw text separates blocks with U+2029; every other character is the user's.
    return TextCleaner::block_separators_to_line_breaks(document()->toRawText());
}

int CodeEditor::line_number_area_width() const
{
    // While a big text comes in, the ruler keeps the width reserved for all of it: a
    // wider ruler means a narrower text area, and Qt lays out every line again for that.
    return _ruler_width_for(is_loading() ? qMax(blockCount(), _reserved_blocks) : blockCount());
}

int CodeEditor::_ruler_width_for(int blocks) const
{
    return 4 + decimal_digits(blocks) * fontMetrics().horizontalAdvance(QLatin1Char('9')) + 12;
}

void CodeEditor::_sync_left_scroll()
{
    const QScrollBar *vbar = verticalScrollBar();
    if (_left_scroll->minimum() != vbar->minimum() || _left_scroll->maximum() != vbar->maximum())
        _left_scroll->setRange(vbar->minimum(), vbar->maximum());
    // Runs on every view update (a cursor blink too): only a change may repaint the bar.
    if (_left_scroll->pageStep() != vbar->pageStep())
        _left_scroll->setPageStep(vbar->pageStep());
    if (_left_scroll->singleStep() != vbar->singleStep())
        _left_scroll->setSingleStep(vbar->singleStep());
    _left_scroll->setValue(vbar->value());
}

void CodeEditor::update_line_number_area_width(int)
{
    // Qt lays the frame out again on every setViewportMargins, even one that changes
    // nothing, and a highlighter formatting a big document asks for this once a line.
    const QMargins wanted(line_number_area_width() + _left_scroll->width(), _notice_height(), 0, 0);
    if (viewportMargins() != wanted)
        setViewportMargins(wanted);
    // The margins may already be right (see reserve_ruler_for), and then no resize
    // follows to place the ruler: place it here too.
    _place_side_widgets();
}

void CodeEditor::reserve_ruler_for(int blocks)
{
    _reserved_blocks = blocks;
    setViewportMargins(_ruler_width_for(blocks) + _left_scroll->width(), _notice_height(), 0, 0);
}

void CodeEditor::update_line_number_area(const QRect &rect, int)
{
    // The ruler numbers view rows, not blocks, so a scroll cannot simply shift its pixels;
    // and when its numbers have not moved, what it shows is already right.
    _sync_left_scroll();
    if (!_ruler_shows(_ruler_picture_now()))
        _line_area->update(ruler_update_region());
    if (rect.contains(viewport()->rect()))
        update_line_number_area_width(0);
}

QRegion CodeEditor::ruler_update_region() const
{
    // The horizontal scroll bar lies over the ruler's foot. Qt repaints whatever overlaps
    // a repainted area, and that bar costs far more to paint than the ruler: leaving out
    // the part it hides keeps a cursor blink from repainting it each time.
    QRegion region(_line_area->rect());
    const QWidget *bar = horizontalScrollBar();
    if (bar->parentWidget() && bar->parentWidget() != this)
        bar = bar->parentWidget();
    if (bar->isVisible())
        region -= QRect(bar->mapTo(this, QPoint(0, 0)) - _line_area->pos(), bar->size());
    return region;
}

CodeEditor::~CodeEditor()
{
    QTextDocument *doc = document();
    if (!doc || doc->characterCount() < DocumentRelease::MinimumCharacters)
        return;
    // Freeing millions of lines here would hold the window; the document outlives the
    // editor by one turn of the event loop, long enough for every cursor on it to go.
    delete _highlighter;
    _highlighter = nullptr;
    doc->setParent(nullptr);
    QTimer::singleShot(0, QCoreApplication::instance(), [doc] { DocumentRelease::release(doc); });
}

void CodeEditor::paintEvent(QPaintEvent *event)
{
    _colour_view();
    QPlainTextEdit::paintEvent(event);
    if (!_diff_gaps.isEmpty())
        _paint_diff_gaps();
}

void CodeEditor::_colour_view()
{
    auto *python = qobject_cast<PythonHighlighter *>(_highlighter);
    if (!python || !python->colours_where_shown())
        return;
    QTextBlock first = firstVisibleBlock();
    if (!first.isValid())
        return;
    // The lines in view, as the paint will find them.
    const qreal bottom = viewport()->height();
    const QPointF offset = contentOffset();
    QTextBlock last = first;
    int shown = 1;
    for (QTextBlock block = first.next(); block.isValid(); block = block.next()) {
        if (blockBoundingGeometry(block).translated(offset).top() > bottom)
            break;
        last = block;
        ++shown;
    }
    // And as many again above and below, so that a scroll of a screen finds them ready.
    for (int i = 0; i < shown && first.previous().isValid(); ++i)
        first = first.previous();
    for (int i = 0; i < shown && last.next().isValid(); ++i)
        last = last.next();
    python->colour_lines(first, last);
}

void CodeEditor::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // A wrapped notice needs another height at another width.
    if (_notice && event->size().width() != event->oldSize().width()) {
        _measure_notice();
        update_line_number_area_width(0);
    } else {
        _place_side_widgets();
    }
    _sync_left_scroll();
    _follow_view();   // a taller view shows more marks
}

void CodeEditor::_place_side_widgets()
{
    // The left bar and the ruler stand beside the text area only: above them is the
    // notice, below them the horizontal bar, which spans the editor's whole width and
    // would hide the left bar's down arrow and the ruler's last row.
    // This runs once per line while a highlighter formats a big document; a widget asked
    // for the geometry it already has still goes through Qt's geometry machinery.
    const QRect cr = contentsRect();
    const QRect text = viewport()->geometry();
    if (_notice && !_notice->isHidden()) {
        const QRect strip(cr.left(), cr.top(), text.right() + 1 - cr.left(), _notice_height());
        if (_notice->geometry() != strip)
            _notice->setGeometry(strip);
    }
    const QRect scroll(cr.left(), text.top(), _left_scroll->width(), text.height());
    const QRect ruler(cr.left() + _left_scroll->width(), text.top(), line_number_area_width(), text.height());
    if (_left_scroll->geometry() != scroll)
        _left_scroll->setGeometry(scroll);
    if (_line_area->geometry() != ruler)
        _line_area->setGeometry(ruler);
}

int CodeEditor::_notice_height() const
{
    return _notice && !_notice->isHidden() ? _notice_height_now : 0;
}

void CodeEditor::_measure_notice()
{
    // Measured when the notice or the editor's width changes, not on every margin update:
    // those come once a line while a highlighter formats a big document, and wrapping
    // the notice's text each time would cost more than the formatting.
    const int width = qMax(1, contentsRect().width() - verticalScrollBar()->sizeHint().width());
    _notice_height_now = _notice ? _notice->height_for(width) : 0;
}

DocumentNotice *CodeEditor::show_notice(const QString &text, const QString &action)
{
    if (!_notice) {
        _notice = new DocumentNotice(this);
        connect(_notice, &DocumentNotice::dismissed, this, [this] { update_line_number_area_width(0); });
    }
    _notice->set_text(text);
    _notice->set_action(action);
    _notice->show();
    _measure_notice();
    update_line_number_area_width(0);
    return _notice;
}

void CodeEditor::refit_notice()
{
    _measure_notice();
    update_line_number_area_width(0);
}

CodeEditor::RulerPicture CodeEditor::_ruler_picture_now() const
{
    const bool light = palette().color(QPalette::Window).lightness() > 128;
    const QTextBlock first = firstVisibleBlock();
    const qreal top = blockBoundingGeometry(first).translated(contentOffset()).top();
    const RulerRow row = LineNumberArea::first_row(top, first.blockNumber(), fontMetrics().height());
    return {row, _line_area->size(), light, font(), _line_area->devicePixelRatioF()};
}

bool CodeEditor::_ruler_shows(const RulerPicture &picture) const
{
    return !_ruler_cache.isNull() && picture == _ruler_key;
}

void CodeEditor::line_number_area_paint_event(QPaintEvent *event)
{
    // Most update requests (the cursor blinking, typing within the view) leave the same
    // numbers in the same places: the last picture is copied instead of drawn again.
    const RulerPicture picture = _ruler_picture_now();
    if (!_ruler_shows(picture)) {
        _ruler_key = picture;
        _paint_ruler_picture(picture.row, fontMetrics().height(), picture.light);
    }
    QPainter painter(_line_area);
    painter.drawPixmap(event->rect(), _ruler_cache,
                       QRectF(QPointF(event->rect().topLeft()) * picture.ratio,
                              QSizeF(event->rect().size()) * picture.ratio));
}

void CodeEditor::_paint_ruler_picture(const RulerRow &row, int lineHeight, bool light)
{
    _ruler_cache = QPixmap(_line_area->size() * _ruler_key.ratio);
    _ruler_cache.setDevicePixelRatio(_ruler_key.ratio);
    QPainter painter(&_ruler_cache);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(QPoint(0, 0), _line_area->size()),
                     light ? QColor(240, 240, 240) : QColor(40, 40, 40));
    painter.setPen(light ? QColor(80, 80, 80) : QColor(200, 200, 200));

    // Each number sits right-aligned in a row of the ruler's width less 8 and one line
    // high, on the baseline a vertically centred line of text would have.
    const int right = _line_area->width() - 8;
    const QFontMetrics metrics = fontMetrics();
    const int baseline = (lineHeight - metrics.height()) / 2 + metrics.ascent();
    _digits.set_font(font());
    int index = row.index;
    for (int y = row.y; y < _line_area->height(); y += lineHeight, ++index) {
        const QGlyphRun &run = _digits.run(index + 1);
        painter.drawGlyphRun(QPointF(right - _digits.width(), y + baseline), run);
    }
}

void CodeEditor::highlight_current_line()
{
    QList<QTextEdit::ExtraSelection> selections;
    if (!isReadOnly()) {
        QTextEdit::ExtraSelection line;
        line.format.setBackground(QColor(255, 255, 0, 80));
        line.format.setProperty(QTextFormat::FullWidthSelection, true);
        line.cursor = textCursor();
        line.cursor.clearSelection();
        selections.append(line);
    }
    QList<QTextEdit::ExtraSelection> marks = _marks_in_view();
    // The marks are light colours in both themes; on them the dark theme's white text
    // would be unreadable, so it is drawn dark there, as a selection is.
    if (_dark) {
        for (QTextEdit::ExtraSelection &mark : marks)
            mark.format.setForeground(QColor(0, 0, 0));
    }
    selections += marks;
    // Qt crashes painting a full-width mark on a block too long for its layout.
    for (QTextEdit::ExtraSelection &selection : selections)
        selection = LongBlocks::paintable(selection);
    const QScopedValueRollback<bool> composing(_composing_marks, true);
    setExtraSelections(selections);
}

QList<QTextEdit::ExtraSelection> CodeEditor::_marks_in_view()
{
    // Qt walks every extra selection for every block it paints and compares the whole
    // list on each change: a layer, which may hold a million marks (a search's results,
    // a comparison's lines), goes in only with the marks in view, and _follow_view brings
    // the others as they come into it. Rows rather than blocks: one long line may hold
    // thousands of search marks, most out of view.
    const bool none = _search_highlights.isEmpty() && _diff_highlights.isEmpty()
        && _diff_side_lines.isEmpty() && _diff_chars.isEmpty();
    const QList<QPair<int, int>> ranges = none ? QList<QPair<int, int>>() : visible_ranges();
    _shown_marks = {ranges, _search_highlights.generation(), _diff_generation()};
    if (none)
        return {};
    // Later selections paint over earlier ones: the characters that differ go last.
    return _search_highlights.selections(document(), ranges)
        + _diff_side_lines.selections(document(), ranges)
        + _diff_highlights.selections(document(), ranges)
        + _diff_chars.selections(document(), ranges);
}

quint64 CodeEditor::_diff_generation() const
{
    return _diff_highlights.generation() + _diff_side_lines.generation() + _diff_chars.generation()
        + _diff_gaps.generation() + _diff_hunks.generation();
}

int CodeEditor::top_line() const
{
    return firstVisibleBlock().blockNumber();
}

void CodeEditor::clear_diff_layers()
{
    for (MarkLayer *layer : {&_diff_highlights, &_diff_side_lines, &_diff_chars, &_diff_gaps, &_diff_hunks})
        layer->clear();
    highlight_current_line();
    viewport()->update();
}

void CodeEditor::_paint_diff_gaps()
{
    // Each gap is a place where the other side has lines this one lacks: a line
    // across the view at the top of the row that follows it (at the bottom of the last
    // row when nothing follows).
    const QTextBlock first = firstVisibleBlock();
    if (!first.isValid())
        return;
    const QRect view = viewport()->rect();
    const QPointF offset = contentOffset();
    const int from = first.position();
    qsizetype i = 0;   // the first gap at or after the view's first block
    for (qsizetype high = _diff_gaps.size(); i < high;) {
        const qsizetype mid = (i + high) / 2;
        if (_diff_gaps.end(mid) < from)
            i = mid + 1;
        else
            high = mid;
    }
    QPainter painter(viewport());
    const QColor colour = _diff_gaps.format().background().color();
    for (; i < _diff_gaps.size(); ++i) {
        const QTextBlock block = document()->findBlock(_diff_gaps.start(i));
        const QRectF box = blockBoundingGeometry(block).translated(offset);
        if (box.top() > view.bottom())
            break;
        const qreal y = _diff_gaps.start(i) == block.position() ? box.top() : box.bottom() - 2;
        painter.fillRect(QRectF(0, y, view.width(), 2), colour);
    }
}

QList<QPair<int, int>> CodeEditor::visible_ranges() const
{
    QList<QPair<int, int>> ranges;
    const QRect view = viewport()->rect();
    const QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF geometry = blockBoundingGeometry(block).translated(offset);
        if (geometry.top() > view.bottom())
            break;
        const QTextLayout *layout = block.layout();
        if (!layout || layout->lineCount() == 0) {
            ranges.append({block.position(), block.position() + block.length()});
            continue;
        }
        const QPointF origin = geometry.topLeft() + layout->position();
        QString text;   // looked up only for a row wider than the view
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const qreal top = origin.y() + line.y();
            if (top + line.height() < 0 || top > view.bottom())
                continue;
            int from = line.textStart();
            int to = line.textStart() + line.textLength();
            // A row wider than the view shows only the characters between its edges, one
            // more on each side so that a mark touching an edge is still painted. In
            // right-to-left text those need not be one stretch, and the rows of a block
            // too long for Qt's cursor lookups cannot be asked where they are (xToCursor
            // ends in SIGSEGV): the whole row then.
            const bool too_long = block.length() > LongBlocks::LongBlockLength;
            if (line.naturalTextWidth() > view.width() && text.isNull() && !too_long)
                text = block.text();
            if (line.naturalTextWidth() > view.width() && !too_long && !has_right_to_left(text, from, to)) {
                const int left = line.xToCursor(view.left() - origin.x());
                const int right = line.xToCursor(view.right() + 1 - origin.x());
                from = qMax(from, qMin(left, right) - 1);
                to = qMin(to, qMax(left, right) + 1);
            }
            ranges.append({block.position() + from, block.position() + to});
        }
    }
    return ranges;
}

void CodeEditor::_follow_view()
{
    // Without marks, and with none shown, nothing can come into view; and the update
    // requests of the new extra selections themselves, one per mark, need no answer.
    if (_composing_marks)
        return;
    const quint64 search = _search_highlights.generation();
    const quint64 diff = _diff_generation();
    if (_search_highlights.isEmpty() && _diff_highlights.isEmpty() && _diff_side_lines.isEmpty()
        && _diff_chars.isEmpty() && _shown_marks.search == search
        && _shown_marks.diff == diff)
        return;
    if (_shown_marks != ShownMarks{visible_ranges(), search, diff})
        highlight_current_line();
}

void CodeEditor::clear_search_highlight()
{
    _search_highlights.clear();
    highlight_current_line();
}

bool CodeEditor::is_loading() const
{
    return loader && !loader->is_done();
}

void CodeEditor::keyPressEvent(QKeyEvent *event)
{
    if (_is_alt_chord(event)) {
        // An Alt chord that no menu or shortcut took reaches the editor with its letter
        // as text; it is a command the window lacks, never typing. It goes on to the
        // window unhandled.
        event->ignore();
        return;
    }
    const bool plain = event->modifiers() == Qt::NoModifier;
    if (is_loading() && plain && event->key() == Qt::Key_Escape) {
        loader->stop();
        return;
    }
    // The Tab and Backspace rules edit through a cursor, which ignores read-only.
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    if (plain && event->key() == Qt::Key_Tab) {
        textCursor().insertText(QStringLiteral("    "));
        return;
    }
    // Shift+Tab comes as Backtab on most systems; either way it unindents here rather
    // than taking the keyboard out of the editor, where the next key would be lost.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Backtab || (event->key() == Qt::Key_Tab && mods == Qt::ShiftModifier)) {
        _unindent_selected_lines();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
        _new_line_keeping_indent();
        return;
    }
    if (plain && event->key() == Qt::Key_Backspace && !textCursor().hasSelection()) {
        // Exactly one character, never a whole grapheme or an indent step, and nothing
        // reaches the base class at the start of the document.
        QTextCursor cursor = textCursor();
        if (cursor.position() > 0)
            cursor.deletePreviousChar();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

namespace {

constexpr int IndentWidth = 4;

// How many spaces begin the text, at most limit.
int leading_spaces(const QString &text, int limit)
{
    int n = 0;
    while (n < text.size() && n < limit && text[n] == QLatin1Char(' '))
        ++n;
    return n;
}

// The spaces and tabs that begin the text.
QString leading_blanks(const QString &text)
{
    qsizetype n = 0;
    while (n < text.size() && (text[n] == QLatin1Char(' ') || text[n] == QLatin1Char('\t')))
        ++n;
    return text.left(n);
}

} // namespace

void CodeEditor::_unindent_selected_lines()
{
    QTextCursor cursor = textCursor();
    QTextDocument *doc = document();
    const QTextBlock first = doc->findBlock(cursor.selectionStart());
    QTextBlock last = doc->findBlock(cursor.selectionEnd());
    // A selection that ends at the start of a line leaves that line alone, as it looks.
    if (last != first && cursor.selectionEnd() == last.position())
        last = last.previous();
    QTextCursor edit(doc);
    edit.beginEditBlock();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        if (const int spaces = leading_spaces(block.text(), IndentWidth); spaces > 0) {
            edit.setPosition(block.position());
            edit.setPosition(block.position() + spaces, QTextCursor::KeepAnchor);
            edit.removeSelectedText();
        }
        if (block == last)
            break;
    }
    edit.endEditBlock();
}

void CodeEditor::_new_line_keeping_indent()
{
    QTextCursor cursor = textCursor();
    const QTextBlock block = document()->findBlock(cursor.selectionStart());
    const QString before = block.text().left(cursor.selectionStart() - block.position());
    QString indent = leading_blanks(before);
    // A Python block opens with a colon at the end of its line.
    if (_mode.toLower().contains(QLatin1String("python")) && before.trimmed().endsWith(QLatin1Char(':')))
        indent += QString(IndentWidth, QLatin1Char(' '));
    cursor.beginEditBlock();
    cursor.insertBlock();
    cursor.insertText(indent);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

bool CodeEditor::_is_alt_chord(const QKeyEvent *event)
{
#ifdef Q_OS_MACOS
    // Option is how Mac users type accents and symbols.
    Q_UNUSED(event);
    return false;
#else
    // Ctrl+Alt is AltGr on Windows keyboards, which types characters.
    const Qt::KeyboardModifiers mods = event->modifiers();
    return (mods & Qt::AltModifier) && !(mods & Qt::ControlModifier);
#endif
}

void CodeEditor::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    emit focused(this);
}

void CodeEditor::mousePressEvent(QMouseEvent *event)
{
    // Said before the press is handled: a command run from it already acts on this editor.
    emit clicked(this);
    QPlainTextEdit::mousePressEvent(event);
}

QMainWindow *CodeEditor::_parent_main() const
{
    for (QObject *up = parent(); up; up = up->parent()) {
        if (auto *window = qobject_cast<QMainWindow *>(up))
            return window;
    }
    return nullptr;
}

void CodeEditor::_on_mod_changed(bool)
{
    // A big text coming in flips the flag on every slice and back; the window need not
    // retitle the tab for that, since the load ends with the flag as it began.
    if (is_loading())
        return;
    emit modification_changed(this);
}

void CodeEditor::set_mode(const QString &newMode, bool dark)
{
    _mode = newMode;
    current_mode = newMode;
    // A highlighter is never reused: detaching removes its formats from every line, and
    // a palette or mode change builds a new one.
    if (_highlighter) {
        _highlighter->setDocument(nullptr);
        delete _highlighter;
        _highlighter = nullptr;
    }
    const QString lower = newMode.toLower();
    if (lower.contains(QLatin1String("python"))) {
        // A big document (or one still coming in) is coloured where it is shown.
        const bool big = is_loading() || document()->characterCount() > highlight_slice_chars;
        auto *python = new PythonHighlighter(document(), dark, highlight_slice_chars,
                                             big ? PythonHighlighter::Reach::Shown : PythonHighlighter::Reach::Whole,
                                             highlight_kept_lines);
        if (big)
            connect(python, &PythonHighlighter::recolour_wanted, viewport(), qOverload<>(&QWidget::update));
        // While a load appends, the states of the new lines come from the loader's text.
        if (big && loader)
            connect(loader, &ProgressiveLoader::appended, python, &PythonHighlighter::take_appended);
        _highlighter = python;
        viewport()->update();
    }
    else if (lower == QLatin1String("plain text"))
        _clear_all_formatting();
    else
        _highlighter = new BaseHighlighter(document(), dark);
    setStyleSheet(QString());
    if (_dark != dark) {
        _dark = dark;
        highlight_current_line();
    }
}

void CodeEditor::_clear_all_formatting()
{
    QTextDocument *doc = document();
    // Only lines whose text carries a character format that sets anything need work; an
    // empty format set on any other line changes nothing. Skipping them keeps switching a
    // big file to plain text from rewriting every line, and a document without marks
    // from leaving a no-op undo step. A highlighter's formats sit in the document's
    // format list too, so the list alone cannot tell whether any text is marked.
    QSet<int> marking;
    const QList<QTextFormat> formats = doc->allFormats();
    for (int i = 0; i < formats.size(); ++i) {
        if (formats[i].isCharFormat() && !formats[i].properties().isEmpty())
            marking.insert(i);
    }
    if (marking.isEmpty())
        return;
    auto marked = [&marking](const QTextBlock &block) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (marking.contains(it.fragment().charFormatIndex()))
                return true;
        }
        return false;
    };

    const bool wasModified = doc->isModified();
    QTextCursor cursor(doc);
    bool editing = false;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (block.length() <= 1 || !marked(block))
            continue;
        if (!editing) {
            cursor.beginEditBlock();
            editing = true;
        }
        cursor.setPosition(block.position());
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(QTextCharFormat());
    }
    if (!editing)
        return;
    cursor.endEditBlock();
    doc->setModified(wasModified);
}

void CodeEditor::_context_menu(const QPoint &pos)
{
    QMenu *menu = createStandardContextMenu();
    emit context_menu_about_to_show(this, menu);
    menu->exec(mapToGlobal(pos));
    delete menu;
}
