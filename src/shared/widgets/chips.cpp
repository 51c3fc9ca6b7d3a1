/*
 * Offers a wrapping row of checkable chips, each paired with a value, and keeps at most one value
 * selected. A user's click goes to chipClicked(), which decides the new value, has setSelection()
 * bring every chip in line with it and then emits; a direct setSelection() call emits nothing.
 * Chips need distinct values, since equal ones would be checked together.
 */
#include "shared/widgets/chips.h"

#include "shared/widgets/flow_layout.h"
#include "shared/widgets/form_keys.h"
#include "shared/widgets/material_icon.h"

namespace vovavev {

ChoiceChip::ChoiceChip(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setProperty("chip", true);
    setCheckable(true);
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(18, 18));
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        setIcon(checked ? materialIcon(QStringLiteral("check"), ColorRole::onSecondaryContainer) : QIcon());
    });
}

ChoiceChips::ChoiceChips(QWidget* parent) : QWidget(parent), m_tabStop(new OneTabStop(this)) {
    new FlowLayout(this, 8);
}

ChoiceChip* ChoiceChips::addChip(const QString& key, const QString& text, const QVariant& value) {
    auto* chip = new ChoiceChip(text, this);
    chip->setObjectName(key);
    layout()->addWidget(chip);
    m_chips.append({chip, value});
    connect(chip, &QAbstractButton::clicked, this, [this, chip] { chipClicked(chip); });
    m_tabStop->refresh();
    return chip;
}

void ChoiceChips::clearChips() {
    for (auto& [chip, value] : m_chips)
        delete chip;
    m_chips.clear();
    m_selection = QVariant();
    m_tabStop->refresh();
}

// The selection is emptied first and set again only on a match, so a value that no chip carries
// leaves all chips unchecked and selection() invalid.
void ChoiceChips::setSelection(const QVariant& value) {
    m_selection = QVariant();
    for (auto& [chip, chipValue] : m_chips) {
        const bool chosen = value.isValid() && chipValue == value;
        chip->setChecked(chosen);
        if (chosen)
            m_selection = value;
    }
    m_tabStop->refresh();
}

QVariant ChoiceChips::selection() const {
    return m_selection;
}

QList<ChoiceChip*> ChoiceChips::chips() const {
    QList<ChoiceChip*> result;
    for (const auto& entry : m_chips)
        result.append(entry.first);
    return result;
}

void ChoiceChips::chipClicked(ChoiceChip* chip) {
    QVariant chosen;
    for (const auto& [other, value] : m_chips)
        if (other == chip)
            chosen = value;
    // Qt has already unchecked a chosen chip by the time its second click arrives. Without
    // m_allowsNone the value stays the same, so setSelection() checks the chip again and nothing
    // is emitted.
    if (chosen == m_selection && m_allowsNone)
        chosen = QVariant();
    const bool changed = chosen != m_selection;
    setSelection(chosen);
    if (changed)
        emit selectionChanged(m_selection);
}

} // namespace vovavev
