#pragma once

// Small pieces the benchmarks share: waiting for a real paint and reading figures.

#include "editor/codeeditor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <map>

// Notes paint events of one widget, so a measurement can run the event loop until the
// widget has really been drawn rather than for a guessed time.
class PaintWatcher : public QObject {
public:
    explicit PaintWatcher(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }
    int paints = 0;
    void wait_for_paint(qint64 limitMs = 120000)
    {
        const int before = paints;
        QElapsedTimer guard;
        guard.start();
        while (paints == before && guard.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Runs the event loop until the editor's text is all in, as the window puts it in.
inline void wait_until_loaded(CodeEditor *editor)
{
    while (editor->is_loading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Benchmarks run headless unless a platform is asked for; call before the application
// object exists.
inline void run_headless_unless_told()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// A blank settings store in Qt's test location: a benchmark never reads or writes the
// user's own settings.
inline void use_empty_bench_settings()
{
    QStandardPaths::setTestModeEnabled(true);
    QSettings(QStringLiteral("Ulvenmark"), QStringLiteral("Quillmire")).clear();
}

inline double peak_rss_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Notes the longest interval between two ticks of a 10 ms timer: how long the event loop
// was held at most, so how long input and painting had to wait.
class GapMeter : public QObject {
public:
    GapMeter()
    {
        _clock.start();
        connect(&_tick, &QTimer::timeout, this, [this] {
            const qint64 now = _clock.nsecsElapsed();
            const double gap = double(now - _last) / 1e6;
            if (gap > longest) {
                longest = gap;
                longest_at = double(now) / 1e6;
            }
            _last = now;
        });
        _tick.start(10);
    }
    double longest = 0;
    double longest_at = 0;   // when the longest gap ended, in ms since the meter started

private:
    QTimer _tick;
    QElapsedTimer _clock;
    qint64 _last = 0;
};

// A file of bytes bytes in 80-byte lines of ASCII (written a megabyte at a time).
inline bool write_lines_file(const QString &path, qint64 bytes)
{
    QByteArray line(79, 'x');
    for (int i = 0; i < 79; i += 8)
        line[i] = char('a' + (i / 8) % 26);
    line += '\n';
    QByteArray chunk;
    while (chunk.size() + line.size() <= 1 << 20)
        chunk += line;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    qint64 written = 0;
    while (written + chunk.size() <= bytes)
        written += file.write(chunk);
    while (written + line.size() <= bytes)
        written += file.write(line);
    return true;
}

// The lines of templates over and over, each %1 filled with the round's number, until
// the text holds at least targetChars characters.
inline QString repeated_templates(const QStringList &templates, qint64 targetChars)
{
    QString text;
    text.reserve(targetChars + 4096);
    for (int round = 0; text.size() < targetChars; ++round) {
        const QString tag = QString::number(round);
        for (const QString &line : templates) {
            text += line.contains(QLatin1String("%1")) ? line.arg(tag) : line;
            text += QLatin1Char('\n');
        }
    }
    return text;
}

inline double ms_since(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

// Figures a child process printed as "name value" lines.
inline std::map<QString, double> read_child_figures(QProcess &child)
{
    std::map<QString, double> figures;
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            figures[QString::fromLatin1(parts[0])] = parts[1].toDouble();
    }
    return figures;
}

// Runs this benchmark again as "--child <args...>" and returns the figures it printed,
// or {"na": 1} when it failed or ran for more than half an hour.
inline std::map<QString, double> spawn_child(const QStringList &args)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + args);
    if (!child.waitForFinished(1800000) || child.exitStatus() != QProcess::NormalExit) {
        child.kill();
        child.waitForFinished();
        return {{QStringLiteral("na"), 1}};
    }
    return read_child_figures(child);
}
