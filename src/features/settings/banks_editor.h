#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vovavev {

class PageBar;
class Providers;

// The list of banks with a field to add one and a delete button on banks no account uses. The same
// list sits among the settings and in the catalog's banks tab; the variant sets the differences (keys,
// Enter, empty and loading states, the page after adding).
class BanksEditor final : public QWidget {
    Q_OBJECT
public:
    enum class Variant { settings, catalog };

    BanksEditor(Providers& providers, Variant variant, QWidget* parent = nullptr);

    int page() const { return m_page; }

private:
    void showList();
    void add();
    void remove(const QString& bankId);
    QString today() const;

    Providers& m_providers;
    Variant m_variant;
    QLineEdit* m_name;
    QPushButton* m_add;
    QVBoxLayout* m_list;
    PageBar* m_pageBar;
    int m_page = 0;
    bool m_busy = false;
};

} // namespace vovavev
