// What opening and saving tell the user about characters they change: the notice on
// a document whose text opening changed, and the question before a save that would
// lose characters (ones the codec lacks, ones its clean leaves out, ones opening
// removed that the file on disk still holds).
#include "window/editormain.h"

#include "editor/codeeditor.h"
#include "editor/documentnotice.h"
#include "text/lineends.h"
#include "text/mojibakerepair.h"
#include "text/readreport.h"
#include "text/secondopinion.h"
#include "text/textcleaner.h"
#include "text/textcodec.h"
#include "text/textfile.h"
#include "window/encodingdiagnosticsdialog.h"
#include "window/prompter.h"

namespace {

// What the notice says after Repair: what was undone, and what Save will write.
QString repaired_sentence(const QStringList &layers, const QString &codec, const QString &text)
{
    const QString upper = TextCodec::upper_name(codec);
    QString sentence = QStringLiteral("Repaired: %1. Save writes %2").arg(MojibakeRepair::explain(layers), upper);
    const std::optional<TextCodec> textCodec = TextCodec::for_name(codec);
    const qsizetype lacking = textCodec ? textCodec->unencodable(text).count : 0;
    if (lacking > 0) {
        sentence += QStringLiteral(", which lacks %1 of the repaired text; to keep them, choose UTF-8 in the "
                                   "Encoding menu")
                        .arg(counted(lacking, "character", "characters"));
    }
    return sentence + QStringLiteral(". Undo brings back the text as it was read.");
}

} // namespace

void EditorMain::_show_read_notice(CodeEditor *editor, const ReadReport &report)
{
    editor->read_report = report;
    // The file on disk still holds what opening removed; the first save asks.
    editor->ask_about_read_losses = report.lost_file_content();
    if (const QString text = _read_notice_text(editor); !text.isEmpty()) {
        editor->show_notice(text);
        _offer_read_action(editor);
        _offer_line_end_keep(editor);
    } else if (editor->_notice && !editor->_notice->isHidden()) {
        editor->_notice->dismiss();
    }
}

QString EditorMain::_read_notice_text(CodeEditor *editor) const
{
    QStringList parts;
    const ReadReport &report = editor->read_report;
    if (report.misread_repaired)
        parts << repaired_sentence(report.misread_layers, editor->encoding, editor->document_text());
    else if (!report.misread_layers.isEmpty())
        parts << MojibakeRepair::misread_sentence(report.misread_layers);
    else if (!report.second_opinion.isEmpty())
        parts << SecondOpinion::sentence(report.second_opinion);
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
    _offer_read_action(editor);
    _offer_line_end_keep(editor);
}

void EditorMain::_offer_read_action(CodeEditor *editor)
{
    // One button, so one offer: a repair plan, checked byte for byte, comes first (the
    // report then has no second opinion); a notice about the file changing on disk
    // takes the button from both (diskchangecommands.cpp).
    DocumentNotice *notice = editor->_notice;
    const ReadReport &report = editor->read_report;
    disconnect(notice, &DocumentNotice::action_clicked, this, nullptr);
    if (!report.misread_layers.isEmpty() && !report.misread_repaired) {
        notice->set_action(QStringLiteral("Repair"));
        connect(notice, &DocumentNotice::action_clicked, this, [this, editor] { repair_misread_text(editor); });
    } else if (const QString codec = report.second_opinion; !codec.isEmpty()) {
        notice->set_action(QStringLiteral("Reopen as %1").arg(SecondOpinion::display_name(codec)));
        connect(notice, &DocumentNotice::action_clicked, this, [this, editor, codec] { reopen_with_codec(editor, codec); });
    } else {
        notice->set_action(QString());
    }
    editor->refit_notice();
}

void EditorMain::repair_misread_text(CodeEditor *editor)
{
    const QString title = QStringLiteral("Repair");
    // The plan was made from the file as it was opened; a file changed since may hold
    // other text.
    if (editor->path.isEmpty() || (editor->disk_stamp && DiskStamp::read(editor->path).changed_since(*editor->disk_stamp))) {
        prompter().information(this, title,
                               QStringLiteral("The file changed on disk since it was opened, so the repair no "
                                              "longer fits it.\n\nNothing was changed."));
        return;
    }
    const BytesResult file = TextFile::read_bytes(editor->path);
    if (!file.ok) {
        prompter().critical(this, title, QStringLiteral("Could not read the file again:\n%1").arg(file.error));
        return;
    }
    const MojibakePlan plan = MojibakeRepair::plan(file.bytes, editor->encoding);
    if (!plan.offered) {
        // Seen in the sample of a big file, but not true of all of it.
        prompter().information(this, title,
                               QStringLiteral("The repair does not hold for the whole file: re-encoding its "
                                              "result does not give back the file's bytes.\n\nNothing was changed."));
        editor->read_report.misread_layers.clear();
        _renew_line_end_notice(editor);
        return;
    }
    // The repaired text is cleaned as opening cleans a text; what that changes in it is
    // told again, and what it took out of the misread text no longer counts.
    ReadReport repaired;
    const QString text = TextCleaner::normalize_line_endings(plan.text, &repaired.cleaned);
    EncodingDiagnosticsDialog::replace_all_undoably(editor, editor->document_text(), text);
    editor->document()->setModified(true);
    repaired.codec = editor->read_report.codec;
    repaired.line_ends = editor->read_report.line_ends;
    repaired.misread_layers = plan.layers;
    repaired.misread_repaired = true;
    editor->read_report = repaired;
    editor->ask_about_read_losses = repaired.lost_file_content();
    _retitle(editor);
    _renew_line_end_notice(editor);
    _show_status(QStringLiteral("Repaired: %1").arg(plan.explanation), 4000);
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
