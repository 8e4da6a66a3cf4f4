/*
 * Settles a highlighter's colours once at construction, the public constructor handing over to the
 * protected one with attach on, and supplies the format builder and an empty highlighting pass.
 */
#include "editor/basehighlighter.h"

#include <QFont>
#include <QTextDocument>

namespace {

QColor pick(bool dark, QColor light, QColor darkColor)
{
    return dark ? darkColor : light;
}

} // namespace

BaseHighlighter::BaseHighlighter(QTextDocument *document, bool dark)
    : BaseHighlighter(document, dark, true)
{
}

BaseHighlighter::BaseHighlighter(QTextDocument *document, bool dark, bool attach)
    : QSyntaxHighlighter(attach ? document : nullptr),
      dark(dark),
      c_string(pick(dark, QColor(163, 21, 21), QColor(206, 145, 120))),
      c_number(pick(dark, QColor(9, 134, 88), QColor(181, 206, 168))),
      c_comment(pick(dark, QColor(0, 128, 0), QColor(106, 153, 85))),
      c_type(pick(dark, QColor(0, 128, 128), QColor(78, 201, 176))),
      c_kw(pick(dark, QColor(0, 0, 255), QColor(86, 156, 214))),
      c_func(pick(dark, QColor(121, 94, 38), QColor(220, 220, 170))),
      c_deco(pick(dark, QColor(128, 0, 128), QColor(197, 134, 192))),
      c_regex(pick(dark, QColor(255, 140, 0), QColor(255, 198, 109)))
{
    // With attach off the base class got a null document and so no parent; this makes the document
    // own the highlighter all the same.
    if (!attach)
        setParent(document);
}

QTextCharFormat BaseHighlighter::fmt(const QColor &color, bool bold, bool italic)
{
    QTextCharFormat format;
    format.setForeground(color);
    if (bold)
        format.setFontWeight(QFont::Bold);
    if (italic)
        format.setFontItalic(true);
    return format;
}

// QSyntaxHighlighter declares this pure virtual, so the class needs a body to be created on its
// own.
void BaseHighlighter::highlightBlock(const QString &)
{
}
