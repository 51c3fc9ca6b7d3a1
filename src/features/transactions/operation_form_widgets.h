#pragma once

#include "features/transactions/operation_form_model.h"
#include "shared/widgets/menu_box.h"
#include "shared/widgets/segmented_switch.h"

#include <QComboBox>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;

namespace vovavev {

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

} // namespace vovavev
