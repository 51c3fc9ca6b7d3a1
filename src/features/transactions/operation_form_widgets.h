#pragma once

#include "features/transactions/operation_form_model.h"
#include "shared/widgets/menu_box.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;

namespace vovavev {

// One segment of a SegmentedSwitch; the switch paints the frame, the segment its text.
class SwitchSegment final : public QAbstractButton {
    Q_OBJECT
public:
    SwitchSegment(const QString& text, QString value, QWidget* parent = nullptr);

    const QString& value() const { return m_value; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_value;
};

// A row of two or three segments of which exactly one is chosen ("Расход" / "Доход" / "Перевод").
// Drawn from the current colour scheme, so it follows theme changes without a style sheet.
class SegmentedSwitch final : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedSwitch(QWidget* parent = nullptr);

    SwitchSegment* addSegment(const QString& key, const QString& text, const QString& value);
    // Shows `value` as chosen without emitting chosen().
    void setValue(const QString& value);
    QString value() const;
    QList<SwitchSegment*> segments() const { return m_segments; }

signals:
    // The user chose a segment other than the chosen one.
    void chosen(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<SwitchSegment*> m_segments;
};

// A bank menu and an account menu under a heading, with the account menu's error under it.
class PlacePicker final : public QWidget {
    Q_OBJECT
public:
    // `bankMenuKey` names the bank menu ("operation-bank"); the account menu's key changes with the
    // chosen bank and is set with setAccountMenuKey().
    PlacePicker(const QString& heading, const QString& bankMenuKey, QWidget* parent = nullptr);

    void setHeading(const QString& heading);
    void setAccountLabel(const QString& label);
    void setAccountMenuKey(const QString& key);
    // Fills both menus; `enabled` false keeps both disabled (a destination without a source).
    void setMenus(const PlaceMenus& menus, bool enabled = true);
    void setError(const std::optional<QString>& error);

    QComboBox* bankMenu() const { return m_bank; }
    QComboBox* accountMenu() const { return m_account; }

signals:
    void bankChosen(const QString& key);
    void accountChosen(const QString& id);

private:
    QLabel* m_heading;
    QLabel* m_accountLabel;
    QComboBox* m_bank;
    QComboBox* m_account;
    QLabel* m_error;
};

// Puts the entries in a menu (text, data) and shows `current` only when it is among them.
void fillMenu(QComboBox* menu, const QList<std::pair<QString, QString>>& entries,
              const std::optional<QString>& current);

} // namespace vovavev
