/*
 * Shows a list of settings tabs beside a stack of pages, with the UI store holding the selection.
 * A click on a tab only writes to the store; the store's signal then brings both the list and the
 * stack into line. This relies on the tab names, the list rows and the stacked pages sharing one
 * order, which the constructor sets up and setPage() preserves.
 */
#include "app/ui/settings_view.h"

#include "app/ui/editor_settings_page.h"
#include "app/ui/empty_view.h"
#include "kit/i18n.h"
#include "state/ui_store.h"

#include <QEvent>
#include <QBoxLayout>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStackedWidget>

namespace lumora {

namespace {

constexpr int kTabListWidth = 224;
constexpr int kMaxPageWidth = 768; // a medium page

QString tabText(const QString& tab, const char* key = "label")
{
    // The tab name is part of the group: "editor" is looked up in "frame.settings.editor", under
    // "label" or "placeholder".
    return i18n::text(QStringLiteral("frame.settings.") + tab, QString::fromLatin1(key));
}

} // namespace

SettingsView::SettingsView(UIStore& ui, QWidget* parent, PageLayoutPreference* pageLayout)
    : QWidget(parent), m_ui(ui), m_tabs(new QListWidget(this)), m_pages(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("settingsView"));
    m_tabs->setObjectName(QStringLiteral("settingsTabs"));
    m_tabs->setProperty("panel", true);
    m_tabs->setFrameShape(QFrame::NoFrame);
    m_tabs->setSpacing(2);
    for (const QString& tab : Tabs) {
        auto* item = new QListWidgetItem(tabText(tab), m_tabs);
        // The untranslated tab name stays with the item, so retranslate() can find its text
        // whatever language is shown.
        item->setData(Qt::UserRole, tab);
        item->setSizeHint(QSize(0, 36));
        // Each tab gets a placeholder page first, so stack indexes match the tab order from the
        // start and setPage() has something to replace.
        m_pages->addWidget(new EmptyView([tab] { return tabText(tab); }, [tab] { return tabText(tab, "placeholder"); }, m_pages));
    }
    m_pages->setMaximumWidth(kMaxPageWidth);
    // Must follow the loop: setPage() swaps out the placeholder at this index.
    setPage(Tabs[0], new EditorSettingsPage(m_ui, nullptr, pageLayout));

    auto* layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabs);
    // The page keeps a readable width; the room beyond it stays empty.
    auto* holder = new QWidget(this);
    auto* holderRow = new QHBoxLayout(holder);
    holderRow->setContentsMargins(0, 0, 0, 0);
    // In a view 1200 wide the tab list takes 224 and the holder 976; the page stops at 768 and the
    // stretch fills the other 208.
    holderRow->addWidget(m_pages, 1);
    holderRow->addStretch(0);
    layout->addWidget(holder, 1);
    setCompact(false);

    connect(m_tabs, &QListWidget::currentRowChanged, this, [this](int row) {
        // Qt reports row -1 when the list has no current item; that must not index Tabs.
        if (row >= 0 && row < Tabs.size())
            m_ui.setSettingsTab(Tabs[row]);
    });
    connect(&m_ui, &UIStore::settingsTabChanged, this, &SettingsView::syncFromStore);
    syncFromStore();
}

void SettingsView::setPage(const QString& tab, QWidget* page)
{
    const int index = int(Tabs.indexOf(tab));
    // An unknown tab or a null page is ignored, and ownership of the page then stays with the
    // caller.
    if (index < 0 || !page)
        return;
    QWidget* old = m_pages->widget(index);
    // Inserting at the index moves the old page one place on, and removing it closes the gap, so
    // the other pages keep their indexes. The stack's current page can change along the way, which
    // the final sync corrects.
    m_pages->insertWidget(index, page);
    m_pages->removeWidget(old);
    delete old;
    syncFromStore();
}

QWidget* SettingsView::page(const QString& tab) const
{
    const int index = int(Tabs.indexOf(tab));
    return index < 0 ? nullptr : m_pages->widget(index);
}

QString SettingsView::currentTab() const
{
    // Reads the page on show, not the store, so an unknown stored value gives the first tab here.
    return Tabs[m_pages->currentIndex()];
}

void SettingsView::syncFromStore()
{
    // indexOf() gives -1 for an unknown tab, which becomes row 0.
    const int index = std::max(0, int(Tabs.indexOf(m_ui.state().settingsTab)));
    m_pages->setCurrentIndex(index);
    // Without the blocker, selecting the row would write back to the store, and an unknown value
    // there would be overwritten with the first tab.
    const QSignalBlocker block(m_tabs);
    m_tabs->setCurrentRow(index);
}

void SettingsView::setCompact(bool compact)
{
    m_compact = compact;
    // The cast holds because the constructor installs a QBoxLayout, which must be in place before
    // the first call.
    auto* layout = static_cast<QBoxLayout*>(this->layout());
    layout->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_tabs->setFlow(compact ? QListView::LeftToRight : QListView::TopToBottom);
    m_tabs->setWrapping(false);
    m_tabs->setHorizontalScrollBarPolicy(compact ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_tabs->setVerticalScrollBarPolicy(compact ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (compact) {
        // A fixed size sets both minimum and maximum, so the dimension fixed by the other mode has
        // to be released, or the list would stay 224 wide in the compact row.
        m_tabs->setMinimumWidth(0);
        m_tabs->setMaximumWidth(QWIDGETSIZE_MAX);
        m_tabs->setFixedHeight(48);
        for (int i = 0; i < m_tabs->count(); ++i)
            m_tabs->item(i)->setSizeHint(QSize(112, 36));
    } else {
        m_tabs->setMinimumHeight(0);
        m_tabs->setMaximumHeight(QWIDGETSIZE_MAX);
        m_tabs->setFixedWidth(kTabListWidth);
        for (int i = 0; i < m_tabs->count(); ++i)
            m_tabs->item(i)->setSizeHint(QSize(0, 36));
    }
}

void SettingsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void SettingsView::retranslate()
{
    for (int i = 0; i < m_tabs->count(); ++i)
        m_tabs->item(i)->setText(tabText(m_tabs->item(i)->data(Qt::UserRole).toString()));
}

} // namespace lumora
