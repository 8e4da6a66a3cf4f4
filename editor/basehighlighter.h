#pragma once

#include <QColor>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextDocument>

// The highlighter of a mode without rules: it attaches to a document and formats nothing.
// It holds the eight colours every highlighter draws with, taken once from the light or
// the dark palette; another palette means another highlighter.
class BaseHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit BaseHighlighter(QTextDocument *document, bool dark = false);

    // A format that sets only the foreground, and the weight and italic when asked.
    static QTextCharFormat fmt(const QColor &color, bool bold = false, bool italic = false);

    const bool dark;
    const QColor c_string;
    const QColor c_number;
    const QColor c_comment;
    const QColor c_type;
    const QColor c_kw;
    const QColor c_func;
    const QColor c_deco;
    const QColor c_regex;

protected:
    // attach false: the highlighter belongs to the document but Qt does not run it on the
    // document's lines; it formats them itself.
    BaseHighlighter(QTextDocument *document, bool dark, bool attach);

    void highlightBlock(const QString &text) override;

    // Runs a highlighting pass that leaves the document's modified flag as it was. Formats
    // are no edit, but while undo is off (a big file coming in) Qt takes any change to
    // the document, its formats too, for one, and the file would open modified.
    template <typename Pass>
    void _keep_modified_flag(Pass &&pass, QTextDocument *doc = nullptr)
    {
        if (!doc)
            doc = document();
        const bool watch = doc && !doc->isUndoRedoEnabled();
        const bool was = watch && doc->isModified();
        pass();
        if (watch && doc->isModified() != was)
            doc->setModified(was);
    }
};
