#include "app/singleinstance.h"

#include "window/editormain.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>

#include <cstdio>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Launches started together all find no instance at once; the lock lets them decide one
// after the other, so the first listens and the rest reach it. A launch that cannot get
// the lock in this time goes on without it.
constexpr int DecideLockWaitMs = 5000;
// Room for many launches that connect while the instance is busy building its window:
// the kernel holds their connections until the window takes them in.
constexpr int ListenBacklog = 256;

#ifndef Q_OS_WIN
// Empty when `folder` is a folder (not a link) of this user's alone, else why it is not.
QString private_folder_fault(const QString &folder)
{
    struct stat info;
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("it is a symbolic link");
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("it is not a folder");
    if (info.st_uid != ::geteuid())
        return QStringLiteral("it belongs to another user");
    if (info.st_mode & (S_IRWXG | S_IRWXO))
        return QStringLiteral("others may use it");
    return QString();
}

// A folder of the user's own in the temporary folder, made here when missing. One that
// is already there is taken only when it passes the same check: in a shared temporary
// folder another user could have made it first.
QString own_runtime_folder(QString *reason)
{
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("quillmire-%1").arg(::geteuid()));
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        *reason = QStringLiteral("%1 cannot be made: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }
    QString fault = private_folder_fault(folder);
    if (fault == QLatin1String("others may use it")) {
        // Ours and a folder, only too open (a umask or a hand's chmod): close it.
        ::chmod(name.constData(), 0700);
        fault = private_folder_fault(folder);
    }
    if (!fault.isEmpty()) {
        *reason = QStringLiteral("%1 cannot be used: %2").arg(folder, fault);
        return QString();
    }
    return folder;
}
#endif

} // namespace

SingleInstance::SingleInstance(const QString &socketPath, QObject *parent)
    : QObject(parent), _socket_path(socketPath.isEmpty() ? default_socket_path(&_no_socket_reason) : socketPath)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::default_socket_path(QString *reason)
{
    const QString name = QString::fromLatin1(ServerName);
#ifdef Q_OS_WIN
    Q_UNUSED(reason);
    return name;
#else
    // The socket never goes where another user could make it: a bare name would land in
    // the shared temporary folder. Qt's runtime folder is checked again, and without it
    // (no XDG_RUNTIME_DIR, and its fallback made by someone else) a folder of our own.
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty() || !private_folder_fault(runtime).isEmpty()) {
        QString why;
        runtime = own_runtime_folder(&why);
        if (runtime.isEmpty()) {
            if (reason)
                *reason = why;
            return QString();
        }
    }
    return QDir(runtime).filePath(name);
#endif
}

bool SingleInstance::hand_off_or_listen(const QStringList &paths)
{
    if (_socket_path.isEmpty()) {
        const QByteArray told = QStringLiteral("quillmire: no private folder for the running instance's socket "
                                               "(%1); this window opens without taking files from later "
                                               "launches, and they open windows of their own.\n")
                                    .arg(_no_socket_reason)
                                    .toLocal8Bit();
        std::fputs(told.constData(), stderr);
        return false;
    }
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

void SingleInstance::stop_listening()
{
    if (server && server->isListening())
        server->close();
}

bool SingleInstance::eventFilter(QObject *watched, QEvent *event)
{
    // The window system hides a window it minimises; only a hide by the program (the
    // window closed) ends the hand-offs.
    // Compared as objects: a window being destroyed is hidden from QWidget's destructor,
    // when it is no EditorMain any more, so the pointer must not be cast to one.
    if (watched == _window_object && event->type() == QEvent::Hide && !event->spontaneous())
        stop_listening();
    return QObject::eventFilter(watched, event);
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
        // The system would read a name only up to a NUL: another file than the one sent.
        if (!path.isEmpty() && !path.contains(QChar(0)))
            paths.append(path);
    }
    return paths;
}

void SingleInstance::attach(EditorMain *window)
{
    _window = window;
    _window_object = window;
    if (!server)
        return;
    // A window that is closed, or gone, takes no more files: later launches must open
    // windows of their own rather than hand their files to a process nobody sees.
    window->installEventFilter(this);
    connect(window, &QObject::destroyed, this, &SingleInstance::stop_listening);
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
    if (message.isEmpty() || !_window || !is_listening())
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
