#pragma once

#include "core/clock.h"
#include "state/future_provider.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

namespace vovavev {

// Today (an ISO day) by a clock, kept current: the clock is read again at the next midnight, at least
// once a minute (a machine that slept misses its timers) and whenever check() is called; dayChanged()
// tells when the day has turned.
class TodayWatch final : public QObject {
    Q_OBJECT
public:
    explicit TodayWatch(const Clock& clock, QObject* parent = nullptr);

    const QString& today() const { return m_today; }
    // Reads the clock now; emits dayChanged() when the day is another than before.
    void check();

signals:
    void dayChanged(const QString& today);

private:
    void arm();

    const Clock& m_clock;
    QString m_today;
    QTimer m_timer;
};

// Keeps a screen on the member of a provider family that its day and its query select, and calls it
// back on every change of that member. The key is made from today (by the Providers' clock) by keyOf;
// when the day turns, midnight included, or the screen calls rekey() after its own query changed, the
// watcher moves to the member of the new key and calls back at once.
//
//     // in the constructor; `today` is the current ISO day:
//     m_balances = new FamilyWatcher(m_providers.clock(), m_providers.accountListProvider,
//                                    [](const QString& today) { return today; }, this);
//     m_balances->onChange([this](const AsyncValue<QList<AccountBalance>>& state) { show(state); });
//     ...
//     m_page = 2;
//     m_operations->rekey();   // keyOf reads m_page
//
// onChange() calls back once right away. The screen may read the current state with read() at any time.
// When the parent is a widget, nothing is read while a page or section around it is hidden: a section
// stays built once visited, and a list nobody is looking at must not be worked out (nor again after
// every write). The callback comes when the widget is shown, with the member of that moment. A widget that
// hid itself is still called back. Showing the widget again also looks at the clock.
template <typename Key, typename T> class FamilyWatcher final : public QObject {
public:
    using KeyOf = std::function<Key(const QString& today)>;
    using Changed = std::function<void(const AsyncValue<T>&)>;

    FamilyWatcher(const Clock& clock, FutureFamily<Key, T>& family, KeyOf keyOf, QObject* parent)
        : QObject(parent), m_family(family), m_keyOf(std::move(keyOf)), m_day(new TodayWatch(clock, this)) {
        QObject::connect(m_day, &TodayWatch::dayChanged, this, [this] { rekey(); });
        if (parent && parent->isWidgetType())
            parent->installEventFilter(this);
    }

    void onChange(Changed changed) {
        m_changed = std::move(changed);
        rekey();
        notify();
    }

    // Works the key out again (the screen's query changed); moves to that member and calls back when
    // the key is another one.
    void rekey() {
        Key key = m_keyOf(m_day->today());
        if (m_key && *m_key == key && m_member)
            return;
        if (m_member)
            QObject::disconnect(m_member, nullptr, this, nullptr);
        m_key = std::move(key);
        FutureProvider<T>& member = m_family(*m_key);
        m_member = &member;
        QObject::connect(&member, &ProviderBase::changed, this, [this] { notify(); });
        notify();
    }

    // The state of the watched member (reading starts its computation).
    const AsyncValue<T>& read() {
        if (!m_key)
            rekey();
        return m_family(*m_key).read();
    }

    const Key& key() {
        if (!m_key)
            rekey();
        return *m_key;
    }
    const QString& today() const { return m_day->today(); }
    TodayWatch& todayWatch() const { return *m_day; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Show) {
            m_day->check();
            if (m_pending)
                notify();
        }
        return false;
    }

private:
    // Hidden because a page or section around it is: a widget that hid itself (a block with nothing to
    // show yet) must still hear about its data, or it could never show itself again.
    bool hidden() const {
        const QObject* owner = parent();
        if (!owner || !owner->isWidgetType())
            return false;
        const auto* widget = static_cast<const QWidget*>(owner);
        const bool hidSelf = widget->testAttribute(Qt::WA_WState_ExplicitShowHide) &&
                             widget->testAttribute(Qt::WA_WState_Hidden);
        return !widget->isVisible() && !hidSelf;
    }

    void notify() {
        if (!m_changed || !m_key)
            return;
        m_pending = hidden();
        if (!m_pending)
            m_changed(read());
    }

    FutureFamily<Key, T>& m_family;
    KeyOf m_keyOf;
    TodayWatch* m_day;
    std::optional<Key> m_key;
    QPointer<ProviderBase> m_member;
    Changed m_changed;
    bool m_pending = false; // a change came while the widget was hidden
};

} // namespace vovavev
