/*
 * Provides the building blocks of lists: a framed card, thin dividers, a clickable line and a
 * button with a menu. Their look is left to the style sheet, which can find them by the dynamic
 * properties set here. ListLine is the only one with behaviour: it lays out icon, texts and a
 * trailing widget, and reports a click from mouse or keyboard through QAbstractButton.
 */
#include "shared/widgets/cards.h"

#include "shared/widgets/material_icon.h"
#include "shared/widgets/text.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyleOption>
#include <QToolButton>

namespace vovavev {

Card::Card(QWidget* parent, int padding) : QFrame(parent), m_body(new QVBoxLayout(this)) {
    setProperty("card", true);
    m_body->setContentsMargins(padding, padding, padding, padding);
    // No spacing, so rows and dividers touch; rows bring their own margins.
    m_body->setSpacing(0);
}

Divider::Divider(QWidget* parent, Qt::Orientation orientation) : QFrame(parent) {
    if (orientation == Qt::Horizontal) {
        setProperty("divider", true);
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setProperty("verticalDivider", true);
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

ListLine::ListLine(const QString& title, const QString& subtitle, const QString& iconName, QWidget* parent)
    : QAbstractButton(parent), m_icon(new MaterialIconLabel(iconName, 28, ColorRole::primary, this)),
      m_title(makeText(title, TextStyle::titleMedium, this)),
      m_subtitle(makeText(subtitle, TextStyle::bodyMedium, this)), m_row(new QHBoxLayout(this)) {
    setProperty("listLine", true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMuted(m_subtitle);
    // The labels let the mouse through, so the whole line acts as one button.
    for (QLabel* label : {m_title, m_subtitle})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_icon->setVisible(!iconName.isEmpty());
    m_subtitle->setVisible(!subtitle.isEmpty());

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    m_row->setContentsMargins(16, 12, 16, 12);
    m_row->setSpacing(16);
    m_row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_row->addLayout(texts, 1);
}

void ListLine::setTitle(const QString& title) {
    m_title->setText(title);
}

void ListLine::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void ListLine::setIconName(const QString& iconName) {
    m_icon->setIconName(iconName);
    m_icon->setVisible(!iconName.isEmpty());
}

// Takes ownership of the widget and deletes the previous one, which also leaves the layout that
// way. Null just removes it. Do not pass the widget already in place: it would be deleted first
// and then used.
void ListLine::setTrailing(QWidget* widget) {
    delete m_trailing;
    m_trailing = widget;
    if (!widget)
        return;
    widget->setParent(this);
    m_row->addWidget(widget, 0, Qt::AlignVCenter);
}

void ListLine::setChevron() {
    setTrailing(new MaterialIconLabel(QStringLiteral("chevron_right"), 24, ColorRole::onSurfaceVariant));
}

// QAbstractButton leaves painting to its subclasses. Drawing PE_Widget lets the style sheet paint
// the background and border; the texts and icon are child widgets and paint themselves.
void ListLine::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void ListLine::keyPressEvent(QKeyEvent* event) {
    // QAbstractButton handles Space on its own; Enter is added here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

QToolButton* makeActionsButton(const QString& key, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    button->setToolTip(QStringLiteral("Действия"));
    button->setAccessibleName(QStringLiteral("Действия"));
    button->setIcon(materialIcon(QStringLiteral("more_vert"), ColorRole::onSurfaceVariant));
    button->setIconSize(QSize(24, 24));
    button->setCursor(Qt::PointingHandCursor);
    // The menu opens on the press itself, without a click action of the button's own.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    // The menu starts empty for the caller to fill through menu(), and is deleted with the button.
    button->setMenu(new QMenu(button));
    return button;
}

} // namespace vovavev
