// Compare mode, the comparison of the two panes' current documents, and the commands
// that bring a second document into view.
#include "window/editormain.h"

#include "compare/alignedcompare.h"
#include "compare/diffhighlighter.h"
#include "compare/tabpickerdialog.h"
#include "editor/codeeditor.h"
#include "text/memoryheadroom.h"
#include "text/textfile.h"
#include "window/dialogfolder.h"
#include "window/prompter.h"

#include <QAction>
#include <QDialog>
#include <QFileInfo>
#include <QSplitter>
#include <QTabWidget>

#include <new>

namespace {

const QString CompareTitle = QStringLiteral("Compare");
const QString CompareMode = QStringLiteral("Compare");

CodeEditor *current_editor(QTabWidget *pane)
{
    return qobject_cast<CodeEditor *>(pane->currentWidget());
}

} // namespace

void EditorMain::_create_compare_actions()
{
    compare_toggle_act = _make_action(QStringLiteral("Compare Mode"), QKeySequence(),
                                      &EditorMain::toggle_compare);
    compare_toggle_act->setCheckable(true);
    compare_file_act = _make_action(QStringLiteral("Compare…"), QKeySequence(QStringLiteral("Ctrl+Alt+D")),
                                    &EditorMain::compare_with_file);
    compare_with_tab_act = _make_action(QStringLiteral("Compare with open tab…"),
                                        QKeySequence(QStringLiteral("Ctrl+Shift+D")),
                                        &EditorMain::compare_with_open_tab_picker);
    compare_run_act = _make_action(QStringLiteral("Run Compare"), QKeySequence(Qt::Key_F5),
                                   &EditorMain::run_compare);
    // Shift+F5 beside Run Compare's F5; F7 and Shift+F7 are taken by nothing else.
    compare_aligned_act = _make_action(QStringLiteral("Compare Aligned"), QKeySequence(QStringLiteral("Shift+F5")),
                                       &EditorMain::compare_aligned);
    compare_ignore_space_act = new QAction(QStringLiteral("Ignore White-Space Changes"), this);
    compare_ignore_space_act->setCheckable(true);
    next_difference_act = _make_action(QStringLiteral("Next Difference"), QKeySequence(Qt::Key_F7),
                                       &EditorMain::next_difference);
    previous_difference_act = _make_action(QStringLiteral("Previous Difference"),
                                           QKeySequence(QStringLiteral("Shift+F7")),
                                           &EditorMain::previous_difference);
    _aligned_compare = new AlignedCompare(this);
    connect(_aligned_compare, &AlignedCompare::finished, this,
            [this](const QString &message) { _show_status(message, 4000); });
    clear_all_highlights_act = _make_action(QStringLiteral("Clear All Highlights"),
                                            QKeySequence(QStringLiteral("Ctrl+Alt+K")),
                                            &EditorMain::clear_all_highlights);
}

void EditorMain::_enter_compare_mode()
{
    if (mode == CompareMode)
        return;
    // setChecked only toggles: the command's handler and its status message stay out.
    compare_toggle_act->setChecked(true);
    mode = CompareMode;
    _show_right_pane();
}

void EditorMain::_show_right_pane()
{
    right_tabs->show();
    // A pane shown for the first time gets the editor's size hint, which leaves the
    // left pane a sliver; sizes the user set (or a stored state restored) stay.
    const QList<int> sizes = splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1) > 0 ? sizes.value(0) + sizes.value(1) : splitter->width();
    if (sizes.size() == 2 && qMin(sizes[0], sizes[1]) < total / 4)
        splitter->setSizes({total / 2, total - total / 2});
}

bool EditorMain::_compare_pair(CodeEditor **leftOut, CodeEditor **rightOut)
{
    if (mode != CompareMode) {
        prompter().information(this, CompareTitle, QStringLiteral("Enable Compare Mode first."));
        return false;
    }
    CodeEditor *left = current_editor(left_tabs);
    CodeEditor *right = current_editor(right_tabs);
    if (!left || !right) {
        prompter().warning(this, CompareTitle, QStringLiteral("Open a document in each side."));
        return false;
    }
    if (_still_loading(left) || _still_loading(right))
        return false;
    // Highlighting and character formats would cover the marks' colour; switching to
    // plain text is not an edit, so each document stays as modified as it was.
    for (CodeEditor *editor : {left, right}) {
        const bool wasModified = editor->document()->isModified();
        editor->set_mode(QStringLiteral("Plain Text"), dark_mode);
        editor->document()->setModified(wasModified);
    }
    *leftOut = left;
    *rightOut = right;
    return true;
}

void EditorMain::run_compare()
{
    CodeEditor *left = nullptr;
    CodeEditor *right = nullptr;
    if (!_compare_pair(&left, &right))
        return;
    // Its marks replace the aligned ones, and line k stands beside line k again.
    _aligned_compare->stop();
    DiffHighlighter diff(left, right);
    bool differs = false;
    try {
        differs = diff.highlight();
    } catch (const std::bad_alloc &) {
        DiffHighlighter::clear_both(left, right);
        prompter().critical(this, CompareTitle, QStringLiteral("Not enough memory to compare the documents"));
        return;
    }
    if (differs)
        _show_status(QStringLiteral("Different lines highlighted in yellow"), 4000);
    else
        _show_status(QStringLiteral("No differences found."), 3500);
}

void EditorMain::toggle_compare()
{
    // The action has flipped its check state before this runs.
    if (compare_toggle_act->isChecked()) {
        mode = CompareMode;
        _show_right_pane();
        _show_status(QStringLiteral("Compare Mode enabled."), 2500);
        return;
    }
    mode = QStringLiteral("Mono");
    right_tabs->hide();
    _aligned_compare->stop();
    DiffHighlighter::clear_both(current_editor(left_tabs), current_editor(right_tabs));
    _show_status(QStringLiteral("Compare Mode disabled."), 2500);
}

void EditorMain::compare_with_file()
{
    CodeEditor *base = _command_target(Need::WholeText, CompareTitle, QStringLiteral("Click a document first."));
    if (!base)
        return;
    QTabWidget *other = left_tabs->indexOf(base) >= 0 ? right_tabs : left_tabs;
    // Before the dialog, so a cancelled dialog still leaves the window comparing.
    _enter_compare_mode();

    // Never a pseudo folder (/proc, /sys, /dev): see DialogFolder.
    const QString start = DialogFolder::usable_folder(last_open_folder);
    const QString path = prompter().getOpenFileName(this, QStringLiteral("Compare with File…"), start,
                                                    AllFilesFilter);
    if (path.isEmpty())
        return;
    last_open_folder = QFileInfo(path).path();
    settings.setValue(QStringLiteral("last_open_folder"), last_open_folder);

    // The bytes as they are in the default encoding: no detection and no cleaning, so a
    // byte-order mark or a stray control character shows up as a difference.
    TextResult read;
    try {
        read = TextFile::read(path, default_encoding, DecodeMode::Replace);
    } catch (const std::bad_alloc &) {
        read = {false, {}, QStringLiteral("%1: Not enough memory to compare with the file").arg(path), {}};
    }
    if (!read.ok) {
        prompter().critical(this, CompareTitle, QStringLiteral("Failed to read file:\n%1").arg(read.error));
        return;
    }

    CodeEditor *editor = current_editor(other);
    // The document is not safe against running out of memory in the middle of being
    // filled: a text that would not fit does not go in.
    const qint64 replaced = editor ? editor->document()->characterCount() : 0;
    const qint64 lines_replaced = editor ? editor->document()->blockCount() : 0;
    if (!MemoryHeadroom::fits(MemoryHeadroom::edit_estimate(replaced, read.text.size(), lines_replaced,
                                                            MemoryHeadroom::line_breaks(read.text)))) {
        prompter().critical(this, CompareTitle,
                            QStringLiteral("Failed to read file:\n%1: Not enough memory to compare with the file")
                                .arg(path));
        return;
    }
    if (!editor) {
        editor = _new_tab(other, read.text);
    } else {
        // Replacing the text would throw away unsaved work: ask first, as closing does.
        if (!_maybe_save_editor(editor))
            return;
        _fill_in_place(editor, read.text);
    }
    read.text = QString();
    // What an earlier opening changed in the replaced text no longer applies; bytes the
    // default encoding could not read are told, and the first save asks about them.
    _show_read_notice(editor, read.report);
    editor->path = path;
    editor->document()->setModified(false);
    _remember_disk_stamp(editor, true);
    _retitle(editor);
    run_compare();
}

void EditorMain::compare_with_open_tab_picker()
{
    CodeEditor *base = _command_target(Need::WholeText, CompareTitle, QStringLiteral("Click a document first."));
    if (!base)
        return;
    struct OpenTab {
        QTabWidget *pane;
        int index;
        QWidget *widget;
    };
    QList<OpenTab> tabs;
    QList<OpenTab> offered;
    QStringList entries;
    for (QTabWidget *pane : {left_tabs, right_tabs}) {
        const QString side = pane == left_tabs ? QStringLiteral("Left") : QStringLiteral("Right");
        for (int i = 0; i < pane->count(); ++i) {
            const OpenTab tab{pane, i, pane->widget(i)};
            tabs.append(tab);
            if (tab.widget == base)
                continue;
            offered.append(tab);
            entries.append(QStringLiteral("[%1] %2").arg(side, pane->tabText(i)));
        }
    }
    if (tabs.size() <= 1) {
        prompter().information(this, CompareTitle, QStringLiteral("Open another tab to compare with."));
        return;
    }

    TabPickerDialog dialog(entries, this);
    if (prompter().exec_dialog(&dialog) != QDialog::Accepted || dialog.chosen_row() < 0)
        return;
    const OpenTab chosen = offered.at(dialog.chosen_row());

    _enter_compare_mode();
    const bool baseOnLeft = left_tabs->indexOf(base) >= 0;
    QTabWidget *near = baseOnLeft ? left_tabs : right_tabs;
    QTabWidget *far = baseOnLeft ? right_tabs : left_tabs;
    if (chosen.pane == far)
        far->setCurrentIndex(chosen.index);
    else
        _move_tab_between(near, far, chosen.index, false);
    run_compare();
}

void EditorMain::clear_all_highlights()
{
    CodeEditor *left = current_editor(left_tabs);
    CodeEditor *right = current_editor(right_tabs);
    for (CodeEditor *editor : {left, right}) {
        if (editor)
            editor->clear_search_highlight();
    }
    DiffHighlighter::clear_both(left, right);
    _aligned_compare->stop();
    _show_status(QStringLiteral("All highlights cleared (search & compare)."), 2500);
}

void EditorMain::compare_aligned()
{
    CodeEditor *left = nullptr;
    CodeEditor *right = nullptr;
    if (!_compare_pair(&left, &right))
        return;
    AlignOptions options;
    options.ignore_all_space = compare_ignore_space_act->isChecked();
    const qsizetype size = left->document()->characterCount() + right->document()->characterCount();
    if (size > AlignedCompare::background_chars) {
        // A million lines take a second to match: on a thread, the window answering and
        // Esc stopping it, as a load is stopped.
        _aligned_compare->start(left, right, options);
        _show_status(QStringLiteral("Comparing aligned… (Esc stops)"), 0);
        return;
    }
    const LineAlignment alignment = _aligned_compare->run(left, right, options);
    _show_status(AlignedCompare::summary(alignment), 4000);
}

void EditorMain::next_difference()
{
    if (!_aligned_compare->is_active()) {
        _show_status(QStringLiteral("Run Compare Aligned first."), 2500);
        return;
    }
    if (!_aligned_compare->step(_current(), 1))
        _show_status(QStringLiteral("No more differences below."), 2500);
}

void EditorMain::previous_difference()
{
    if (!_aligned_compare->is_active()) {
        _show_status(QStringLiteral("Run Compare Aligned first."), 2500);
        return;
    }
    if (!_aligned_compare->step(_current(), -1))
        _show_status(QStringLiteral("No more differences above."), 2500);
}
