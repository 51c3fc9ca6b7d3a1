/*
 * Checks which places the app lets a user reach and what its page stacks hold. The first two tests
 * call accessRedirect() and matchLocation() directly with tables of cases; the others start an
 * AppFixture, move through it with go(), push(), replace(), clicks and keys, and compare
 * locations, stacks and shown widgets. The fixture starts signed out, so a test that needs the
 * sections calls useThisDevice() first, and again after restart() unless the choice was kept in
 * the preferences. Each section has a stack under its own Navigator, and Navigator::root holds the
 * pages that lie outside the sections.
 */
#include "shared/navigation/app_router.h"
#include "shared/navigation/app_shell.h"
#include "shared/navigation/destinations.h"
#include "shared/widgets/screen_page.h"
#include "ui/support/app_fixture.h"

#include <QFile>
#include <QStackedWidget>
#include <gtest/gtest.h>

using namespace vovavev;
using vovavev::test::AppFixture;

namespace {

// Names the mode in a failure message. The switch has no default, so a compiler that warns about
// unhandled enum values can point here when a mode is added; "?" is reached only by a value
// outside the five.
const char* modeName(AccessMode mode) {
    switch (mode) {
    case AccessMode::boot:
        return "boot";
    case AccessMode::gate:
        return "gate";
    case AccessMode::local:
        return "local";
    case AccessMode::mustChange:
        return "mustChange";
    case AccessMode::account:
        return "account";
    }
    return "?";
}

} // namespace

TEST(AccessRedirect, KeepsEachModeOnItsPages) {
    struct Case {
        AccessMode mode;
        QString path;
        std::optional<QString> expected;
    };
    // An empty optional means that no redirect is wanted and the path may be opened as it is. It
    // differs from a redirect to the same path, which would hold a value.
    const std::optional<QString> through;
    // Boot and gate send everything outside the access pages to "/access", local and account send
    // the access pages home, and mustChange allows "/access/password" alone. The same page can
    // therefore be right in one mode and wrong in another: "/access/password" passes in
    // mustChange, but leads to "/access" in gate and to "/" in account.
    const QList<Case> cases = {
        {AccessMode::boot, "/access", through},
        {AccessMode::boot, "/access/register", through},
        {AccessMode::boot, "/", "/access"},
        {AccessMode::boot, "/more/settings", "/access"},
        {AccessMode::local, "/access", "/"},
        {AccessMode::local, "/access/code", "/"},
        {AccessMode::local, "/transactions", through},
        {AccessMode::account, "/access/password", "/"},
        {AccessMode::account, "/catalog", through},
        {AccessMode::mustChange, "/access/password", through},
        {AccessMode::mustChange, "/access", "/access/password"},
        {AccessMode::mustChange, "/", "/access/password"},
        {AccessMode::gate, "/access/password", "/access"},
        {AccessMode::gate, "/access/forgot", through},
        {AccessMode::gate, "/access", through},
        {AccessMode::gate, "/plan", "/access"},
        // Only "/access" itself and paths under it are access paths.
        {AccessMode::gate, "/accessories", "/access"},
        {AccessMode::local, "/accessories", through},
    };
    for (const Case& c : cases)
        EXPECT_EQ(accessRedirect(c.mode, c.path), c.expected)
            << modeName(c.mode) << " " << c.path.toStdString();
}

TEST(RouteTable, MatchesLiteralsBeforeParametersAndIsCaseSensitive) {
    struct Case {
        QString location;
        QString pattern;
        Navigator navigator;
        QHash<QString, QString> parameters;
    };
    // The pairs that matter differ in one segment: "/plan/new" must reach its own page and not
    // become a task called "new", while "/plan/New" differs in case and so is a task id. The query
    // takes no part in the match, which the rows with "?day=" show.
    const QList<Case> cases = {
        {"/", "/", Navigator::home, {}},
        {"/currency/USD", "/currency/:code", Navigator::home, {{"code", "USD"}}},
        {"/plan/new?day=2024-03-09", "/plan/new", Navigator::plan, {}},
        {"/plan/payment/new", "/plan/payment/new", Navigator::plan, {}},
        {"/plan/payment/p1?day=2024-03-09",
         "/plan/payment/:paymentId",
         Navigator::plan,
         {{"paymentId", "p1"}}},
        {"/plan/t1", "/plan/:taskId", Navigator::plan, {{"taskId", "t1"}}},
        {"/plan/New", "/plan/:taskId", Navigator::plan, {{"taskId", "New"}}},
        {"/transactions/new?type=deposit", "/transactions/new", Navigator::transactions, {}},
        {"/transactions/ab12", "/transactions/:id", Navigator::transactions, {{"id", "ab12"}}},
        {"/more/deposits/new", "/more/deposits/new", Navigator::more, {}},
        {"/more/deposits/d1", "/more/deposits/:id", Navigator::more, {{"id", "d1"}}},
        {"/more/catalog/new?kind=INCOME", "/more/catalog/new", Navigator::more, {}},
        {"/catalog/c1", "/catalog/:id", Navigator::root, {}},
        {"/access/password", "/access/password", Navigator::root, {}},
    };
    for (const Case& c : cases) {
        const auto match = matchLocation(c.location);
        // Stops the test here, since the lines below read through the match and an empty one has
        // nothing to read.
        ASSERT_TRUE(match) << c.location.toStdString();
        EXPECT_EQ(match->pattern, c.pattern) << c.location.toStdString();
        EXPECT_EQ(match->navigator, c.navigator) << c.location.toStdString();
        // Walks the expected parameters only, so a row with an empty set, such as "/catalog/c1",
        // checks the pattern and the navigator and leaves the parameters aside.
        for (auto it = c.parameters.begin(); it != c.parameters.end(); ++it)
            EXPECT_EQ(match->parameter(it.key()), it.value()) << c.location.toStdString();
    }
    // Wrong case in a literal, one segment too many, an empty location and a missing leading slash
    // all have to give no match, not the nearest page.
    for (const char* unknown : {"/Plan", "/more/Settings", "/nowhere", "/plan/a/b", "", "plan"})
        EXPECT_FALSE(matchLocation(unknown)) << unknown;

    // A form has to tell "account=" from a key that is not there: the first gives an empty string,
    // the second no value at all.
    const auto form = matchLocation("/transactions/new?type=income&account=&day=2024-03-09");
    EXPECT_EQ(form->queryValue("type"), "income");
    EXPECT_EQ(form->queryValue("account"), "") << "present but empty";
    EXPECT_EQ(form->queryValue("repeat"), std::nullopt);
}

TEST(Router, ANewUserSeesTheSignInPageOnly) {
    AppFixture app;
    EXPECT_EQ(app.location(), "/access");
    EXPECT_TRUE(app.isShown("gate-screen"));
    EXPECT_EQ(app.text("access-local"), "На этом устройстве");
    EXPECT_TRUE(app.showsText("Вход"));
    EXPECT_TRUE(app.showsText("Войдите в аккаунт или откройте кассу только на этом устройстве."));
    EXPECT_TRUE(app.isShown("access-login"));
    EXPECT_EQ(app.router().shell(), nullptr) << "no section is built before the ledger is open";
    EXPECT_EQ(app.window().windowTitle(), "Vovavev");
    // Signed out, every other place leads back to the sign-in page.
    app.go("/more/settings");
    EXPECT_EQ(app.location(), "/access");
    app.push("/catalog");
    EXPECT_EQ(app.location(), "/access");
    app.go("/access/register");
    // go() lays "/access" under the registration page, though it was not asked for by name. That
    // is what gives the back button a page to return to.
    EXPECT_EQ(app.router().stack(Navigator::root), QStringList({"/access", "/access/register"}));
    app.click("page-back");
    EXPECT_EQ(app.location(), "/access");
}

TEST(Router, SectionStacksAreKeptAcrossSwitches) {
    AppFixture app;
    app.useThisDevice();
    // Only the section shown is built at start; each other one on its first visit.
    EXPECT_EQ(app.router().stack(Navigator::home), QStringList{"/"});
    // The navigator of a section is one above its index in navDestinations(): index 1 reads
    // Navigator(2). Starting at 1 leaves out home, which was just checked.
    for (int i = 1; i < 5; ++i)
        EXPECT_TRUE(app.router().stack(Navigator(i + 1)).isEmpty()) << "section " << i;
    for (int i = 1; i < 5; ++i) {
        app.click(QStringLiteral("nav-") + navDestinations()[i].name);
        EXPECT_EQ(app.router().stack(Navigator(i + 1)), QStringList{navDestinations()[i].path})
            << "section " << i;
    }

    app.click("nav-plan");
    app.push("/plan/new?day=2024-03-10");
    // Kept to compare the widget itself later. A form built anew would have the same location, yet
    // would have lost whatever was typed into it.
    QWidget* taskForm = app.currentPage();
    app.click("nav-transactions");
    EXPECT_EQ(app.location(), "/transactions");
    app.click("nav-more");
    app.click("more-settings");
    EXPECT_EQ(app.location(), "/more/settings");

    // Each section goes back to the top of its own stack, not to its first page: the plan to its
    // open form, and then "more" to its settings.
    app.click("nav-plan");
    EXPECT_EQ(app.location(), "/plan/new?day=2024-03-10");
    EXPECT_EQ(app.currentPage(), taskForm) << "the same page, not a new one";
    app.click("nav-more");
    EXPECT_EQ(app.location(), "/more/settings");
    app.click("page-back");
    EXPECT_EQ(app.location(), "/more");
    EXPECT_FALSE(app.isShown("page-back")) << "nothing under the first page";
    // With one page left pop() changes nothing, so the stack of a shown section does not run
    // empty.
    app.router().pop();
    EXPECT_EQ(app.location(), "/more");
}

TEST(Router, GoBuildsTheParentPagesAndRootPagesCoverTheShell) {
    AppFixture app;
    app.useThisDevice();
    // One go() from home fills the section with the parents of the page, each a step of the path.
    // push() in contrast adds only the page it is given.
    app.go("/more/recurring/new");
    EXPECT_EQ(app.router().stack(Navigator::more),
              QStringList({"/more", "/more/recurring", "/more/recurring/new"}));
    EXPECT_EQ(app.router().currentSection(), 4);

    // "/catalog" belongs to the root navigator, so it lies over the shell and leaves the section's
    // stack as it was; going back uncovers the same page.
    app.push("/catalog");
    EXPECT_EQ(app.location(), "/catalog");
    EXPECT_FALSE(app.isShown("shell-wide")) << "a root page covers the top menu";
    app.click("page-back");
    EXPECT_EQ(app.location(), "/more/recurring/new");
    EXPECT_TRUE(app.isShown("shell-wide"));

    // The ledger open, the sign-in pages lead home.
    app.go("/access/code");
    EXPECT_EQ(app.location(), "/");
    // An unknown location is reported by the return value, and the app stays where it was.
    EXPECT_FALSE(app.go("/nowhere"));
    EXPECT_EQ(app.location(), "/");
}

TEST(Router, ReplaceTakesThePlaceOfTheTopPageEvenWhenItIsTheOnlyOne) {
    AppFixture app;
    app.useThisDevice();
    app.click("nav-more");
    app.push("/more/settings");
    // Only the top page is exchanged, so "/more" is still underneath and the back button stays.
    EXPECT_TRUE(app.router().replace("/more/recurring"));
    EXPECT_EQ(app.router().stack(Navigator::more), QStringList({"/more", "/more/recurring"}));
    EXPECT_TRUE(app.isShown("page-back"));

    // Going to the section's first page drops what was above it, which leaves the single page this
    // half of the test needs.
    app.go("/more");
    QWidget* first = app.currentPage();
    // replace() adds no parents, unlike go(): the stack becomes "/more/settings" alone, without
    // "/more" below it.
    EXPECT_TRUE(app.router().replace("/more/settings"));
    EXPECT_EQ(app.router().stack(Navigator::more), QStringList{"/more/settings"});
    EXPECT_EQ(app.location(), "/more/settings");
    EXPECT_NE(app.currentPage(), first);
    EXPECT_FALSE(app.router().canPop()) << "nothing under the page that took the first one's place";
    EXPECT_FALSE(app.isShown("page-back"));
}

TEST(Router, PagesWithoutTheirScreenYetShowTheirTitle) {
    AppFixture app;
    app.useThisDevice();
    app.click("nav-more");
    for (const MoreDestination& destination : moreDestinations()) {
        if (destination.id == "settings")
            continue;
        // The buttons are on the "more" page, so each round has to end with the back click or the
        // next one would not find its button.
        app.click("more-" + destination.id);
        EXPECT_EQ(app.location(), destination.location());
        auto* page = qobject_cast<ScreenPage*>(app.currentPage());
        // The cast gives null for a page of another type, and title() is read right after.
        ASSERT_TRUE(page) << destination.id.toStdString();
        EXPECT_EQ(page->title(), destination.title);
        app.click("page-back");
        EXPECT_EQ(app.location(), "/more");
    }
}

TEST(Shell, SwitchesBetweenTheNarrowAndTheWideMenuAt840Pixels) {
    AppFixture app;
    app.useThisDevice();
    // 839 is the last narrow width and 840 the first wide one, so both sides of the limit are
    // tried.
    app.resize(839);
    EXPECT_FALSE(app.isShown("shell-wide"));
    EXPECT_TRUE(app.isShown("shell-narrow"));
    EXPECT_FALSE(app.isShown("shell-menu-list"));

    app.click("shell-menu");
    EXPECT_TRUE(app.isShown("shell-menu-list"));
    app.click("menu-analytics");
    EXPECT_EQ(app.location(), "/analytics");
    EXPECT_FALSE(app.isShown("shell-menu-list")) << "choosing a section closes the list";
    EXPECT_TRUE(app.router().shell()->hasFocus()) << "the shell takes the keyboard back";

    // Widening with the list open must close it for good. If it were merely hidden, it would be
    // there again at 839.
    app.click("shell-menu");
    app.resize(840);
    EXPECT_TRUE(app.isShown("shell-wide"));
    EXPECT_FALSE(app.isShown("shell-narrow"));
    EXPECT_FALSE(app.isShown("shell-menu-list"));
    app.resize(839);
    EXPECT_FALSE(app.isShown("shell-menu-list")) << "the list starts closed again";
}

TEST(Shell, CtrlNOpensANewOperationOnlyOnTheOperationsList) {
    AppFixture app;
    app.useThisDevice();
    struct Case {
        QString location;
        QString after;
    };
    const QList<Case> cases = {
        {"/transactions", "/transactions/new"},
        {"/transactions?from=2024-03-01&to=2024-03-31", "/transactions/new"},
        // An open form (a form for a missing operation would close itself and land on the list).
        {"/transactions/new?type=income", "/transactions/new?type=income"},
        {"/", "/"},
        {"/more/settings", "/more/settings"},
    };
    // Every case starts with its own go(), so none depends on where the one before ended. The
    // query of the list does not stop the shortcut, and an open form keeps its "type=income",
    // which a new form would have lost.
    for (const Case& c : cases) {
        app.go(c.location);
        app.key(Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(app.location(), c.after) << c.location.toStdString();
    }
    // The shortcut works from a fresh start, without a click first.
    app.go("/transactions");
    app.restart();
    // In a test run the choice of this device does not outlive the restart, so it is made again.
    app.useThisDevice();
    app.click("nav-transactions");
    app.key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(app.location(), "/transactions/new");
}

TEST(Access, ThisDeviceLeadsHomeAndIsRememberedUntilBackToSignIn) {
    AppFixture::Options options;
    options.testRun = false; // the choice lives in the preferences file, as for a user
    AppFixture app(options);
    EXPECT_EQ(app.location(), "/access");
    app.useThisDevice();
    EXPECT_EQ(app.location(), "/");
    EXPECT_TRUE(app.isShown("shell-wide"));

    // No useThisDevice() after this restart: reaching "/" shows that the choice was read back from
    // the preferences.
    app.restart();
    EXPECT_EQ(app.location(), "/");
    EXPECT_EQ(app.providers().accessModeProvider.read(), AccessMode::local);

    app.go("/more/settings");
    app.click("settings-back-to-sign-in");
    EXPECT_EQ(app.location(), "/access");
    EXPECT_EQ(app.router().shell(), nullptr);
    // The second restart tells forgetting from merely leaving: had the saved choice survived the
    // button, the app would open at "/" again.
    app.restart();
    EXPECT_EQ(app.location(), "/access");
}

TEST(Access, UnderTheTestRunnerTheChoiceIsNotWrittenToPreferences) {
    AppFixture app;
    // The default options count as a test run, so the file must not even be created, and the
    // restart has nothing to remember.
    app.useThisDevice();
    EXPECT_FALSE(QFile::exists(app.home().preferencesFile()));
    app.restart();
    EXPECT_EQ(app.location(), "/access");
}
