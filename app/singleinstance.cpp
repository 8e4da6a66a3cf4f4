#include "app/singleinstance.h"

#include "window/editormain.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>

namespace {

// Launches started together all find no instance at once; the lock lets them decide one
// after the other, so the first listens and the rest reach it. A launch that cannot get
// the lock in this time goes on without it.
constexpr int DecideLockWaitMs = 5000;
// Room for many launches that connect while the instance is busy building its window:
// the kernel holds their connections until the window takes them in.
constexpr int ListenBacklog = 256;

} // namespace

SingleInstance::SingleInstance(const QString &socketPath, QObject *parent)
    : QObject(parent), _socket_path(socketPath.isEmpty() ? default_socket_path() : socketPath)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::default_socket_path()
{
    const QString name = QString::fromLatin1(ServerName);
#ifdef Q_OS_WIN
    return name;
#else
    // Qt makes sure this folder belongs to the user and is closed to everyone else.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? name : QDir(runtime).filePath(name);
#endif
}

bool SingleInstance::hand_off_or_listen(const QStringList &paths)
{
    QLockFile lock(_socket_path + QStringLiteral(".lock"));
    const bool locked = lock.tryLock(DecideLockWaitMs);
    if (_send(paths))
        return true;
    _listen();
    if (locked)
        lock.unlock();
    return false;
}

bool SingleInstance::_send(const QStringList &paths)
{
    QLocalSocket socket;
    socket.connectToServer(_socket_path);
    if (!socket.waitForConnected(ConnectWaitMs))
        return false;
    const QStringList sent = paths_to_send(paths);
    if (!sent.isEmpty()) {
        socket.write(sent.join(QLatin1Char('\n')).toUtf8());
        socket.flush();
        socket.waitForBytesWritten(WriteWaitMs);
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(DisconnectWaitMs);
    return true;
}

bool SingleInstance::_listen()
{
    // Nobody answered, so a socket left at the name belongs to an instance that is gone.
    QLocalServer::removeServer(_socket_path);
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    server->setListenBacklogSize(ListenBacklog);
    server->setMaxPendingConnections(ListenBacklog);
    // A failure to listen leaves this instance running without hand-offs.
    return server->listen(_socket_path);
}

bool SingleInstance::is_listening() const
{
    return server && server->isListening();
}

QStringList SingleInstance::paths_to_send(const QStringList &absolutePaths)
{
    QStringList sent;
    for (const QString &path : absolutePaths) {
        const QFileInfo info(path);
        if (info.exists() || QFileInfo(info.path()).isDir())
            sent.append(path);
    }
    return sent;
}

std::optional<QStringList> SingleInstance::parse_message(const QByteArray &bytes)
{
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = strict.decode(bytes);
    if (strict.hasError())
        return std::nullopt;
    QStringList paths;
    // trimmed() takes away any Unicode white space, carriage returns included.
    for (const QString &line : text.trimmed().split(QLatin1Char('\n'))) {
        const QString path = line.trimmed();
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

void SingleInstance::attach(EditorMain *window)
{
    _window = window;
    if (!server)
        return;
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::on_new_connection);
    // Launches that came while the splash showed and the window was built are waiting.
    on_new_connection();
}

void SingleInstance::on_new_connection()
{
    while (QLocalSocket *connection = server->nextPendingConnection()) {
        _messages.insert(connection, QByteArray());
        connect(connection, &QLocalSocket::readyRead, this,
                [this, connection] { on_ready_read(connection); });
        connect(connection, &QLocalSocket::disconnected, this,
                [this, connection] { on_disconnected(connection); });
        // A sender that says nothing must not hold a connection for ever.
        auto *silence = new QTimer(connection);
        silence->setSingleShot(true);
        connect(silence, &QTimer::timeout, this, [this, connection] { _drop(connection); });
        silence->start(silent_connection_ms);
        // An early sender may have written and gone before anyone listened to the
        // connection's signals.
        on_ready_read(connection);
        if (connection->state() == QLocalSocket::UnconnectedState)
            on_disconnected(connection);
    }
}

void SingleInstance::on_ready_read(QLocalSocket *connection)
{
    auto message = _messages.find(connection);
    if (message == _messages.end())
        return;
    message->append(connection->readAll());
    if (message->size() > MessageCap)
        _drop(connection);
}

void SingleInstance::on_disconnected(QLocalSocket *connection)
{
    auto message = _messages.find(connection);
    if (message == _messages.end())
        return;
    message->append(connection->readAll());
    const QByteArray bytes = std::move(*message);
    _messages.erase(message);
    connection->deleteLater();
    if (bytes.size() <= MessageCap)
        _take_in(bytes);
    emit connection_finished();
}

void SingleInstance::_drop(QLocalSocket *connection)
{
    // Forget the bytes first: abort() reports the disconnection at once.
    if (_messages.remove(connection) == 0)
        return;
    connection->abort();
    connection->deleteLater();
    emit connection_finished();
}

void SingleInstance::_take_in(const QByteArray &message)
{
    // A launch without paths sends no byte, and is no reason to come forward.
    if (message.isEmpty() || !_window)
        return;
    const std::optional<QStringList> paths = parse_message(message);
    if (!paths)
        return;
    _window->_open_external_paths(*paths);
    _window->setWindowState((_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    _window->raise();
    _window->activateWindow();
    emit paths_received(*paths);
}
