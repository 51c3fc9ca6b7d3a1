#pragma once

#include "data/access_controller.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrlQuery>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class QStackedWidget;
class QWidget;

namespace vovavev {

class AppRouter;
class AppShell;
class Providers;

// Where a page lives: on the root navigator (covering the shell) or in one of the five sections.
enum class Navigator { root, home, plan, transactions, analytics, more };

// The section index (0 to 4) of a section navigator; -1 for the root.
int sectionIndex(Navigator navigator);

// A location matched against the route table.
struct RouteMatch {
    QString location; // path and query, as asked for
    QString path;
    QString pattern; // "/plan/:taskId"
    Navigator navigator = Navigator::root;
    QHash<QString, QString> parameters; // path parameters by name: {"taskId": "ab12"}
    QUrlQuery query;

    QString parameter(const QString& name) const { return parameters.value(name); }
    // The query value, or none when the query does not have the key.
    std::optional<QString> queryValue(const QString& name) const;
};

// What a screen factory gets: the providers, the router (to push and pop), and its own location.
struct ScreenArgs {
    Providers& providers;
    AppRouter& router;
    const RouteMatch& route;
};

using ScreenFactory = std::function<QWidget*(const ScreenArgs&)>;

struct Route {
    QString pattern;
    Navigator navigator;
    QString title; // of the title-only page shown until the route has its screen
    ScreenFactory screen;
};

// The whole route table (src/app/app_routes.cpp, beside the screens it names).
const std::vector<Route>& appRoutes();
// The route for a location; literal segments win over parameters, matching is case-sensitive.
std::optional<RouteMatch> matchLocation(const QString& location);

// "/access" itself or any path under it.
bool isAccessPath(const QString& path);
// The path to go to instead of `path` in the given access mode, or none to let the navigation through.
std::optional<QString> accessRedirect(AccessMode mode, const QString& path);

// URL-style navigation. The root navigator holds the shell (when a section is shown) and the root
// pages; the shell holds one stack of pages per section, kept as it was when another section is shown.
// The access redirect runs before every navigation and again whenever the access mode changes.
class AppRouter final : public QObject {
    Q_OBJECT
public:
    explicit AppRouter(Providers& providers);
    ~AppRouter() override;

    // The root navigator's widget; the window takes it in.
    QWidget* rootWidget() const;
    AppShell* shell() const;

    // Goes to the first location ("/"), through the redirect.
    void start();

    // Replaces the stack of the location's navigator with the location and its parent pages.
    bool go(const QString& location);
    // Puts the location's page on top of its navigator.
    bool push(const QString& location);
    // Replaces the page on top of the location's navigator.
    bool replace(const QString& location);
    // Takes the top page off the navigator that is shown, when there is a page under it.
    void pop();
    bool canPop() const;

    // Shows another section with its stack as it was left.
    void goSection(int index);
    int currentSection() const { return m_currentSection; }

    QString location() const;
    QString path() const;
    // The page on top of the navigator that is shown.
    QWidget* currentPage() const;
    // The locations of a navigator's stack, bottom first.
    QStringList stack(Navigator navigator) const;

signals:
    void locationChanged(const QString& location);

private:
    struct Page {
        RouteMatch match;
        QPointer<QWidget> widget;
    };
    enum class Kind { go, push, replace };

    bool navigate(const QString& location, Kind kind);
    std::optional<QString> redirected(const QString& location) const;
    void followAccessMode();
    Page makePage(const RouteMatch& match, bool hasPageBelow);
    std::vector<RouteMatch> chainOf(const RouteMatch& match) const;
    void ensureShell();
    void ensureSection(int index);
    void dropRootPages(bool keepShell);
    void showRootTop();
    void showSectionTop(int index);
    void releasePage(Page& page);
    std::vector<Page>& sectionStack(int index) { return m_sections[size_t(index)]; }
    void notify();

    Providers& m_providers;
    QPointer<QStackedWidget> m_rootStack;
    QPointer<AppShell> m_shell;
    std::vector<Page> m_rootPages; // above the shell, when the shell exists
    std::array<std::vector<Page>, 5> m_sections;
    int m_currentSection = 0;
    QString m_lastNotified;
};

// Sets the factory of providers.appRouterProvider; the window calls it once at start.
void installAppRouter(Providers& providers);

} // namespace vovavev
