#pragma once

#include "editor/loadtuning.h"
#include "text/saveslicer.h"
#include "text/textcleaner.h"
#include "tools/issue.h"
#include "tools/oskind.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AlignedCompare;
class CodeEditor;
class ProcessLauncher;
class ProcessRunner;
class SafeFileWriter;
class TextCodec;
class GarbledPreviewDialog;
class IssuesTableDialog;
class Prompter;
class QAction;
class QActionGroup;
class QFileSystemWatcher;
class QLabel;
class QMenu;
class ProgressiveLoader;
class QProgressBar;
class QPushButton;
class QPoint;
class QPrinter;
class QSplitter;
class QStatusBar;
class QTextCursor;
class QTabWidget;
class QUrl;
struct MojibakePlan;
struct ReadReport;
struct RecoveredDocument;
struct TextResult;

// The program's only main window: two panes of editor tabs, the status bar with its
// encoding label, every command as an action, and the rule that picks the editor a
// command acts on (_current, _set_target_editor). Every command starts with
// _command_target. Its members are defined across one source per command group:
//   window/editormain.cpp        construction, tabs, the target editor, theme, closing
//   window/editcommands.cpp      New, Close, Exit and the Edit menu
//   window/filecommands.cpp      Open, Save, Save As and the questions before them
//   window/loadcommands.cpp      big files filling in slices, the load bar, Stop
//   window/lossnotices.cpp       what opening tells about changed characters
//   window/encodingcommands.cpp  the Encoding menu and the status bar's label
//   window/searchcommands.cpp    Find, Find Next/Previous, Replace
//   window/modecommands.cpp      the Mode menu
//   window/repaircommands.cpp    Fix Garbled Text, Remove Artifacts, Encoding Diagnostics
//   window/viewcommands.cpp      dark mode, word wrap, font, zoom
//   window/helpcommands.cpp      User Guide and About
//   window/recoverycommands.cpp  recovery journals of unsaved documents, offered back at start
//   window/menus.cpp             the menu bar and the editors' context menu
//   compare/comparecommands.cpp  Compare mode, Compare with File, with an open tab
//   compare/tabcommands.cpp      tab moves between and within the panes, tab drops
//   tools/lintcommands.cpp       Syntax Check, its marks and the issues table
//   tools/hashcommands.cpp       the digests of the document or a file
//   tools/printcommands.cpp      Print and Save as PDF
//   tools/runcommands.cpp        Run in Console
class EditorMain : public QMainWindow {
    Q_OBJECT
public:
    EditorMain();
    ~EditorMain() override;

    // Window construction and tab bookkeeping (editormain.cpp)
    void _build_ui();
    CodeEditor *_current();
    // What a command needs of its target. WholeText: it reads the whole document or
    // changes it, so it waits until a loading document is all in.
    enum class Need { Editor, WholeText };
    // Where every command starts: the editor it acts on, or null once the user has been
    // told why not. Without a target a box titled `title` says `none` (nothing when
    // `none` is empty); a loading document refuses a WholeText command (_still_loading).
    CodeEditor *_command_target(Need need, const QString &title = QString(), const QString &none = QString());
    // The only way to make an editor the one commands act on.
    void _set_target_editor(CodeEditor *editor);
    CodeEditor *_new_tab(QTabWidget *pane, const QString &text = QString());
    void _retitle(CodeEditor *editor);
    // What an editor of a tab reports (connected in _new_tab)
    void _on_editor_focused(CodeEditor *editor);
    void _on_editor_clicked(CodeEditor *editor);
    void _on_editor_context_menu(CodeEditor *editor, QMenu *menu);
    void _set_last_editor_from_tabs(QTabWidget *pane);
    void _close_tab_with_prompt(QTabWidget *pane, int index);
    // Gives the keyboard to the pane's current editor, or the other pane's when it is empty.
    void _focus_current_editor(QTabWidget *pane);
    void _create_actions();
    void apply_theme();
    static QString base_name(const QString &path);
    // A document's name in titles, boxes and messages: its file's base name, or "Untitled".
    static QString display_name(const QString &path);
    static QString tab_title_for(const QString &path, bool modified);
    // The filter of every file dialog.
    static const QString AllFilesFilter;
    // What an open that ran out of memory says.
    static QString no_memory_to_open(const QString &path);

    // Edit commands (editcommands.cpp)
    void file_new();
    void file_close_tab();
    void edit_undo();
    void edit_redo();
    void edit_cut();
    void edit_copy();
    void edit_paste();
    void edit_delete();
    void edit_select_all();
    // Go to Line: asks for "line" or "line:column" and puts the cursor there.
    void edit_go_to_line();
    // Reads "line" or "line:column" (both counted from 1); on a bad entry, false and why.
    static bool parse_line_column(const QString &text, int *line, int *column, QString *error);

    // Menus (menus.cpp)
    void _create_menus();
    void _apply_menu_display_rules();
    void _open_menu_bar();
    void _add_editor_context_entries(QMenu *menu);

    // Help and About (helpcommands.cpp)
    void help_user_guide();
    void help_about();
    static QString help_text();
    static QString about_text();
    QAction *help_act = nullptr;
    QAction *about_act = nullptr;

    // Compare commands (compare/comparecommands.cpp)
    void _enter_compare_mode();
    void run_compare();
    void toggle_compare();
    void compare_with_file();
    void compare_with_open_tab_picker();
    void clear_all_highlights();
    // The aligned comparison: lines matched as a diff matches them, then stepped through.
    void compare_aligned();
    void next_difference();
    void previous_difference();
    // The two current editors Run Compare and Compare Aligned work on, after their boxes;
    // false when they refuse.
    bool _compare_pair(CodeEditor **left, CodeEditor **right);
    AlignedCompare *_aligned_compare = nullptr;

    // Tab moves and the tab-bar menus (compare/tabcommands.cpp)
    void _setup_tabbar_context_menus();
    void _connect_tab_drops();
    void _tabbar_menu(QTabWidget *tabs, const QString &side, const QPoint &pos);
    // at: the tab it becomes in dst; -1 puts it at the end.
    void _move_tab_between(QTabWidget *src, QTabWidget *dst, int idx, bool auto_compare = false, int at = -1);
    // A tab of a pane of this window dropped on the tab bar of `target` (DraggableTabBar).
    void _take_dropped_tab(QTabWidget *target, quint64 source_pane, int index, int at);
    void move_tab_left();
    void move_tab_right();
    // Copy Path and Show in Folder, for the tab of a file at path.
    void _add_file_place_entries(QMenu *menu, const QString &path);
    void _show_in_folder(const QString &path);
    // Shows a folder in the desktop's file manager (QDesktopServices when empty); tests
    // put a recorder in its place, so that no file manager opens.
    std::function<bool(const QUrl &)> folder_opener;

    // Files (filecommands.cpp)
    CodeEditor *_open_in_tabs(QTabWidget *pane, const QString &path);
    // Opens each path (a missing one as a new file bound to it), the first MaxTabsAtOnce.
    void _open_external_paths(const QStringList &paths);
    static constexpr int MaxTabsAtOnce = 200;
    void _open_each_external_path(const QStringList &paths);
    // Opens the first MaxTabsAtOnce paths into pane with open_each, the pane's tab bar
    // hidden meanwhile, and says how many were left.
    void _open_in_batch(QTabWidget *pane, const QStringList &paths,
                        const std::function<void(const QStringList &)> &open_each);
    void file_open();
    bool _save_widget(CodeEditor *editor);
    bool _save_as_widget(CodeEditor *editor);
    void file_save();
    void file_save_as();
    bool _maybe_save_editor(CodeEditor *editor);

    // Open Recent (recentfiles.cpp): the last files opened or saved, newest first.
    static constexpr int RecentLimit = 10;
    QStringList recent_files() const;
    void _remember_recent(const QString &path);
    // Rebuilds the Open Recent menu from the store; missing files are greyed out.
    void _fill_recent_menu();
    void open_recent(const QString &path);
    void clear_recent_files();
    QMenu *recent_menu = nullptr;
    QAction *clear_recent_act = nullptr;
    // The "Open Error" box for a path that is no file to open, with the reason.
    void _refuse_path(const QString &path, const QString &reason);
    // Before a file opens: copies of its original that a save which did not finish left
    // beside it, each offered for restoring, or for removing when the file equals it
    // (backupcommands.cpp).
    void _offer_backup_copies(const QString &path);

    // What opening and saving tell about changed characters (lossnotices.cpp)
    void _show_read_notice(CodeEditor *editor, const ReadReport &report);
    // What a save would lose (text/saveslicer.h), found in one pass over the document
    // before anything is written. text: the document's raw text, its blocks separated by
    // U+2029.
    SaveCheck _check_save(QStringView text, const TextCodec &codec) const;
    // True when the save may go on: nothing would be lost, or the user said Save Anyway.
    bool _confirm_lossy_save(CodeEditor *editor, const SaveCheck &check);
    // The question's text for such a save, or empty when nothing would be lost.
    QString _lossy_save_text(CodeEditor *editor, const SaveCheck &check) const;

    // Files changed on disk by another program, and saves that would change a file
    // nobody edited (diskchangecommands.cpp)
    // Notes the file the editor is bound to as it is now, and watches it; read: the
    // editor's text was just read from it.
    void _remember_disk_stamp(CodeEditor *editor, bool read = false);
    // Before Save writes: true when it may go on. Asks when the file changed on disk
    // since it was read or saved (Overwrite, Reload, Cancel), says when it is gone, and
    // asks when the document was not edited but Save would still change the file.
    bool _confirm_save_to_disk(CodeEditor *editor);
    // The byte-order mark Save writes before the text: the codec's own, or the one the
    // file was read with.
    QByteArray _mark_to_write(CodeEditor *editor, const TextCodec &codec) const;
    // Looks at every tab's file again (the window gained focus, the watcher spoke), or
    // at one tab's; a changed file gets the notice strip, with Reload.
    void _check_disk_changes();
    void _check_disk_change(CodeEditor *editor);
    // Says the notice about a changed file again when the tab's modified state changes.
    void _renew_disk_notice(CodeEditor *editor);
    // Reads the editor's file again through Open into a new tab that takes the old one's
    // place once it is wholly in; a failed or stopped read leaves the old tab as it was.
    void _reload_from_disk(CodeEditor *editor);
    // The tab that already shows the file at path (same canonical path, or same device
    // and inode), made current; null when none does.
    CodeEditor *_switch_to_open_file(const QString &path);
    // The changes Save would make to the file of an editor nobody edited, as phrases.
    QStringList _unedited_save_changes(CodeEditor *editor) const;
    QFileSystemWatcher *_disk_watcher = nullptr;
    QList<QPointer<CodeEditor>> _being_reloaded;   // old tabs whose new one is loading

    // Codecs, detection and cleaning; they delegate to the widget-free text library
    QString _detect_encoding(const QString &path) const;
    static QString _normalize_line_endings(QString text);
    static QString _clean_text_aggressive(QString text);

    // Encoding menu and label (encodingcommands.cpp)
    void _update_encoding_status(QWidget *editor);
    // The cursor's place in the status bar: "Ln {line}, Col {column}", and the size of
    // the selection when there is one; both counted in the editor's cursor units.
    void _update_cursor_status(CodeEditor *editor);
    static QString cursor_status_text(const QTextCursor &cursor);
    void set_encoding(const QString &codec);
    void _check_encoding_action(const QString &codec);
    static QString encoding_label_text(const QString &codec);
    static QString encoding_check_codec(const QString &codec);   // empty: no item checked

    // Line endings: the submenu, the status label, the setting (lineendcommands.cpp)
    void set_line_end(LineEnd end);
    void _set_line_end(CodeEditor *editor, LineEnd end);
    void set_keep_line_endings(bool keep);
    void _check_line_end_action(LineEnd end);
    void _update_line_end_status(CodeEditor *editor);
    // What Save of a file just opened writes between lines, by the setting.
    LineEnd _line_end_for_opened(const LineEndCounts &file) const;
    // The notice's text again after the document's line end changed, if it is shown.
    void _renew_line_end_notice(CodeEditor *editor);
    QString _read_notice_text(CodeEditor *editor) const;
    void _offer_line_end_keep(CodeEditor *editor);
    // The notice's one button for what opening found: Repair, while a checked repair
    // plan explains the text (it reads the file's bytes again and puts the repaired text
    // in as one Undo step); else Reopen as the codec a second opinion found for a codec
    // that detection guessed.
    void _offer_read_action(CodeEditor *editor);
    void repair_misread_text(CodeEditor *editor);
    QList<std::pair<LineEnd, QAction *>> line_end_actions;   // in menu order
    QActionGroup *line_end_group = nullptr;
    QAction *keep_line_endings_act = nullptr;
    bool keep_line_endings = false;
    QLabel *line_ending_label = nullptr;
    QMenu *line_end_menu = nullptr;

    // Search (searchcommands.cpp)
    void edit_find();
    void _find_all(const QString &text);
    void _find_again(bool forward);
    void edit_find_next();
    void edit_find_previous();
    void clear_search_highlight();
    void edit_replace();
    static const QColor FindMarkColor;
    static const QColor ReplaceMarkColor;

    // Language modes (modecommands.cpp)
    static const QStringList LANG_MODES;   // menu labels in menu order
    void set_code_mode(const QString &mode);

    // Syntax check and its issues table (tools/lintcommands.cpp)
    void syntax_check_current();
    IssueList _syntax_check_python(const QString &text, const QString &filepath, LintOutcome *outcome = nullptr);
    bool command_exists(const QString &command);
    void _report_clean_check(const QString &name, const LintOutcome &outcome);
    void _highlight_issue_lines(CodeEditor *editor, const IssueList &issues,
                                const QColor &color = QColor(255, 120, 120, 70));
    void _goto_line_in_editor(CodeEditor *editor, int line, int col = 1);
    void _goto_line(int line, int col = 1);
    void _show_issues_table(const IssueList &issues, const QString &source_name);
    // Makes the table's Go To and status messages act on this window.
    void _connect_issues_table(IssuesTableDialog &dialog);
    QAction *syntax_check_act = nullptr;
    int lookup_timeout_ms = 2000;   // each run of "which" / "where"
    int lint_timeout_ms = 10000;    // each linter run

    // Outside programs are started through this runner, for this system kind; tests put
    // a recording runner or another kind in their place.
    ProcessRunner &process_runner();
    void set_process_runner(std::unique_ptr<ProcessRunner> runner);
    OsKind os_kind = current_os_kind();

    // Garbled-text repair and encoding diagnostics (repaircommands.cpp)
    void fix_garbled_text();
    // Asks before a command reads the file again over unsaved changes; true to go on.
    bool _may_drop_unsaved_changes(CodeEditor *target);
    // The reading make gives; when it fails (memory too), the box says why.
    TextResult _reading_or_box(const std::function<TextResult()> &make);
    void _apply_reading(CodeEditor *target, const GarbledPreviewDialog &dialog);
    // What Reopen with Encoding does once a reading was chosen.
    void _use_reading(CodeEditor *target, const QString &codec, const TextResult &reading, bool cleaned,
                      bool repaired);
    // Reopen with Encoding without the preview: the file read again as codec.
    void reopen_with_codec(CodeEditor *target, const QString &codec);
    void remove_artifacts();
    void tools_encoding_diagnostics();
    // The checked repair plan of a document's text: of the text itself, else, while the
    // document is as read from its file, of the file's bytes (opening may have cleaned
    // away characters the plan needs). Its text is ready to put in the document.
    MojibakePlan _misread_plan(CodeEditor *editor) const;
    QAction *reopen_encoding_act = nullptr;
    QAction *fix_garbled_act = nullptr;
    QAction *remove_artifacts_act = nullptr;
    QAction *encoding_diagnostics_act = nullptr;

    // Theme, word wrap, font and zoom (viewcommands.cpp)
    void toggle_dark_mode();
    void format_toggle_wrap();
    void format_font();
    void zoom_in();
    void zoom_out();
    QList<CodeEditor *> _all_editors() const;

    // Digests (tools/hashcommands.cpp)
    void compute_hash(const QString &algo, bool from_file);

    // Printing and PDF (tools/printcommands.cpp)
    void file_print();
    void file_save_as_pdf();
    void _print_with_line_numbers(CodeEditor *editor, QPrinter *printer);

    // Big files loading in slices (loadcommands.cpp)
    // A loader for the editor; with start false its text comes later (start_with).
    ProgressiveLoader *_start_progressive_fill(CodeEditor *editor, const QString &text, bool start = true);
    // Closes the tab of a load that could not go on; nothing in it was edited.
    void _close_failed_load(CodeEditor *editor);
    void _show_load_progress();
    void _load_ended(CodeEditor *editor, ProgressiveLoader *loader, bool complete);
    // True, with a status message, while the editor's text is still coming in.
    bool _still_loading(CodeEditor *editor);
    QList<QPointer<ProgressiveLoader>> _loading;
    // The sizes at which texts load in slices and files are read in pieces, handed to
    // every loader and editor the window makes; tests lower them.
    LoadTuning tuning;
    QProgressBar *_load_bar = nullptr;
    QPushButton *_load_stop = nullptr;
    // Run in a terminal (tools/runcommands.cpp)
    void run_selected_in_console();
    bool python_works(const QString &command);
    // Starts the terminal without waiting; tests put a recording launcher in its place.
    void set_run_launcher(std::unique_ptr<ProcessLauncher> launcher);

    // Recovery journals of unsaved documents (recoverycommands.cpp). Each editor gets a
    // JournalKeeper that journals its unsaved changes into recovery_folder; journals a
    // crash or a kill left there are offered back once, after the window is built.
    void _journal_editor(CodeEditor *editor);
    void offer_recovery();
    // Opens one recovered document in a tab of its own, modified, with the notice.
    CodeEditor *_open_recovered(const RecoveredDocument &document);
    // Binds a recovered tab once its text is in: path, codec, mode, the notice.
    void _bind_recovered(CodeEditor *editor, const RecoveredDocument &document);
    static QString recovery_question_text(int documents);
    QString recovery_folder;
    bool _recovery_offered = false;

    // The seam for modal boxes and dialogs; tests replace it.
    Prompter &prompter() { return *_prompter; }
    void set_prompter(std::unique_ptr<Prompter> prompter);

    QSettings settings;
    bool word_wrap_on = false;
    QString default_encoding;
    bool dark_mode = false;
    QString last_open_folder;
    QString last_save_folder;
    QString mode;
    // The editor commands act on, as last chosen (_set_target_editor); read-only here.
    const QPointer<CodeEditor> &_last_focused_editor = _target_editor;
    QStatusBar *status = nullptr;
    QLabel *encoding_label = nullptr;
    QLabel *position_label = nullptr;
    QSplitter *splitter = nullptr;
    QTabWidget *left_tabs = nullptr;
    QTabWidget *right_tabs = nullptr;
    bool _menus_built = false;

    QAction *new_act = nullptr;
    QAction *open_act = nullptr;
    QAction *save_act = nullptr;
    QAction *save_as_act = nullptr;
    QAction *close_tab_act = nullptr;
    QAction *exit_act = nullptr;
    QAction *undo_act = nullptr;
    QAction *redo_act = nullptr;
    QAction *cut_act = nullptr;
    QAction *copy_act = nullptr;
    QAction *paste_act = nullptr;
    QAction *delete_act = nullptr;
    QAction *select_all_act = nullptr;
    QAction *goto_line_act = nullptr;
    QAction *run_console_act = nullptr;

    // Search
    QAction *find_act = nullptr;
    QAction *find_next_act = nullptr;
    QAction *find_prev_act = nullptr;
    QAction *replace_act = nullptr;
    QAction *clear_search_highlight_act = nullptr;

    // Compare commands and tab moves
    QAction *compare_toggle_act = nullptr;
    QAction *compare_file_act = nullptr;
    QAction *compare_with_tab_act = nullptr;
    QAction *compare_run_act = nullptr;
    QAction *compare_aligned_act = nullptr;
    QAction *compare_ignore_space_act = nullptr;
    QAction *next_difference_act = nullptr;
    QAction *previous_difference_act = nullptr;
    QAction *clear_all_highlights_act = nullptr;
    QAction *move_tab_left_act = nullptr;
    QAction *move_tab_right_act = nullptr;
    QAction *word_wrap_act = nullptr;
    QAction *font_act = nullptr;
    QAction *zoom_in_act = nullptr;
    QAction *zoom_out_act = nullptr;
    QAction *dark_mode_act = nullptr;
    QAction *hash_md5_act = nullptr;
    QAction *hash_sha1_act = nullptr;
    QAction *hash_sha256_act = nullptr;
    QAction *hash_sha512_act = nullptr;
    QAction *hash_file_md5_act = nullptr;
    QAction *hash_file_sha1_act = nullptr;
    QAction *hash_file_sha256_act = nullptr;
    QAction *hash_file_sha512_act = nullptr;
    QAction *print_act = nullptr;
    QAction *save_as_pdf_act = nullptr;

    // Codec name -> action, in menu order
    QList<std::pair<QString, QAction *>> encoding_actions;
    QActionGroup *encoding_group = nullptr;
    QAction *encoding_action(const QString &codec) const;

    // Mode menu: label -> action, one exclusive group
    QActionGroup *mode_group = nullptr;
    QMap<QString, QAction *> mode_actions;

    QMenu *file_menu = nullptr;
    QMenu *edit_menu = nullptr;
    QMenu *format_menu = nullptr;
    QMenu *encoding_menu = nullptr;
    QMenu *view_menu = nullptr;
    QMenu *tools_menu = nullptr;
    QMenu *mode_menu = nullptr;
    QMenu *compare_menu = nullptr;
    QMenu *help_menu = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    // The window gaining focus looks at the tabs' files again (diskchangecommands.cpp).
    void changeEvent(QEvent *event) override;

private:
    void _connect_editor(CodeEditor *editor);
    void _fill_in_place(CodeEditor *editor, const QString &text);
    void _create_edit_actions();
    void _create_file_actions();
    void _create_recent_actions();
    void _create_encoding_actions();
    void _create_line_end_actions();
    void _create_search_actions();
    void _select_search_result(CodeEditor *editor, int index);
    // False, with the document as it was, when memory does not suffice.
    bool _replace_at(CodeEditor *editor, const QList<int> &positions, int findLength,
                     const QString &replacement);
    void _create_mode_actions();
    void _create_lint_actions();
    void _create_repair_actions();
    void _create_compare_actions();
    void _create_tab_actions();
    void _show_right_pane();
    void _move_tab_within(QTabWidget *pane, int from, int to);
    void _create_view_actions();
    void _create_hash_actions();
    void _create_print_actions();
    void _create_help_actions();
    void _zoom_all_to(int points);
    std::optional<bool> _ask_line_numbers(const QString &title);
    // Qt's print is not safe against running out of memory (it copies the document and
    // lays out every page): a print that would not fit is refused with a box under title.
    bool _memory_to_print(CodeEditor *editor, bool numbered, const QString &title);
    // Each returns what the user is to be told of the print (empty when nothing).
    QString _print_rendering(CodeEditor *editor, bool numbered, QPrinter &printer);
    QString _print_document(CodeEditor *editor, QPrinter &printer);
    QAction *_make_action(const QString &label, const QKeySequence &shortcut,
                          void (EditorMain::*slot)());
    void _show_status(const QString &message, int milliseconds);
    // Exact: written, and read again with its codec the file gives back the text.
    enum class SaveOutcome { Written, Exact, Cancelled, Failed };
    // written: the text written, shared with the document's copy Save took.
    SaveOutcome _write_editor_file(CodeEditor *editor, QString *error, QString *written);
    bool _write_slices(QStringView text, SafeFileWriter &file, const TextCodec &codec, SaveCheck *check,
                       LineEnd end);
    CodeEditor *_read_into_tab(QTabWidget *pane, const QString &path);
    CodeEditor *_read_into_tab_in_background(QTabWidget *pane, const QString &path, qint64 size);
    void _bind_opened(CodeEditor *editor, const QString &path, const QString &codec, const ReadReport &report);
    void _show_growth_notice(CodeEditor *editor, const ReadReport &report);
    SaveOutcome _encode_and_write(CodeEditor *editor, QString *error, QString *written);

    std::unique_ptr<Prompter> _prompter;
    std::unique_ptr<ProcessRunner> _process_runner;
    QPointer<CodeEditor> _target_editor;   // written by _set_target_editor only

    // Run in a terminal (tools/runcommands.cpp)
    void _create_run_actions();
    ProcessLauncher &_run_process_launcher();
    void _show_run_error(const QString &error);
    void _run_on_windows(const QString &interpreter, const QString &script_path, const QString &name);
    void _run_on_macos(const QString &interpreter, const QString &script_path, const QString &name);
    void _run_in_terminal_emulator(const QString &interpreter, const QString &script_path,
                                   const QString &name);
    std::unique_ptr<ProcessLauncher> _run_launcher;
};
