// Big files loading in slices: the progress in the status bar, stopping a load, and
// commands that need a document's whole text refusing while it is still coming in.
#include "window/editormain.h"

#include "editor/codeeditor.h"
#include "editor/progressiveloader.h"
#include "window/prompter.h"

#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>

ProgressiveLoader *EditorMain::_start_progressive_fill(CodeEditor *editor, const QString &text, bool start)
{
    auto *loader = start ? new ProgressiveLoader(editor, text) : new ProgressiveLoader(editor);
    editor->loader = loader;
    _loading.append(loader);
    connect(loader, &ProgressiveLoader::progress, this, [this] { _show_load_progress(); });
    connect(loader, &ProgressiveLoader::finished, this, [this, editor, loader] { _load_ended(editor, loader, true); });
    connect(loader, &ProgressiveLoader::stopped, this, [this, editor, loader] { _load_ended(editor, loader, false); });
    // A tab closed in the middle takes its loader with it.
    connect(loader, &QObject::destroyed, this, [this] { _show_load_progress(); });
    if (start)
        loader->start();
    _show_load_progress();
    return loader;
}

void EditorMain::_show_load_progress()
{
    _loading.removeAll(nullptr);
    if (_loading.isEmpty()) {
        if (_load_bar) {
            _load_bar->hide();
            _load_stop->hide();
        }
        return;
    }
    if (!_load_bar) {
        _load_bar = new QProgressBar(this);
        _load_bar->setRange(0, 100);
        _load_bar->setMaximumWidth(320);
        _load_bar->setTextVisible(true);
        _load_stop = new QPushButton(QStringLiteral("Stop"), this);
        _load_stop->setToolTip(QStringLiteral("Stop loading and close the tab (Esc in the tab)"));
        connect(_load_stop, &QPushButton::clicked, this, [this] {
            if (!_loading.isEmpty() && _loading.first())
                _loading.first()->stop();
        });
        status->addPermanentWidget(_load_bar);
        status->addPermanentWidget(_load_stop);
    }
    ProgressiveLoader *shown = _loading.first();
    auto *editor = qobject_cast<CodeEditor *>(shown->parent());
    const QString name = tab_title_for(editor ? editor->path : QString(), false);
    const QString more = _loading.size() > 1 ? QStringLiteral(" (+%1 more)").arg(_loading.size() - 1) : QString();
    // Only changes repaint: the bar is told of progress a few times a second.
    const QString format = QStringLiteral("Loading %1: %p%%2").arg(name, more);
    if (_load_bar->format() != format)
        _load_bar->setFormat(format);
    _load_bar->setValue(shown->percent());
    _load_bar->show();
    _load_stop->show();
}

void EditorMain::_load_ended(CodeEditor *editor, ProgressiveLoader *loader, bool complete)
{
    _loading.removeAll(loader);
    loader->deleteLater();
    _show_load_progress();
    if (complete) {
        // The editor kept quiet about its modified flag while the text came in.
        _retitle(editor);
        return;
    }
    // Half a file must never be saved over the whole one: a stopped load closes its tab.
    const QString name = tab_title_for(editor->path, false);
    _close_failed_load(editor);
    if (loader->ran_out_of_memory())
        prompter().critical(this, QStringLiteral("Open Error"),
                            no_memory_to_open(editor->path));
    else
        _show_status(QStringLiteral("Stopped loading %1; the file was not changed").arg(name), 4000);
    if (CodeEditor *next = _current())
        next->setFocus();
}

void EditorMain::_close_failed_load(CodeEditor *editor)
{
    // Nothing is lost: nothing in a loading document can be edited.
    for (QTabWidget *pane : {left_tabs, right_tabs}) {
        const int index = pane->indexOf(editor);
        if (index >= 0) {
            pane->removeTab(index);
            editor->deleteLater();
        }
    }
}

bool EditorMain::_still_loading(CodeEditor *editor)
{
    if (!editor || !editor->is_loading())
        return false;
    _show_status(QStringLiteral("%1 is still loading: try again when it is in (Esc stops the load)")
                     .arg(tab_title_for(editor->path, false)),
                 4000);
    return true;
}
