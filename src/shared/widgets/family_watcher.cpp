#include "shared/widgets/family_watcher.h"

#include "core/calendar_date.h"

namespace vovavev {

namespace {

// Never longer than a minute between looks at the clock; a little past midnight, so the new day is
// there when the timer fires.
constexpr qint64 longestWaitMs = 60'000;
constexpr qint64 pastMidnightMs = 20;

} // namespace

TodayWatch::TodayWatch(const Clock& clock, QObject* parent)
    : QObject(parent), m_clock(clock), m_today(todayIso(clock.now())) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TodayWatch::check);
    arm();
}

void TodayWatch::check() {
    const QString today = todayIso(m_clock.now());
    arm();
    if (today == m_today)
        return;
    m_today = today;
    emit dayChanged(m_today);
}

void TodayWatch::arm() {
    const QDateTime now = m_clock.now().toLocalTime();
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0));
    const qint64 wait = qBound<qint64>(0, now.msecsTo(midnight), longestWaitMs - pastMidnightMs);
    m_timer.start(std::chrono::milliseconds(wait + pastMidnightMs));
}

} // namespace vovavev
