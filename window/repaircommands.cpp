// Repairing garbled text: the encoding preview, Remove Artifacts and Encoding
// Diagnostics with its automatic repair.
#include "window/editormain.h"

#include "editor/codeeditor.h"
#include "text/artifactremover.h"
#include "text/encodingcandidates.h"
#include "text/encodingdiagnosis.h"
#include "text/mojibakerepair.h"
#include "text/textcodec.h"
#include "text/textfile.h"
#include "window/encodingdiagnosticsdialog.h"
#include "window/garbledpreviewdialog.h"
#include "window/prompter.h"

#include <QAction>

#include <new>

namespace {

// The name the messages give a codec the preview applied: the two UTF-16 byte orders
// are shown as UTF-16, as the status bar does.
QString reported_codec_name(const QString &codec)
{
    if (codec == QLatin1String("utf-16-le") || codec == QLatin1String("utf-16-be"))
        return QStringLiteral("UTF-16");
    return TextCodec::upper_name(codec);
}

} // namespace

void EditorMain::_create_repair_actions()
{
    // This action and fix_garbled_act run the same command; only the latter has a shortcut.
    reopen_encoding_act = _make_action(QStringLiteral("Reopen with Encoding..."), QKeySequence(),
                                       &EditorMain::fix_garbled_text);
    fix_garbled_act = _make_action(QStringLiteral("Fix Garbled Text (Try All Encodings)..."),
                                   QKeySequence(QStringLiteral("Ctrl+Shift+E")), &EditorMain::fix_garbled_text);
    remove_artifacts_act = _make_action(QStringLiteral("Remove Artifacts from Current File"), QKeySequence(),
                                        &EditorMain::remove_artifacts);
    encoding_diagnostics_act = _make_action(QStringLiteral("\U0001F50D Encoding Diagnostics"),
                                            QKeySequence(QStringLiteral("Ctrl+Shift+G")),
                                            &EditorMain::tools_encoding_diagnostics);
}

// Offers readings of the file's bytes under each known codec and puts the one the user accepts
// into the editor. The document stays untouched until _apply_reading, so every earlier return
// leaves it as it was.
void EditorMain::fix_garbled_text()
{
    const QString title = QStringLiteral("Fix Garbled Text");
    CodeEditor *target = _command_target(Need::WholeText, title, QStringLiteral("No file open."));
    if (!target)
        return;
    // The preview decodes the bytes on disk, not the text in the editor, so a document without a
    // path has nothing to decode.
    if (target->path.isEmpty()) {
        prompter().information(this, title,
                               QStringLiteral("File has not been saved yet.\n\nSave the file first, then use this feature."));
        return;
    }
    // Asked before the dialog opens, because an accepted reading comes from the disk and replaces
    // whatever was typed since the last save.
    if (!_may_drop_unsaved_changes(target))
        return;

    // One read serves every reading; a file that cannot be read gives an empty list.
    const BytesResult file = TextFile::read_bytes(target->path);
    QList<EncodingCandidate> rows;
    if (file.ok) {
        for (const EncodingCandidate &candidate : EncodingCandidates::all()) {
            // A candidate whose codec TextCodec does not know is left out, so the dialog lists no
            // reading that cannot be made.
            if (TextCodec::is_known(candidate.codec))
                rows << candidate;
        }
    }
    GarbledPreviewDialog dialog(prompter(), file.bytes, rows, target->encoding, this);
    // Connected before mark_best_reading, so a status message sent from there would already be
    // shown.
    connect(&dialog, &GarbledPreviewDialog::status_message, this, &EditorMain::_show_status);
    dialog.mark_best_reading();
    // Accepting without a selected codec counts as cancelling.
    if (prompter().exec_garbled_preview(&dialog) != QDialog::Accepted || dialog.selected_codec.isEmpty())
        return;
    _apply_reading(target, dialog);
}

// Only asks; the caller does the replacing. An unmodified document passes without a question. No
// is the default button, and anything but Yes keeps the edits.
bool EditorMain::_may_drop_unsaved_changes(CodeEditor *target)
{
    if (!target->document()->isModified())
        return true;
    const auto answer = prompter().question(
        this, QStringLiteral("Unsaved Changes"),
        QStringLiteral("File has unsaved changes. These changes will be lost.\n\nContinue?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

// Takes the decoding as a callable so that it runs inside the try block: running out of memory
// becomes an ordinary failed reading and ends in the same box as a decoding error. The user has
// been told by the time this returns, so callers check ok and leave without a message of their
// own.
TextResult EditorMain::_reading_or_box(const std::function<TextResult()> &make)
{
    TextResult reading;
    try {
        reading = make();
    } catch (const std::bad_alloc &) {
        reading = {false, {}, QStringLiteral("not enough memory for the text")};
    }
    if (!reading.ok)
        prompter().critical(this, QStringLiteral("Error"),
                            QStringLiteral("Failed to apply encoding:\n%1").arg(reading.error));
    return reading;
}

void EditorMain::_apply_reading(CodeEditor *target, const GarbledPreviewDialog &dialog)
{
    // Capturing the dialog by reference is enough, as the lambda runs before _reading_or_box
    // returns.
    const TextResult reading = _reading_or_box([&dialog] { return dialog.chosen_text(); });
    if (!reading.ok)
        return;
    // A repaired reading differs from the file's text, so it waits for a save like a
    // cleaned one.
    _use_reading(target, dialog.selected_codec, reading, dialog.cleaned, dialog.chosen_repaired());
}

// The common end of fix_garbled_text and reopen_with_codec: the text goes in first, then the
// encoding and the modified flag are set, and only then are the title and the encoding status
// refreshed, so both run with the new values in place.
void EditorMain::_use_reading(CodeEditor *target, const QString &codec, const TextResult &reading, bool cleaned,
                              bool repaired)
{
    _fill_in_place(target, reading.text);
    // The notice tells about this reading now; a cleaned or repaired one the user asked for.
    _show_read_notice(target, cleaned || repaired ? ReadReport() : reading.report);
    target->encoding = codec;
    // Set after the fill, so the flag ends as given here whatever the fill did to it. A plain
    // reading is the file's own content under another codec and leaves nothing to save.
    target->document()->setModified(cleaned || repaired);
    _retitle(target);
    _update_encoding_status(target);

    const QString name = reported_codec_name(codec);
    _show_status(QStringLiteral("\u2713 Fixed! Now using %1 encoding").arg(name)
                     + (cleaned ? QStringLiteral(" (artifacts removed)") : QString())
                     + (repaired ? QStringLiteral(" (mojibake repaired)") : QString()),
                 4000);
    // The box is put together from independent parts. A utf-16-le reading that was repaired but
    // not cleaned names UTF-16, then gives the hint about squares, the mojibake note and the steps
    // for converting to UTF-8.
    QString text = QStringLiteral("Text should now display correctly.\n\nEncoding: %1").arg(name);
    text += cleaned ? QStringLiteral("\n\nNote: Artifacts were removed. Save the file to keep these changes.")
                    : QStringLiteral("\n\nIf you still see artifacts (squares), reopen this dialog and click "
                                     "'Clean Artifacts'.");
    if (repaired)
        text += QStringLiteral("\n\nNote: The mojibake was repaired. Save the file to keep these changes.");
    // A document in UTF-8 (with or without its mark) needs no converting.
    if (codec != QLatin1String("utf-8") && codec != QLatin1String("utf-8-sig"))
        text += QStringLiteral("\n\nTo convert to UTF-8:\n1. Encoding menu \u2192 UTF-8\n2. Save the file");
    prompter().information(this, QStringLiteral("Success"), text);
}

// Reads the file again under a codec already chosen, without a preview. A document with no path,
// or one still loading, is left alone without a message.
void EditorMain::reopen_with_codec(CodeEditor *target, const QString &codec)
{
    const QString title = QStringLiteral("Reopen with Encoding");
    if (target->path.isEmpty() || _still_loading(target))
        return;
    if (!_may_drop_unsaved_changes(target))
        return;
    const BytesResult file = TextFile::read_bytes(target->path);
    // Nothing has been changed yet, so a failed read leaves the old text and encoding in place.
    if (!file.ok) {
        prompter().critical(this, title, QStringLiteral("Could not read the file again:\n%1").arg(file.error));
        return;
    }
    const TextResult reading =
        _reading_or_box([&file, &codec] { return EncodingCandidates::reading(file.bytes, codec, false); });
    if (!reading.ok)
        return;
    // Neither cleaned nor repaired: the document ends up unmodified and the notice shows the
    // report of this reading.
    _use_reading(target, codec, reading, false, false);
}

// Works on the text in the editor, not on the file, so it needs no path, keeps unsaved edits and
// leaves the result to be saved.
void EditorMain::remove_artifacts()
{
    const QString title = QStringLiteral("Remove Artifacts");
    CodeEditor *target = _command_target(Need::WholeText, title, QStringLiteral("No file open."));
    if (!target)
        return;
    const QString text = target->document_text();
    if (text.isEmpty()) {
        prompter().information(this, title, QStringLiteral("Document is empty."));
        return;
    }
    const auto answer = prompter().question(
        this, title,
        QStringLiteral("This will remove all control characters and invisible characters from the document.\n\n"
                       "Examples of what will be removed:\n\u2022 Null bytes\n\u2022 Carriage returns (keeping "
                       "newlines)\n\u2022 Control characters that display as squares\n\u2022 Zero-width spaces\n\n"
                       "Continue?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes)
        return;
    const QString cleaned = ArtifactRemover::remove_artifacts(text);
    // Unchanged text returns before the fill, so the modified flag and the title stay as they are.
    if (cleaned == text) {
        prompter().information(this, title, QStringLiteral("No artifacts found. Document is already clean."));
        return;
    }
    _fill_in_place(target, cleaned);
    target->document()->setModified(true);
    _retitle(target);
    // Counted in code points, so a character that takes two UTF-16 units counts once. If 1000 code
    // points become 997, both messages say 3.
    const qsizetype removed = EncodingDiagnosis::code_points(text) - EncodingDiagnosis::code_points(cleaned);
    _show_status(QStringLiteral("\u2713 Removed %1 artifact character(s)").arg(removed), 4000);
    prompter().information(
        this, QStringLiteral("Success"),
        QStringLiteral("Artifacts removed!\n\nRemoved %1 character(s)\n\nSave the file to keep these changes.")
            .arg(removed));
}

// Joins two searches, the patterns of EncodingDiagnosis and the repair plan of _misread_plan, into
// one list of issues. This method changes no text itself; the dialog receives the editor and the
// plan.
void EditorMain::tools_encoding_diagnostics()
{
    const QString title = QStringLiteral("Encoding Diagnostics");
    CodeEditor *target = _command_target(Need::WholeText, title, QStringLiteral("No document is open."));
    if (!target)
        return;
    const QString name = display_name(target->path);
    QString text;
    QList<EncodingIssue> issues;
    MojibakePlan plan;
    // The document's text, the issues and the plan are all made in here, so the dialog never opens
    // on half a diagnosis.
    try {
        text = target->document_text();
        issues = EncodingDiagnosis::diagnose(text);
        plan = _misread_plan(target);
    } catch (const std::bad_alloc &) {
        prompter().critical(this, title, QStringLiteral("Not enough memory to diagnose the document"));
        return;
    }
    // Most mojibake matches none of the patterns ("Ã¼" for "ü"); the plan finds it all.
    if (plan.offered) {
        // Undoing mojibake usually shortens the text: "Ã¼" is two code points and "ü" one, which
        // gives a count of 1. A repair that does not shorten it would give zero or less, hence the
        // minimum of 1 below.
        const qsizetype garbled = EncodingDiagnosis::code_points(text) - EncodingDiagnosis::code_points(plan.text);
        issues.prepend({QStringLiteral("Misread Encoding"),
                        QStringLiteral("%1: the text reads right when %2")
                            .arg(MojibakeRepair::misread_sentence(plan.layers).chopped(1), plan.explanation),
                        qMax<qsizetype>(1, garbled)});
    }
    // An offered plan has added an issue above, so an empty list also means that there is no plan.
    if (issues.isEmpty()) {
        prompter().information(this, title, QStringLiteral("\u2713 No encoding issues detected in %1").arg(name));
        return;
    }
    EncodingDiagnosticsDialog dialog(prompter(), target, name, issues, this);
    dialog.offer_plan(plan);
    connect(&dialog, &EncodingDiagnosticsDialog::status_message, this, &EditorMain::_show_status);
    prompter().exec_encoding_diagnostics(&dialog);
}

// Tries the editor's text first and turns to the file's bytes only if that offers no plan, since
// bytes can still hold what decoding lost.
MojibakePlan EditorMain::_misread_plan(CodeEditor *editor) const
{
    MojibakePlan plan = MojibakeRepair::plan_of_text(editor->document_text());
    // The bytes count only while they stand for the text shown: the document has a path and no
    // edits, and the file has not changed since its stamp. Without a stamp that last comparison is
    // skipped. The order matters, as the stamp is dereferenced only once it is known to exist.
    if (!plan.offered && !editor->path.isEmpty() && !editor->document()->isModified()
        && (!editor->disk_stamp || !DiskStamp::read(editor->path).changed_since(*editor->disk_stamp))) {
        const BytesResult file = TextFile::read_bytes(editor->path);
        if (file.ok)
            plan = MojibakeRepair::plan(file.bytes, editor->encoding);
    }
    // Plans from the text and from the bytes meet here, so both get the same finishing before the
    // caller counts or offers their text.
    if (plan.offered)
        plan.text = EncodingCandidates::finished(std::move(plan.text), false);
    return plan;
}
