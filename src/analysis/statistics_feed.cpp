#include "analysis/statistics_feed.h"

#include "editor/script_store.h"

#include <QMetaObject>

namespace lumora {

namespace {

struct Inputs {
    std::optional<QString> content;
    QList<SceneEntity> scenes;
    QList<CharacterEntity> characters;
    QList<LocationEntity> locations;

    ScriptStatistics compute() const { return computeScriptStatistics(content, scenes, characters, locations); }
};

Inputs inputsOf(const ScriptStore& store)
{
    // Without an open script there is nothing to count, whatever text the store still holds.
    if (!store.activeScriptId())
        return {};
    return Inputs{store.editorContent(), store.scenes(), store.characters(), store.locations()};
}

} // namespace

StatisticsFeed::StatisticsFeed(ScriptStore& store, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_store(store), m_scheduler(scheduler)
{
    for (auto signal : {&ScriptStore::editorContentChanged, &ScriptStore::scenesChanged, &ScriptStore::charactersChanged,
                        &ScriptStore::locationsChanged})
        connect(&m_store, signal, this, &StatisticsFeed::inputChanged);
    connect(&m_store, &ScriptStore::activeScriptIdChanged, this, &StatisticsFeed::inputChanged);
    connect(&m_store, &ScriptStore::isCalculatingEntitiesChanged, this, [this](bool calculating) {
        if (!calculating && m_waitingForLists) {
            m_waitingForLists = false;
            scheduleRun();
        }
    });
    refreshNow();
}

StatisticsFeed::~StatisticsFeed()
{
    m_scheduler.cancel(m_timer);
    if (m_running.valid())
        m_running.wait();
}

void StatisticsFeed::refreshNow()
{
    ++m_generation;
    deliver(inputsOf(m_store).compute(), m_generation);
}

void StatisticsFeed::inputChanged()
{
    ++m_generation;
    if (m_store.isCalculatingEntities()) {
        // The lists of the text just written are on their way: one computation once they are in.
        m_waitingForLists = true;
        return;
    }
    scheduleRun();
}

void StatisticsFeed::scheduleRun()
{
    // Several lists arrive one after the other in one turn: the computation waits for the last.
    if (m_timer == 0)
        m_timer = m_scheduler.callAfter(0, [this] {
            m_timer = 0;
            run();
        });
}

void StatisticsFeed::run()
{
    if (m_store.isCalculatingEntities()) {
        m_waitingForLists = true;
        return;
    }
    if (m_running.valid()) {
        m_rerun = true;
        return;
    }
    const quint64 generation = m_generation;
    if (!m_background) {
        deliver(inputsOf(m_store).compute(), generation);
        return;
    }
    m_running = std::async(std::launch::async, [this, inputs = inputsOf(m_store), generation] {
        ScriptStatistics result = inputs.compute();
        QMetaObject::invokeMethod(
            this,
            [this, result = std::move(result), generation] {
                m_running.get();
                deliver(result, generation);
                // Already a later turn of the event loop: the inputs that changed meanwhile go at once.
                if (m_rerun) {
                    m_rerun = false;
                    run();
                }
            },
            Qt::QueuedConnection);
    });
}

void StatisticsFeed::deliver(const ScriptStatistics& statistics, quint64 generation)
{
    // Figures of inputs that have changed since are stale: the computation of the new ones follows.
    if (generation != m_generation || statistics == m_statistics)
        return;
    m_statistics = statistics;
    Q_EMIT statisticsChanged();
}

} // namespace lumora
