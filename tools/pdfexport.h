#pragma once

#include <QString>

#include <functional>

class QPrinter;

// Printing rules that need no window: the line-numbered text, the suggested PDF name,
// and a PDF file written so that a failure never leaves a partial file where the user
// chose to save.
namespace PdfExport {

// Every line of the text, counted from 1, as "{n right-aligned} | {line}" followed by a
// line break; an empty text is one empty line, a final line break one empty last line.
QString line_numbered_text(const QString &text);

// The display name with its extension replaced by ".pdf" (notes.txt -> notes.pdf,
// archive.tar.gz -> archive.tar.pdf, .profile -> .profile.pdf).
QString suggested_pdf_name(const QString &displayName);

struct Result {
    bool ok = false;
    QString error;
};

// Renders into a temporary file beside path, checks that a whole PDF came out, then puts
// it in place of path in one step. On failure path is as it was and no temporary is left.
Result write_pdf(const QString &path, const std::function<void(QPrinter &)> &render);

} // namespace PdfExport
