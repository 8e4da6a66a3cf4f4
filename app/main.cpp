#include "app/launch.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmire"));
    QApplication::setOrganizationName(QStringLiteral("Ulvenmark"));
    return run_launch(QApplication::arguments().mid(1), QDir::currentPath());
}
