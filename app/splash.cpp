/*
 * Builds the start-up picture and its captions, then plays the captions while the thread waits.
 * create_splash draws two lines of text on a picture from disk or a plain one and returns it with
 * the messages; an empty Splash means the launch goes on without one. The caller shows the screen
 * first and then passes both parts to show_splash_messages.
 */
#include "app/splash.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QThread>

namespace {

QPixmap splash_picture(const QString &programDir)
{
    const QString file = QDir(programDir).filePath(QStringLiteral("splash.png"));
    if (QFileInfo::exists(file)) {
        const QPixmap loaded(file);
        if (loaded.isNull())
            return loaded;   // not a picture: no splash
        // Fits the picture inside 800 x 600 without distortion: 1600 x 900 becomes 800 x 450, so
        // callers must ask for its real size.
        return loaded.scaled(800, 600, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QPixmap plain(800, 600);
    plain.fill(QColor(20, 20, 20));
    return plain;
}

QFont courier(int points)
{
    QFont font(QStringLiteral("Courier New"), points);
    font.setBold(true);
    return font;
}

} // namespace

Splash create_splash(const QString &programDir)
{
    try {
        QPixmap picture = splash_picture(programDir);
        if (picture.isNull())
            return {};
        QPainter painter;
        if (!painter.begin(&picture))
            return {};
        painter.setPen(QColor(255, 255, 255));
        const int width = picture.width();
        const int height = picture.height();
        painter.setFont(courier(38));
        painter.drawText(QRect(0, 40, width, 81), Qt::AlignCenter, QStringLiteral("Quillmire"));
        painter.setFont(courier(14));
        painter.drawText(QRect(0, height - 100, width, 51), Qt::AlignCenter,
                         QStringLiteral("Ulvenmark"));
        // Painting has to end before the pixmap is handed to the splash screen.
        if (!painter.end())
            return {};
        Splash splash;
        splash.screen = std::make_unique<QSplashScreen>(picture, Qt::WindowStaysOnTopHint);
        splash.messages = {QStringLiteral("Loading Quillmire..."),
                           QStringLiteral("Bootstrapping syntax engines..."),
                           QStringLiteral("Priming highlighters..."),
                           QStringLiteral("Ready to slay typos.")};
        return splash;
    } catch (...) {
        return {};
    }
}

void show_splash_messages(QSplashScreen &splash, const QStringList &messages, int pauseMs)
{
    for (const QString &message : messages) {
        splash.showMessage(QStringLiteral("\n\n\n\n\n\n\n") + message,
                           Qt::AlignBottom | Qt::AlignCenter, QColor(255, 255, 255));
        // The event loop is not running yet, so waiting events are handled here.
        QApplication::processEvents();
        // With four messages and the default 1350 ms, the launch is held for 5.4 seconds.
        QThread::msleep(pauseMs);
    }
}
