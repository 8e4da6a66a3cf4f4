#pragma once

#include "support/files.h"
#include "support/scriptedprompter.h"
#include "window/editormain.h"

#include <QStatusBar>
#include <QTest>

#include <memory>

// A main window whose boxes and dialogs go to a scripted prompter.
struct ScriptedWindow {
    std::unique_ptr<EditorMain> window = std::make_unique<EditorMain>();
    ScriptedPrompter *prompter = nullptr;

    ScriptedWindow()
    {
        auto scripted = std::make_unique<ScriptedPrompter>();
        prompter = scripted.get();
        window->set_prompter(std::move(scripted));
    }
    EditorMain *operator->() const { return window.get(); }
    QString status() const { return window->status->currentMessage(); }
    // Shows the window; true once it is on screen.
    bool shown() const
    {
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
};
