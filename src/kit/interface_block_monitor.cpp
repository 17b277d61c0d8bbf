#include "kit/interface_block_monitor.h"

#include "common/log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaEnum>

#include <array>
#include <mutex>
#include <optional>

namespace lumora {

namespace {

constexpr std::chrono::milliseconds kBeatInterval{5};
// The watcher looks this often; a block is sampled from its second missed beat on.
constexpr std::chrono::milliseconds kSampleInterval{1};

qint64 nanosecondsNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString eventName(int type)
{
    const char* key = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    return key ? QString::fromLatin1(key) : QStringLiteral("event %1").arg(type);
}

} // namespace

// What the interface thread is delivering, written by it at every event and read by the watcher.
// The three fields are read apart, so a sample taken just as an event starts may mix two events: one
// odd sample among the many of a long block does not change what the block is reported as.
class BlockSampler {
public:
    struct Activity {
        const char* receiver = nullptr; // class names: static strings of the meta-objects
        const char* owner = nullptr;
        int event = 0;
        bool operator==(const Activity&) const = default;
    };

    void enter(const Activity& a)
    {
        m_receiver.store(a.receiver, std::memory_order_relaxed);
        m_owner.store(a.owner, std::memory_order_relaxed);
        m_event.store(a.event, std::memory_order_relaxed);
    }

    void beat(qint64 now) { m_lastBeat.store(now, std::memory_order_release); }
    qint64 lastBeat() const { return m_lastBeat.load(std::memory_order_acquire); }

    // Watcher thread: one more sample of what is running now.
    void sample()
    {
        const Activity now{m_receiver.load(std::memory_order_relaxed), m_owner.load(std::memory_order_relaxed),
                           m_event.load(std::memory_order_relaxed)};
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (Count& c : m_counts) {
            if (c.samples == 0 || c.activity == now) {
                c.activity = now;
                ++c.samples;
                return;
            }
        }
    }

    // Interface thread: the activity seen most often since the last call, and a fresh start.
    std::optional<Activity> takeMostSampled()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const Count* best = nullptr;
        for (const Count& c : m_counts) {
            if (c.samples > 0 && (!best || c.samples > best->samples))
                best = &c;
        }
        std::optional<Activity> result;
        if (best)
            result = best->activity;
        m_counts = {};
        return result;
    }

private:
    struct Count {
        Activity activity;
        int samples = 0;
    };

    std::atomic<const char*> m_receiver{nullptr};
    std::atomic<const char*> m_owner{nullptr};
    std::atomic<int> m_event{0};
    std::atomic<qint64> m_lastBeat{0};
    std::mutex m_mutex;
    std::array<Count, 16> m_counts{}; // a block's distinct activities beyond these are not counted
};

namespace {

// "MetaCall to lumora::SceneSidebar", "Timer to QTimer of lumora::EditorSession".
QString describe(const BlockSampler::Activity& a)
{
    if (!a.receiver)
        return {};
    QString what = eventName(a.event) + QStringLiteral(" to ") + QString::fromLatin1(a.receiver);
    if (a.owner)
        what += QStringLiteral(" of ") + QString::fromLatin1(a.owner);
    return what;
}

} // namespace

InterfaceBlockMonitor::InterfaceBlockMonitor(std::chrono::milliseconds threshold, QObject* parent)
    : QObject(parent), m_threshold(threshold), m_sampler(std::make_unique<BlockSampler>())
{
    m_lastBeat = std::chrono::steady_clock::now();
    m_sampler->beat(nanosecondsNow());
    QCoreApplication::instance()->installEventFilter(this);
    m_heartbeat.setTimerType(Qt::PreciseTimer);
    m_heartbeat.setInterval(kBeatInterval);
    connect(&m_heartbeat, &QTimer::timeout, this, &InterfaceBlockMonitor::beat);
    m_heartbeat.start();
    m_watcher = std::thread([this] { watch(); });
}

InterfaceBlockMonitor::~InterfaceBlockMonitor()
{
    m_stop.store(true);
    m_watcher.join();
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

InterfaceBlockMonitor* InterfaceBlockMonitor::startFromEnvironment()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("LUMORA_BLOCK_LOG_MS", &ok);
    if (!ok || ms <= 0 || !QCoreApplication::instance())
        return nullptr;
    log::info(QStringLiteral("Perf"), QStringLiteral("Logging interface blocks over %1 ms").arg(ms));
    return new InterfaceBlockMonitor(std::chrono::milliseconds(ms), QCoreApplication::instance());
}

void InterfaceBlockMonitor::reset()
{
    m_longestMs = 0;
    m_longestActivity.clear();
    m_sampler->takeMostSampled();
}

bool InterfaceBlockMonitor::eventFilter(QObject* watched, QEvent* event)
{
    // A timer's own class says nothing; the object it belongs to says what the timer was for.
    const QObject* owner = watched->parent();
    m_sampler->enter({watched->metaObject()->className(), owner ? owner->metaObject()->className() : nullptr,
                      int(event->type())});
    return false;
}

void InterfaceBlockMonitor::beat()
{
    const auto now = std::chrono::steady_clock::now();
    const qint64 late =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - m_lastBeat - kBeatInterval).count();
    m_lastBeat = now;
    m_sampler->beat(nanosecondsNow());
    const std::optional<BlockSampler::Activity> activity = m_sampler->takeMostSampled();
    const bool logged = late >= m_threshold.count();
    if (late <= m_longestMs && !logged)
        return;
    const QString what = activity ? describe(*activity) : QString();
    if (late > m_longestMs) {
        m_longestMs = late;
        m_longestActivity = what;
    }
    if (!logged)
        return;
    log::warn(QStringLiteral("Perf"), QStringLiteral("Interface blocked for %1 ms").arg(late) +
                                          (what.isEmpty() ? QString() : QStringLiteral(" (mostly ") + what + u')'));
    Q_EMIT blocked(late, what);
}

void InterfaceBlockMonitor::watch()
{
    const qint64 lateAfter = std::chrono::nanoseconds(2 * kBeatInterval).count();
    while (!m_stop.load()) {
        std::this_thread::sleep_for(kSampleInterval);
        if (nanosecondsNow() - m_sampler->lastBeat() > lateAfter)
            m_sampler->sample();
    }
}

} // namespace lumora
