#pragma once

#include "app/ridevev_udu.h"
#include "core/clock.h"
#include "data/database_provider.h"
#include "shared/navigation/app_router.h"
#include "support/scoped_data_home.h"

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>

namespace vovavev::test {

// Types the text into the widget one key at a time, as the keyboard would; unlike QTest::keyClicks it
// takes any character (Cyrillic, "−", "₽").
void typeInto(QWidget* widget, const QString& text);

// Runs the event loop until the program is quiet: no database or background task queued or running, no
// posted event or zero-time timer left, deferred deletes done, and that twice in a row. Timers with a real
// delay (a search pause, a progress delay) and network replies are not waited for: wait for what they
// bring with waitFor(). A program that never goes quiet within the timeout fails the test.
// The timeout is far more than any step of a test takes, even on a loaded machine.
void waitForQuiet(int timeoutMs = 10000);

// The real program (providers, router, shell, window) over a temporary data folder, on a fixed clock,
// shown on the test platform. Screens are found and driven by their element keys (objectName).
//
//     AppFixture app;                 // the sign-in page of a new user
//     app.useThisDevice();            // the home section
//     app.go("/more/settings");
//     app.click("settings-theme-dark");
//     EXPECT_EQ(app.window().brightness(), Brightness::dark);
//     app.restart();                  // the same folders, a new run of the program
class AppFixture {
public:
    struct Options {
        // Identity stores in memory, as under the test runner; false keeps them in vovavev.conf of the
        // temporary configuration folder, so they survive restart().
        bool testRun = true;
        QDateTime now = QDateTime(QDate(2024, 3, 9), QTime(12, 0));
        // What the desktop prefers.
        Brightness system = Brightness::light;
        QSize size{1100, 760};
    };

    AppFixture();
    explicit AppFixture(Options options);
    ~AppFixture();
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;

    // Ends this run of the program and starts another over the same folders.
    void restart();

    Providers& providers() const { return *m_providers; }
    AppRouter& router() const { return m_window->router(); }
    RidevevUdu& window() const { return *m_window; }
    FixedClock& clock() const { return *m_clock; }
    const ScopedDataHome& home() const { return m_home; }

    // The widget with that key, preferring one that is shown; null when there is none.
    template <typename W = QWidget> W* find(const QString& key) const {
        return qobject_cast<W*>(findWidget(key));
    }
    // Like find(), but a missing widget fails the test.
    template <typename W = QWidget> W* get(const QString& key) const {
        W* widget = find<W>(key);
        if (!widget)
            reportMissing(key);
        return widget;
    }
    bool isShown(const QString& key) const;
    // Whether a shown label (anywhere in the window) has exactly this text.
    bool showsText(const QString& text) const;
    // The title of the page shown, and the texts of its visible labels in the order they were made.
    QString pageTitle() const;
    QStringList shownTexts() const;
    // The text a label, a button or a line edit with that key shows.
    QString text(const QString& key) const;

    // A left click in the middle of the widget, then the event loop runs.
    void click(const QString& key);
    void click(QWidget* widget);
    // Types into the widget with that key (a line edit), as the keyboard would.
    void type(const QString& key, const QString& text);
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    bool go(const QString& location);
    bool push(const QString& location);
    QString location() const;
    QWidget* currentPage() const;
    QString lastSnackMessage() const;

    // Chooses "На этом устройстве" on the sign-in page and waits for the home section.
    void useThisDevice();
    void resize(int width, int height = 760);

    // Runs the event loop until the condition holds (false after the timeout).
    bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000) const;
    // waitForQuiet(): every action helper above ends with it, so a test calls it only after driving
    // the program some other way, or before it checks that nothing (more) happens.
    void settle() const { waitForQuiet(); }

    QImage screenshot() const;

private:
    void startProgram();
    void stopProgram();
    QWidget* findWidget(const QString& key) const;
    static void reportMissing(const QString& key);

    Options m_options;
    ScopedDataHome m_home;
    std::shared_ptr<FixedClock> m_clock;
    std::unique_ptr<Providers> m_providers;
    std::unique_ptr<RidevevUdu> m_window;
};

} // namespace vovavev::test
