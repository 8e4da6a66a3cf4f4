#pragma once

#include "support/closeddocuments.h"
#include "support/files.h"
#include "support/scriptedprompter.h"
#include "window/editormain.h"

#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The recovery journals of the test program's windows: a folder of its own, never the
// user's, and not shared with the test programs running beside it.
inline QString test_recovery_folder()
{
    static QTemporaryDir folder;
    return folder.path() + QStringLiteral("/recovery");
}

// A main window whose boxes and dialogs go to a scripted prompter.
struct ScriptedWindow {
    std::unique_ptr<EditorMain> window = std::make_unique<EditorMain>();
    ScriptedPrompter *prompter = nullptr;

    ScriptedWindow()
    {
        auto scripted = std::make_unique<ScriptedPrompter>();
        prompter = scripted.get();
        window->set_prompter(std::move(scripted));
        window->recovery_folder = test_recovery_folder();
    }
    // The window goes first; the big documents of its editors are freed before the test
    // goes on, so none is left for the leak checker.
    ~ScriptedWindow()
    {
        window.reset();
        free_closed_documents();
    }
    ScriptedWindow(const ScriptedWindow &) = delete;
    ScriptedWindow &operator=(const ScriptedWindow &) = delete;
    EditorMain *operator->() const { return window.get(); }
    QString status() const { return window->status->currentMessage(); }
    // Shows the window; true once it is on screen.
    bool shown() const
    {
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
};
