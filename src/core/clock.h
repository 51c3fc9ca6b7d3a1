#pragma once

#include <QDateTime>

namespace vovavev {

// Where "now" comes from. The program uses the system clock; tests hand in a fixed one.
class Clock {
public:
    virtual ~Clock() = default;
    // The current moment; callers convert to UTC for stamps or to local time for days.
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime moment) : m_moment(std::move(moment)) {}
    QDateTime now() const override { return m_moment; }
    void set(QDateTime moment) { m_moment = std::move(moment); }

private:
    QDateTime m_moment;
};

} // namespace vovavev
