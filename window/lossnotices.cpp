// What opening and saving tell the user about characters they change: the notice on
// a document whose text opening changed, and the question before a save that would
// lose characters (ones the codec lacks, ones its clean leaves out, ones opening
// removed that the file on disk still holds).
#include "window/editormain.h"

#include "editor/codeeditor.h"
#include "editor/documentnotice.h"
#include "text/lineends.h"
#include "text/readreport.h"
#include "text/textcodec.h"
#include "window/prompter.h"

void EditorMain::_show_read_notice(CodeEditor *editor, const ReadReport &report)
{
    editor->read_report = report;
    // The file on disk still holds what opening removed; the first save asks.
    editor->ask_about_read_losses = report.lost_file_content();
    if (const QString text = _read_notice_text(editor); !text.isEmpty()) {
        editor->show_notice(text);
        _offer_line_end_keep(editor);
    } else if (editor->_notice && !editor->_notice->isHidden()) {
        editor->_notice->dismiss();
    }
}

QString EditorMain::_read_notice_text(CodeEditor *editor) const
{
    QStringList parts;
    if (editor->read_report.has_news())
        parts << editor->read_report.notice_text();
    if (const QString ends = line_end_notice(editor->file_line_ends, editor->line_end); !ends.isEmpty())
        parts << ends;
    return parts.join(QLatin1Char('\n'));
}

void EditorMain::_offer_line_end_keep(CodeEditor *editor)
{
    DocumentNotice *notice = editor->_notice;
    LineEnd keep;
    const bool offered = line_end_to_keep(editor->file_line_ends, editor->line_end, &keep);
    notice->set_line_end_action(offered ? QStringLiteral("Keep %1").arg(line_end_name(keep)) : QString());
    disconnect(notice, &DocumentNotice::line_end_chosen, this, nullptr);
    if (offered) {
        connect(notice, &DocumentNotice::line_end_chosen, this, [this, editor, keep] { _set_line_end(editor, keep); });
    }
    editor->refit_notice();
}

void EditorMain::_renew_line_end_notice(CodeEditor *editor)
{
    // A notice the user dismissed stays dismissed.
    if (!editor->_notice || editor->_notice->isHidden())
        return;
    const QString text = _read_notice_text(editor);
    if (text.isEmpty()) {
        editor->_notice->dismiss();
        return;
    }
    editor->_notice->set_text(text);
    _offer_line_end_keep(editor);
}

QString EditorMain::_lossy_save_text(CodeEditor *editor, const SaveCheck &check) const
{
    QStringList paragraphs;
    if (editor->ask_about_read_losses) {
        paragraphs << QStringLiteral("Opening \"%1\" %2. The file on disk still holds them; Save writes the "
                                     "text as shown, without them.")
                          .arg(base_name(editor->path), editor->read_report.lost_content_phrase());
    }
    if (const QString leftOut = left_out_on_save_sentence(check.dropped); !leftOut.isEmpty())
        paragraphs << leftOut;
    if (check.unencodable > 0) {
        paragraphs << unencodable_sentence(check.unencodable, TextCodec::upper_name(editor->encoding),
                                           check.first_unencodable, check.first_unencodable_line);
    }
    if (paragraphs.isEmpty())
        return QString();
    paragraphs << QStringLiteral("Save anyway?");
    return paragraphs.join(QStringLiteral("\n\n"));
}

bool EditorMain::_confirm_lossy_save(CodeEditor *editor, const SaveCheck &check)
{
    const QString question = _lossy_save_text(editor, check);
    if (question.isEmpty())
        return true;
    return prompter().save_anyway_question(this, QStringLiteral("Characters Will Be Lost"), question)
           == QMessageBox::Save;
}
