/*
 * Shows a file's bytes decoded under several candidate codecs and lets the user pick, clean or
 * repair one reading before applying it. The text of a list row is the key to its entry in
 * preview_map, and that entry carries the row's state: codec, cleaned flag and repaired text.
 * Selecting, cleaning or repairing a row changes or reads its entry, then the preview is built
 * anew from it. Repair plans are kept by codec in _plans, so the offer, the repair button and the
 * marking of the best row share one result. The caller fetches the outcome through chosen_text,
 * which follows the current row and its flags.
 */
#include "window/garbledpreviewdialog.h"

#include "text/textcodec.h"
#include "window/prompter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Rows go in before the signals are connected, so filling the list runs no handler. Choosing the
// starting row comes after the connections and already shows that row through
// on_selection_changed.
GarbledPreviewDialog::GarbledPreviewDialog(Prompter &prompter, const QByteArray &bytes,
                                           const QList<EncodingCandidate> &rows,
                                           const QString &codec, QWidget *parent)
    : QDialog(parent), _prompter(prompter), _bytes(bytes)
{
    setWindowTitle(QStringLiteral("Fix Garbled Text - Preview Encodings"));
    resize(800, 600);
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    header = new QLabel(QStringLiteral("Select the encoding that displays the text correctly.\n"
                                       "Current encoding: %1")
                            .arg(TextCodec::upper_name(codec)),
                        this);
    layout->addWidget(header);

    auto *middle = new QHBoxLayout();
    list = new QListWidget(this);
    list->setMaximumWidth(200);
    middle->addWidget(list);
    preview = new QPlainTextEdit(this);
    preview->setReadOnly(true);
    preview->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    preview->setWordWrapMode(QTextOption::WordWrap);
    middle->addWidget(preview, 1);
    layout->addLayout(middle, 1);

    // Offered only for a reading that shows mojibake which can be undone without loss.
    auto *planRow = new QHBoxLayout();
    plan_label = new QLabel(this);
    plan_label->setWordWrap(true);
    planRow->addWidget(plan_label, 1);
    plan_button = new QPushButton(QStringLiteral("Apply Repair Plan"), this);
    plan_button->setToolTip(QStringLiteral("Undo the misreading in this preview; Use This Encoding then applies it"));
    planRow->addWidget(plan_button);
    layout->addLayout(planRow);
    plan_label->hide();
    plan_button->hide();

    auto *buttons = new QHBoxLayout();
    clean_button = new QPushButton(QStringLiteral("Clean Artifacts"), this);
    clean_button->setToolTip(QStringLiteral("Remove control characters and artifacts from current preview"));
    buttons->addWidget(clean_button);
    buttons->addStretch();
    use_button = new QPushButton(QStringLiteral("Use This Encoding"), this);
    buttons->addWidget(use_button);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(cancel_button);
    layout->addLayout(buttons);

    for (const EncodingCandidate &row : rows) {
        // Rows are found again by their text alone, so the texts must differ: two equal ones would
        // share a single entry, that of the later row.
        preview_map.insert(row.row_text, Entry{row.codec, false});
        list->addItem(row.row_text);
    }

    connect(list, &QListWidget::currentItemChanged, this, &GarbledPreviewDialog::on_selection_changed);
    connect(clean_button, &QPushButton::clicked, this, &GarbledPreviewDialog::on_clean_artifacts);
    connect(use_button, &QPushButton::clicked, this, &GarbledPreviewDialog::on_use);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    connect(plan_button, &QPushButton::clicked, this, &GarbledPreviewDialog::on_repair_plan);

    // Start on the first row that reads with the document's own codec; if no row has it, the first
    // row is taken. An empty list leaves no current row and selected_codec empty.
    for (int i = 0; i < list->count(); ++i) {
        if (preview_map.value(list->item(i)->text()).codec == codec) {
            list->setCurrentRow(i);
            break;
        }
    }
    if (!list->currentItem() && list->count() > 0)
        list->setCurrentRow(0);
    on_selection_changed();
}

// Returns a pointer into preview_map, or null when no row is current or its text has no entry. Use
// it at once: it does not outlive a removal of that entry.
const GarbledPreviewDialog::Entry *GarbledPreviewDialog::_current_entry() const
{
    const QListWidgetItem *item = list->currentItem();
    if (!item)
        return nullptr;
    const auto found = preview_map.constFind(item->text());
    return found == preview_map.constEnd() ? nullptr : &found.value();
}

void GarbledPreviewDialog::_show_entry(const Entry &entry)
{
    // A repaired reading comes from its stored text, any other from the file's bytes. Both get the
    // cleaned flag, so cleaning and repairing combine in either order.
    const ReadingPreview start =
        entry.repaired ? EncodingCandidates::preview_of(EncodingCandidates::finished(entry.repaired_text, entry.cleaned),
                                                        PreviewLimit)
                       : EncodingCandidates::preview(_bytes, entry.codec, entry.cleaned, PreviewLimit);
    preview->setPlainText(start.more ? start.text + QStringLiteral("...") : start.text);
}

void GarbledPreviewDialog::_offer_plan(const Entry &entry)
{
    // Both widgets are hidden first, so that the return for a reading without a plan leaves no
    // offer from the row shown before.
    plan_button->hide();
    plan_label->hide();
    if (entry.repaired) {
        plan_label->setText(QStringLiteral("Repaired: %1.").arg(_plans.value(entry.codec).explanation));
        plan_label->show();
        return;
    }
    // An offered plan has passed the check on the whole file; one with layers but no offer rests
    // on the start only, and its label says so. Without layers there is nothing to show.
    const MojibakePlan &plan = _plan_for(entry.codec);
    if (plan.offered) {
        plan_label->setText(QStringLiteral("Repair plan: %1. Re-encoding the result gives back the file's bytes exactly.")
                                .arg(plan.explanation));
    } else if (!plan.layers.isEmpty()) {
        plan_label->setText(QStringLiteral("Repair plan: %1, as the start of the file shows. Applying it first checks "
                                           "that re-encoding the result gives back the whole file's bytes.")
                                .arg(plan.explanation));
    } else {
        return;
    }
    plan_label->show();
    plan_button->show();
}

const MojibakePlan &GarbledPreviewDialog::_plan_for(const QString &codec)
{
    // The cheap look at the start keeps a file without mojibake from being decoded in
    // full on every change of row.
    if (!_plans.contains(codec)) {
        MojibakePlan plan;
        // With a limit of 32,000,000 bytes, a file of exactly that size is still planned in full,
        // while one of 40,000,000 gets only the layers and their explanation from its start.
        const QStringList layers = MojibakeRepair::layers_at_start(_bytes, codec);
        if (!layers.isEmpty() && _bytes.size() <= WholeFileCheckLimit) {
            plan = MojibakeRepair::plan(_bytes, codec);
        } else if (!layers.isEmpty()) {
            plan.layers = layers;
            plan.explanation = MojibakeRepair::explain(layers);
        }
        // A plan without layers is stored too, so a codec that shows no mojibake is not looked at
        // again.
        _plans.insert(codec, plan);
    }
    return _plans[codec];
}

void GarbledPreviewDialog::on_repair_plan()
{
    const QListWidgetItem *item = list->currentItem();
    if (!item || !preview_map.contains(item->text()))
        return;
    Entry &entry = preview_map[item->text()];
    // A reference, so that the full check below replaces the plan kept for this codec. The plan is
    // normally there already, put in by _offer_plan when the row was selected.
    MojibakePlan &plan = _plans[entry.codec];
    if (entry.repaired || plan.layers.isEmpty())
        return;
    if (!plan.offered) {
        plan = MojibakeRepair::plan(_bytes, entry.codec);
        // A failed check stays in _plans as well, so the refreshed offer goes by the whole file
        // and no longer by its start.
        if (!plan.offered) {
            _prompter.information(this, QStringLiteral("Repair Plan"),
                                  QStringLiteral("The repair does not hold for the whole file: re-encoding its "
                                                 "result does not give back the file's bytes.\n\nNothing was changed."));
            _offer_plan(entry);
            return;
        }
    }
    // The repair belongs to this row's entry and is still there when the user comes back to the
    // row. The text is stored unfinished; EncodingCandidates::finished runs on it at each use,
    // with the cleaned flag of that moment.
    entry.repaired = true;
    entry.repaired_text = plan.text;
    _show_entry(entry);
    _offer_plan(entry);
    emit status_message(QStringLiteral("Mojibake repaired in preview"), 2000);
}

bool GarbledPreviewDialog::chosen_repaired() const
{
    const Entry *entry = _current_entry();
    return entry && entry->repaired;
}

void GarbledPreviewDialog::on_selection_changed()
{
    const Entry *entry = _current_entry();
    if (!entry)
        return;
    _show_entry(*entry);
    _offer_plan(*entry);
    selected_codec = entry->codec;
    cleaned = false;
}

void GarbledPreviewDialog::on_clean_artifacts()
{
    const QListWidgetItem *item = list->currentItem();
    if (!item || !preview_map.contains(item->text()))
        return;
    // The aggressive clean gives the same text when run again, so a flag stands for the
    // cleaned text: the reading is cleaned whenever it is decoded.
    Entry &entry = preview_map[item->text()];
    entry.cleaned = true;
    _show_entry(entry);
    cleaned = true;
    emit status_message(QStringLiteral("Artifacts removed from preview"), 2000);
}

void GarbledPreviewDialog::on_use()
{
    if (selected_codec.isEmpty()) {
        _prompter.warning(this, QStringLiteral("No Selection"), QStringLiteral("Please select an encoding first."));
        return;
    }
    accept();
}

// Makes the same choice as _show_entry, but without PreviewLimit, so the result is the full text
// and not the 2000-character preview. With no current entry it returns a failed result with a
// message.
TextResult GarbledPreviewDialog::chosen_text() const
{
    const Entry *entry = _current_entry();
    if (!entry)
        return {false, {}, QStringLiteral("no encoding is selected")};
    if (entry->repaired)
        return {true, EncodingCandidates::finished(entry->repaired_text, entry->cleaned), {}};
    return EncodingCandidates::reading(_bytes, entry->codec, entry->cleaned);
}

namespace {

QIcon star_icon(bool filled)
{
    // An unfilled star is still a transparent 16 by 16 picture, so rows with and without the star
    // keep their texts aligned.
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    if (filled) {
        QPainter painter(&picture);
        painter.setPen(QColor(0xd4, 0x9a, 0x00));
        QFont font = painter.font();
        font.setPixelSize(14);
        painter.setFont(font);
        painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("\u2605"));
    }
    return QIcon(picture);
}

} // namespace

void GarbledPreviewDialog::mark_best_reading()
{
    // Every reading is decoded once here (its first 32 MB in a bigger file) and only its
    // score kept; see EncodingCandidates::best_reading for how they are weighed. Reading
    // 8-bit text as UTF-16 turns letters into ideographs that score nothing, so plain
    // ASCII tells apart readings without a wrong character.
    QList<ReadingScore> scores;
    for (int i = 0; i < list->count(); ++i) {
        const QString codec = preview_map.value(list->item(i)->text()).codec;
        const std::optional<TextCodec> textCodec = TextCodec::for_name(codec);
        // A view, so taking the sample copies no bytes: a file of 50,000,000 bytes is scored on
        // its first 32,000,000, a smaller one on all of it.
        const QByteArrayView sample = QByteArrayView(_bytes).first(qMin(_bytes.size(), WholeFileCheckLimit));
        // A codec name that TextCodec does not know gets a fixed score instead of being skipped,
        // because scores must hold one item per row: the index of the best score is used as a row
        // number below.
        ReadingScore score = textCodec ? EncodingCandidates::score(textCodec->decode(sample, DecodeMode::Replace).text)
                                       : ReadingScore{1, 0, 0};
        // Asking for the plan here also fills _plans, so selecting a row later finds its plan
        // ready.
        score.misread_layers = int(_plan_for(codec).layers.size());
        scores << score;
    }
    const int best = EncodingCandidates::best_reading(scores);
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        item->setIcon(star_icon(i == best));
        QString why;
        if (i == best)
            why = scores[i].misread_layers > 0 ? QStringLiteral("\nThe repair plan explains this reading")
                                               : QStringLiteral("\nFewest of all readings");
        // The counts cover only the sample, hence the added words for a file above the limit.
        item->setToolTip(QStringLiteral("%1 replacement characters, %2 suspicious characters%3%4")
                             .arg(scores[i].replacements)
                             .arg(scores[i].suspicious)
                             .arg(_bytes.size() > WholeFileCheckLimit ? QStringLiteral(" in the first 32 MB")
                                                                      : QString())
                             .arg(why));
    }
    // A negative index means no reading was picked: no row got a star above, and best_row stays as
    // it was.
    if (best >= 0)
        best_row = list->item(best)->text();
}
