/*
 * Settles the platform at compile time; systems not named give Other.
 */
#include "tools/oskind.h"

#include <QtGlobal>

OsKind current_os_kind()
{
#if defined(Q_OS_WIN)
    return OsKind::Windows;
#elif defined(Q_OS_MACOS)
    return OsKind::MacOS;
#else
    return OsKind::Other;
#endif
}
