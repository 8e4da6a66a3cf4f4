#pragma once

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

// Points the settings store at Qt's test location and empties it, so a test never reads
// or writes the user's real settings and always starts from a blank store.
inline void use_empty_test_settings()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Ulvenmark"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillmire"));
    QSettings store(QStringLiteral("Ulvenmark"), QStringLiteral("Quillmire"));
    store.clear();
    store.sync();
}
