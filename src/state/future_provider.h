#pragma once

#include "state/async_value.h"
#include "state/provider.h"

#include <QException>
#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <list>
#include <memory>
#include <vector>

namespace vovavev {

// The message of a failure, for screens and tests.
QString failureMessage(const std::exception_ptr& error);

// State computed asynchronously by build(), on first read and again after invalidate() or a change of a
// watched provider. Recomputations asked for in one turn of the event loop run once. A result that
// arrives after a newer computation was asked for is dropped.
template <typename T> class AsyncNotifier : public ProviderBase {
public:
    const AsyncValue<T>& read() {
        if (!m_started) {
            m_started = true;
            start();
        } else if (m_stale) {
            m_stale = false;
            schedule();
        }
        return m_state;
    }

    // The state without starting a computation.
    const AsyncValue<T>& peek() const { return m_state; }

    bool holdsReadData() const override { return true; }
    void refresh(bool whenRead) override {
        if (whenRead)
            markStale();
        else
            invalidate();
    }

    void releaseStale() override {
        if (m_stale)
            m_state.data.reset();
    }

    void invalidate() {
        if (!m_started)
            return;
        m_stale = false;
        ++m_generation;
        m_state.loading = true;
        schedule();
        emit this->changed();
    }

    // Like invalidate(), but the computation waits for the next read(): readers are told (changed()) and
    // the ones still shown read again, while a state nobody reads any more costs nothing.
    void markStale() {
        if (!m_started || m_stale)
            return;
        m_stale = true;
        ++m_generation;
        m_state.loading = true;
        emit this->changed();
    }

protected:
    explicit AsyncNotifier(std::initializer_list<ProviderBase*> watches = {}) : ProviderBase(watches) {}

    virtual QFuture<T> build() = 0;

    // Replaces the state at once; a computation still running is dropped.
    void setData(T value) {
        m_started = true;
        m_stale = false;
        ++m_generation;
        m_state.loading = false;
        m_state.data = std::move(value);
        m_state.error = nullptr;
        m_state.errorMessage.clear();
        emit this->changed();
    }

    void dependencyChanged() override { invalidate(); }

private:
    // Recomputations asked for in one turn of the event loop run once.
    void schedule() {
        if (m_scheduled)
            return;
        m_scheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_scheduled = false;
            start();
        });
    }

    void start() {
        m_stale = false;
        const quint64 generation = ++m_generation;
        m_state.loading = true;
        QFuture<T> future;
        try {
            future = build();
        } catch (...) {
            future = QtFuture::makeExceptionalFuture<T>(std::current_exception());
        }
        auto* watcher = new QFutureWatcher<T>(this);
        QObject::connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
            watcher->deleteLater();
            if (generation == m_generation)
                finish(watcher->future());
        });
        watcher->setFuture(future);
    }

    void finish(QFuture<T> future) {
        m_state.loading = false;
        try {
            future.waitForFinished(); // rethrows a failure of the computation
            if (future.resultCount() == 0)
                throw std::runtime_error("the computation was cancelled");
            m_state.data = future.result();
            m_state.error = nullptr;
            m_state.errorMessage.clear();
        } catch (const QUnhandledException& unhandled) {
            fail(unhandled.exception() ? unhandled.exception() : std::current_exception());
        } catch (...) {
            fail(std::current_exception());
        }
        emit this->changed();
    }

    void fail(std::exception_ptr error) {
        m_state.data.reset();
        m_state.error = error;
        m_state.errorMessage = failureMessage(error);
    }

    AsyncValue<T> m_state;
    quint64 m_generation = 0;
    bool m_started = false;
    bool m_scheduled = false;
    bool m_stale = false;
};

// A future computed by a function, typically on the database worker.
template <typename T> class FutureProvider final : public AsyncNotifier<T> {
public:
    using Compute = std::function<QFuture<T>()>;

    explicit FutureProvider(Compute compute, std::initializer_list<ProviderBase*> watches = {})
        : AsyncNotifier<T>(watches), m_compute(std::move(compute)) {}

protected:
    QFuture<T> build() override { return m_compute(); }

private:
    Compute m_compute;
};

// One future per argument value (found by hash, compared with ==). Invalidating the family, or a change of
// what it watches, makes every member that was read compute again on its next read. The family keeps the
// members someone watches (connected to changed()) and the few used last; older ones are let go, so
// browsing many pages, searches or days does not pile up members. A reference to a member is therefore
// only good until the family is next asked for another argument, unless it is watched.
template <typename Arg, typename T> class FutureFamily final : public ProviderBase {
public:
    using Compute = std::function<QFuture<T>(const Arg&)>;

    // Members nobody watches that are kept, the most recently used first.
    static constexpr int keptUnwatched = 8;

    explicit FutureFamily(Compute compute, std::initializer_list<ProviderBase*> watches = {})
        : ProviderBase(watches), m_compute(std::move(compute)) {}

    FutureProvider<T>& operator()(const Arg& arg) {
        const auto found = m_index.constFind(arg);
        if (found != m_index.constEnd()) {
            m_members.splice(m_members.begin(), m_members, *found);
            return *m_members.front().member;
        }
        auto member = std::make_unique<FutureProvider<T>>([this, arg] { return m_compute(arg); });
        QObject::connect(member.get(), &ProviderBase::changed, this, &ProviderBase::changed);
        m_members.push_front({arg, std::move(member)});
        m_index.insert(arg, m_members.begin());
        trim();
        return *m_members.front().member;
    }

    // Members are computed again when they are next read: only those still on screen are worth reading
    // again.
    void invalidate() {
        // Marking a member tells its watchers at once, and a watcher may read the family again, which
        // moves members to the front or lets old ones go: walk a copy of the list.
        std::vector<QPointer<FutureProvider<T>>> members;
        members.reserve(m_members.size());
        for (auto& entry : m_members)
            members.emplace_back(entry.member.get());
        for (const auto& member : members)
            if (member)
                member->markStale();
    }

    // How many members the family holds now.
    qsizetype memberCount() const { return qsizetype(m_members.size()); }

    bool holdsReadData() const override { return true; }
    void refresh(bool) override { invalidate(); }
    void releaseStale() override {
        for (auto& entry : m_members)
            entry.member->releaseStale();
    }

protected:
    void dependencyChanged() override { invalidate(); }

private:
    struct Entry {
        Arg arg;
        std::unique_ptr<FutureProvider<T>> member;
    };

    void trim() {
        int unwatched = 0;
        for (auto it = m_members.begin(); it != m_members.end();) {
            // The family's own connection is one receiver; any other is a reader.
            if (it->member->receiverCount() > 1 || ++unwatched <= keptUnwatched) {
                ++it;
                continue;
            }
            m_index.remove(it->arg);
            FutureProvider<T>* gone = it->member.release();
            QObject::disconnect(gone, nullptr, this, nullptr);
            gone->deleteLater(); // it may be in the middle of telling its change
            it = m_members.erase(it);
        }
    }

    Compute m_compute;
    std::list<Entry> m_members; // most recently used first
    QHash<Arg, typename std::list<Entry>::iterator> m_index;
};

} // namespace vovavev
