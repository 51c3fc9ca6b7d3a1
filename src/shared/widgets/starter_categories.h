#pragma once

#include <QPushButton>

namespace vovavev {

class Providers;

// "Добавить основные категории": shown where a list of categories is empty, it adds the starter set
// (common expenses and incomes, skipping names that exist) in one write, and the lists read again. It
// stays disabled while the write runs, so a second press cannot add the set twice.
class StarterCategoriesButton final : public QPushButton {
    Q_OBJECT
public:
    StarterCategoriesButton(Providers& providers, QWidget* parent = nullptr);

private:
    void addSet();

    Providers& m_providers;
};

} // namespace vovavev
