#include "app/splash.h"
#include "app/startup.h"
#include "window/editormain.h"

#include <QApplication>
#include <QDir>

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

    EditorMain window;
    Startup::attach_window(window);
    if (!arguments.isEmpty())
        Startup::open_command_line_paths(window, Startup::command_line_paths(arguments, QDir::currentPath()),
                                         Startup::nameable_arguments(argc, argv));

    window.show();
    if (splash.screen)
        splash.screen->finish(&window);
    app.exec();
    return 0;
}
