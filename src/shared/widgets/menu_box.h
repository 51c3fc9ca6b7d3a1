#pragma once

#include <QComboBox>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

class QLabel;

namespace vovavev {

// A drop-down menu of the theme, with its arrow at the right end (the style sheet draws none). It grows
// with its row, shows at least eight characters, and takes the mouse wheel only while it has focus, so
// scrolling a page over it scrolls the page:
//
//     auto* period = new MenuBox(QStringLiteral("operation-period"), this);
//     fillMenu(period, {{"Все дни", ""}, {"Сегодня", "today"}}, std::nullopt);
class MenuBox final : public QComboBox {
    Q_OBJECT
public:
    explicit MenuBox(const QString& key = {}, QWidget* parent = nullptr);

    // Opens the list with every item in it where the screen has the room (scrolling only beyond that),
    // as wide as its longest item; where the screen is narrower, the items cut with an ellipsis carry their
    // whole text in a tool tip.
    void showPopup() override;
    // The width the shown choice has before the arrow; a longer one is cut with an ellipsis.
    int textRoom() const;

protected:
    // The shown choice is cut with an ellipsis where the box is too narrow, and its whole text is then the
    // box's tool tip (unless the screen gave the box a tool tip of its own).
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    static constexpr int kArrowSize = 24;
    static constexpr int kArrowInset = 10;

    // The tool tip this box gave itself, the whole of a cut choice.
    QString m_autoTip;
};

// A MenuBox with its label above (title small), laid out like a text field; the menu carries the key:
//
//     auto* currency = new LabelledMenu(QStringLiteral("Валюта"), QStringLiteral("account-currency"), this);
//     fillMenu(currency->menu(), entries, QStringLiteral("RUB"));
class LabelledMenu final : public QWidget {
    Q_OBJECT
public:
    LabelledMenu(const QString& label, const QString& key, QWidget* parent = nullptr);

    MenuBox* menu() const { return m_menu; }
    QLabel* label() const { return m_label; }

private:
    QLabel* m_label;
    MenuBox* m_menu;
};

// Puts the entries in a menu (text, data) and shows `current` only when it is among them. Emits no
// signals, and leaves an unchanged list alone (rebuilding an open menu would close it).
void fillMenu(QComboBox* menu, const QList<std::pair<QString, QString>>& entries,
              const std::optional<QString>& current);

} // namespace vovavev
