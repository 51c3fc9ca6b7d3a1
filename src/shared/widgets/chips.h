#pragma once

#include <QButtonGroup>
#include <QPushButton>
#include <QVariant>
#include <QWidget>

namespace vovavev {

// A chip of a choice: a small rounded toggle; the chosen one is filled with the secondary container.
class ChoiceChip final : public QPushButton {
    Q_OBJECT
public:
    explicit ChoiceChip(const QString& text, QWidget* parent = nullptr);
};

class OneTabStop;

// A wrapping row of chips of which at most one is chosen; one Tab stop, the arrow keys moving between
// the chips and Space or Enter choosing.
class ChoiceChips final : public QWidget {
    Q_OBJECT
public:
    explicit ChoiceChips(QWidget* parent = nullptr);

    // The chip carries `key` as its element key and `value` as what selection() gives.
    ChoiceChip* addChip(const QString& key, const QString& text, const QVariant& value);
    void clearChips();
    void setSelection(const QVariant& value);
    // The chosen chip's value, or an invalid variant when none is chosen.
    QVariant selection() const;
    // Whether clicking the chosen chip again unchooses it (off by default).
    void setAllowsNone(bool allowsNone) { m_allowsNone = allowsNone; }
    QList<ChoiceChip*> chips() const;

signals:
    void selectionChanged(const QVariant& value);

private:
    void chipClicked(ChoiceChip* chip);

    QList<std::pair<ChoiceChip*, QVariant>> m_chips;
    QVariant m_selection;
    bool m_allowsNone = false;
    OneTabStop* m_tabStop;
};

} // namespace vovavev
