/*
 * Builds the button that offers the starter categories and, on a click, hands their insertion to
 * writeOnDatabase together with the text to report on failure.
 */
#include "shared/widgets/starter_categories.h"

#include "data/categories_repository.h"
#include "shared/widgets/database_write.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/text.h"

namespace vovavev {

StarterCategoriesButton::StarterCategoriesButton(Providers& providers, QWidget* parent)
    : QPushButton(QStringLiteral("Добавить основные категории"), parent), m_providers(providers) {
    setObjectName(QStringLiteral("starter-categories"));
    setCursor(Qt::PointingHandCursor);
    // Inside a dialog an auto-default button would also answer Enter pressed in another field, and
    // so start the write by accident.
    setAutoDefault(false);
    setProperty("buttonStyle", "filled");
    setIcon(materialIcon(QStringLiteral("playlist_add"), ColorRole::onPrimary));
    setToolTip(QStringLiteral("Продукты, Кафе, Транспорт, Жильё и другие частые расходы; Зарплата, "
                              "Подработка, Проценты, Подарки среди доходов"));
    connect(this, &QPushButton::clicked, this, &StarterCategoriesButton::addSet);
}

void StarterCategoriesButton::addSet() {
    setEnabled(false);
    // Both callbacks enable the button again, so a failed write can be retried; an outcome that
    // skipped this would leave it disabled.
    writeOnDatabase(
        this, m_providers, m_providers.categoriesRepositoryProvider,
        [](CategoriesRepository& categories) { return categories.addMissing(starterCategories()); },
        {WriteGroup::categories, QStringLiteral("Не удалось добавить категории")},
        [this](int) { setEnabled(true); }, [this](const std::exception_ptr&) { setEnabled(true); });
}

} // namespace vovavev
