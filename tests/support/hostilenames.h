#pragma once

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTest>

// File names that a shell, cmd or AppleScript would act on if a quoting step let them
// through. A name holds no slash, so the command substitutions touch files in the
// working directory of whatever runs them: a test looks for "pwned_dollar" and
// "pwned_tick" there afterwards.
// One name holding every character of the table below at once.
inline QString all_hostile_characters_name()
{
    return QStringLiteral("run me 'sq' \"dq\" $HOME `touch pwned_tick` $(touch pwned_dollar) "
                          "%PATH% & ; | * ? ~ \\ ! Grüße 日本\nline two.py");
}

inline void add_hostile_names()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("space") << QStringLiteral("my script.py");
    QTest::newRow("single quote") << QStringLiteral("it's.py");
    QTest::newRow("single quotes around and before the dot") << QStringLiteral("'quoted''.py");
    QTest::newRow("double quote") << QStringLiteral("say \"hi\".py");
    QTest::newRow("dollar variable") << QStringLiteral("$HOME and ${PATH}.py");
    QTest::newRow("backticks") << QStringLiteral("`touch pwned_tick`.py");
    QTest::newRow("command substitution") << QStringLiteral("$(touch pwned_dollar).py");
    QTest::newRow("percent") << QStringLiteral("100%PATH% done %%.py");
    QTest::newRow("ampersand") << QStringLiteral("a & b && c.py");
    QTest::newRow("semicolon") << QStringLiteral("a; touch pwned_dollar;.py");
    QTest::newRow("pipe") << QStringLiteral("a | cat.py");
    QTest::newRow("globs") << QStringLiteral("*?[ab].py");
    QTest::newRow("tilde first") << QStringLiteral("~root.py");
    QTest::newRow("backslash") << QStringLiteral("back\\slash \\n \\\\.py");
    QTest::newRow("exclamation") << QStringLiteral("!! !$ hello!.py");
    QTest::newRow("non-ASCII letters") << QStringLiteral("Grüße ñandú 日本語 Ωμέγα.py");
    QTest::newRow("newline") << QStringLiteral("first\nsecond.py");
    QTest::newRow("leading dash") << QStringLiteral("-c print(1).py");
    QTest::newRow("redirections") << QStringLiteral("a > pwned_dollar < b 2>&1.py");
    QTest::newRow("everything") << all_hostile_characters_name();
}

// A Python script that writes the path it was run as (its sys.argv[0]) into `record`.
inline QByteArray recording_script(const QString &record)
{
    return "import sys\n"
           "record = bytes.fromhex('" + record.toUtf8().toHex() + "').decode('utf-8')\n"
           "with open(record, 'w', encoding='utf-8', errors='surrogateescape') as out:\n"
           "    out.write(sys.argv[0])\n"
           "print('ran', sys.argv[0])\n";
}

// True when none of the names' command substitutions has run in folder.
inline bool no_substitution_ran(const QString &folder)
{
    return !QFileInfo::exists(QDir(folder).filePath(QStringLiteral("pwned_dollar")))
           && !QFileInfo::exists(QDir(folder).filePath(QStringLiteral("pwned_tick")));
}
