#pragma once

#include "editor/digitglyphs.h"
#include "editor/linenumberarea.h"
#include "editor/loadtuning.h"
#include "editor/marklayer.h"
#include "text/diskstamp.h"
#include "text/readreport.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QPair>
#include <QPlainTextEdit>
#include <QString>
#include <QTextEdit>

#include <optional>

class ProgressiveLoader;
class DocumentNotice;
class QMainWindow;
class QMenu;
class QScrollBar;
class QSyntaxHighlighter;

// The editor of every tab: a plain-text editor with a fixed line-number ruler, a second
// vertical scroll bar at its left edge, a highlighted current line under a search layer
// and a diff layer, and the per-document state the window's commands read and write.
// It knows nothing of the window above it: what happens to it (focus, a click, a change of
// the modified state, a context menu about to open) it says through its signals, and the
// window that created its tab listens.
class CodeEditor : public QPlainTextEdit {
    Q_OBJECT
    Q_MOC_INCLUDE(<QMenu>)
public:
    explicit CodeEditor(QWidget *parent = nullptr);
    // A big document is freed on a pool thread once the editor is gone.
    ~CodeEditor() override;

    QString mode() const { return _mode; }
    // The font every editor starts with: the system's fixed-width font, so that code
    // lines up. Font... and the zoom commands change it per editor; it is never stored.
    static QFont default_font();
    // The document's text with LF between lines. Unlike toPlainText it keeps a line
    // separator (U+2028) and a no-break space as the characters they are.
    QString document_text() const;
    int line_number_area_width() const;
    void update_line_number_area_width(int unused = 0);
    // Sets the text area's margins for a document of that many blocks ahead of filling it:
    // the ruler then needs no wider margin afterwards, and the text area no new width,
    // which in Qt means laying out every block of the document again.
    void reserve_ruler_for(int blocks);
    void update_line_number_area(const QRect &rect, int dy);
    // The part of the ruler an update request repaints: all of it that is not hidden.
    QRegion ruler_update_region() const;
    void line_number_area_paint_event(QPaintEvent *event);
    void highlight_current_line();
    void clear_search_highlight();
    // The document ranges in view, ascending: one per visible row of text, from the
    // character at its left edge to the one at its right edge.
    QList<QPair<int, int>> visible_ranges() const;
    void _on_mod_changed(bool changed);
    // The main window the editor lies in, or none while it is in no window.
    QMainWindow *_parent_main() const;
    void set_mode(const QString &mode, bool dark = false);
    void _clear_all_formatting();
    void _context_menu(const QPoint &pos);

    // A big text goes in over many event-loop turns; meanwhile the editor is read-only.
    bool is_loading() const;
    QPointer<ProgressiveLoader> loader;
    // The Python highlighter's first pass runs in slices of about this many characters.
    qsizetype highlight_slice_chars = LoadTuning().highlight_slice_chars;
    // Bigger documents are coloured where shown; at most this many lines keep formats.
    qsizetype highlight_kept_lines = LoadTuning().highlight_kept_lines;

    LineNumberArea *_line_area = nullptr;
    QScrollBar *_left_scroll = nullptr;
    QString path;
    QString encoding = QStringLiteral("utf-8");
    QString _mode = QStringLiteral("Plain Text");
    QString current_mode;               // empty until set_mode first runs
    QSyntaxHighlighter *_highlighter = nullptr;
    // The two highlight layers; the widget gets only their marks in view.
    MarkLayer _search_highlights;
    MarkLayer _diff_highlights;
    // An aligned comparison's layers beside _diff_highlights (which holds its changed
    // lines): the lines only this side has, the characters that differ within changed
    // lines, the places where the other side has lines this one lacks (empty marks, each
    // drawn as a thin line between rows in its format's background colour), and each
    // difference's lines on this side (never painted; the comparison steps through them).
    MarkLayer _diff_side_lines;
    MarkLayer _diff_chars;
    MarkLayer _diff_gaps;
    MarkLayer _diff_hunks;
    // Empties every diff layer and repaints.
    void clear_diff_layers();
    // The number of the first line in view.
    int top_line() const;
    QList<QPair<int, int>> _search_results;   // (position, length) in QTextCursor units
    int _current_search_index = -1;

    static constexpr int LeftScrollWidth = 14;

    // What opening changed in this document's text (read_report), shown in a notice
    // strip above the text until dismissed; ask_about_read_losses stays set until a
    // save that the user let drop what opening removed.
    // action: the label of the notice's button beside Dismiss, or empty for none.
    DocumentNotice *show_notice(const QString &text, const QString &action = QString());
    // Sizes the text area again after the notice's buttons changed.
    void refit_notice();
    DocumentNotice *_notice = nullptr;
    ReadReport read_report;
    bool ask_about_read_losses = false;
    // What Save writes between lines, and how the lines of the file ended when it was
    // last read or written (the status bar shows the latter).
    LineEnd line_end = LineEnd::Lf;
    LineEndCounts file_line_ends;
    // The file at path as this document last read or wrote it (none until it was bound
    // to a path by opening, saving or taking in a new path), and the changed file a
    // notice last told of (a notice dismissed stays away until the file changes again).
    std::optional<DiskStamp> disk_stamp;
    std::optional<DiskStamp> disk_change_told;
    QString disk_notice_text;   // the text of the notice about it, while that is the one shown
    // The file is still the one the text was read from: what opening changed in the text
    // is a change Save would make to it.
    bool file_is_as_read = false;
    // The file at path, read again with encoding, gives the text as it was when last read
    // or saved (a save that lost or changed nothing): a journal may start on it.
    bool file_reads_back = false;

signals:
    // The editor took the keyboard focus.
    void focused(CodeEditor *editor);
    // A mouse button was pressed in the editor, before the editor handles the press.
    void clicked(CodeEditor *editor);
    // The document's modified state changed; isModified() tells the state now.
    void modification_changed(CodeEditor *editor);
    // The context menu holds the standard entries and is about to open: a listener may
    // add its own entries.
    void context_menu_about_to_show(CodeEditor *editor, QMenu *menu);
    // The text cursor moved, or its selection changed.
    void cursor_moved(CodeEditor *editor);

private:
    // What the ruler's last picture shows; a repaint with the same key copies it.
    struct RulerPicture {
        RulerRow row;
        QSize size;
        bool light = true;
        QFont font;
        qreal ratio = 1;
        bool operator==(const RulerPicture &) const = default;
    };
    RulerPicture _ruler_picture_now() const;
    bool _ruler_shows(const RulerPicture &picture) const;
    void _paint_ruler_picture(const RulerRow &row, int lineHeight, bool light);
    int _ruler_width_for(int blocks) const;
    void _place_side_widgets();
    // The marks of both layers in view, as extra selections, the search layer's first;
    // notes what they were cut for.
    QList<QTextEdit::ExtraSelection> _marks_in_view();
    // Gives the widget the marks that came into view since it last got them.
    void _follow_view();
    int _notice_height() const;
    void _measure_notice();
    void _sync_left_scroll();
    // Shift+Tab: up to four spaces off the start of the cursor's line, or of every line
    // the selection touches, in one undo step.
    void _unindent_selected_lines();
    // Enter: a new line with the indentation of the one the cursor was on (one step more
    // after a colon in Python), in one undo step.
    void _new_line_keeping_indent();

    int _reserved_blocks = 0;   // see reserve_ruler_for
    int _notice_height_now = 0;   // the notice's height at the editor's width, see _measure_notice
    DigitGlyphs _digits;   // the ruler's number glyphs in the editor's font
    RulerPicture _ruler_key;
    QPixmap _ruler_cache;
    struct ShownMarks {
        QList<QPair<int, int>> ranges{{-1, -1}};
        quint64 search = 0;   // the layers' generations
        quint64 diff = 0;
        bool operator==(const ShownMarks &) const = default;
    };
    ShownMarks _shown_marks;   // what the marks in the extra selections were cut for
    bool _composing_marks = false;
    bool _dark = false;   // the theme set_mode was last given


protected:
    // An Alt chord (without Ctrl) is a command, never text for the document.
    static bool _is_alt_chord(const QKeyEvent *event);
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The generations of the diff layers together: any change of one changes it.
    quint64 _diff_generation() const;
    void _paint_diff_gaps();
    // A highlighter that colours only where shown gets the lines in view, and a screen
    // above and below, before they are painted.
    void _colour_view();
};
