#pragma once

#include "shared/widgets/theme.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;

namespace vovavev {

class AppRouter;
class Providers;
class SnackBar;

// The root of the window: the router's pages, the snack bar, and the theme picked by the theme choice
// (the system's while the choice loads), changed with a 200 ms cross-fade.
class RidevevUdu final : public QWidget {
    Q_OBJECT
public:
    // `system` is the desktop's brightness, read once at start (systemBrightness()).
    RidevevUdu(Providers& providers, Brightness system, QWidget* parent = nullptr);
    ~RidevevUdu() override;

    AppRouter& router() const { return *m_router; }
    SnackBar& snackBar() const { return *m_snackBar; }
    Brightness brightness() const { return m_brightness; }

    static constexpr int themeChangeMilliseconds = 200;

protected:
    // Escape that no page, field or dialog took goes back from a pushed page.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyTheme(bool animated);
    Brightness wantedBrightness() const;

    Providers& m_providers;
    std::shared_ptr<AppRouter> m_router;
    SnackBar* m_snackBar;
    Brightness m_system;
    Brightness m_brightness;
    bool m_themed = false;
    QPointer<QLabel> m_fade;
};

} // namespace vovavev
