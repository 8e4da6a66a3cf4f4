#include "window/editormain.h"

#include "window/panetabwidget.h"
#include "editor/codeeditor.h"
#include "editor/documentloader.h"
#include "editor/progressiveloader.h"
#include "text/encodingdetector.h"
#include "text/fileprobe.h"
#include "text/textcleaner.h"
#include "tools/processrunner.h"
#include "window/prompter.h"
#include "window/windowstatecheck.h"
#include "tools/processlauncher.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QThread>

#include <cstdio>

namespace {

const char *const DarkStyle =
    "QMainWindow, QWidget { background-color: #1e1e1e; color: #ffffff; }\n"
    "QMenuBar { background-color: #2d2d30; color: #ffffff; }\n"
    "QMenuBar::item:selected { background-color: #3e3e42; }\n"
    "QMenu { background-color: #2d2d30; color: #ffffff; }\n"
    "QMenu::item:selected { background-color: #3e3e42; }\n"
    "QMenu::item:disabled { color: #8a8a8a; }\n"
    "QPlainTextEdit { background-color: #1e1e1e; color: #ffffff; selection-background-color: "
    "#ffff00; selection-color: #000000; }\n"
    "QTabBar::tab { background:#2d2d30; color:#ffffff; padding:6px 12px; }\n"
    "QTabBar::tab:selected { background:#1e1e1e; border-bottom:2px solid #0e639c; }\n"
    "QStatusBar { background-color: #000000; color: #ffffff; }\n"
    "QLabel { color: #ffffff; }";

const char *const LightStyle =
    "QMainWindow, QWidget { background-color: #f5f5f5; color: #000; }\n"
    "QMenuBar { background-color: #ffffff; color: #000; }\n"
    "QMenu { background-color: #ffffff; color: #000; }\n"
    "QMenu::item:disabled { color: #8a8a8a; }\n"
    "QPlainTextEdit { background-color: #ffffff; color: #000; selection-background-color: "
    "#ffd966; selection-color: #000; }\n"
    "QTabBar::tab { background:#e0e0e0; color:#000; padding:6px 12px; }\n"
    "QTabBar::tab:selected { background:#ffffff; border-bottom:2px solid #0078d4; }";

// The file the settings live in, or an empty name (nothing read, nothing kept) when what
// is there is no regular file: QSettings reads its file as it is made, and a FIFO or a
// device there would hold the start for good. A QSettings for a name no store has
// reads nothing and tells where the stores are kept (QSettings::setPath included).
QString settings_store_file()
{
    const QFileInfo probe(QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                    QStringLiteral("quillmire-store-probe-%1").arg(QCoreApplication::applicationPid()),
                                    QStringLiteral("probe"))
                              .fileName());
    const QString file = QDir::cleanPath(probe.absolutePath() + QStringLiteral("/../Ulvenmark/Quillmire.")
                                         + probe.suffix());
    const PathState state = FileProbe::probe(file);
    if (state.kind == PathState::Regular || state.kind == PathState::Missing)
        return file;
    const QByteArray told = QStringLiteral("quillmire: cannot use the settings store %1: %2; "
                                           "starting with the default settings, which will not be kept.\n")
                                .arg(file, state.reason)
                                .toLocal8Bit();
    std::fputs(told.constData(), stderr);
    return QString();
}

// A store edited by hand or by another program may hold anything under a key; a value
// that is not recognisably a flag counts as missing.
bool read_flag(const QSettings &settings, const QString &key, bool fallback)
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return fallback;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return fallback;
}

QString read_text(const QSettings &settings, const QString &key, const QString &fallback)
{
    const QVariant value = settings.value(key);
    if (!value.isValid() || !value.canConvert<QString>())
        return fallback;
    return value.toString();
}

QByteArray read_state(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    return value.canConvert<QByteArray>() ? value.toByteArray() : QByteArray();
}

} // namespace

EditorMain::EditorMain()
    : settings(settings_store_file(), QSettings::NativeFormat),
      _prompter(std::make_unique<Prompter>())
{
    setWindowTitle(QStringLiteral("Quillmire - Ulvenmark"));
    word_wrap_on = read_flag(settings, QStringLiteral("word_wrap_on"), false);
    default_encoding = read_text(settings, QStringLiteral("default_encoding"), QStringLiteral("utf-8"));
    dark_mode = read_flag(settings, QStringLiteral("dark_mode"), false);
    keep_line_endings = read_flag(settings, QStringLiteral("keep_line_endings"), false);
    last_open_folder = read_text(settings, QStringLiteral("last_open_folder"), QString());
    last_save_folder = read_text(settings, QStringLiteral("last_save_folder"), QString());
    mode = QStringLiteral("Mono");

    _build_ui();
    apply_theme();

    const QByteArray geometry = read_state(settings, QStringLiteral("geometry"));
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    const QByteArray state = read_state(settings, QStringLiteral("windowState"));
    // Qt would loop on the counts of a damaged state for minutes or for good.
    if (!state.isEmpty() && WindowStateCheck::restorable(state))
        restoreState(state);
    const QByteArray sizes = read_state(settings, QStringLiteral("splitter"));
    if (!sizes.isEmpty())
        splitter->restoreState(sizes);
}

EditorMain::~EditorMain()
{
    // Loads still running end with their editors below; the window must not hear of it
    // while it is half torn down.
    // The loaders go first: a reader whose loader is gone stops at its next piece, so
    // the wait below is short.
    for (ProgressiveLoader *loader : findChildren<ProgressiveLoader *>()) {
        disconnect(loader, nullptr, this, nullptr);
        delete loader;
    }
    // A file still being read on a thread of its own: the thread ends soon after.
    for (QThread *reader : findChildren<QThread *>(Qt::FindDirectChildrenOnly)) {
        disconnect(reader, nullptr, nullptr, nullptr);
        reader->wait();
    }
}

void EditorMain::set_prompter(std::unique_ptr<Prompter> prompter)
{
    _prompter = std::move(prompter);
}

ProcessRunner &EditorMain::process_runner()
{
    if (!_process_runner)
        _process_runner = std::make_unique<ProcessRunner>();
    return *_process_runner;
}

void EditorMain::set_process_runner(std::unique_ptr<ProcessRunner> runner)
{
    _process_runner = std::move(runner);
}

void EditorMain::_build_ui()
{
    resize(1400, 900);
    setMinimumSize(800, 600);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

    status = new QStatusBar(this);
    setStatusBar(status);
    // Permanent widgets stand left to right in the order they are added.
    position_label = new QLabel(cursor_status_text(QTextCursor()), this);
    position_label->setObjectName(QStringLiteral("position_label"));
    position_label->setStyleSheet(QStringLiteral("QLabel { padding: 2px 8px; }"));
    status->addPermanentWidget(position_label);
    line_ending_label = new QLabel(QStringLiteral("LF"), this);
    line_ending_label->setStyleSheet(QStringLiteral("QLabel { padding: 2px 8px; }"));
    status->addPermanentWidget(line_ending_label);
    encoding_label = new QLabel(QStringLiteral("UTF-8"), this);
    encoding_label->setStyleSheet(QStringLiteral("QLabel { padding: 2px 8px; }"));
    status->addPermanentWidget(encoding_label);

    _create_actions();
    _create_menus();

    splitter = new QSplitter(Qt::Horizontal, this);
    setCentralWidget(splitter);
    splitter->setChildrenCollapsible(false);

    auto *left = new PaneTabWidget(splitter);
    left_tabs = left;
    left_tabs->setObjectName(QStringLiteral("left_tabs"));
    splitter->addWidget(left_tabs);
    auto *right = new PaneTabWidget(splitter);
    right_tabs = right;
    right_tabs->setObjectName(QStringLiteral("right_tabs"));
    splitter->addWidget(right_tabs);
    right_tabs->hide();

    for (PaneTabWidget *pane : {left, right}) {
        // An editor that arrives in a pane by any road reports to this window.
        connect(pane, &PaneTabWidget::tab_inserted, this, [this, pane](int index) {
            if (auto *editor = qobject_cast<CodeEditor *>(pane->widget(index))) {
                _connect_editor(editor);
                pane->setTabToolTip(index, QDir::toNativeSeparators(editor->path));
            }
        });
        pane->setTabsClosable(true);
        connect(pane, &QTabWidget::tabCloseRequested, this,
                [this, pane](int index) { _close_tab_with_prompt(pane, index); });
        connect(pane, &QTabWidget::currentChanged, this,
                [this, pane](int) { _set_last_editor_from_tabs(pane); });
    }
    _setup_tabbar_context_menus();
    _connect_tab_drops();
}

void EditorMain::_create_actions()
{
    _create_file_actions();
    _create_recent_actions();
    _create_edit_actions();
    _create_encoding_actions();
    _create_line_end_actions();
    _create_search_actions();
    _create_mode_actions();
    _create_lint_actions();
    _create_repair_actions();
    _create_compare_actions();
    _create_tab_actions();
    _create_view_actions();
    _create_hash_actions();
    _create_print_actions();
    _create_run_actions();
    _create_help_actions();
}

QAction *EditorMain::_make_action(const QString &label, const QKeySequence &shortcut,
                                  void (EditorMain::*slot)())
{
    auto *action = new QAction(label, this);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    connect(action, &QAction::triggered, this, slot);
    // Shortcuts answer anywhere in the window, also for actions in no menu.
    addAction(action);
    return action;
}

void EditorMain::apply_theme()
{
    setStyleSheet(QString::fromLatin1(dark_mode ? DarkStyle : LightStyle));
    for (QTabWidget *pane : {left_tabs, right_tabs}) {
        for (int i = 0; i < pane->count(); ++i) {
            auto *editor = qobject_cast<CodeEditor *>(pane->widget(i));
            if (!editor)
                continue;
            const QString current = editor->current_mode.isEmpty() ? QStringLiteral("plain text")
                                                                   : editor->current_mode;
            editor->set_mode(current, dark_mode);
        }
    }
}

QString EditorMain::base_name(const QString &path)
{
    qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    cut = qMax(cut, path.lastIndexOf(QLatin1Char('\\')));
#endif
    return path.mid(cut + 1);
}

QString EditorMain::display_name(const QString &path)
{
    return path.isEmpty() ? QStringLiteral("Untitled") : base_name(path);
}

QString EditorMain::tab_title_for(const QString &path, bool modified)
{
    const QString name = display_name(path);
    return modified ? QLatin1Char('*') + name : name;
}

const QString EditorMain::AllFilesFilter = QStringLiteral("All Files (*.*)");

QString EditorMain::no_memory_to_open(const QString &path)
{
    return QStringLiteral("Cannot read %1: Not enough memory to open the file").arg(path);
}

namespace {

bool pane_holds(QTabWidget *pane, QWidget *widget)
{
    return widget && pane->indexOf(widget) >= 0;
}

bool lies_inside(QWidget *widget, QWidget *ancestor)
{
    return widget && ancestor && ancestor->isAncestorOf(widget);
}

} // namespace

CodeEditor *EditorMain::_current()
{
    if (CodeEditor *last = _target_editor.data()) {
        if (pane_holds(left_tabs, last) || pane_holds(right_tabs, last))
            return last;
    }
    // A destroyed editor has already emptied the guarded pointer, so nothing to forget.
    QWidget *focus = QApplication::focusWidget();
    if (lies_inside(focus, left_tabs))
        return qobject_cast<CodeEditor *>(left_tabs->currentWidget());
    if (lies_inside(focus, right_tabs))
        return qobject_cast<CodeEditor *>(right_tabs->currentWidget());
    if (auto *left = qobject_cast<CodeEditor *>(left_tabs->currentWidget()))
        return left;
    return qobject_cast<CodeEditor *>(right_tabs->currentWidget());
}

CodeEditor *EditorMain::_command_target(Need need, const QString &title, const QString &none)
{
    CodeEditor *target = _current();
    if (!target) {
        if (!none.isEmpty())
            prompter().information(this, title, none);
        return nullptr;
    }
    if (need == Need::WholeText && _still_loading(target))
        return nullptr;
    return target;
}

void EditorMain::_set_target_editor(CodeEditor *editor)
{
    _target_editor = editor;
}

CodeEditor *EditorMain::_new_tab(QTabWidget *pane, const QString &text)
{
    auto *editor = new CodeEditor();
    editor->highlight_slice_chars = tuning.highlight_slice_chars;
    editor->highlight_kept_lines = tuning.highlight_kept_lines;
    _connect_editor(editor);
    editor->set_mode(QStringLiteral("Plain Text"), dark_mode);
    editor->encoding = default_encoding;
    editor->setWordWrapMode(word_wrap_on ? QTextOption::WordWrap : QTextOption::NoWrap);
    const int index = pane->addTab(editor, tab_title_for(QString(), !text.isEmpty()));
    pane->setCurrentIndex(index);
    _fill_in_place(editor, text);
    editor->document()->setModified(!text.isEmpty());
    editor->setFocus();
    _set_target_editor(editor);
    _update_encoding_status(editor);
    return editor;
}

void EditorMain::_connect_editor(CodeEditor *editor)
{
    // Made once per editor, however often it enters a pane: it keeps them when it moves
    // to the other pane.
    connect(editor, &CodeEditor::focused, this, &EditorMain::_on_editor_focused, Qt::UniqueConnection);
    connect(editor, &CodeEditor::clicked, this, &EditorMain::_on_editor_clicked, Qt::UniqueConnection);
    connect(editor, &CodeEditor::modification_changed, this, &EditorMain::_retitle, Qt::UniqueConnection);
    connect(editor, &CodeEditor::modification_changed, this, &EditorMain::_renew_disk_notice, Qt::UniqueConnection);
    connect(editor, &CodeEditor::context_menu_about_to_show, this, &EditorMain::_on_editor_context_menu,
            Qt::UniqueConnection);
    connect(editor, &CodeEditor::cursor_moved, this, &EditorMain::_update_cursor_status, Qt::UniqueConnection);
    _journal_editor(editor);
}

// An editor reports to the window only while it lies inside it.
void EditorMain::_on_editor_focused(CodeEditor *editor)
{
    if (!isAncestorOf(editor))
        return;
    _set_target_editor(editor);
    _update_encoding_status(editor);
    _check_disk_change(editor);
}

void EditorMain::_on_editor_clicked(CodeEditor *editor)
{
    if (isAncestorOf(editor))
        _set_target_editor(editor);
}

void EditorMain::_on_editor_context_menu(CodeEditor *editor, QMenu *menu)
{
    if (!isAncestorOf(editor))
        return;
    _set_target_editor(editor);
    _add_editor_context_entries(menu);
}

void EditorMain::_fill_in_place(CodeEditor *editor, const QString &text)
{
    // The text goes in once the editor has its place and width in the pane, with the
    // ruler's margin already as wide as the text needs: a change of the text area's
    // width after filling makes Qt lay out every line again, which for a big file costs
    // seconds and a layout object per line. In a window not shown yet the first show
    // still brings that one relayout.
    if (QWidget *stack = editor->parentWidget(); stack && stack->layout())
        stack->layout()->activate();
    editor->reserve_ruler_for(int(qMin<qsizetype>(text.count(QLatin1Char('\n')) + 1, INT_MAX)));
    // A big text goes in over many turns of the event loop, starting with its first
    // screen; a window not shown yet then lays out only that screen again when it shows.
    if (text.size() >= tuning.threshold)
        _start_progressive_fill(editor, text);
    else
        DocumentLoader::fill(editor, text);
}

void EditorMain::_retitle(CodeEditor *editor)
{
    if (!editor)
        return;
    QTabWidget *pane = pane_holds(left_tabs, editor) ? left_tabs : right_tabs;
    const int index = pane->indexOf(editor);
    if (index >= 0) {
        pane->setTabText(index, tab_title_for(editor->path, editor->document()->isModified()));
        // The title gives the name only; the whole path is a hover away.
        pane->setTabToolTip(index, QDir::toNativeSeparators(editor->path));
    }
}

void EditorMain::_set_last_editor_from_tabs(QTabWidget *pane)
{
    if (auto *editor = qobject_cast<CodeEditor *>(pane->currentWidget())) {
        _set_target_editor(editor);
        _update_encoding_status(editor);
    } else if (!left_tabs->currentWidget() && !right_tabs->currentWidget()) {
        position_label->clear();   // no cursor anywhere to tell of
    }
}

void EditorMain::_close_tab_with_prompt(QTabWidget *pane, int index)
{
    QWidget *widget = pane->widget(index);
    if (!widget)
        return;
    auto *editor = qobject_cast<CodeEditor *>(widget);
    if (editor)
        _set_target_editor(editor);
    if (!_maybe_save_editor(editor))
        return;
    // The closed editor held the keyboard or was the one on show: without a hand-over
    // the focus ends nowhere and typing does nothing until a click.
    QWidget *focus = QApplication::focusWidget();
    const bool handOver = !focus || focus == widget || widget->isAncestorOf(focus)
                          || pane->currentWidget() == widget;
    pane->removeTab(pane->indexOf(widget));
    widget->deleteLater();
    if (handOver)
        _focus_current_editor(pane);
}

void EditorMain::_focus_current_editor(QTabWidget *pane)
{
    QTabWidget *other = pane == left_tabs ? right_tabs : left_tabs;
    QWidget *next = pane->currentWidget();
    if (!next && other->isVisible())
        next = other->currentWidget();
    if (next)
        next->setFocus(Qt::OtherFocusReason);
}

void EditorMain::closeEvent(QCloseEvent *event)
{
    // Ask in place, left pane first, the hidden right pane included; the first refusal
    // keeps the window open and writes nothing.
    for (QTabWidget *pane : {left_tabs, right_tabs}) {
        for (int i = 0; i < pane->count(); ++i) {
            if (!_maybe_save_editor(qobject_cast<CodeEditor *>(pane->widget(i)))) {
                event->ignore();
                return;
            }
        }
    }
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("windowState"), saveState());
    settings.setValue(QStringLiteral("splitter"), splitter->saveState());
    settings.setValue(QStringLiteral("word_wrap_on"), word_wrap_on);
    settings.setValue(QStringLiteral("default_encoding"), default_encoding);
    settings.setValue(QStringLiteral("dark_mode"), dark_mode);
    settings.setValue(QStringLiteral("keep_line_endings"), keep_line_endings);
    settings.setValue(QStringLiteral("last_open_folder"), last_open_folder);
    settings.setValue(QStringLiteral("last_save_folder"), last_save_folder);
    settings.sync();
    QMainWindow::closeEvent(event);
}

void EditorMain::_show_status(const QString &message, int milliseconds)
{
    status->showMessage(message, milliseconds);
}

QString EditorMain::_detect_encoding(const QString &path) const
{
    return EncodingDetector::detect_file(path, default_encoding);
}

QString EditorMain::_normalize_line_endings(QString text)
{
    return TextCleaner::normalize_line_endings(std::move(text));
}

QString EditorMain::_clean_text_aggressive(QString text)
{
    return TextCleaner::clean_aggressive(std::move(text));
}
