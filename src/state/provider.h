#pragma once

#include <QObject>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vovavev {

// What every provider has in common: a change signal, and the providers it watches. When a watched
// provider changes, this one is worked out again (a value is made anew, a future computes again).
class ProviderBase : public QObject {
    Q_OBJECT
public:
    explicit ProviderBase(std::initializer_list<ProviderBase*> watches = {});

    void watch(ProviderBase& dependency);

    // How many connections listen to changed().
    int receiverCount() const { return receivers(SIGNAL(changed())); }

    // Whether this provider holds data read from somewhere (a future, a family of futures), which a write
    // must make read again; made objects and plain state do not.
    virtual bool holdsReadData() const { return false; }
    // After a write: read again at once, or (whenRead) when next read. Nothing for the others.
    virtual void refresh(bool whenRead) { (void)whenRead; }
    // After refresh(true): lets go of the data read before while nobody has asked for it again, for
    // values that hold a whole ledger and would otherwise keep the old one beside the new one.
    virtual void releaseStale() {}

signals:
    void changed();

protected:
    virtual void dependencyChanged() {}
};

// Every provider made on this thread while it lives, in the order they were made: the provider
// container keeps one over its own construction, so a test can walk all its members.
class ProviderCollection {
public:
    ProviderCollection();
    ~ProviderCollection();
    ProviderCollection(const ProviderCollection&) = delete;
    ProviderCollection& operator=(const ProviderCollection&) = delete;

    // Stops collecting; providers made later (members of families) are not listed.
    void stop();
    const std::vector<ProviderBase*>& providers() const { return m_providers; }

private:
    std::vector<ProviderBase*> m_providers;
    std::vector<ProviderBase*>* m_previous = nullptr;
    bool m_collecting = true;
};

// One object made on first read and kept until a watched provider changes; the old object is then
// released (which is how the database gets closed) and the next read makes a new one.
template <typename T> class ValueProvider final : public ProviderBase {
public:
    using Factory = std::function<std::shared_ptr<T>()>;

    explicit ValueProvider(Factory factory = {}, std::initializer_list<ProviderBase*> watches = {})
        : ProviderBase(watches), m_factory(std::move(factory)) {}

    T& read() { return *shared(); }

    // For work handed to another thread, so the object outlives a recomputation that races it.
    std::shared_ptr<T> shared() {
        if (!m_value) {
            if (m_making)
                throw std::logic_error("a provider was read while it was being made");
            if (!m_factory)
                throw std::logic_error("a provider has no factory");
            m_making = true;
            try {
                m_value = m_factory();
            } catch (...) {
                m_making = false;
                throw;
            }
            m_making = false;
        }
        return m_value;
    }

    bool isMade() const { return m_value != nullptr; }

    void invalidate() {
        // Release first: dependants made anew must not meet the old object.
        std::shared_ptr<T> old = std::move(m_value);
        m_value.reset();
        old.reset();
        emit this->changed();
    }

    // For a provider whose object the window side makes (the router), set once at start.
    void setFactory(Factory factory) { m_factory = std::move(factory); }

protected:
    void dependencyChanged() override { invalidate(); }

private:
    Factory m_factory;
    std::shared_ptr<T> m_value;
    bool m_making = false;
};

} // namespace vovavev
