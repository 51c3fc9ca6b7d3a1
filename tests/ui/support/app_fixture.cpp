#include "ui/support/app_fixture.h"

#include "data/database/worker_activity.h"
#include "shared/widgets/screen_page.h"
#include "shared/widgets/snack_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace vovavev::test {

void typeInto(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        const bool ascii = ch.unicode() < 128 && ch.isPrint();
        // An ASCII character gets the code of its capital, so both "a" and "A" go out as 0x41 and
        // only the text differs. Other characters go out as Key_unknown; a line edit inserts the
        // event's text, so they still arrive.
        const Qt::Key key = ascii ? Qt::Key(ch.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Press, widget, key, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, key, QString(ch), Qt::NoModifier);
    }
}

AppFixture::AppFixture() : AppFixture(Options{}) {}

// m_clock reads m_options.now, so m_options has to stay declared before it: members are built in
// declaration order, and the parameter has been moved from by then.
AppFixture::AppFixture(Options options)
    : m_options(std::move(options)), m_clock(std::make_shared<FixedClock>(m_options.now)) {
    startProgram();
}

AppFixture::~AppFixture() {
    stopProgram();
}

void AppFixture::startProgram() {
    ProvidersOptions providerOptions;
    providerOptions.clock = m_clock;
    providerOptions.testRun = m_options.testRun;
    providerOptions.preferencesFile = m_home.preferencesFile();
    m_providers = std::make_unique<Providers>(providerOptions);
    // The window takes the providers by reference, so they must exist first and outlive it.
    m_window = std::make_unique<RidevevUdu>(*m_providers, m_options.system);
    m_window->resize(m_options.size);
    m_window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    settle();
}

void AppFixture::stopProgram() {
    // Reverse of the order in startProgram(): the window goes while the providers it was given
    // still exist.
    m_window.reset();
    m_providers.reset();
    // Pages dropped with deleteLater go before the next run starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void AppFixture::restart() {
    stopProgram();
    startProgram();
}

QWidget* AppFixture::findWidget(const QString& key) const {
    QWidget* any = nullptr;
    const auto candidates = m_window->findChildren<QWidget*>(key);
    for (QWidget* widget : candidates) {
        if (widget->isVisible())
            return widget;
        // The first hidden match is kept as a fallback, so a key that exists only on a hidden page
        // is still found, and isShown() can then answer false.
        if (!any)
            any = widget;
    }
    return any;
}

void AppFixture::reportMissing(const QString& key) {
    ADD_FAILURE() << "no widget with the key " << key.toStdString();
}

bool AppFixture::isShown(const QString& key) const {
    QWidget* widget = findWidget(key);
    return widget && widget->isVisible();
}

bool AppFixture::showsText(const QString& text) const {
    const auto labels = m_window->findChildren<QLabel*>();
    return std::any_of(labels.begin(), labels.end(),
                       [&](QLabel* l) { return l->isVisible() && l->text() == text; });
}

QString AppFixture::pageTitle() const {
    auto* page = qobject_cast<ScreenPage*>(currentPage());
    return page ? page->title() : QString();
}

QStringList AppFixture::shownTexts() const {
    QStringList texts;
    for (QLabel* label : currentPage()->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty())
            texts << label->text();
    return texts;
}

QString AppFixture::text(const QString& key) const {
    QWidget* widget = get(key);
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    // A null widget was already reported by get(); only one of another kind adds a failure here.
    if (widget)
        ADD_FAILURE() << key.toStdString() << " shows no text";
    return {};
}

void AppFixture::click(const QString& key) {
    click(get(key));
}

void AppFixture::click(QWidget* widget) {
    if (!widget)
        return;
    EXPECT_TRUE(widget->isVisible()) << widget->objectName().toStdString() << " is not shown";
    // The click goes through the window to whatever is at that point: a page filled a moment ago must
    // be laid out first, or the point is where the widget is not yet.
    for (int round = 0; round < 3; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    settle();
}

void AppFixture::type(const QString& key, const QString& text) {
    QWidget* widget = get(key);
    if (!widget)
        return;
    // typeInto() sends to the widget directly; the focus is for what follows, since key() goes to
    // the focused widget.
    widget->setFocus(Qt::OtherFocusReason);
    typeInto(widget, text);
    settle();
}

void AppFixture::key(int key, Qt::KeyboardModifiers modifiers) {
    // The window system hands keys to an open pop-up (a menu has no focus widget of its own).
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : m_window.get();
    if (QWidget* popup = QApplication::activePopupWidget())
        target = popup->focusWidget() ? popup->focusWidget() : popup;
    QTest::keyClick(target, Qt::Key(key), modifiers);
    settle();
}

bool AppFixture::go(const QString& location) {
    // The router's answer is taken before settling, so a later change of page shows in location(),
    // not in the result.
    const bool went = router().go(location);
    settle();
    return went;
}

bool AppFixture::push(const QString& location) {
    const bool pushed = router().push(location);
    settle();
    return pushed;
}

QString AppFixture::location() const {
    return router().location();
}

QWidget* AppFixture::currentPage() const {
    return router().currentPage();
}

QString AppFixture::lastSnackMessage() const {
    return m_window->snackBar().lastMessage();
}

void AppFixture::useThisDevice() {
    click(QStringLiteral("access-local"));
    EXPECT_TRUE(waitFor([this] { return location() == QLatin1String("/"); })) << location().toStdString();
    // waitFor() stops as soon as the location matches; the page there may still be loading.
    settle();
}

void AppFixture::resize(int width, int height) {
    m_window->resize(width, height);
    settle();
}

bool AppFixture::waitFor(const std::function<bool()>& condition, int timeoutMs) const {
    return QTest::qWaitFor(condition, timeoutMs);
}

namespace {

// Counts the events delivered on the window thread while it is installed on the application.
class EventTally : public QObject {
public:
    EventTally() { QCoreApplication::instance()->installEventFilter(this); }
    ~EventTally() override { QCoreApplication::instance()->removeEventFilter(this); }

    int count = 0;
    QEvent::Type last = QEvent::None;
    QString lastReceiver;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        ++count;
        last = event->type();
        // Kept as text, since the receiver may be deleted before the failure message is built.
        lastReceiver =
            QString::fromLatin1(receiver->metaObject()->className()) + ' ' + receiver->objectName();
        return false;
    }
};

// Whether no work is queued or running on the threads the program computes on: the database workers and
// the shared pool that background reading of files uses. waitForDone(0) only looks, and counts a task
// handed to a sleeping thread that has not woken yet, which activeThreadCount() misses.
bool backgroundIdle() {
    return databaseWorkersIdle() && QThreadPool::globalInstance()->waitForDone(0);
}

} // namespace

void waitForQuiet(int timeoutMs) {
    EventTally tally;
    const QDeadlineTimer deadline(timeoutMs);
    int quietRounds = 0;
    while (quietRounds < 2) {
        // A task that ends during the pass may post its result after the loop has looked. Asking
        // before as well as after means such a pass does not count as quiet, and the next one can
        // deliver the result.
        const bool idleBefore = backgroundIdle();
        tally.count = 0;
        // One pass of the loop: posted events, zero-time timers and window events; then what was
        // dropped with deleteLater, which a loop run from here never reaches on its own.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool idle = idleBefore && backgroundIdle();
        // A busy thread or a single event starts the count over: quiet, one event, quiet, quiet
        // gives 1, 0, 1, 2 and ends the loop. Deferred deletes pass through the tally too, so a
        // pass that deletes something is not quiet.
        quietRounds = idle && tally.count == 0 ? quietRounds + 1 : 0;
        // The deadline is looked at only after a pass that was not quiet, so a program that has
        // just calmed down gets its second pass even when time is up.
        if (quietRounds == 0 && deadline.hasExpired()) {
            ADD_FAILURE() << "the program is not quiet after " << timeoutMs
                          << " ms: " << (databaseWorkersIdle() ? "" : "a database task is unfinished; ")
                          << (QThreadPool::globalInstance()->activeThreadCount() == 0
                                  ? ""
                                  : "a background task runs; ")
                          << (tally.count == 0 ? std::string()
                                               : "events keep coming, the last one of type " +
                                                     std::to_string(int(tally.last)) + " to " +
                                                     tally.lastReceiver.toStdString());
            return;
        }
        // Only a thread is busy: let it run instead of spinning.
        if (!idle && tally.count == 0)
            QThread::usleep(500);
    }
}

QImage AppFixture::screenshot() const {
    return m_window->grab().toImage();
}

} // namespace vovavev::test
