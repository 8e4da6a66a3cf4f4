/*
 * Sets up the application object and its names, then leaves the rest to run_launch.
 */
#include "app/launch.h"
#include "app/startup.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmire"));
    QApplication::setOrganizationName(QStringLiteral("Ulvenmark"));
    LaunchOptions options;
    // Read after QApplication has removed its own options from argv, so flags and paths share one
    // index.
    options.nameable_arguments = Startup::nameable_arguments(argc, argv);
    return run_launch(QApplication::arguments().mid(1), QDir::currentPath(), options);
}
