#pragma once

#include <QByteArray>

// Checks a stored main-window state before QMainWindow::restoreState reads it.
//
// Qt trusts the counts in that blob: a count of toolbar lines or items loops that many
// times even after the data has run out, so a damaged 21-byte value can hold start-up
// for 2^31 rounds. The check walks the same layout Qt 6 writes (the header, the dock
// section, the toolbar section) and takes only a blob whose every count fits the bytes
// that are left. This window has no dock widgets, so a dock section that lists dock
// areas was not written by it and is refused too.
class WindowStateCheck {
public:
    static bool restorable(const QByteArray &state);
};
