#include "app/splash.h"
#include "app/splashguard.h"
#include "app/startup.h"
#include "window/editormain.h"

#include <QApplication>
#include <QDir>

#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmire"));
    QApplication::setOrganizationName(QStringLiteral("Ulvenmark"));

    const QStringList arguments = QApplication::arguments().mid(1);
    if (Startup::hand_off_to_running_instance(arguments))
        return 0;
    Startup::listen_for_later_launches();

    Splash splash = create_splash(QApplication::applicationDirPath());
    if (splash.screen) {
        splash.screen->show();
        show_splash_messages(*splash.screen, splash.messages, SplashPauseMs);
    }

    // From here on a box may be raised (opening the command-line files): none may lie
    // hidden under the splash.
    auto guard = std::make_unique<SplashGuard>(splash.screen.get());
    EditorMain window;
    Startup::attach_window(window);
    if (!arguments.isEmpty())
        window._open_external_paths(Startup::command_line_paths(arguments, QDir::currentPath()));

    window.show();
    if (splash.screen)
        splash.screen->finish(&window);
    guard.reset();   // the splash is gone: no event needs looking at any more
    app.exec();
    return 0;
}
