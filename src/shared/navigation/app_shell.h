#pragma once

#include <QAbstractButton>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace vovavev {

class AppRouter;

// One section of the wide menu: the icon on its selection indicator, the label under it.
class SectionButton final : public QAbstractButton {
    Q_OBJECT
public:
    SectionButton(const QString& label, const QString& icon, const QString& selectedIcon,
                  QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_icon;
    QString m_selectedIcon;
    bool m_hovered = false;
};

// One line of the narrow menu's drop-down list: the icon, the label, the selected state.
class MenuLine final : public QAbstractButton {
    Q_OBJECT
public:
    MenuLine(const QString& label, const QString& icon, const QString& selectedIcon,
             QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_icon;
    QString m_selectedIcon;
    bool m_hovered = false;
};

// The frame of the five sections: a top menu (wide: a section bar at 840 px and wider; narrow: a "Меню"
// button with a drop-down list) over the current section. Ctrl+N opens a new operation, but only on the
// operations list.
class AppShell final : public QWidget {
    Q_OBJECT
public:
    explicit AppShell(AppRouter& router, QWidget* parent = nullptr);

    QStackedWidget* sectionStack(int index) const;
    void setCurrentSection(int index);
    int currentSection() const { return m_current; }
    bool isWide() const { return m_wide; }
    bool isMenuOpen() const;
    void setMenuOpen(bool open);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void choose(int index);
    void updateForm();
    void updateSelection();
    void newOperation();

    AppRouter& m_router;
    QWidget* m_wideBar;
    QList<SectionButton*> m_sectionButtons;
    QWidget* m_narrowBar;
    QPushButton* m_menuButton;
    QWidget* m_menu;
    QList<MenuLine*> m_menuLines;
    QStackedWidget* m_sections;
    int m_current = 0;
    bool m_wide = true;
};

} // namespace vovavev
