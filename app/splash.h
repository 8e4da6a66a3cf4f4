#pragma once

#include <QSplashScreen>
#include <QString>
#include <QStringList>

#include <memory>

struct Splash {
    std::unique_ptr<QSplashScreen> screen;   // null when no splash could be built
    QStringList messages;
};

// Builds the splash from splash.png in programDir when it is there, else a plain dark
// picture; any failure gives no splash and no messages.
Splash create_splash(const QString &programDir);

// Shows each message in turn at the bottom of the splash, lets it paint, then holds the
// thread for pauseMs so the message can be read.
void show_splash_messages(QSplashScreen &splash, const QStringList &messages, int pauseMs);

constexpr int SplashPauseMs = 1350;
