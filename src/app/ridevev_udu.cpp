/*
 * Builds the application's main widget: it installs the key, focus and wheel helpers, puts the
 * router's root widget in its layout and keeps the theme in step with the theme choice. Changes of
 * the choice arrive by signal and run applyTheme(), which asks wantedBrightness() and restyles the
 * whole application, not this widget alone. Escape that reaches the widget goes through
 * leaveAsking() before the router pops a page.
 */
#include "app/ridevev_udu.h"

#include "app/window_size.h"
#include "data/database_provider.h"
#include "features/settings/automatic_backups.h"
#include "features/settings/system_backup_files.h"
#include "shared/navigation/app_router.h"
#include "shared/widgets/form_keys.h"
#include "shared/widgets/return_key.h"
#include "shared/widgets/screen_page.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/theme_colors.h"
#include "shared/widgets/theme_style.h"
#include "shared/widgets/wheel_guard.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace vovavev {

RidevevUdu::RidevevUdu(Providers& providers, Brightness system, QWidget* parent)
    : QWidget(parent), m_providers(providers), m_system(system), m_brightness(system) {
    setObjectName(QStringLiteral("vovavev"));
    setWindowTitle(QStringLiteral("Vovavev"));
    setMinimumSize(minimumWindowWidth, minimumWindowHeight);
    applyTheme(false);
    installWheelGuard(this);
    installReturnPressesButtons(this);
    installEscapeClosesPopups(this);
    installDialogsGiveFocusBack(this);
    installFocusRing(this);
    installReadingOrderTabs(this);

    installAppRouter(providers);
    installSystemFileDialogs(providers);
    m_router = providers.appRouterProvider.shared();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_router->rootWidget());
    // snackBar() dereferences this pointer, which has no initial value, so it is set before the
    // router starts.
    m_snackBar = new SnackBar(this);

    // Connected before the read below, so a change that the read sets off is not missed.
    connect(&providers.themeChoiceProvider, &ProviderBase::changed, this, [this] { applyTheme(true); });
    providers.themeChoiceProvider.read();
    m_router->start();
    new AutomaticBackups(providers, this);
}

RidevevUdu::~RidevevUdu() = default;

void RidevevUdu::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_router->canPop()) {
        // The callback may run later, so it holds the router weakly; the page is only compared,
        // never dereferenced.
        QPointer<AppRouter> router(m_router.get());
        QWidget* page = m_router->currentPage();
        leaveAsking(page, [router, page] {
            // The answer may come after the page has gone some other way.
            if (router && router->currentPage() == page && router->canPop())
                router->pop();
        });
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

Brightness RidevevUdu::wantedBrightness() const {
    const auto& state = m_providers.themeChoiceProvider.peek();
    switch (state.data.value_or(AppThemeChoice::system)) {
    case AppThemeChoice::light:
        return Brightness::light;
    case AppThemeChoice::dark:
        return Brightness::dark;
    case AppThemeChoice::system:
        return m_system;
    }
    return m_system;
}

void RidevevUdu::applyTheme(bool animated) {
    const Brightness wanted = wantedBrightness();
    // m_brightness starts as the system's brightness, so without m_themed a dark desktop with no
    // choice made would return here on the first call and stay unstyled.
    if (m_themed && wanted == m_brightness)
        return;

    // The old picture lies over the window and fades out while the new theme shows through.
    if (animated && isVisible() && !m_fade) {
        m_fade = new QLabel(this);
        m_fade->setObjectName(QStringLiteral("theme-fade"));
        // Taken before the new style is set, and while the label is still hidden, so it shows only
        // the old look.
        m_fade->setPixmap(grab());
        m_fade->setGeometry(rect());
        m_fade->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* effect = new QGraphicsOpacityEffect(m_fade);
        m_fade->setGraphicsEffect(effect);
        m_fade->show();
        m_fade->raise();
        auto* animation = new QPropertyAnimation(effect, "opacity", m_fade);
        animation->setDuration(themeChangeMilliseconds);
        animation->setStartValue(1.0);
        animation->setEndValue(0.0);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        // Deleting the label clears m_fade, which lets the next change fade; a change during a
        // running fade only switches the theme beneath it.
        connect(animation, &QPropertyAnimation::finished, m_fade, &QObject::deleteLater);
        animation->start();
    }

    const AppTheme theme = buildTheme(wanted);
    m_brightness = wanted;
    m_themed = true;
    setCurrentColorScheme(theme.scheme);
    QApplication::setPalette(theme.palette);
    qApp->setStyleSheet(theme.styleSheet);
}

} // namespace vovavev
