/*
 * Builds and drives the popup that shows recent sync queue entries. popupAt() and reload() set the
 * state and schedule a read, load() turns the loader's answer into a state and items, and render()
 * rebuilds the visible widgets from those members alone. Theme and language changes therefore only
 * need another render, not a second read. m_pending holds the id of the one outstanding read, with
 * zero meaning none; it is cancelled on reload, on hide and on destruction.
 */
#include "sync/ui/sync_queue_list.h"

#include "common/log.h"
#include "kit/i18n.h"
#include "kit/relative_time.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace lumora {

namespace {

QString queueText(const char* key)
{
    return i18n::text(QStringLiteral("mainSidebar.syncQueue"), QString::fromLatin1(key));
}

QColor operationColour(SyncOperation operation, const ThemeTokens& t)
{
    switch (operation) {
    case SyncOperation::Create: return t.success;
    case SyncOperation::Update: return t.accent;
    case SyncOperation::Delete: return t.destructive;
    }
    return t.mutedText;
}

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    // Ids and error texts come from data, so markup inside them must show as typed instead of
    // being read as rich text.
    l->setTextFormat(Qt::PlainText);
    return l;
}

void colour(QLabel* l, const QColor& c)
{
    // HexArgb keeps the alpha, in the #AARRGGBB form that Qt style sheets accept. The colour is
    // fixed into the label, so a new theme reaches it only when the row is built again.
    l->setStyleSheet(QStringLiteral("color: %1;").arg(c.name(QColor::HexArgb)));
}

} // namespace

SyncQueueList::SyncQueueList(Dependencies deps, QWidget* parent) : QFrame(parent, Qt::Popup), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("syncQueueList"));
    setProperty("card", true);
    setAttribute(Qt::WA_StyledBackground);
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    m_title = label(this, "queueTitle", {});
    m_title->setProperty("heading", true);
    column->addWidget(m_title);

    m_offlineRow = new QWidget(this);
    auto* offlineRow = new QHBoxLayout(m_offlineRow);
    offlineRow->setContentsMargins(0, 0, 0, 0);
    offlineRow->setSpacing(6);
    auto* offlineIcon = new QLabel(m_offlineRow);
    icons::showOnLabel(offlineIcon, QStringLiteral("cloud_off"), 16, &ThemeTokens::mutedText);
    m_offline = label(m_offlineRow, "queueOffline", {});
    m_offline->setProperty("muted", true);
    offlineRow->addWidget(offlineIcon);
    offlineRow->addWidget(m_offline, 1);
    m_offlineRow->hide();
    column->addWidget(m_offlineRow);

    m_noteBox = new QWidget(this);
    auto* noteColumn = new QVBoxLayout(m_noteBox);
    noteColumn->setContentsMargins(0, 12, 0, 12);
    noteColumn->setSpacing(6);
    m_noteIcon = new QLabel(m_noteBox);
    m_noteIcon->setAlignment(Qt::AlignCenter);
    m_note = label(m_noteBox, "queueNote", {});
    m_note->setProperty("muted", true);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setWordWrap(true);
    noteColumn->addWidget(m_noteIcon);
    noteColumn->addWidget(m_note);
    column->addWidget(m_noteBox);

    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("queueRows"));
    m_rowLayout = new QVBoxLayout(holder);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(6);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(holder);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->hide();
    column->addWidget(m_scroll);

    connect(&Theme::instance(), &Theme::themeChanged, this, [this] { render(); });
    // Has to come last: it fills the labels and calls render(), which uses the note box, the
    // scroll area and the row layout. In the Closed state that leaves only the title visible.
    retranslate();
}

SyncQueueList::~SyncQueueList()
{
    // The scheduled callback captures this, so it must not outlive the list.
    if (m_pending)
        m_deps.scheduler.cancel(m_pending);
}

void SyncQueueList::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void SyncQueueList::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // A read still due when the list closes has no one to show it to.
    if (m_pending)
        m_deps.scheduler.cancel(m_pending);
    m_pending = 0;
}

void SyncQueueList::retranslate()
{
    m_title->setText(queueText("title"));
    m_offline->setText(queueText("disconnected"));
    render();
}

void SyncQueueList::popupAt(const QPoint& globalPos, bool disconnected, bool syncEnabled)
{
    move(globalPos);
    show();
    reload(disconnected, syncEnabled);
}

void SyncQueueList::reload(bool disconnected, bool syncEnabled)
{
    m_disconnected = disconnected;
    // A read still waiting from an earlier call is dropped, so quick repeated calls end in a
    // single load() for the last one.
    if (m_pending)
        m_deps.scheduler.cancel(m_pending);
    m_pending = 0;
    m_items.clear();
    if (!syncEnabled) {
        m_state = State::Disabled;
        return render();
    }
    m_state = State::Loading;
    render();
    m_pending = m_deps.scheduler.callAfter(0, [this] {
        // The timer has fired, so its id is forgotten before loading; otherwise hiding the list
        // later would cancel a spent id.
        m_pending = 0;
        load();
    });
}

// Runs the loader directly and accepts two kinds of failure: an empty optional and a
// std::exception. Both end in LoadFailed with one log line, the flag keeping a thrown error from
// being logged twice.
void SyncQueueList::load()
{
    std::optional<std::vector<SyncQueueItem>> items;
    bool failed = false;
    try {
        items = m_deps.load();
    } catch (const std::exception& e) {
        failed = true;
        log::error({}, QStringLiteral("Failed to load sync queue items: ") + QString::fromUtf8(e.what()));
    }
    if (!items) {
        if (!failed)
            log::error({}, QStringLiteral("Failed to load sync queue items: the queue could not be read"));
        m_state = State::LoadFailed;
    } else {
        m_items = std::move(*items);
        m_state = m_items.empty() ? State::Empty : State::Items;
    }
    render();
}

void SyncQueueList::showNote(const QString& icon, const QString& text)
{
    if (icon.isEmpty())
        m_noteIcon->hide();
    else {
        icons::showOnLabel(m_noteIcon, icon, 32, &ThemeTokens::mutedText);
        m_noteIcon->show();
    }
    m_note->setText(text);
    m_noteBox->show();
}

// Starts from a blank body and lets the state reveal its own part, so the note and the rows do not
// show together. The offline line is left out for Disabled, whose note already explains why
// nothing is listed.
void SyncQueueList::render()
{
    clearRows();
    m_offlineRow->setVisible(m_disconnected && m_state != State::Disabled);
    m_noteBox->hide();
    m_scroll->hide();
    switch (m_state) {
    // Only the state before the first reload(); hiding the list does not return to it.
    case State::Closed: break;
    case State::Loading: showNote({}, queueText("loading")); break;
    case State::Disabled: showNote(QStringLiteral("cloud_off"), queueText("syncDisabled")); break;
    case State::LoadFailed: showNote(QStringLiteral("error_outline"), queueText("loadFailed")); break;
    case State::Empty: showNote(QStringLiteral("cloud_done"), queueText("everythingSynced")); break;
    case State::Items:
        for (const SyncQueueItem& item : m_items) {
            QFrame* row = rowFor(item);
            m_rowLayout->addWidget(row);
            m_rows.append(row);
        }
        m_rowLayout->addStretch(1);
        // As tall as the rows, up to the limit; only beyond it does the list scroll.
        m_scroll->setFixedHeight(std::min(rowsHeight(), kMaxListHeight));
        m_scroll->show();
        break;
    }
    // A top-level popup has no outer layout to resize it, so it is fitted to the new content here.
    adjustSize();
}

int SyncQueueList::rowsHeight() const
{
    // Wrapped errors make the height depend on the width the rows get: the list's, less its margins.
    const QLayout* rows = m_scroll->widget()->layout();
    // 300 less the margins of 12 on either side gives 276.
    const int width = kWidth - layout()->contentsMargins().left() - layout()->contentsMargins().right();
    return rows->hasHeightForWidth() ? rows->heightForWidth(width) : rows->sizeHint().height();
}

// Deleting a row widget also removes its entry from the layout, so the loop is left with the
// stretch that render() added. takeAt() gives up ownership, hence the delete; without the loop
// another stretch would pile up with every filled render.
void SyncQueueList::clearRows()
{
    qDeleteAll(m_rows);
    m_rows.clear();
    while (QLayoutItem* rest = m_rowLayout->takeAt(0))
        delete rest;
}

// Returns a frame without a parent; render() passes it to the row layout, which makes it a child
// of the scrolled holder. Colours and elapsed time are computed once here and stay until the next
// render().
QFrame* SyncQueueList::rowFor(const SyncQueueItem& item)
{
    const ThemeTokens& t = Theme::instance().tokens();
    auto* row = new QFrame;
    row->setObjectName(QStringLiteral("queueRow"));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(2);

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    QLabel* operation = label(row, "queueOperation", syncOperationName(item.operation));
    QFont strong = operation->font();
    strong.setWeight(QFont::DemiBold);
    operation->setFont(strong);
    colour(operation, operationColour(item.operation, t));
    // The time keeps its room; a long table name gives way with an ellipsis.
    auto* table = new ElidedLabel(item.collectionName, row);
    table->setObjectName(QStringLiteral("queueTable"));
    table->setMinimumWidth(0);
    // Ignored drops the name's own width from the size request, so with the stretch factor of 1 it
    // gets just what the operation and the time leave over.
    table->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QLabel* when = label(row, "queueTime", timeAgoInWords(item.createdAt, m_deps.clock.nowMs()));
    when->setProperty("muted", true);
    top->addWidget(operation);
    top->addWidget(table, 1);
    top->addWidget(when);
    column->addLayout(top);

    QLabel* id = label(row, "queueDocumentId", QStringLiteral("ID: ") + item.documentId);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(id->font().pointSizeF() * 0.9);
    id->setFont(mono);
    id->setProperty("muted", true);
    id->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(id);

    if (item.error && !item.error->isEmpty()) {
        QLabel* error = label(row, "queueError", queueText("error") + QLatin1Char(' ') + *item.error);
        error->setWordWrap(true);
        colour(error, t.destructive);
        column->addWidget(error);
    }
    if (item.retryCount > 0) {
        QLabel* retries = label(row, "queueRetries", queueText("retries") + QLatin1Char(' ') + QString::number(item.retryCount));
        retries->setProperty("muted", true);
        column->addWidget(retries);
    }
    return row;
}

} // namespace lumora
