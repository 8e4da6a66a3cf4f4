#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class EditorMain;
class QLocalServer;
class QLocalSocket;

// One running instance per user. A launch first offers its paths to a running instance
// over a local socket and ends when one takes them; otherwise it becomes the running
// instance and listens for later launches.
//
// The open-files message is the paths, absolute, joined by LF, in UTF-8, with nothing
// around them; it ends when the sender disconnects. A connection's bytes are gathered
// until it closes, so a message that arrives in several pieces is still one message.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr const char *ServerName = "Quillmire_SingleInstance_v2";
    static constexpr int ConnectWaitMs = 500;
    static constexpr int WriteWaitMs = 2000;
    static constexpr int DisconnectWaitMs = 1000;
    // A message longer than this is no list of paths a launch sends: it is dropped.
    static constexpr qsizetype MessageCap = 1024 * 1024;
    static constexpr int SilentConnectionMs = 10000;

    // socketPath empty: the user's own socket (see default_socket_path).
    explicit SingleInstance(const QString &socketPath = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Where the socket lives. On Unix it is a file in the user's private runtime folder,
    // or in a folder of the user's own in the temporary folder, so another local user can
    // neither send paths nor take the name; empty, with the reason, when there is no such
    // folder: the launch then starts without hand-offs. On Windows it is the named pipe
    // of that name, open to the same user only.
    static QString default_socket_path(QString *reason = nullptr);

    // The client step of a launch: true when a running instance answered and got the
    // paths (this launch then ends); false when this launch has become the running
    // instance. Launches that race each other decide one at a time.
    bool hand_off_or_listen(const QStringList &paths);

    // The paths a launch sends: those that exist, or whose parent folder exists.
    static QStringList paths_to_send(const QStringList &absolutePaths);
    // The message's paths, or nothing when its bytes are not valid UTF-8.
    static std::optional<QStringList> parse_message(const QByteArray &bytes);

    // Lets later launches reach the window; connections that arrived while the window was
    // being built are taken in now.
    void attach(EditorMain *window);
    void on_new_connection();
    void on_ready_read(QLocalSocket *connection);
    void on_disconnected(QLocalSocket *connection);

    bool is_listening() const;
    // Closes the socket: later launches no longer reach this instance.
    void stop_listening();
    QLocalServer *server = nullptr;
    int silent_connection_ms = SilentConnectionMs;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // A message was taken in and handed to the window.
    void paths_received(const QStringList &paths);
    // A connection is over: its message taken in, found empty or invalid, or dropped.
    void connection_finished();

private:
    bool _send(const QStringList &paths);
    bool _listen();
    void _take_in(const QByteArray &message);
    void _drop(QLocalSocket *connection);

    QString _no_socket_reason;   // before _socket_path: the path's look-up fills it in
    QString _socket_path;
    QPointer<EditorMain> _window;
    QObject *_window_object = nullptr;   // the same window, only to be compared
    QHash<QLocalSocket *, QByteArray> _messages;
};
