/*
 * Draws the frame around the five sections: a bar of buttons for a wide window, a menu button with
 * a drop-down list for a narrow one, and under them one stack of pages per section. A click in
 * either menu goes through choose(), which closes the list and hands the section index to the
 * router. The selection marks are set from m_current, which changes only in setCurrentSection().
 * Both menus and the section stacks are built from navDestinations() in the same order, so one
 * index serves them all. Resizing reaches updateForm(), which swaps the bars.
 */
#include "shared/navigation/app_shell.h"

#include "shared/navigation/app_router.h"
#include "shared/navigation/destinations.h"
#include "shared/widgets/cards.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/text.h"
#include "shared/widgets/theme_colors.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace vovavev {

namespace {
constexpr int indicatorWidth = 64;
constexpr int indicatorHeight = 36;
constexpr int labelSize = 14;
} // namespace

SectionButton::SectionButton(const QString& label, const QString& icon, const QString& selectedIcon,
                             QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_selectedIcon(selectedIcon) {
    setText(label);
    // The checked state is the selection: paintEvent() reads it and AppShell::updateSelection()
    // sets it.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize SectionButton::sizeHint() const {
    return {96, 72};
}

QSize SectionButton::minimumSizeHint() const {
    // 72 leaves 4 px on each side of the 64 px indicator; 64 leaves 24 px for the label under the
    // indicator and its gap.
    return {72, 64};
}

void SectionButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SectionButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SectionButton::paintEvent(QPaintEvent*) {
    const ColorScheme& c = currentColorScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();

    QFont labelFont = font();
    labelFont.setPixelSize(labelSize);
    labelFont.setWeight(selected ? QFont::Bold : QFont::DemiBold);
    const int labelHeight = QFontMetrics(labelFont).height();
    const int gap = 4;
    // Centres indicator, gap and label as one block: with a height of 72 and a label 20 high, top
    // is (72 - 36 - 4 - 20) / 2 = 6, and the label runs from 46 to 66.
    const int top = (height() - indicatorHeight - gap - labelHeight) / 2;

    const QRectF indicator((width() - indicatorWidth) / 2.0, top, indicatorWidth, indicatorHeight);
    QPainterPath pill;
    pill.addRoundedRect(indicator, indicatorHeight / 2.0, indicatorHeight / 2.0);
    if (selected) {
        painter.fillPath(pill, c.primaryContainer);
    } else if (m_hovered || hasFocus()) {
        QColor hover = c.onSurface;
        // Keyboard focus tints more strongly than hover and wins when both hold.
        hover.setAlphaF(hasFocus() ? 0.12f : 0.08f);
        painter.fillPath(pill, hover);
    }

    const int iconSize = selected ? 30 : 28;
    QFont iconFont(materialIconFamily());
    iconFont.setPixelSize(iconSize);
    painter.setFont(iconFont);
    painter.setPen(selected ? c.onPrimaryContainer : c.onSurfaceVariant);
    // The icon is text drawn in the icon font, a name such as "receipt_long". The destinations
    // give the same name for both states, so selection shows through size, colour and the pill.
    painter.drawText(indicator, Qt::AlignCenter, selected ? m_selectedIcon : m_icon);

    painter.setFont(labelFont);
    painter.setPen(selected ? c.primary : c.onSurfaceVariant);
    painter.drawText(QRectF(0, indicator.bottom() + gap, width(), labelHeight),
                     Qt::AlignHCenter | Qt::AlignTop, text());
}

MenuLine::MenuLine(const QString& label, const QString& icon, const QString& selectedIcon, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_selectedIcon(selectedIcon) {
    setText(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize MenuLine::sizeHint() const {
    return {240, 52};
}

void MenuLine::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MenuLine::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void MenuLine::paintEvent(QPaintEvent*) {
    const ColorScheme& c = currentColorScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    if (selected || m_hovered || hasFocus()) {
        QColor layer = selected ? c.primary : c.onSurface;
        layer.setAlphaF(selected ? 0.10f : (hasFocus() ? 0.12f : 0.08f));
        painter.fillRect(rect(), layer);
    }
    const int iconSize = 30;
    const QRect iconRect(20, (height() - iconSize) / 2, iconSize, iconSize);
    QFont iconFont(materialIconFamily());
    iconFont.setPixelSize(iconSize);
    painter.setFont(iconFont);
    painter.setPen(selected ? c.primary : c.onSurfaceVariant);
    painter.drawText(iconRect, Qt::AlignCenter, selected ? m_selectedIcon : m_icon);

    QFont labelFont = font();
    labelFont.setPixelSize(17);
    labelFont.setWeight(QFont::DemiBold);
    painter.setFont(labelFont);
    painter.setPen(selected ? c.primary : c.onSurface);
    painter.drawText(QRect(iconRect.right() + 18, 0, width() - iconRect.right() - 38, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
}

// Members are initialised in the order the class declares them, and m_menuButton takes m_narrowBar
// as its parent, so m_narrowBar must stay declared before it.
AppShell::AppShell(AppRouter& router, QWidget* parent)
    : QWidget(parent), m_router(router), m_wideBar(new QWidget(this)), m_narrowBar(new QWidget(this)),
      m_menuButton(new QPushButton(QStringLiteral("Меню"), m_narrowBar)), m_menu(new QWidget(this)),
      m_sections(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("app-shell"));
    // The shell holds the keyboard focus when it is shown, so the shortcut works without a click first.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Vovavev"));
    const auto& destinations = navDestinations();

    // Wide form.
    m_wideBar->setObjectName(QStringLiteral("shell-wide"));
    m_wideBar->setProperty("sectionBar", true);
    m_wideBar->setAttribute(Qt::WA_StyledBackground);
    m_wideBar->setFixedHeight(metrics::sectionBarHeight);
    auto* wideRow = new QHBoxLayout(m_wideBar);
    wideRow->setContentsMargins(20, 0, 12, 0);
    wideRow->setSpacing(20);
    auto* wideTitle = makeText(QStringLiteral("Vovavev"), TextStyle::titleLarge, m_wideBar);
    wideTitle->setStyleSheet(QStringLiteral("font-weight: 600;"));
    wideTitle->setWordWrap(false);
    wideRow->addWidget(wideTitle);
    // The group is exclusive by default, so checking one section button unchecks the one before
    // it. The menu lines have no group and rely on updateSelection() alone.
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < destinations.size(); ++i) {
        auto* button = new SectionButton(destinations[i].label, destinations[i].icon,
                                         destinations[i].selectedIcon, m_wideBar);
        button->setObjectName(QStringLiteral("nav-") + destinations[i].name);
        group->addButton(button, i);
        wideRow->addWidget(button, 1);
        m_sectionButtons << button;
        connect(button, &QAbstractButton::clicked, this, [this, i] { choose(i); });
    }

    // Narrow form.
    m_narrowBar->setObjectName(QStringLiteral("shell-narrow"));
    m_narrowBar->setProperty("sectionBar", true);
    m_narrowBar->setAttribute(Qt::WA_StyledBackground);
    m_narrowBar->setFixedHeight(metrics::narrowBarHeight);
    m_menuButton->setObjectName(QStringLiteral("shell-menu"));
    m_menuButton->setCheckable(true);
    m_menuButton->setIconSize(QSize(30, 30));
    m_menuButton->setCursor(Qt::PointingHandCursor);
    m_menuButton->setAutoDefault(false);
    m_menuButton->setStyleSheet(QStringLiteral("QPushButton:checked { background: transparent; }"));
    auto* narrowTitle = makeText(QStringLiteral("Vovavev"), TextStyle::titleMedium, m_narrowBar);
    narrowTitle->setWordWrap(false);
    // With the Ignored policy the title can shrink below the width of its text and does not hold
    // the window wide.
    narrowTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* narrowRow = new QHBoxLayout(m_narrowBar);
    narrowRow->setContentsMargins(8, 0, 16, 0);
    narrowRow->setSpacing(12);
    narrowRow->addWidget(m_menuButton);
    narrowRow->addWidget(narrowTitle, 1);
    // Connected to toggled rather than clicked, so a change made by setChecked() in setMenuOpen()
    // comes through here too.
    connect(m_menuButton, &QPushButton::toggled, this, [this](bool open) { setMenuOpen(open); });

    m_menu->setObjectName(QStringLiteral("shell-menu-list"));
    m_menu->setProperty("narrowMenu", true);
    m_menu->setAttribute(Qt::WA_StyledBackground);
    auto* menuColumn = new QVBoxLayout(m_menu);
    menuColumn->setContentsMargins(0, 4, 0, 0);
    menuColumn->setSpacing(0);
    for (int i = 0; i < destinations.size(); ++i) {
        auto* line =
            new MenuLine(destinations[i].label, destinations[i].icon, destinations[i].selectedIcon, m_menu);
        line->setObjectName(QStringLiteral("menu-") + destinations[i].name);
        menuColumn->addWidget(line);
        m_menuLines << line;
        connect(line, &QAbstractButton::clicked, this, [this, i] { choose(i); });
    }
    menuColumn->addSpacing(4);
    menuColumn->addWidget(new Divider(m_menu));
    m_menu->hide();

    for (int i = 0; i < destinations.size(); ++i) {
        auto* stack = new QStackedWidget(m_sections);
        stack->setObjectName(QStringLiteral("section-") + destinations[i].name);
        m_sections->addWidget(stack);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_wideBar);
    column->addWidget(m_narrowBar);
    // The list is a row of the column, not an overlay: opening it pushes the section down.
    column->addWidget(m_menu);
    column->addWidget(m_sections, 1);

    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    // Fires wherever the focus is in the window, on any page, which is why newOperation() checks
    // the location itself.
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &AppShell::newOperation);

    // Both need the bars, the menu and the button lists, so they run last. The menu button gets
    // its icon through setMenuOpen(), which updateForm() calls.
    updateForm();
    updateSelection();
}

QStackedWidget* AppShell::sectionStack(int index) const {
    // Gives null for an index outside the sections.
    return qobject_cast<QStackedWidget*>(m_sections->widget(index));
}

// Shows the section without calling the router. The index must be 0 to 4; it is not checked here.
void AppShell::setCurrentSection(int index) {
    m_current = index;
    m_sections->setCurrentIndex(index);
    updateSelection();
}

bool AppShell::isMenuOpen() const {
    // Asks relative to the shell, so the answer does not depend on whether the shell itself is on
    // screen.
    return m_menu->isVisibleTo(this);
}

void AppShell::setMenuOpen(bool open) {
    // The list belongs to the narrow form, so a request to open it in the wide form closes it
    // instead.
    open = open && !m_wide;
    m_menu->setVisible(open);
    // Keeps the button in step when the call comes from code. setChecked() emits toggled and
    // enters this method once more; by then the states agree, so it goes no deeper.
    if (m_menuButton->isChecked() != open)
        m_menuButton->setChecked(open);
    m_menuButton->setIcon(
        materialIcon(open ? QStringLiteral("expand_less") : QStringLiteral("menu"), ColorRole::primary));
}

void AppShell::choose(int index) {
    setMenuOpen(false);
    m_router.goSection(index);
    // The click has already toggled the button, and a click on the current menu line unchecks it.
    // This puts the marks back to m_current, whatever the router did.
    updateSelection();
    // A line pressed from the keyboard had the focus and may now be hidden, so the shell takes it.
    setFocus(Qt::OtherFocusReason);
}

void AppShell::newOperation() {
    // Only the path is compared: a filtered list such as "/transactions?from=..." counts, while
    // "/transactions/new" does not, so pressing the keys again there does not stack a second form.
    if (QUrl(m_router.location()).path() == QLatin1String("/transactions"))
        m_router.push(QStringLiteral("/transactions/new"));
}

void AppShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateForm();
}

void AppShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A child that already has the focus keeps it.
    if (!focusWidget())
        setFocus(Qt::OtherFocusReason);
}

void AppShell::updateForm() {
    const bool wide = width() >= metrics::wideThreshold;
    // Resizing within one form stops here; going on would close an open menu at every step of the
    // resize.
    if (wide == m_wide && m_wideBar->isVisibleTo(this) == wide)
        return;
    m_wide = wide;
    m_wideBar->setVisible(wide);
    m_narrowBar->setVisible(!wide);
    setMenuOpen(false);
}

void AppShell::updateSelection() {
    // In the exclusive group, unchecking the checked button is ignored. Going from section 0 to 2,
    // button 0 stays checked until button 2 is checked and clears it. setChecked() does not emit
    // clicked, so choose() is not called from here.
    for (int i = 0; i < m_sectionButtons.size(); ++i) {
        m_sectionButtons[i]->setChecked(i == m_current);
        m_menuLines[i]->setChecked(i == m_current);
    }
}

} // namespace vovavev
