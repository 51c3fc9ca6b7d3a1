#include "shared/widgets/menu_box.h"

#include "shared/widgets/material_icon.h"
#include "shared/widgets/text.h"
#include "shared/widgets/theme_colors.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>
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
    setMaxVisibleItems(std::max(count(), 1));
    QComboBox::showPopup();
    QWidget* popup = view()->window();
    if (!popup || popup == window())
        return;
    // The list opens as wide as the box; a longer item would be cut. Widen it to the longest item, within
    // the screen the box is on.
    QAbstractItemView* list = view();
    const QFontMetrics metrics(list->font());
    // An item's own width: its text and the item's margins (the delegate's hint may leave the text out).
    const auto itemWidth = [&](int i) {
        const QModelIndex index = model()->index(i, modelColumn(), rootModelIndex());
        return std::max(list->sizeHintForIndex(index).width(), metrics.horizontalAdvance(itemText(i)) + 24);
    };
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, itemWidth(i));
    const int chrome = popup->width() - list->viewport()->width();
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
    QRect area = popup->geometry();
    int width = std::max(area.width(), widest + chrome);
    if (screen.isValid())
        width = std::min(width, screen.width());
    area.setWidth(width);
    if (screen.isValid()) {
        if (area.right() > screen.right())
            area.moveRight(screen.right());
        if (area.left() < screen.left())
            area.moveLeft(screen.left());
    }
    popup->setGeometry(area);
    // What still does not fit is cut by the list: its whole text shows when the pointer rests on it.
    for (int i = 0; i < count(); ++i)
        setItemData(i, itemWidth(i) > width - chrome ? QVariant(itemText(i)) : QVariant(), Qt::ToolTipRole);
}

int MenuBox::textRoom() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The text may run on up to the arrow's ink (the glyph leaves a quarter of its box empty at each side),
    // which is drawn over the drop-down's room.
    return std::max(field.width(), width() - kArrowInset - kArrowSize * 3 / 4 - 2 - field.left());
}

void MenuBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    const QString whole = option.currentText;
    option.currentText = fontMetrics().elidedText(whole, Qt::ElideRight, textRoom());
    const bool cut = option.currentText != whole;
    const bool tipIsOurs = !m_autoTip.isEmpty() && toolTip() == m_autoTip;
    if (cut && (toolTip().isEmpty() || tipIsOurs)) {
        setToolTip(whole);
        m_autoTip = whole;
    } else if (!cut && tipIsOurs) {
        setToolTip({});
        m_autoTip.clear();
    }
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);

    const ColorScheme& scheme = currentColorScheme();
    QColor colour = scheme.onSurfaceVariant;
    if (!isEnabled())
        colour.setAlphaF(0.38f);
    constexpr int size = kArrowSize;
    painter.drawPixmap(width() - size - kArrowInset, (height() - size) / 2,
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
