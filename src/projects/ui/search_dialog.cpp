/*
 * Searches for the text typed into a frameless dialog and emits the result the user picks. A
 * keystroke goes through textChanged, a delayed startSearch and then showResults, which stores the
 * answer, rebuilds the rows from it and sets the state. setState picks the visible page and
 * derives the height and the count, so it has to run after rebuildList. m_generation ties an
 * answer to its request: typing, starting a search and closing each raise it, and an answer with
 * an older number is dropped. The keyboard focus stays in the field, whose event filter moves the
 * selection in the list.
 */
#include "projects/ui/search_dialog.h"

#include "common/log.h"
#include "kit/i18n.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/icons.h"
#include "kit/ui/spinner.h"
#include "kit/ui/theme.h"
#include "kit/ui/translated.h"
#include "projects/search_text.h"

#include <QEvent>
#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace lumora {

namespace {

QString searchText(const QString& key)
{
    return i18n::text(QStringLiteral("modals.search"), key);
}

QLabel* keycap(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("keycap", true);
    return label;
}

QLabel* mutedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("muted", true);
    return label;
}

// A muted label with the dialog's text at key, worded again on a language change.
QLabel* mutedKey(const QString& key, QWidget* parent)
{
    QLabel* label = mutedLabel(QString(), parent);
    translated::text(label, [key] { return searchText(key); });
    return label;
}

// A message in the middle of the list area, with an optional picture above it.
QWidget* messagePage(QWidget* top, QLabel* message, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 32, 16, 32);
    column->setSpacing(12);
    column->addStretch();
    // The page for no results passes null here and shows its text alone.
    if (top)
        column->addWidget(top, 0, Qt::AlignHCenter);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    column->addWidget(message);
    column->addStretch();
    return page;
}

} // namespace

SearchDialog::SearchDialog(SearchDialogDeps deps, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("searchDialog"));
    setProperty("floating", true);
    setModal(true);
    setFixedWidth(640);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->addAction(icons::icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    m_field->setClearButtonEnabled(false);
    // The field is the dialog's top edge, not a boxed input: no frame, one size up, a taller row.
    m_field->setStyleSheet(QStringLiteral("QLineEdit#searchField { border: none; border-radius: 0; padding: 0 8px; "
                                          "font-size: 15px; background: transparent; min-height: 48px; "
                                          "max-height: 48px; }"));
    // The field holds the focus, so the arrow keys and Return arrive there; the filter passes them
    // on to the list.
    m_field->installEventFilter(this);
    layout->addWidget(m_field);
    auto* rule = new QFrame(this);
    rule->setProperty("rule", true);
    layout->addWidget(rule);
    layout->addWidget(buildStates());
    auto* footerRule = new QFrame(this);
    footerRule->setProperty("rule", true);
    layout->addWidget(footerRule);
    layout->addWidget(buildFooter());

    connect(m_field, &QLineEdit::textChanged, this, &SearchDialog::textChanged);
    // Needs the pages, the empty label and the count label, so it comes after buildStates and
    // buildFooter.
    setState(State::Hint);
    retranslate();
}

SearchDialog::~SearchDialog()
{
    // The delayed call captures this and must not fire after the dialog is gone. A search already
    // running is covered by the QPointer in startSearch instead.
    m_deps.scheduler.cancel(m_debounce);
}

QWidget* SearchDialog::buildStates()
{
    // Pages must be added in the order of the State values, because setState uses the value as the
    // page index: hint 0, searching 1, no results 2, list 3.
    m_states = new QStackedWidget(this);

    auto* magnifier = new QLabel(this);
    icons::showOnLabel(magnifier, QStringLiteral("search"), 48, &ThemeTokens::mutedText, 0.5);
    auto* hint = mutedKey(QStringLiteral("hint"), this);
    hint->setObjectName(QStringLiteral("searchHint"));
    m_states->addWidget(messagePage(magnifier, hint, m_states));

    auto* spinner = new Spinner(20, this);
    auto* searching = mutedKey(QStringLiteral("searching"), this);
    m_states->addWidget(messagePage(spinner, searching, m_states));

    m_emptyLabel = mutedLabel(QString(), this);
    m_emptyLabel->setObjectName(QStringLiteral("searchEmpty"));
    m_states->addWidget(messagePage(nullptr, m_emptyLabel, m_states));

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("searchResults"));
    m_list->setFocusPolicy(Qt::NoFocus); // the keys stay in the field
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSpacing(0);
    // The rows are widgets of their own: an item's padding would only cut into them.
    m_list->setStyleSheet(QStringLiteral("QListWidget#searchResults::item { padding: 0px; margin: 0px 4px; }"));
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Group headers are enabled but not selectable, so a click on one is ignored.
        if (item->flags() & Qt::ItemIsSelectable) {
            m_list->setCurrentItem(item);
            chooseSelected();
        }
    });
    m_states->addWidget(m_list);
    return m_states;
}

QWidget* SearchDialog::buildFooter()
{
    auto* footer = new QWidget(this);
    footer->setProperty("panel", true);
    footer->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(6);
    // The first of each pair is shown as it stands, the second is a text key; fromUtf8 is needed
    // for the arrow characters.
    const std::pair<const char*, const char*> keys[] = {{"↑↓", "navigate"}, {"↵", "open"}, {"Esc", "close"}};
    for (const auto& [cap, key] : keys) {
        row->addWidget(keycap(QString::fromUtf8(cap), footer));
        row->addWidget(mutedKey(QLatin1String(key), footer));
        row->addSpacing(8);
    }
    row->addStretch();
    m_count = mutedLabel(QString(), footer);
    m_count->setObjectName(QStringLiteral("searchCount"));
    row->addWidget(m_count);
    return footer;
}

void SearchDialog::textChanged(const QString& text)
{
    // Each keystroke restarts the delay, so a search begins only after DEBOUNCE_MS without typing.
    // The id goes back to 0, which stands for no pending call.
    m_deps.scheduler.cancel(std::exchange(m_debounce, 0));
    // From here on an answer to the earlier text no longer matches, even before the next search
    // starts.
    ++m_generation;
    // Spaces at the ends don't count: " a " has a trimmed length of 1 and brings back the hint,
    // while "ab" is searched. The old results are dropped as well, which hides the count.
    if (text.trimmed().size() < 2) {
        m_results.clear();
        rebuildList();
        setState(State::Hint);
        return;
    }
    m_debounce = m_deps.scheduler.callAfter(DEBOUNCE_MS, [this] {
        // This call has fired, so its id must not be cancelled later.
        m_debounce = 0;
        startSearch();
    });
}

void SearchDialog::startSearch()
{
    const QString userId = m_deps.currentUserId();
    // Without a user id no search is made and the page stays as it was.
    if (userId.isEmpty())
        return;
    // The lambda below keeps this number by value and compares it with the member when the answer
    // arrives.
    const quint64 generation = ++m_generation;
    setState(State::Searching);
    // The text is sent as typed; the trimming in textChanged serves only to measure it.
    const SearchQuery query{m_field->text(), userId, LIMIT, m_deps.activeScriptId()};
    try {
        // The answer may come after the dialog is gone (a search still running at shutdown).
        m_deps.run(query, [self = QPointer<SearchDialog>(this), generation](std::vector<SearchResult> results) {
            // Say this search took number 4 and a keystroke then raised the member to 5: the
            // answer still carries 4 and is dropped. Without the test, a slow answer could replace
            // the rows of a newer one.
            if (self && generation == self->m_generation)
                self->showResults(std::move(results));
        });
    } catch (const std::exception& e) {
        // An exception thrown by the call itself counts as an empty answer, so the dialog moves on
        // from the spinner to the page for no results.
        log::error(QStringLiteral("SearchDialog"), QStringLiteral("Search error: %1").arg(QString::fromUtf8(e.what())));
        showResults({});
    }
}

void SearchDialog::showResults(std::vector<SearchResult> results)
{
    m_results = std::move(results);
    // The rows come before the state, because setState adds up their heights.
    rebuildList();
    setState(m_results.empty() ? State::NoResults : State::Results);
}

// May be called again with the current state to refresh the texts and the height, as retranslate
// does.
void SearchDialog::setState(State state)
{
    m_state = state;
    m_states->setCurrentIndex(int(state));
    // The messages take a fixed room; the list grows with its rows up to LIST_MAX_HEIGHT, then scrolls.
    int height = MESSAGE_HEIGHT;
    if (state == State::Results) {
        // The frame counts at the top and the bottom, then every row including the group headers.
        // A frame of 1 with rows of 28, 50 and 50 gives 2 + 128 = 130, unless LIST_MAX_HEIGHT is
        // smaller.
        height = 2 * m_list->frameWidth();
        for (int i = 0; i < m_list->count(); ++i)
            height += m_list->item(i)->sizeHint().height();
        height = std::min(height, int(LIST_MAX_HEIGHT));
    }
    // A stacked widget otherwise asks for the room of its largest page. With the height fixed,
    // adjustSize can fit the dialog to the page on show.
    m_states->setFixedHeight(height);
    adjustSize();
    m_emptyLabel->setText(emptyText());
    m_count->setText(countText());
    m_count->setVisible(!m_results.empty());
}

QString SearchDialog::emptyText() const
{
    return searchText(QStringLiteral("noResults")) + QStringLiteral(" \"") + m_field->text() + QLatin1Char('"');
}

QString SearchDialog::countText() const
{
    return m_results.empty() ? QString()
                             : QString::number(m_results.size()) + QLatin1Char(' ') + searchText(QStringLiteral("results"));
}

// Results from scripts A, B, A become header A, results 0 and 2, header B, result 1. A row's
// position therefore differs from its place in m_results, and each result item carries its index
// into m_results as user data.
void SearchDialog::rebuildList()
{
    // Clearing the list deletes its items, so the pointers in m_items have to go with them.
    m_list->clear();
    m_items.clear();
    // Grouped by script in the order each first appears, the order of discovery kept inside a group.
    QStringList order;
    for (const SearchResult& r : m_results) {
        if (!order.contains(r.scriptId))
            order.push_back(r.scriptId);
    }
    for (const QString& scriptId : order) {
        bool first = true;
        for (std::size_t i = 0; i < m_results.size(); ++i) {
            const SearchResult& r = m_results[i];
            if (r.scriptId != scriptId)
                continue;
            if (first) {
                auto* header = new QListWidgetItem(m_list);
                // Leaving out the selectable flag is what marks a header; selectedIndex and the
                // click handler both test for it.
                header->setFlags(Qt::ItemIsEnabled);
                place(header, groupHeader(r));
                first = false;
            }
            auto* item = new QListWidgetItem(m_list);
            item->setData(Qt::UserRole, int(i));
            place(item, resultRow(r));
            m_items.push_back(item); // in the order of the list, which Up and Down walk
        }
    }
    // The first result is selected at once, so Return opens it without an arrow key.
    if (!m_items.empty())
        m_list->setCurrentItem(m_items.front());
}

void SearchDialog::place(QListWidgetItem* item, QWidget* widget)
{
    // Sized in the fonts the style sheet gives, which apply only once polished.
    widget->ensurePolished();
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->ensurePolished();
    // Makes the layout take in the polished sizes before its hint is read.
    widget->layout()->activate();
    // Only the height matters here, since setState adds these heights up.
    item->setSizeHint(QSize(0, widget->sizeHint().height()));
    // The row widgets are made without a parent; this call gives them to the list, which then owns
    // them.
    m_list->setItemWidget(item, widget);
}

// Reads the project and script names from the group's first result and takes them to hold for the
// whole group.
QWidget* SearchDialog::groupHeader(const SearchResult& first)
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 10, 8, 4);
    row->setSpacing(6);
    auto* folder = new QLabel(header);
    icons::showOnLabel(folder, QStringLiteral("folder"), 14, &ThemeTokens::mutedText);
    row->addWidget(folder);
    auto* project = mutedLabel(QString(), header);
    project->setObjectName(QStringLiteral("searchGroupProject"));
    // The project name is cut to 200 pixels so that the script title keeps the rest of the row;
    // the tooltip holds the full name.
    project->setText(project->fontMetrics().elidedText(first.projectName, Qt::ElideRight, 200));
    project->setToolTip(first.projectName);
    row->addWidget(project);
    row->addWidget(mutedLabel(QStringLiteral("•"), header));
    auto* page = new QLabel(header);
    icons::showOnLabel(page, QStringLiteral("description"), 14, &ThemeTokens::mutedText);
    row->addWidget(page);
    auto* title = new ElidedLabel(first.scriptTitle, header);
    title->setObjectName(QStringLiteral("searchGroupTitle"));
    QFont font = title->font();
    font.setWeight(QFont::Medium);
    title->setFont(font);
    row->addWidget(title, 1);
    return header;
}

QWidget* SearchDialog::resultRow(const SearchResult& result)
{
    auto* widget = new QWidget;
    widget->setAttribute(Qt::WA_TransparentForMouseEvents); // clicks reach the list's item
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(28, 6, 8, 6);
    column->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* title = new ElidedLabel(result.title, widget);
    title->setObjectName(QStringLiteral("searchResultTitle"));
    top->addWidget(title, 1);
    // The type is part of the text key: "note" looks up "typeLabels.note".
    auto* badge = new QLabel(searchText(QStringLiteral("typeLabels.") + result.type), widget);
    badge->setObjectName(QStringLiteral("searchResultType"));
    badge->setProperty("badge", true);
    top->addWidget(badge, 0, Qt::AlignRight);
    column->addLayout(top);
    auto* excerpt = new QLabel(widget);
    excerpt->setObjectName(QStringLiteral("searchResultExcerpt"));
    excerpt->setProperty("muted", true);
    // markedExcerpt returns markup in which the excerpt itself is already escaped.
    excerpt->setTextFormat(Qt::RichText);
    excerpt->setWordWrap(true);
    excerpt->setText(markedExcerpt(result.excerpt, result.matchedText, Theme::instance().tokens().matchHighlight));
    // At most two lines: a long excerpt is cut, not grown.
    excerpt->setMaximumHeight(2 * excerpt->fontMetrics().lineSpacing() + 2);
    // The dialog's width less this row's left and right margins and 24 more, which gives 580. It
    // has to follow setFixedWidth in the constructor and the margins above. A known width also
    // settles where the text wraps.
    excerpt->setFixedWidth(640 - 28 - 8 - 24);
    column->addWidget(excerpt);
    return widget;
}

// Looks for the match in folded text and maps both ends back to the original, so the excerpt keeps
// its own spelling. Only the first occurrence is marked; without one the excerpt comes back
// escaped and unmarked.
QString SearchDialog::markedExcerpt(const QString& excerpt, const QString& matchedText, const QColor& mark)
{
    const FoldedText folded(excerpt);
    const QString needle = foldForSearch(matchedText);
    // indexOf finds an empty needle at 0, which would put an empty mark at the start, so that case
    // is turned into no match.
    const qsizetype at = needle.isEmpty() ? -1 : folded.text().indexOf(needle);
    if (at < 0)
        return excerpt.toHtmlEscaped();
    const int start = folded.originalStart(int(at));
    const int end = folded.originalEnd(int(at + needle.size()));
    const QString colour = QStringLiteral("rgba(%1,%2,%3,%4)").arg(mark.red()).arg(mark.green()).arg(mark.blue()).arg(mark.alphaF());
    // The pieces are cut first and escaped afterwards. Escaping first would shift the positions,
    // as "<" grows from one character to the four of "&lt;".
    return excerpt.left(start).toHtmlEscaped() + QStringLiteral("<span style=\"background-color:%1\">").arg(colour) +
           excerpt.mid(start, end - start).toHtmlEscaped() + QStringLiteral("</span>") + excerpt.mid(end).toHtmlEscaped();
}

int SearchDialog::selectedIndex() const
{
    QListWidgetItem* item = m_list->currentItem();
    // Gives -1 when nothing is current or a header is, otherwise the index into m_results.
    return item && (item->flags() & Qt::ItemIsSelectable) ? item->data(Qt::UserRole).toInt() : -1;
}

void SearchDialog::moveSelection(int step)
{
    if (m_items.empty())
        return;
    const auto it = std::find(m_items.begin(), m_items.end(), m_list->currentItem());
    // m_items holds no headers, so a step goes straight from one group's last result to the next
    // group's first. If the current item isn't a result, the first one is taken whatever the step.
    // The ends don't wrap: with three results, Down on the last gives 3, which is clamped to 2.
    int at = it == m_items.end() ? 0 : int(it - m_items.begin()) + step;
    at = std::clamp(at, 0, int(m_items.size()) - 1);
    m_list->setCurrentItem(m_items[std::size_t(at)]);
    m_list->scrollToItem(m_items[std::size_t(at)]);
}

void SearchDialog::chooseSelected()
{
    const int index = selectedIndex();
    if (index < 0 || index >= int(m_results.size()))
        return;
    // Has to be a copy: accept() runs done(), which clears m_results before the signal is emitted.
    const SearchResult chosen = m_results[std::size_t(index)];
    accept();
    Q_EMIT resultChosen(chosen);
}

bool SearchDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Returning true keeps these keys from the field and from the dialog's own handling of
        // Return. Other keys pass through, so Escape still reaches QDialog and closes it.
        switch (key->key()) {
        case Qt::Key_Down: moveSelection(1); return true;
        case Qt::Key_Up: moveSelection(-1); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: chooseSelected(); return true;
        default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SearchDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Worked out at each show, since the owner may have moved or changed size. For an owner 1200
    // wide and 800 high, a dialog of 640 has its left edge 600 - 320 = 280 from the owner's and
    // its top 100 down. Without a parent the position is left to QDialog.
    if (QWidget* owner = parentWidget()) {
        // Near the top of the window, in the middle, as a command palette stands.
        const QPoint topCentre = owner->mapToGlobal(QPoint(owner->width() / 2, owner->height() / 8));
        move(topCentre.x() - width() / 2, topCentre.y());
    }
    m_field->setFocus();
}

void SearchDialog::done(int result)
{
    // Accepting and rejecting both end here, so the next opening starts with an empty field and
    // the hint.
    clear();
    QDialog::done(result);
}

void SearchDialog::clear()
{
    // A call left pending would start a search in the closed dialog; raising the generation does
    // the same for an answer still on its way.
    m_deps.scheduler.cancel(std::exchange(m_debounce, 0));
    ++m_generation;
    // Keeps clearing the field from running textChanged, whose work is done by the lines here.
    const QSignalBlocker block(m_field);
    m_field->clear();
    m_results.clear();
    rebuildList();
    setState(State::Hint);
}

void SearchDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void SearchDialog::retranslate()
{
    setAccessibleName(searchText(QStringLiteral("title")));
    setAccessibleDescription(searchText(QStringLiteral("description")));
    m_field->setPlaceholderText(searchText(QStringLiteral("placeholder")));
    translated::again(this);
    // The rows name their type (script, note) in the current language.
    if (m_state == State::Results)
        rebuildList();
    // Sets the same state again for its side effects: the empty text and the count are worded
    // anew, and the height is measured from the new rows.
    setState(m_state);
}

} // namespace lumora
