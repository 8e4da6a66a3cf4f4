#include "editor/documentnotice.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

DocumentNotice::DocumentNotice(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("document_notice"));
    // Its own colours in both themes: the window's style sheet paints every widget in
    // the theme's background, and a notice must stand out from the text below it.
    setStyleSheet(QStringLiteral(
        "DocumentNotice { background-color: #fff3c4; border-bottom: 1px solid #d9b600; }"
        "DocumentNotice QLabel { background: transparent; color: #000000; }"
        "DocumentNotice QToolButton { background: transparent; color: #000000; border: none; "
        "padding: 0px 4px; }"
        "DocumentNotice QToolButton:hover { background-color: #f0e0a0; }"
        "DocumentNotice QToolButton#notice_line_end { border: 1px solid #b59a00; border-radius: 3px; }"));
    // The application's font, not the editor's: zooming the text or choosing a
    // monospaced font for it leaves the notice readable at its usual size.
    QFont font = QApplication::font();
    font.setResolveMask(QFont::AllPropertiesResolved);
    setFont(font);
    _label = new QLabel(this);
    _label->setWordWrap(true);
    _label->setTextFormat(Qt::PlainText);
    _label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _dismiss = new QToolButton(this);
    _dismiss->setText(QStringLiteral("Dismiss"));
    _dismiss->setToolTip(QStringLiteral("Hide this notice"));
    // Clicking it must not take the keyboard away from the text.
    _dismiss->setFocusPolicy(Qt::NoFocus);
    _line_end = new QToolButton(this);
    _line_end->setObjectName(QStringLiteral("notice_line_end"));
    _line_end->setFocusPolicy(Qt::NoFocus);
    _line_end->hide();
    _action = new QToolButton(this);
    _action->setFocusPolicy(Qt::NoFocus);
    _action->hide();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 4, 4);
    layout->addWidget(_label, 1);
    layout->addWidget(_action, 0, Qt::AlignTop);
    layout->addWidget(_line_end, 0, Qt::AlignTop);
    layout->addWidget(_dismiss, 0, Qt::AlignTop);
    connect(_dismiss, &QToolButton::clicked, this, &DocumentNotice::dismiss);
    connect(_action, &QToolButton::clicked, this, &DocumentNotice::action_clicked);
    connect(_line_end, &QToolButton::clicked, this, &DocumentNotice::line_end_chosen);
}

void DocumentNotice::set_action(const QString &label)
{
    _action->setText(label);
    _action->setVisible(!label.isEmpty());
}

void DocumentNotice::set_line_end_action(const QString &label)
{
    _line_end->setText(label);
    _line_end->setVisible(!label.isEmpty());
}

void DocumentNotice::set_text(const QString &text)
{
    _label->setText(text);
}

QString DocumentNotice::text() const
{
    return _label->text();
}

int DocumentNotice::height_for(int width) const
{
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
}

void DocumentNotice::dismiss()
{
    hide();
    emit dismissed();
}
