#pragma once

#include <QCoreApplication>
#include <QSettings>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

// Points the settings store at Qt's test location and empties it, so a test never reads
// or writes the user's real settings and always starts from a blank store.
inline void use_empty_test_settings()
{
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
