#pragma once

#include <QCoreApplication>
#include <QSettings>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Points the settings store at Qt's test location and empties it, so a test never reads
// or writes the user's real settings and always starts from a blank store. Each test
// program also gets a folder of its own for the store: CTest runs them side by side, and
// they must not clear one another's settings.
inline void use_empty_test_settings()
{
    static QTemporaryDir storeFolder;
    static const bool placed = [] {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, storeFolder.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, storeFolder.path());
        return true;
    }();
    Q_UNUSED(placed);
    // A stray Qt warning (a bad connection, a painter misuse) fails the test that caused it;
    // only the headless platform's own limits (no raise, no keyboard grab) are let through.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!This plugin does not support).*")));
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Ulvenmark"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillmire"));
    QSettings store(QStringLiteral("Ulvenmark"), QStringLiteral("Quillmire"));
    store.clear();
    store.sync();
}
