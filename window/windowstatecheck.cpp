#include "window/windowstatecheck.h"

#include <QDataStream>
#include <QIODevice>

namespace {

// The markers and the format version that QMainWindow::saveState writes.
constexpr qint32 VersionMarker = 0xff;
constexpr qint32 StateVersion = 0;   // the version the window saves and restores with
constexpr quint8 ToolBarStateMarker = 0xfe;
constexpr quint8 ToolBarStateMarkerEx = 0xfc;
constexpr quint8 DockWidgetStateMarker = 0xfd;
constexpr int DockAreas = 4;

class Reader {
public:
    explicit Reader(const QByteArray &bytes) : _stream(bytes), _size(bytes.size())
    {
        _stream.setVersion(QDataStream::Qt_5_0);
    }
    qint64 left() const { return _size - _stream.device()->pos(); }
    bool atEnd() const { return left() == 0; }
    bool ok() const { return _stream.status() == QDataStream::Ok; }

    bool byte(quint8 *value) { return left() >= 1 && (_stream >> *value, ok()); }
    bool integer(qint32 *value) { return left() >= 4 && (_stream >> *value, ok()); }
    bool skip(qint64 bytes)
    {
        return bytes >= 0 && bytes <= left() && _stream.skipRawData(int(bytes)) == bytes;
    }
    // A QString: its length in bytes (all ones for a null string), then UTF-16.
    bool string()
    {
        qint32 length = 0;
        if (!integer(&length))
            return false;
        if (quint32(length) == 0xffffffffu)
            return true;
        return length >= 0 && length % 2 == 0 && skip(length);
    }

private:
    QDataStream _stream;
    qint64 _size;
};

bool toolbar_section(Reader &in, quint8 marker)
{
    // Each item: object name, shown flag, position and size, and with the Ex marker
    // the two words of its floating geometry.
    const qint64 fixedPart = 1 + 4 + 4 + (marker == ToolBarStateMarkerEx ? 8 : 0);
    const qint64 smallestItem = 4 + fixedPart;
    qint32 lines = 0;
    if (!in.integer(&lines) || lines < 0 || qint64(lines) * 8 > in.left())
        return false;
    for (qint32 line = 0; line < lines; ++line) {
        qint32 area = 0, items = 0;
        if (!in.integer(&area) || area < 0 || area >= DockAreas)
            return false;
        if (!in.integer(&items) || items < 0 || qint64(items) * smallestItem > in.left())
            return false;
        for (qint32 item = 0; item < items; ++item) {
            if (!in.string() || !in.skip(fixedPart))
                return false;
        }
    }
    return true;
}

bool dock_section(Reader &in)
{
    // No dock areas, then the central widget's size and the four corners' areas.
    qint32 areas = 0;
    return in.integer(&areas) && areas == 0 && in.skip(2 * 4 + DockAreas * 4);
}

} // namespace

bool WindowStateCheck::restorable(const QByteArray &state)
{
    Reader in(state);
    qint32 marker = 0, version = 0;
    if (!in.integer(&marker) || marker != VersionMarker || !in.integer(&version) || version != StateVersion)
        return false;
    while (!in.atEnd()) {
        quint8 section = 0;
        if (!in.byte(&section))
            return false;
        bool sound = false;
        if (section == ToolBarStateMarker || section == ToolBarStateMarkerEx)
            sound = toolbar_section(in, section);
        else if (section == DockWidgetStateMarker)
            sound = dock_section(in);
        if (!sound)
            return false;
    }
    return in.ok();
}
