#pragma once

#include "shared/navigation/app_router.h"
#include "shared/widgets/screen_page.h"

#include <optional>

class QPushButton;

namespace vovavev {

class AsyncStateView;
class ChoiceChips;
class ColorDots;
class Providers;
class TextField;

// The small form of one category: name, colour and icon. The kind is fixed when it is made.
class CategoryFormScreen final : public ScreenPage {
    Q_OBJECT
public:
    // Without an id in the route the form makes a new category of the kind the query names.
    explicit CategoryFormScreen(const ScreenArgs& args);

    // "income" for exactly "income"; every other value (or none) means expense.
    static QString kindFromQuery(const QString& kind);

private:
    void load();
    void refreshSave();
    void save();
    void leave();

    Providers& m_providers;
    AppRouter& m_router;
    std::optional<QString> m_categoryId;
    QString m_kind;
    bool m_loaded = false;
    bool m_busy = false;
    bool m_nameTouched = false;
    QWidget* m_form;
    AsyncStateView* m_state;
    TextField* m_name;
    ColorDots* m_colors;
    ChoiceChips* m_icons;
    QPushButton* m_save;
};

} // namespace vovavev
