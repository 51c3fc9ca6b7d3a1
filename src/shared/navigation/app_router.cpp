#include "shared/navigation/app_router.h"

#include "data/account_sync_hook.h"
#include "data/database_provider.h"
#include "shared/navigation/app_shell.h"
#include "shared/navigation/destinations.h"
#include "shared/navigation/more_screen.h"
#include "shared/navigation/placeholder_screen.h"
#include "shared/widgets/form_keys.h"
#include "shared/widgets/screen_page.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QStackedWidget>
#include <QUrl>

namespace vovavev {

namespace {

// Empty parts are skipped, so "/" gives an empty list and a doubled or trailing slash makes no
// difference to matching.
QStringList segmentsOf(const QString& path) {
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

bool isParameter(const QString& segment) {
    return segment.startsWith(QLatin1Char(':'));
}

// Literal segments are matched before parameters: of two patterns that both fit, the one with a
// literal at the first place where they differ wins.
bool morePrecise(const QStringList& a, const QStringList& b) {
    // Of "/a/new" and "/a/:id", the second segment decides for the first pattern. Patterns that do
    // not differ in this way give false in both directions.
    for (int i = 0; i < a.size() && i < b.size(); ++i)
        if (isParameter(a[i]) != isParameter(b[i]))
            return !isParameter(a[i]);
    return false;
}

// Deletes a page taken off its stack once its window has painted what took its place. The person
// sees the next page first, and by then no widget waits to be painted: each widget destroyed is looked
// up, with its children, among those waiting, which made tearing down a large form cost more than the
// save the person waits to see.
class DeleteAfterPaint final : public QObject {
public:
    DeleteAfterPaint(QWidget* page, QWidget* window) : QObject(page), m_page(page), m_window(window) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Posted now, the deletion runs once the window is done painting.
        if (watched == m_window && event->type() == QEvent::UpdateRequest) {
            m_window->removeEventFilter(this);
            m_page->deleteLater();
        }
        return false;
    }

private:
    QWidget* m_page;
    QWidget* m_window;
};

void deleteAfterPaint(QWidget* page) {
    QWidget* window = page->window();
    if (window == page || !window->isVisible()) {
        page->deleteLater();
        return;
    }
    new DeleteAfterPaint(page, window);
    // A paint is asked for even when nothing shown changed (a page dropped from a stack out of sight);
    // one pixel costs next to nothing.
    window->update(QRect(0, 0, 1, 1));
}

} // namespace

// The number indexes m_sections, the shell's stacks and navDestinations() alike, so the order must
// be the same in all of them. -1 stands for the root stack, which is no section.
int sectionIndex(Navigator navigator) {
    switch (navigator) {
    case Navigator::root:
        return -1;
    case Navigator::home:
        return 0;
    case Navigator::plan:
        return 1;
    case Navigator::transactions:
        return 2;
    case Navigator::analytics:
        return 3;
    case Navigator::more:
        return 4;
    }
    return -1;
}

// A missing name gives nullopt, while a name with an empty value gives an empty string. Percent
// codes are decoded: "a%20b" comes back as "a b".
std::optional<QString> RouteMatch::queryValue(const QString& name) const {
    if (!query.hasQueryItem(name))
        return std::nullopt;
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

// Gives nullopt for a location that is not an absolute path or fits no route. The query takes no
// part in the choice of the route, but it is kept in the match.
std::optional<RouteMatch> matchLocation(const QString& location) {
    const QUrl url(location);
    if (!url.isValid() || url.path().isEmpty() || !url.path().startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QStringList segments = segmentsOf(url.path());
    const Route* best = nullptr;
    QStringList bestPattern;
    for (const Route& route : appRoutes()) {
        const QStringList pattern = segmentsOf(route.pattern);
        if (pattern.size() != segments.size())
            continue;
        bool fits = true;
        for (int i = 0; i < pattern.size() && fits; ++i)
            fits = isParameter(pattern[i]) || pattern[i] == segments[i];
        if (!fits)
            continue;
        // morePrecise is strict, so on a tie the route that stands earlier in the table is kept.
        if (!best || morePrecise(pattern, bestPattern)) {
            best = &route;
            bestPattern = pattern;
        }
    }
    if (!best)
        return std::nullopt;
    RouteMatch match;
    match.location = location;
    match.path = url.path();
    match.pattern = best->pattern;
    match.navigator = best->navigator;
    match.query = QUrlQuery(url);
    // mid(1) drops the colon: the pattern segment ":id" over the segment "ab12" is stored as id =
    // ab12.
    for (int i = 0; i < bestPattern.size(); ++i)
        if (isParameter(bestPattern[i]))
            match.parameters.insert(bestPattern[i].mid(1), segments[i]);
    return match;
}

// The slash in the prefix matters: "/access/password" belongs here, "/accessories" does not.
bool isAccessPath(const QString& path) {
    return path == QLatin1String("/access") || path.startsWith(QLatin1String("/access/"));
}

// Returns where the mode sends a path, or nullopt when the page may stay. Local and account mode
// close the access pages, boot and gate close everything else, and a due password change leaves a
// single page open.
std::optional<QString> accessRedirect(AccessMode mode, const QString& path) {
    const QString access = QStringLiteral("/access");
    const QString password = QStringLiteral("/access/password");
    switch (mode) {
    case AccessMode::boot:
        if (isAccessPath(path))
            return std::nullopt;
        return access;
    case AccessMode::local:
    case AccessMode::account:
        if (isAccessPath(path))
            return QStringLiteral("/");
        return std::nullopt;
    case AccessMode::mustChange:
        if (path == password)
            return std::nullopt;
        return password;
    case AccessMode::gate:
        // Must stand before the general test, which would let the password page through as one of
        // the access pages.
        if (path == password)
            return access;
        if (isAccessPath(path))
            return std::nullopt;
        return access;
    }
    return std::nullopt;
}

// The stack is made without a parent, so the destructor deletes it, and the pages and the shell
// still in it go too.
AppRouter::AppRouter(Providers& providers) : m_providers(providers), m_rootStack(new QStackedWidget) {
    m_rootStack->setObjectName(QStringLiteral("root-navigator"));
    connect(&providers.accessModeProvider, &ProviderBase::changed, this, &AppRouter::followAccessMode);
}

AppRouter::~AppRouter() {
    delete m_rootStack.data();
}

QWidget* AppRouter::rootWidget() const {
    return m_rootStack;
}

AppShell* AppRouter::shell() const {
    return m_shell;
}

// Goes through the redirect like any other move, so the first page shown is the one the access
// mode allows.
void AppRouter::start() {
    go(QStringLiteral("/"));
}

// Makes the stack match the location with its ancestors below it, whatever was open there before.
bool AppRouter::go(const QString& location) {
    return navigate(location, Kind::go);
}

// Puts one page on top of what is open, without building the ancestors of its route.
bool AppRouter::push(const QString& location) {
    return navigate(location, Kind::push);
}

// Swaps the top page for the new one and leaves the pages below it alone.
bool AppRouter::replace(const QString& location) {
    return navigate(location, Kind::replace);
}

// Gives nullopt when the location may stay. With a password change due, "/plan" becomes
// "/access/password" in the first step, and the second step finds nothing more to do.
std::optional<QString> AppRouter::redirected(const QString& location) const {
    QString current = location;
    bool changed = false;
    // A redirect target is itself checked; the table settles in one step, the bound only guards a loop.
    for (int i = 0; i < 4; ++i) {
        const auto target = accessRedirect(m_providers.accessModeProvider.read(), QUrl(current).path());
        if (!target || *target == current)
            break;
        current = *target;
        changed = true;
    }
    if (!changed)
        return std::nullopt;
    return current;
}

// Returns false when no route fits. That is found out before any stack is touched, so the open
// pages stay as they were.
bool AppRouter::navigate(const QString& asked, Kind kind) {
    QString location = asked;
    if (const auto target = redirected(asked)) {
        location = *target;
        // A redirected push or replace would otherwise leave the pages the mode has closed lying
        // under the new one.
        kind = Kind::go;
    }
    const std::optional<RouteMatch> found = matchLocation(location);
    if (!found)
        return false;
    const RouteMatch& match = *found;

    if (match.navigator == Navigator::root) {
        if (kind == Kind::go) {
            // Going to a root page also drops the shell with all its sections, so the new chain
            // stands alone and there is no way back into them.
            dropRootPages(false);
            const auto chain = chainOf(match);
            for (const RouteMatch& step : chain)
                m_rootPages.push_back(makePage(step, !m_rootPages.empty()));
        } else {
            // With no root page open there is nothing to swap, so a replace acts as a push over
            // the shell.
            if (kind == Kind::replace && !m_rootPages.empty()) {
                releasePage(m_rootPages.back());
                m_rootPages.pop_back();
            }
            // The shell counts as a page below: a single root page over it still gets a back
            // action.
            m_rootPages.push_back(makePage(match, !m_rootPages.empty() || m_shell));
        }
        for (Page& page : m_rootPages)
            if (m_rootStack->indexOf(page.widget) < 0)
                m_rootStack->addWidget(page.widget);
        showRootTop();
        notify();
        return true;
    }

    const int index = sectionIndex(match.navigator);
    ensureShell();
    // Root pages would cover the section, so they are closed first; the shell and the pages in its
    // sections stay.
    dropRootPages(true);
    // A push into a section not visited yet thus lands on that section's first page instead of on
    // an empty stack.
    ensureSection(index);
    std::vector<Page>& stack = sectionStack(index);
    if (kind == Kind::go) {
        const auto chain = chainOf(match);
        // Pages shared with the new chain keep their widgets and state. From /more,
        // /more/accounts, /more/accounts/ab12 to /more/accounts/cd34 two pages are kept, one is
        // released and one is built. Full locations are compared, so a different query counts as a
        // different page.
        size_t kept = 0;
        while (kept < chain.size() && kept < stack.size() &&
               stack[kept].match.location == chain[kept].location)
            ++kept;
        while (stack.size() > kept) {
            releasePage(stack.back());
            stack.pop_back();
        }
        for (size_t i = kept; i < chain.size(); ++i)
            stack.push_back(makePage(chain[i], i > 0));
    } else {
        // Replacing the only page of a section makes the new page that section's first one.
        if (kind == Kind::replace && !stack.empty()) {
            releasePage(stack.back());
            stack.pop_back();
        }
        stack.push_back(makePage(match, !stack.empty()));
    }
    for (Page& page : stack)
        if (m_shell->sectionStack(index)->indexOf(page.widget) < 0)
            m_shell->sectionStack(index)->addWidget(page.widget);
    // Must be set before notify(), which reads the current section to find the location.
    m_currentSection = index;
    m_shell->setCurrentSection(index);
    showSectionTop(index);
    m_rootStack->setCurrentWidget(m_shell);
    notify();
    return true;
}

// The chain runs from the shortest ancestor to the match itself. A pattern of three segments is
// tried at lengths 0, 1 and 2, where length 0 is "/"; lengths without a route in the same
// navigator are skipped.
std::vector<RouteMatch> AppRouter::chainOf(const RouteMatch& match) const {
    // The pages under a location are its routes' ancestors in the same navigator: /more/accounts/ab12
    // stands on /more/accounts, which stands on /more.
    const QStringList pattern = segmentsOf(match.pattern);
    const QStringList segments = segmentsOf(match.path);
    std::vector<RouteMatch> chain;
    for (int length = 0; length < pattern.size(); ++length) {
        for (const Route& route : appRoutes()) {
            if (route.navigator != match.navigator || segmentsOf(route.pattern) != pattern.mid(0, length))
                continue;
            // Built from the real segments, not from the pattern, so the parameters of an ancestor
            // carry their values. The query is left out and belongs to the last page alone.
            const QString path = QLatin1Char('/') + segments.mid(0, length).join(QLatin1Char('/'));
            // A page the access mode would send away from never stands below another: the new-password
            // page, the only one open while a new password is due, has no way back to the sign-in page.
            if (auto parent = matchLocation(path);
                parent && !accessRedirect(m_providers.accessModeProvider.read(), parent->path))
                chain.push_back(*parent);
        }
    }
    chain.push_back(match);
    return chain;
}

AppRouter::Page AppRouter::makePage(const RouteMatch& match, bool hasPageBelow) {
    const auto route = std::find_if(appRoutes().begin(), appRoutes().end(),
                                    [&](const Route& r) { return r.pattern == match.pattern; });
    const ScreenArgs args{m_providers, *this, match};
    QWidget* widget = route->screen ? route->screen(args) : new PlaceholderScreen(route->title);
    if (auto* page = qobject_cast<ScreenPage*>(widget); page && hasPageBelow)
        // "Назад" leaves a form with typed changes only after asking, as Escape does.
        page->setBackAction([this, page] {
            leaveAsking(page, [this, guard = QPointer<QWidget>(page)] {
                // The answer may come after the page has gone some other way.
                if (guard && currentPage() == guard && canPop())
                    pop();
            });
        });
    widget->setProperty("location", match.location);
    return {match, widget};
}

void AppRouter::ensureShell() {
    if (m_shell)
        return;
    m_shell = new AppShell(*this);
    m_rootStack->insertWidget(0, m_shell);
    // While the sections are shown, the window's state changes exchange the open account with the server
    // (the controller does nothing outside account mode). The shell owns the hook, so it goes with it.
    auto* hook = new AccountSyncHook([this] { m_providers.accountSyncProvider.sync(); }, m_shell);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, hook, &AccountSyncHook::lifecycleChanged);
}

void AppRouter::ensureSection(int index) {
    // A section's first page is built on its first visit: a start shows one section, and building the
    // others (and the lists under them) would only make the user wait.
    std::vector<Page>& stack = sectionStack(index);
    if (!stack.empty())
        return;
    // Each destination's path must fit a route, because the match is used without a check.
    const auto first = matchLocation(navDestinations()[index].path);
    stack.push_back(makePage(*first, false));
    m_shell->sectionStack(index)->addWidget(stack.back().widget);
}

// Closes the root pages from the top down. Without keepShell, the sections and the shell go as
// well, and the next section visit builds them anew.
void AppRouter::dropRootPages(bool keepShell) {
    while (!m_rootPages.empty()) {
        releasePage(m_rootPages.back());
        m_rootPages.pop_back();
    }
    if (keepShell || !m_shell)
        return;
    for (auto& stack : m_sections) {
        for (Page& page : stack)
            releasePage(page);
        stack.clear();
    }
    m_rootStack->removeWidget(m_shell);
    m_shell->deleteLater();
    // The widget itself dies later, but the pointer is cleared at once so that ensureShell() makes
    // a new shell.
    m_shell = nullptr;
}

void AppRouter::releasePage(Page& page) {
    if (!page.widget)
        return;
    if (auto* stack = qobject_cast<QStackedWidget*>(page.widget->parentWidget()))
        stack->removeWidget(page.widget);
    page.widget->hide();
    deleteAfterPaint(page.widget);
    page.widget = nullptr;
}

void AppRouter::showRootTop() {
    if (!m_rootPages.empty())
        m_rootStack->setCurrentWidget(m_rootPages.back().widget);
    else if (m_shell)
        m_rootStack->setCurrentWidget(m_shell);
}

void AppRouter::showSectionTop(int index) {
    const auto& stack = sectionStack(index);
    if (!stack.empty())
        m_shell->sectionStack(index)->setCurrentWidget(stack.back().widget);
}

// Closes root pages first, then pages of the current section. The last root page without a shell
// and the first page of a section stay, so there is something left to show.
void AppRouter::pop() {
    if (!m_rootPages.empty()) {
        if (m_rootPages.size() == 1 && !m_shell)
            return;
        releasePage(m_rootPages.back());
        m_rootPages.pop_back();
        // Once the last root page is gone this shows the shell again, with its section as it was
        // left.
        showRootTop();
        notify();
        return;
    }
    if (!m_shell)
        return;
    auto& stack = sectionStack(m_currentSection);
    if (stack.size() <= 1)
        return;
    releasePage(stack.back());
    stack.pop_back();
    showSectionTop(m_currentSection);
    notify();
}

// Mirrors the conditions of pop(); the two must change together, or a way back would be offered
// that does nothing.
bool AppRouter::canPop() const {
    if (!m_rootPages.empty())
        return m_rootPages.size() > 1 || m_shell;
    return m_shell && m_sections[size_t(m_currentSection)].size() > 1;
}

// Shows a section with its stack as it was left, whereas go() would cut the stack to the chain of
// a location. Does nothing before the shell exists or for an index outside 0 to 4.
void AppRouter::goSection(int index) {
    if (!m_shell || index < 0 || index >= 5)
        return;
    dropRootPages(true);
    ensureSection(index);
    m_currentSection = index;
    m_shell->setCurrentSection(index);
    showSectionTop(index);
    m_rootStack->setCurrentWidget(m_shell);
    notify();
}

// Empty until the first page is open; followAccessMode() relies on that to tell whether the router
// has started.
QString AppRouter::location() const {
    if (!m_rootPages.empty())
        return m_rootPages.back().match.location;
    if (m_shell && !m_sections[size_t(m_currentSection)].empty())
        return m_sections[size_t(m_currentSection)].back().match.location;
    return {};
}

QString AppRouter::path() const {
    return QUrl(location()).path();
}

// Chooses by the same order as location(), so the widget and the location describe the same page.
QWidget* AppRouter::currentPage() const {
    if (!m_rootPages.empty())
        return m_rootPages.back().widget;
    if (m_shell && !m_sections[size_t(m_currentSection)].empty())
        return m_sections[size_t(m_currentSection)].back().widget;
    return nullptr;
}

// Lists the locations from the bottom page to the top one. A navigator without a section index
// gives the root pages.
QStringList AppRouter::stack(Navigator navigator) const {
    QStringList locations;
    const int index = sectionIndex(navigator);
    if (index < 0) {
        for (const Page& page : m_rootPages)
            locations << page.match.location;
        return locations;
    }
    for (const Page& page : m_sections[size_t(index)])
        locations << page.match.location;
    return locations;
}

void AppRouter::followAccessMode() {
    if (location().isEmpty())
        return; // not started yet: start() runs the redirect itself
    // No target means that the open page is allowed in the new mode and stays, as when local mode
    // turns into account mode on "/plan". From account to gate, the same page gives way to
    // "/access".
    if (const auto target = accessRedirect(m_providers.accessModeProvider.read(), path()))
        go(*target);
}

void AppRouter::notify() {
    const QString now = location();
    if (now == m_lastNotified)
        return;
    // Stored before the signal goes out: a listener may navigate at once, and storing afterwards
    // would overwrite the newer location with this one.
    m_lastNotified = now;
    emit locationChanged(now);
}

// Only sets the factory; the router it makes still has to be started with start(). The lambda
// holds a reference, so the providers must outlive it.
void installAppRouter(Providers& providers) {
    providers.appRouterProvider.setFactory([&providers] { return std::make_shared<AppRouter>(providers); });
}

} // namespace vovavev
