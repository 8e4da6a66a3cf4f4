#include "app/launch.h"

#include "app/singleinstance.h"
#include "app/splashguard.h"
#include "app/startup.h"
#include "window/editormain.h"

#include <QApplication>
#include <QTimer>

#include <memory>

int run_launch(const QStringList &arguments, const QString &cwd, const LaunchOptions &options)
{
    const QStringList paths = Startup::command_line_paths(arguments, cwd);
    SingleInstance instance(options.socket_path);
    // A name the system cannot give would only become a look-alike tab over there.
    if (instance.hand_off_or_listen(Startup::nameable_paths(paths, options.nameable_arguments)))
        return 0;

    Splash splash = create_splash(QApplication::applicationDirPath());
    if (splash.screen) {
        splash.screen->show();
        show_splash_messages(*splash.screen, splash.messages, options.splash_pause_ms);
    }

    // From here on a box may be raised (opening the command-line files): none may lie
    // hidden under the splash.
    auto guard = std::make_unique<SplashGuard>(splash.screen.get());
    EditorMain window;
    instance.attach(&window);
    if (!paths.isEmpty())
        Startup::open_command_line_paths(window, paths, options.nameable_arguments);

    window.show();
    if (splash.screen)
        splash.screen->finish(&window);
    guard.reset();   // the splash is gone: no event needs looking at any more
    // Documents a crash left unsaved are offered once the window is up.
    QTimer::singleShot(0, &window, &EditorMain::offer_recovery);
    if (options.window_ready)
        options.window_ready(window, instance);
    QApplication::exec();
    return 0;
}
