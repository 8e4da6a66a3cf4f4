#pragma once

#include <QObject>
#include <QPointer>

class QSplashScreen;

// Keeps every box above the splash. The splash stays on top of all windows, and a box
// raised while it is up (an "Open Error" for a file named on the command line) would lie
// under it: the launch would look hung, with clicks going nowhere. The guard closes the
// splash as soon as a dialog is about to show; the launch then waits on the box.
class SplashGuard : public QObject {
    Q_OBJECT
public:
    // Watches the application while it lives; splash may be null (no splash, no guard).
    explicit SplashGuard(QSplashScreen *splash);
    ~SplashGuard() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QSplashScreen> _splash;
};
