#pragma once

#include "support/scriptedprompter.h"
#include "window/editormain.h"

#include <QFile>
#include <QStatusBar>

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
};

inline QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

inline bool put_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
