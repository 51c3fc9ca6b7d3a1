/*
 * A combo box that paints its own arrow and leaves the wheel to the page unless it has focus, a
 * wrapper that puts a label above it, and a function that fills any combo box. Filling compares
 * the entries first, then sets the selection in every case, with signals blocked throughout.
 */
#include "shared/widgets/menu_box.h"

#include "shared/widgets/material_icon.h"
#include "shared/widgets/text.h"
#include "shared/widgets/theme_colors.h"

#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace vovavev {

MenuBox::MenuBox(const QString& key, QWidget* parent) : QComboBox(parent) {
    setObjectName(key);
    setCursor(Qt::PointingHandCursor);
    // The default wheel focus would let a page scrolled with the wheel change the choice under it.
    setFocusPolicy(Qt::StrongFocus);
    // The width hint comes from the minimum length below, not from the longest entry, so long
    // texts don't stretch the row.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MenuBox::showPopup() {
    // Set at each opening because the entries may have changed; the floor of 1 covers an empty
    // menu.
    setMaxVisibleItems(std::max(count(), 1));
    QComboBox::showPopup();
}

void MenuBox::paintEvent(QPaintEvent* event) {
    // The base class paints first, or its frame would cover the arrow.
    QComboBox::paintEvent(event);
    const ColorScheme& scheme = currentColorScheme();
    QColor colour = scheme.onSurfaceVariant;
    if (!isEnabled())
        colour.setAlphaF(0.38f);
    constexpr int size = 24;
    QPainter painter(this);
    // A menu 200 wide and 40 high gets its arrow at x = 166, y = 8.
    painter.drawPixmap(width() - size - 10, (height() - size) / 2,
                       materialPixmap(QStringLiteral("expand_more"), size, colour, devicePixelRatioF()));
}

void MenuBox::wheelEvent(QWheelEvent* event) {
    if (hasFocus())
        QComboBox::wheelEvent(event);
    else
        event->ignore(); // the page under it scrolls
}

LabelledMenu::LabelledMenu(const QString& label, const QString& key, QWidget* parent)
    : QWidget(parent), m_label(makeText(label, TextStyle::titleSmall, this)), m_menu(new MenuBox(key, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_label->setBuddy(m_menu);
    column->addWidget(m_label);
    column->addWidget(m_menu);
}

void fillMenu(QComboBox* menu, const QList<std::pair<QString, QString>>& entries,
              const std::optional<QString>& current) {
    // Listeners hear nothing even when the selection changes, so a caller that depends on the new
    // choice must read it afterwards.
    const QSignalBlocker blocker(menu);
    bool same = menu->count() == entries.size();
    for (qsizetype i = 0; same && i < entries.size(); ++i)
        same = menu->itemText(int(i)) == entries[i].first &&
               menu->itemData(int(i)).toString() == entries[i].second;
    // Rebuilding an open menu would close it under the user's hands.
    if (!same) {
        menu->clear();
        for (const auto& [text, data] : entries)
            menu->addItem(text, data);
    }
    // Stays at -1, no selection, when `current` is absent or not found. Setting it explicitly
    // matters after a rebuild, since adding the first item to an empty combo box selects it. If
    // several entries share the data, the last one wins.
    int index = -1;
    if (current)
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (entries[i].second == *current)
                index = int(i);
    menu->setCurrentIndex(index);
}

} // namespace vovavev
