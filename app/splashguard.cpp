#include "app/splashguard.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QSplashScreen>

SplashGuard::SplashGuard(QSplashScreen *splash)
    : _splash(splash)
{
    if (_splash)
        qApp->installEventFilter(this);
}

SplashGuard::~SplashGuard()
{
    qApp->removeEventFilter(this);
}

bool SplashGuard::eventFilter(QObject *watched, QEvent *event)
{
    // Show reaches a widget before it is mapped: the splash goes first, so the box is
    // never drawn under it.
    if (event->type() == QEvent::Show && _splash && _splash->isVisible()) {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (dialog && dialog->isWindow())
            _splash->close();
    }
    return false;
}
