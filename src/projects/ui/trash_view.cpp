/*
 * Lists trashed scripts beside a read-only preview, and restores, destroys or empties them on
 * request. The trash store holds the entries, the selection and the loaded content; the widgets
 * here are built from it. A click on a row only sets the selection in the store, whose signal
 * marks the row and asks for the content, and the content's own signal then redraws the preview.
 * The rows are rebuilt as a whole when the trash, the language or the compact mode changes.
 * Deleting and emptying ask for confirmation before the store is called, and the store's answer
 * picks the toast.
 */
#include "projects/ui/trash_view.h"

#include "common/clock.h"
#include "editor/screenplay_document.h"
#include "editor/screenplay_layout.h"
#include "editor/script_fonts.h"
#include "kit/i18n.h"
#include "kit/notifier.h"
#include "kit/relative_time.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "kit/ui/translated.h"
#include "projects/projects_store.h"
#include "projects/trash_store.h"
#include "state/ui_store.h"

#include <QEvent>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lumora {

namespace {

// Gives the wording in the language of the moment of the call. A widget handed this plain string
// does not follow a later language change, so such widgets are filled again by retranslate()
// through rebuildList() and refreshPreview().
QString trashText(const QString& key)
{
    return i18n::text(QStringLiteral("viewers.trash"), key);
}

QString toastText(const QString& key)
{
    return i18n::text(QStringLiteral("toasts.trash"), key);
}

// Returns a callable instead of a string, so the wording can be asked for again after a language
// change. The key is captured by value because the callable outlives the caller's temporary.
translated::Text trashKey(const QString& key)
{
    return [key] { return trashText(key); };
}

QLabel* glyph(const QString& name, int size, QWidget* parent, bool faint = false)
{
    auto* l = new QLabel(parent);
    icons::showOnLabel(l, name, size, &ThemeTokens::mutedText, faint ? 0.4 : 1.0);
    l->setFixedSize(size, size);
    return l;
}

// A list row: highlighted while selected, its two buttons shown while the pointer is over it.
class TrashRow : public QFrame {
public:
    // Takes a parentless buttons widget and adopts it. setParent() hides a widget, so the
    // visibility has to be set after it, not before.
    TrashRow(QWidget* buttons, bool alwaysShowButtons, QWidget* parent)
        : QFrame(parent), m_buttons(buttons), m_always(alwaysShowButtons)
    {
        m_buttons->setParent(this);
        m_buttons->setVisible(m_always);
    }

    // May stay empty; a click then does nothing.
    std::function<void()> onClick;
    // Must be set before the row can receive a context menu event, because it is called there
    // without a test.
    std::function<void(QMenu&)> fillMenu;
    // Written from outside by refreshSelection(), which also calls update(), since changing the
    // flag alone repaints nothing.
    bool selected = false;

protected:
    void enterEvent(QEnterEvent*) override
    {
        m_hovered = true;
        m_buttons->show();
        update();
    }
    void leaveEvent(QEvent*) override
    {
        // Goes back to the resting state, which is hidden in the wide layout but still shown when
        // the buttons are permanent.
        m_hovered = false;
        m_buttons->setVisible(m_always);
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Qt sends the release to the widget that was pressed even if the pointer has left it.
        // Testing the position lets the user cancel a click by dragging off the row.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick)
            onClick();
    }
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        // exec() returns only once the menu has closed, so the menu can live on the stack.
        QMenu menu(this);
        fillMenu(menu);
        menu.exec(e->globalPos());
    }
    void paintEvent(QPaintEvent* e) override
    {
        // Selection wins over hover when both apply. The background is drawn before the frame, and
        // the labels and buttons, being child widgets, are painted over it afterwards. The inset
        // leaves a 200 by 40 row with a 196 by 38 highlight.
        if (selected || m_hovered) {
            const ThemeTokens& t = Theme::instance().tokens();
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(selected ? t.selection : t.hover);
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 6, 6);
        }
        QFrame::paintEvent(e);
    }

private:
    QWidget* m_buttons;
    bool m_always;
    bool m_hovered = false;
};

} // namespace

// Merges the scripts that went to the trash inside a project with those trashed on their own into
// one flat list, newest first.
std::vector<TrashRowData> trashRows(const TrashStore& trash)
{
    std::vector<TrashRowData> rows;
    // A project contributes only its scripts; one without scripts gives no row.
    for (const TrashedProjectEntry& project : trash.trashedProjects()) {
        // A script without a deletion time of its own takes its project's: 0 in a project deleted
        // at 5000 is listed, and sorted, as 5000.
        for (const TrashedScriptEntry& s : project.scripts)
            rows.push_back({s.id, s.title, project.name, s.deletedAt ? s.deletedAt : project.deletedAt});
    }
    for (const LooseTrashedScript& s : trash.trashedScripts()) {
        rows.push_back({s.id, s.title, s.projectName.isEmpty() ? trashText(QStringLiteral("unknownProject")) : s.projectName,
                        s.deletedAt});
    }
    // The stable sort keeps the gathering order for equal times, so rows do not swap places
    // between rebuilds of the same data. Times 300, 500, 300 become 500, then the first 300, then
    // the second; scripts from projects come before loose ones on a tie.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TrashRowData& a, const TrashRowData& b) { return a.deletedAt > b.deletedAt; });
    return rows;
}

// Builds both halves, then connects the stores, then draws the first state. The stores are kept by
// reference and used by nearly every action, so they have to outlive the view's use.
TrashView::TrashView(TrashStore& trash, ProjectsStore& projects, UIStore& ui, Notifier& notifier, const Clock& clock,
                     QWidget* parent)
    : QWidget(parent), m_trash(trash), m_projects(projects), m_ui(ui), m_notifier(notifier), m_clock(clock)
{
    setObjectName(QStringLiteral("trashView"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The list.
    m_listPanel = new QWidget(this);
    m_listPanel->setObjectName(QStringLiteral("trashList"));
    m_listPanel->setProperty("panel", true);
    m_listPanel->setAttribute(Qt::WA_StyledBackground);
    // No width of its own: the frame's panel decides (a share of the window, or the whole compact body),
    // and the header with the Empty button and the rows fit whatever that is.
    auto* lv = new QVBoxLayout(m_listPanel);
    lv->setContentsMargins(8, 10, 8, 8);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(glyph(QStringLiteral("delete_outline"), 18, m_listPanel));
    auto* title = new QLabel(m_listPanel);
    translated::text(title, trashKey(QStringLiteral("title")));
    title->setProperty("heading", true);
    header->addWidget(title);
    header->addStretch(1);
    m_emptyButton = new QPushButton(m_listPanel);
    translated::text(m_emptyButton, trashKey(QStringLiteral("empty")));
    m_emptyButton->setObjectName(QStringLiteral("emptyTrashButton"));
    m_emptyButton->setProperty("variant", QStringLiteral("ghost"));
    translated::toolTip(m_emptyButton, trashKey(QStringLiteral("emptyTrash")));
    connect(m_emptyButton, &QPushButton::clicked, this, &TrashView::emptyTrash);
    header->addWidget(m_emptyButton);
    lv->addLayout(header);

    // Page 0 is the empty message and page 1 the rows. rebuildList() and showsEmptyList() go by
    // these indexes, so the order of the two addWidget() calls matters.
    m_listStack = new QStackedWidget(m_listPanel);
    auto* emptyPage = new QWidget(m_listStack);
    auto* ev = new QVBoxLayout(emptyPage);
    // One part of the spare height goes above and two below: with 300 pixels to spare the message
    // starts 100 down, a little above the middle.
    ev->addStretch(1);
    ev->addWidget(glyph(QStringLiteral("delete_outline"), 56, emptyPage, true), 0, Qt::AlignHCenter);
    auto* emptyLabel = new QLabel(emptyPage);
    translated::text(emptyLabel, trashKey(QStringLiteral("trashIsEmpty")));
    emptyLabel->setObjectName(QStringLiteral("trashEmptyLabel"));
    emptyLabel->setProperty("muted", true);
    emptyLabel->setAlignment(Qt::AlignCenter);
    ev->addWidget(emptyLabel);
    ev->addStretch(2);
    m_listStack->addWidget(emptyPage);
    auto* scroll = new QScrollArea(m_listStack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The rows sit on the list's panel colour, not on the scroll area's base.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#trashRows { background: transparent; }"));
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    m_rowsHost = new QWidget;
    m_rowsHost->setObjectName(QStringLiteral("trashRows"));
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setContentsMargins(0, 4, 0, 0);
    m_rowsLayout->setSpacing(2);
    // This stretch must stay the last item: it pushes the rows to the top, and rebuildList()
    // inserts each row just before it.
    m_rowsLayout->addStretch(1);
    scroll->setWidget(m_rowsHost);
    m_listStack->addWidget(scroll);
    lv->addWidget(m_listStack, 1);
    outer->addWidget(m_listPanel);

    // The preview.
    m_previewPanel = new QWidget(this);
    m_previewPanel->setObjectName(QStringLiteral("trashPreview"));
    auto* pv = new QVBoxLayout(m_previewPanel);
    pv->setContentsMargins(16, 12, 16, 8);
    auto* ph = new QHBoxLayout;
    ph->setSpacing(8);
    ph->addWidget(glyph(QStringLiteral("delete_outline"), 20, m_previewPanel));
    m_previewTitle = new QLabel(m_previewPanel);
    m_previewTitle->setObjectName(QStringLiteral("previewTitle"));
    m_previewTitle->setProperty("heading", true);
    ph->addWidget(m_previewTitle, 1);
    m_previewHeaderButtons = new QWidget(m_previewPanel);
    auto* hb = new QHBoxLayout(m_previewHeaderButtons);
    hb->setContentsMargins(0, 0, 0, 0);
    auto* restoreButton = new QPushButton(icons::icon(QStringLiteral("restore_from_trash")), QString(), m_previewHeaderButtons);
    translated::text(restoreButton, trashKey(QStringLiteral("restore")));
    restoreButton->setObjectName(QStringLiteral("previewRestoreButton"));
    auto* deleteButton = new QPushButton(icons::icon(QStringLiteral("delete_forever"), Theme::instance().tokens().accentText),
                                         QString(), m_previewHeaderButtons);
    translated::text(deleteButton, trashKey(QStringLiteral("delete")));
    deleteButton->setObjectName(QStringLiteral("previewDeleteButton"));
    deleteButton->setProperty("variant", QStringLiteral("destructive"));
    hb->addWidget(restoreButton);
    hb->addWidget(deleteButton);
    ph->addWidget(m_previewHeaderButtons);
    pv->addLayout(ph);
    // The selection is read at the moment of the click, not when the connection is made. The true
    // marks the request as coming from the preview, which makes restore() navigate to the script
    // afterwards.
    connect(restoreButton, &QPushButton::clicked, this, [this] {
        if (m_trash.selectedTrashItemId())
            restore(*m_trash.selectedTrashItemId(), true);
    });
    connect(deleteButton, &QPushButton::clicked, this, [this] {
        if (m_trash.selectedTrashItemId())
            deletePermanently(*m_trash.selectedTrashItemId(), true);
    });

    // Page 0 is the message and page 1 the editor, the indexes refreshPreview() switches between.
    m_previewStack = new QStackedWidget(m_previewPanel);
    auto* messagePage = new QWidget(m_previewStack);
    auto* mv = new QVBoxLayout(messagePage);
    mv->addStretch(1);
    mv->addWidget(glyph(QStringLiteral("delete_outline"), 64, messagePage, true), 0, Qt::AlignHCenter);
    m_previewMessage = new QLabel(messagePage);
    m_previewMessage->setObjectName(QStringLiteral("previewMessage"));
    m_previewMessage->setProperty("muted", true);
    m_previewMessage->setAlignment(Qt::AlignCenter);
    m_previewMessage->setWordWrap(true);
    mv->addWidget(m_previewMessage);
    mv->addStretch(2);
    m_previewStack->addWidget(messagePage);
    m_editorPage = new QWidget(m_previewStack);
    auto* edv = new QVBoxLayout(m_editorPage);
    edv->setContentsMargins(0, 8, 0, 0);
    // Stays empty until refreshPreview() puts an editor in it; having its own layout keeps the
    // editor above the footer however often it is replaced.
    m_editorHolder = new QVBoxLayout;
    edv->addLayout(m_editorHolder, 1);
    auto* footer = new QLabel(m_editorPage);
    translated::text(footer, trashKey(QStringLiteral("readOnlyFooter")));
    footer->setObjectName(QStringLiteral("previewFooter"));
    footer->setProperty("muted", true);
    footer->setAlignment(Qt::AlignCenter);
    edv->addWidget(footer);
    m_previewStack->addWidget(m_editorPage);
    pv->addWidget(m_previewStack, 1);
    outer->addWidget(m_previewPanel, 1);

    connect(&m_trash, &TrashStore::trashChanged, this, &TrashView::rebuildList);
    connect(&m_trash, &TrashStore::isLoadingTrashChanged, this, &TrashView::rebuildList);
    // Marks the rows, then loads the content of a selected script or drops what was loaded. The
    // preview is not redrawn from here; that follows from trashedScriptContentChanged.
    connect(&m_trash, &TrashStore::selectionChanged, this, [this] {
        refreshSelection();
        const std::optional<QString>& id = m_trash.selectedTrashItemId();
        if (id && m_trash.selectedTrashItemType() == TrashItemType::Script)
            m_trash.loadTrashedScriptContent(*id);
        else
            m_trash.clearTrashedScriptContent();
    });
    connect(&m_trash, &TrashStore::trashedScriptContentChanged, this, &TrashView::refreshPreview);
    // A change of user reloads the trash while the view is shown.
    connect(&m_projects, &ProjectsStore::projectsChanged, this, [this] {
        // The projects signal also comes for changes that leave the user the same, and comparing
        // the ids avoids a reload for those. A hidden view can skip this because showEvent()
        // reloads anyway.
        if (isVisible() && m_projects.currentUserId() != m_trash.currentUserId())
            reloadForUser();
    });
    // The signals report only later changes, so what the store already holds has to be drawn once
    // here.
    rebuildList();
    refreshPreview();
}

// Members are destroyed before QWidget's destructor deletes the child widgets. Without the
// explicit delete the editor would still exist when m_document has gone.
TrashView::~TrashView()
{
    // The editor shows the document's QTextDocument: it goes before the document does.
    delete m_editor;
}

// Rows take the compact flag when they are built, for whether their buttons are permanently shown,
// so a change needs new rows. An unchanged value returns early and keeps the present ones.
void TrashView::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    rebuildList();
}

// Loads the trash for the current user on every show, which also catches up with a change of user
// that was passed over while the view was hidden.
void TrashView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reloadForUser();
}

void TrashView::reloadForUser()
{
    m_trash.loadTrash(m_projects.currentUserId());
}

bool TrashView::showsEmptyList() const
{
    return m_listStack->currentIndex() == 0;
}

// Finds a row by the property buildRow() put on it. Rows replaced by a rebuild are no longer in
// m_rowWidgets, so they are not found even while they await deletion. Returns nullptr when the
// script has no row.
QWidget* TrashView::rowFor(const QString& scriptId) const
{
    for (QWidget* r : m_rowWidgets) {
        if (r->property("scriptId").toString() == scriptId)
            return r;
    }
    return nullptr;
}

// Throws away all rows and builds new ones from the store, then settles which page shows and
// whether there is anything to empty.
void TrashView::rebuildList()
{
    for (QWidget* r : m_rowWidgets) {
        // Deletion waits for the event loop, and until then the old row is still in the layout.
        // Hiding it keeps it from taking up space beside the new rows.
        r->hide();
        r->deleteLater(); // a row's own button may be what asked for this
    }
    m_rowWidgets.clear();
    const std::vector<TrashRowData> rows = trashRows(m_trash);
    for (const TrashRowData& data : rows) {
        QWidget* r = buildRow(data);
        // Inserts before the closing stretch: with three rows and the stretch, count() is 4 and
        // the new row goes in at index 3, so the rows keep their sorted order.
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, r);
        m_rowWidgets.push_back(r);
    }
    m_emptyButton->setVisible(!rows.empty());
    m_listStack->setCurrentIndex(rows.empty() ? 0 : 1);
    // New rows start unselected, so the mark has to be put back from the store's selection.
    refreshSelection();
}

// Builds one row and wires its click, buttons and menu to the same script id. The buttons widget
// starts without a parent because TrashRow adopts it.
QWidget* TrashView::buildRow(const TrashRowData& data)
{
    auto* buttons = new QWidget;
    auto* row = new TrashRow(buttons, m_compact, m_rowsHost);
    row->setObjectName(QStringLiteral("trashRow"));
    // Ties the widget to its script; rowFor() and refreshSelection() read it back.
    row->setProperty("scriptId", data.scriptId);
    row->setCursor(Qt::PointingHandCursor);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(8, 6, 6, 6);
    h->setSpacing(8);
    h->addWidget(glyph(QStringLiteral("description"), 18, row), 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(1);
    auto* title = new ElidedLabel(data.title, row);
    title->setObjectName(QStringLiteral("trashRowTitle"));
    text->addWidget(title);
    // The age is worded once, when the row is built, and changes only with the next rebuild.
    auto* sub = new ElidedLabel(timeAgoInWords(data.deletedAt, m_clock.nowMs()) + QStringLiteral(" · ") + data.projectName, row);
    sub->setObjectName(QStringLiteral("trashRowDetail"));
    sub->setProperty("muted", true);
    QFont small = sub->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    sub->setFont(small);
    text->addWidget(sub);
    h->addLayout(text, 1);

    auto* bh = new QHBoxLayout(buttons);
    bh->setContentsMargins(0, 0, 0, 0);
    bh->setSpacing(0);
    // The handlers below outlive data, which refers to an element of a vector local to
    // rebuildList(), so they capture this copy.
    const QString id = data.scriptId;
    auto* restoreButton = new QToolButton(buttons);
    restoreButton->setObjectName(QStringLiteral("rowRestoreButton"));
    restoreButton->setAutoRaise(true);
    restoreButton->setIcon(icons::icon(QStringLiteral("restore")));
    restoreButton->setToolTip(trashText(QStringLiteral("restoreScriptTip")));
    auto* deleteButton = new QToolButton(buttons);
    deleteButton->setObjectName(QStringLiteral("rowDeleteButton"));
    deleteButton->setAutoRaise(true);
    deleteButton->setIcon(icons::icon(QStringLiteral("delete_forever"), Theme::instance().tokens().destructive));
    deleteButton->setToolTip(trashText(QStringLiteral("deletePermanently")));
    bh->addWidget(restoreButton);
    bh->addWidget(deleteButton);
    h->addWidget(buttons);
    // The buttons take their own mouse events, so using one does not also select the row. The
    // false keeps restore() from navigating away from the list.
    connect(restoreButton, &QToolButton::clicked, this, [this, id] { restore(id, false); });
    connect(deleteButton, &QToolButton::clicked, this, [this, id] { deletePermanently(id, false); });

    // Only the store is told; the highlight comes back through selectionChanged and
    // refreshSelection().
    row->onClick = [this, id] { m_trash.setSelectedTrashItem(id, TrashItemType::Script); };
    row->fillMenu = [this, id](QMenu& menu) {
        connect(menu.addAction(icons::icon(QStringLiteral("restore")), trashText(QStringLiteral("restoreScript"))),
                &QAction::triggered, this, [this, id] { restore(id, false); });
        menu.addSeparator();
        connect(menu.addAction(icons::icon(QStringLiteral("delete_forever"), Theme::instance().tokens().destructive),
                               trashText(QStringLiteral("deletePermanently"))),
                &QAction::triggered, this, [this, id] { deletePermanently(id, false); });
    };
    return row;
}

// Brings the highlight of all rows in line with the store; without a selection none is marked. The
// static_cast holds because rebuildList() fills m_rowWidgets only with what buildRow() returns, a
// TrashRow.
void TrashView::refreshSelection()
{
    const std::optional<QString>& selected = m_trash.selectedTrashItemId();
    for (QWidget* r : m_rowWidgets) {
        auto* row = static_cast<TrashRow*>(r);
        row->selected = selected && row->property("scriptId").toString() == *selected;
        row->update();
    }
}

// Works out one of four states from the store: nothing selected, loading, a script with text, or a
// script without any. Title, message, buttons and page all follow from that, so it can be run
// again at any time.
void TrashView::refreshPreview()
{
    const std::optional<QString>& selected = m_trash.selectedTrashItemId();
    const bool hasSelection = selected && m_trash.selectedTrashItemType() == TrashItemType::Script;
    const std::optional<QString>& content = m_trash.trashedScriptContent();
    const bool loading = hasSelection && m_trash.isLoadingTrashedContent();
    // Content of nothing but white space counts as none and gets the message page. The tests run
    // left to right, so the content is looked into only once it is known to be there.
    const bool showEditor = hasSelection && !loading && content && !content->trimmed().isEmpty();

    if (!hasSelection) {
        m_previewTitle->setText(trashText(QStringLiteral("previewTitle")));
        m_previewMessage->setText(trashText(QStringLiteral("selectToPreview")));
    } else if (loading) {
        m_previewTitle->setText(trashText(QStringLiteral("loading")));
        m_previewMessage->setText(QString());
    } else {
        const QString title = m_trash.trashedScriptTitle().value_or(QString());
        m_previewTitle->setText(title.isEmpty() ? trashText(QStringLiteral("notAvailable")) : title);
        m_previewMessage->setText(trashText(QStringLiteral("noContentInScript")));
    }
    // While loading, the buttons are hidden along with those of an empty selection, so they act
    // only on a script whose loading has ended.
    m_previewHeaderButtons->setVisible(hasSelection && !loading);

    // A new editor for every script shown, so nothing of the last one lingers.
    const QString shownId = showEditor ? *selected : QString();
    // If the same script is still shown, its editor stays, and with it the scroll position, when
    // this runs again, for example after a language change.
    if (!showEditor || shownId != m_previewScriptId || !m_editor) {
        // The same order as in the destructor: first the editor, then the document whose text it
        // shows.
        delete m_editor;
        m_document.reset();
        m_previewScriptId.clear();
    }
    if (showEditor && !m_editor) {
        m_previewScriptId = shownId;
        m_document = std::make_unique<ScreenplayDocument>(m_clock);
        auto* editor = new QTextEdit(m_editorPage);
        editor->setObjectName(QStringLiteral("previewEditor"));
        editor->setReadOnly(true);
        // A read-only editor would still let text be selected and copied; taking away the
        // interaction flags stops that too.
        editor->setTextInteractionFlags(Qt::NoTextInteraction);
        editor->viewport()->setCursor(Qt::ForbiddenCursor);
        editor->setFrameShape(QFrame::NoFrame);
        QString error;
        if (m_document->setDocumentJson(*content, {}, &error)) {
            QTextDocument* doc = m_document->textDocument();
            // The cast gives null for another kind of layout, and the document is then shown
            // without these settings.
            if (auto* layout = qobject_cast<ScreenplayLayout*>(doc->documentLayout())) {
                layout->setDrawsCaret(false);
                // Draws each block at 0.7 opacity, so the preview looks dimmer than a script open
                // for editing at full strength.
                layout->setDrawOpacity([](const QTextBlock&) { return 0.7; });
            }
            doc->setDefaultFont(ScriptFonts::scriptFont(16));
            // QTextEdit does not take ownership of a document set this way, which is why
            // m_document has to live as long as the editor.
            editor->setDocument(doc);
            // The stored JSON can be valid and not blank, and so pass the test for content above,
            // yet hold no text.
            if (doc->isEmpty())
                editor->setPlaceholderText(trashText(QStringLiteral("noContent")));
        } else {
            // Text that is not a stored document is still worth seeing as it is.
            m_document.reset();
            // setPlainText() shows markup in the content literally instead of interpreting it.
            editor->setPlainText(*content);
        }
        m_editor = editor;
        m_editorHolder->addWidget(editor);
    }
    m_previewStack->setCurrentIndex(showEditor ? 1 : 0);
}

// Asks through m_confirm when one is set, and otherwise through a modal box. Only an explicit yes
// gives true.
bool TrashView::confirm(const ConfirmRequest& request)
{
    if (m_confirm)
        return m_confirm(request);
    QMessageBox box(QMessageBox::Warning, request.title, request.title, QMessageBox::NoButton, this);
    box.setInformativeText(request.text);
    QPushButton* cancel = box.addButton(trashText(QStringLiteral("cancel")), QMessageBox::RejectRole);
    QPushButton* yes = box.addButton(request.confirmLabel, QMessageBox::DestructiveRole);
    yes->setProperty("variant", QStringLiteral("destructive"));
    // The box has polished its buttons already; the destructive look comes from a property selector.
    yes->style()->unpolish(yes);
    yes->style()->polish(yes);
    // Enter keeps what is in the trash; only a deliberate click on the red button destroys it.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // Escape and closing the box count as the cancel button, so both give false.
    return box.clickedButton() == yes;
}

// On failure it reports and returns before the navigation, so the user stays in the trash. The
// rows are not touched here; they follow the store's signals.
void TrashView::restore(const QString& scriptId, bool fromPreview)
{
    if (!m_trash.restoreScript(scriptId)) {
        m_notifier.show(ToastKind::Error, [] { return toastText(QStringLiteral("failedToRestoreScript")); });
        return;
    }
    m_notifier.show(ToastKind::Success, [] { return toastText(QStringLiteral("scriptRestored")); });
    if (fromPreview)
        m_ui.navigateToScript();
}

// Asks first, then deletes; a refusal leaves the store untouched and shows no toast. Only the
// question asked from a row names the script, as the preview has its own wording.
void TrashView::deletePermanently(const QString& scriptId, bool fromPreview)
{
    // Stays empty if the script has no row any more; the question is then asked without a name.
    QString title;
    for (const TrashRowData& row : trashRows(m_trash)) {
        if (row.scriptId == scriptId)
            title = row.title;
    }
    const ConfirmRequest request{
        fromPreview ? trashText(QStringLiteral("deleteScriptConfirmTitle"))
                    : i18n::text(QStringLiteral("viewers.trash"), QStringLiteral("deleteRowConfirmTitle"), {{QStringLiteral("title"), title}}),
        trashText(QStringLiteral("deleteScriptConfirmText")), trashText(QStringLiteral("deletePermanently"))};
    if (!confirm(request))
        return;
    if (m_trash.permanentlyDeleteScript(scriptId))
        m_notifier.show(ToastKind::Success, [] { return toastText(QStringLiteral("scriptPermanentlyDeleted")); });
    else
        m_notifier.show(ToastKind::Error, [] { return toastText(QStringLiteral("failedToDeleteScript")); });
}

// Confirms once for the whole trash, then empties it for the user signed in when the answer is
// given, since the id is read after the box has closed.
void TrashView::emptyTrash()
{
    const ConfirmRequest request{trashText(QStringLiteral("emptyTrashConfirmTitle")),
                                 trashText(QStringLiteral("emptyTrashConfirmText")), trashText(QStringLiteral("emptyTrash"))};
    if (!confirm(request))
        return;
    if (m_trash.emptyTrash(m_projects.currentUserId()))
        m_notifier.show(ToastKind::Success, [] { return toastText(QStringLiteral("trashEmptied")); });
    else
        m_notifier.show(ToastKind::Error, [] { return toastText(QStringLiteral("failedToEmptyTrash")); });
}

void TrashView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// The fixed widgets have their wording asked for again, while rows and preview hold plain strings
// and are filled anew.
void TrashView::retranslate()
{
    // The two halves may be lent to the frame, so they are worded through their own pointers.
    translated::again(m_listPanel);
    translated::again(m_previewPanel);
    rebuildList();
    refreshPreview();
}

} // namespace lumora
