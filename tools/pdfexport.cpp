#include "tools/pdfexport.h"

#include "text/safefilewriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace PdfExport {

QString line_numbered_text(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    const int width = int(QString::number(lines.size()).size());
    QString numbered;
    numbered.reserve(text.size() + lines.size() * (width + 4));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        numbered += QStringLiteral("%1").arg(i + 1, width);
        numbered += QLatin1String(" | ");
        numbered += lines.at(i);
        numbered += QLatin1Char('\n');
    }
    return numbered;
}

QString suggested_pdf_name(const QString &displayName)
{
    const qsizetype dot = displayName.lastIndexOf(QLatin1Char('.'));
    bool named_before_dot = false;
    for (qsizetype i = 0; i < dot; ++i) {
        if (displayName.at(i) != QLatin1Char('.')) {
            named_before_dot = true;
            break;
        }
    }
    const QString stem = dot > 0 && named_before_dot ? displayName.left(dot) : displayName;
    return stem + QStringLiteral(".pdf");
}

namespace {

// The PDF writer reports no write errors, so a short write (a full disk) shows only as a
// file that does not end with the trailer every complete PDF ends with.
bool ends_like_a_pdf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 16)
        return false;
    if (!file.seek(file.size() - 16))
        return false;
    return file.read(16).contains("%%EOF");
}

QString failure(const QString &path, const QString &reason)
{
    return QStringLiteral("Could not write the PDF file:\n%1\n\n%2").arg(path, reason);
}

} // namespace

Result write_pdf(const QString &path, const std::function<void(QPrinter &)> &render)
{
    // The link stays a link, as Save keeps it.
    const QFileInfo target(SafeFileWriter::replaced_file(path));
    QTemporaryFile partial(QDir(target.absolutePath()).filePath(QStringLiteral(".%1.XXXXXX.part").arg(target.fileName())));
    // The printer opens the file itself; creating it here first tells why it cannot.
    if (!partial.open())
        return {false, failure(path, partial.errorString())};
    partial.close();

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(partial.fileName());
    render(printer);
    if (!ends_like_a_pdf(partial.fileName()))
        return {false, failure(path, QStringLiteral("The PDF could not be written completely (is the disk full?)."))};

#ifdef Q_OS_UNIX
    // A temporary file is private to its owner; the PDF gets the mode any new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(partial.fileName()).constData(), 0666 & ~mask);
#endif
    // Replaces an existing file in one step; QFile::rename would refuse to.
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(partial.fileName()).toStdString(),
                            QFile::encodeName(target.absoluteFilePath()).toStdString(), error);
    if (error)
        return {false, failure(path, QString::fromStdString(error.message()))};
    partial.setAutoRemove(false);
    return {true, QString()};
}

} // namespace PdfExport
