// The Encoding menu and the encoding label of the status bar.
#include "window/editormain.h"

#include "editor/codeeditor.h"
#include "text/textcodec.h"
#include "window/prompter.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>

namespace {

struct EncodingChoice {
    const char *codec;
    const char *label;
};

// The menu offers nine of the twelve codecs; the others can only come from opening a
// file or from the stored default.
constexpr EncodingChoice MenuEncodings[] = {
    {"utf-8", "UTF-8"},   {"utf-8-sig", "UTF-8-BOM"}, {"utf-16", "UTF-16"},
    {"utf-16-le", "UTF-16-LE"}, {"utf-16-be", "UTF-16-BE"}, {"utf-32", "UTF-32"},
    {"ascii", "ASCII"},   {"latin-1", "LATIN-1"},   {"cp1252", "CP1252"},
};

} // namespace

void EditorMain::_create_encoding_actions()
{
    encoding_group = new QActionGroup(this);
    for (const EncodingChoice &choice : MenuEncodings) {
        const QString codec = QString::fromLatin1(choice.codec);
        auto *action = new QAction(QString::fromLatin1(choice.label), this);
        action->setCheckable(true);
        encoding_group->addAction(action);
        connect(action, &QAction::triggered, this, [this, codec] { set_encoding(codec); });
        encoding_actions.append({codec, action});
    }
    QAction *initial = encoding_action(default_encoding);
    (initial ? initial : encoding_action(QStringLiteral("utf-8")))->setChecked(true);
}

QAction *EditorMain::encoding_action(const QString &codec) const
{
    for (const auto &[name, action] : encoding_actions) {
        if (name == codec)
            return action;
    }
    return nullptr;
}

QString EditorMain::encoding_label_text(const QString &codec)
{
    if (codec == QLatin1String("utf-8-sig"))
        return QStringLiteral("UTF-8-BOM");
    if (codec == QLatin1String("utf-16-le") || codec == QLatin1String("utf-16-be"))
        return QStringLiteral("UTF-16");
    if (codec == QLatin1String("utf-32-le") || codec == QLatin1String("utf-32-be"))
        return QStringLiteral("UTF-32");
    return TextCodec::upper_name(codec);
}

QString EditorMain::encoding_check_codec(const QString &codec)
{
    if (codec == QLatin1String("utf-8-sig"))
        return QStringLiteral("utf-8");
    if (codec == QLatin1String("utf-16-le") || codec == QLatin1String("utf-16-be"))
        return QStringLiteral("utf-16");
    // The fixed-order UTF-32 variants have no item of their own and check none.
    if (codec == QLatin1String("utf-32-le") || codec == QLatin1String("utf-32-be"))
        return QString();
    return codec;
}

void EditorMain::_check_encoding_action(const QString &codec)
{
    // An exclusive group still lets the program uncheck every item, which is what a
    // codec without an item of its own shows.
    for (const auto &[name, action] : encoding_actions)
        action->setChecked(name == codec);
}

void EditorMain::_update_encoding_status(QWidget *widget)
{
    auto *editor = qobject_cast<CodeEditor *>(widget);
    if (!editor)
        return;
    _check_encoding_action(encoding_check_codec(editor->encoding));
    encoding_label->setText(encoding_label_text(editor->encoding));
    _update_line_end_status(editor);
    _update_cursor_status(editor);
}

void EditorMain::_update_cursor_status(CodeEditor *editor)
{
    // Every move of a cursor in a background tab says so too; only the target's counts.
    if (editor && editor == _current())
        position_label->setText(cursor_status_text(editor->textCursor()));
}

QString EditorMain::cursor_status_text(const QTextCursor &cursor)
{
    // blockNumber() walks the document's block tree, so this costs the same on the
    // first and on the millionth line.
    QString text = QStringLiteral("Ln %1, Col %2").arg(cursor.blockNumber() + 1).arg(cursor.positionInBlock() + 1);
    if (cursor.hasSelection())
        text += QStringLiteral(" (%1 selected)").arg(cursor.selectionEnd() - cursor.selectionStart());
    return text;
}

void EditorMain::set_encoding(const QString &codec)
{
    if (CodeEditor *shown = _current()) {
        CodeEditor *target = _command_target(Need::WholeText);
        if (!target) {
            _check_encoding_action(encoding_check_codec(shown->encoding));
            return;
        }
        const QString old = target->encoding;
        target->encoding = codec;
        if (old != codec) {
            target->document()->setModified(true);
            _retitle(target);
            const QString oldName = TextCodec::upper_name(old);
            const QString newName = TextCodec::upper_name(codec);
            _show_status(QStringLiteral("Encoding changed: %1 → %2. SAVE to convert the file.")
                             .arg(oldName, newName),
                         6000);
            prompter().information(
                this, QStringLiteral("Encoding Changed"),
                QStringLiteral("File encoding changed from %1 to %2.\n\nThe file will be CONVERTED "
                               "and saved with %2 encoding when you save.\n\nCurrent encoding: "
                               "%1\nNew encoding (on save): %2")
                    .arg(oldName, newName));
        }
        _update_encoding_status(target);
    } else {
        default_encoding = codec;
        settings.setValue(QStringLiteral("default_encoding"), codec);
        _show_status(QStringLiteral("Default encoding for new files set to %1")
                         .arg(TextCodec::upper_name(codec)),
                     3000);
    }
    _check_encoding_action(codec);
}
