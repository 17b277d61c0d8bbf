/*
 * Shows the editor's settings and stores each change at once, the font size and switches in
 * UIStore and the page layout in PageLayoutPreference. Traffic runs both ways: a control's signal
 * leads to a setter, and the changed signal of the store or preference runs a sync method that
 * sets the controls from the stored values. The sync methods block the controls' signals while
 * writing, so a stored value isn't sent back as a new edit. The page layout card depends on a
 * constructor argument, and the spelling card is added later through setSpellService.
 */
#include "app/ui/editor_settings_page.h"

#include "app/ui/spelling_settings_card.h"

#include "editor/page_layout_preference.h"
#include "editor/script_fonts.h"
#include "kit/i18n.h"
#include "kit/ui/settings_widgets.h"
#include "kit/ui/translated.h"
#include "state/ui_store.h"

#include <QEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace lumora {

namespace {

const QString kGroup = QStringLiteral("frame.editorSettings");

QString pageText(const QString& key)
{
    return i18n::text(kGroup, key);
}

// The page's text at key, worded again on a language change.
settings_widgets::Text keyed(const QString& key)
{
    return [key] { return pageText(key); };
}

// A card of the page with its title and description from the catalogue ("<key>.title", "<key>.description").
QVBoxLayout* textCard(QVBoxLayout* page, QWidget* parent, const QString& key)
{
    return settings_widgets::card(page, parent, key + QStringLiteral("Card"), keyed(key + QStringLiteral(".title")),
                                  keyed(key + QStringLiteral(".description")));
}

// The indents are in characters of the monospaced script font, roughly as a printed page has them.
struct PreviewLine {
    // Completes both the text key "preview.<key>" and the label's object name "preview_<key>".
    const char* key;
    int indentChars;
};
// Shown in this order. At a character width of 10 pixels, the indent of 16 for a character's name
// would come to 160 pixels.
constexpr PreviewLine kPreview[] = {
    {"heading", 0}, {"action", 0}, {"character", 16}, {"parenthetical", 11}, {"dialogue", 8},
};

} // namespace

EditorSettingsPage::EditorSettingsPage(UIStore& ui, QWidget* parent, PageLayoutPreference* pageLayout)
    : QWidget(parent), m_ui(ui), m_pageLayout(pageLayout)
{
    setObjectName(QStringLiteral("editorSettingsPage"));
    QVBoxLayout* page = settings_widgets::scrollingPage(this);
    // Kept because setSpellService inserts a card after construction.
    m_page = page;
    QWidget* content = page->parentWidget();
    page->addWidget(settings_widgets::pageTitle(keyed(QStringLiteral("title")), content));
    page->addWidget(settings_widgets::muted(keyed(QStringLiteral("subtitle")), content));
    buildFontCard(page, content);

    QVBoxLayout* display = textCard(page, content, QStringLiteral("display"));
    addSwitch(display, "paginationEnabled", &UiState::paginationEnabled, &UIStore::setPaginationEnabled);
    addSwitch(display, "outlineVisible", &UiState::outlineVisible, &UIStore::setOutlineVisible);
    QVBoxLayout* modes = textCard(page, content, QStringLiteral("modes"));
    addSwitch(modes, "focusModeEnabled", &UiState::focusModeEnabled, &UIStore::setFocusModeEnabled);
    addSwitch(modes, "commentingModeEnabled", &UiState::commentingModeEnabled, &UIStore::setCommentingModeEnabled);
    QVBoxLayout* sidebar = textCard(page, content, QStringLiteral("sceneSidebar"));
    addSwitch(sidebar, "scrollSyncEnabled", &UiState::scrollSyncEnabled, &UIStore::setScrollSyncEnabled);
    addSwitch(sidebar, "showSceneNotes", &UiState::showSceneNotes, &UIStore::setShowSceneNotes);
    addSwitch(sidebar, "showOutlinesInSidebar", &UiState::showOutlinesInSidebar, &UIStore::setShowOutlinesInSidebar);
    QVBoxLayout* toolbar = textCard(page, content, QStringLiteral("toolbar"));
    addSwitch(toolbar, "lockScriptToolbar", &UiState::lockScriptToolbar, &UIStore::setLockScriptToolbar);
    // syncPageLayout and writePageLayout use m_pageLayout without a check. They are connected
    // inside this card, so leaving the card out also leaves them unconnected.
    if (m_pageLayout)
        buildPageLayoutCard(page, content);
    QVBoxLayout* reset = textCard(page, content, QStringLiteral("reset"));
    m_reset = new QPushButton(content);
    translated::text(m_reset, keyed(QStringLiteral("reset.button")));
    m_reset->setObjectName(QStringLiteral("resetEditorSettings"));
    reset->addWidget(m_reset, 0, Qt::AlignLeft);
    page->addStretch();

    // Resets the store alone; the controls follow through its changed signal.
    connect(m_reset, &QPushButton::clicked, this, [this] { m_ui.resetEditorSettings(); });
    connect(&m_ui, &UIStore::changed, this, &EditorSettingsPage::syncFromStore);
    // Until this first sync the controls show their own defaults and not the stored settings.
    syncFromStore();
    retranslate();
}

// Slider and list show the same value but aren't connected to each other. Moving one sets the
// store, and the store's changed signal brings the other along in syncFromStore.
void EditorSettingsPage::buildFontCard(QVBoxLayout* page, QWidget* content)
{
    QVBoxLayout* column = textCard(page, content, QStringLiteral("fontSize"));
    QWidget* frame = column->parentWidget();
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    m_slider = new QSlider(Qt::Horizontal, frame);
    m_slider->setObjectName(QStringLiteral("fontSizeSlider"));
    m_slider->setRange(MIN_FONT_SIZE, MAX_FONT_SIZE);
    m_slider->setSingleStep(1);
    // Page keys and clicks beside the handle also move by one, so they don't skip a size.
    m_slider->setPageStep(1);
    m_sizes = new QComboBox(frame);
    m_sizes->setObjectName(QStringLiteral("fontSizeList"));
    // One row for each size without a gap, because the row number stands for the size: with a
    // minimum of 10, row 4 would be 14. The handler below adds the minimum and syncFromStore
    // subtracts it.
    for (int px = MIN_FONT_SIZE; px <= MAX_FONT_SIZE; ++px)
        m_sizes->addItem(QString::number(px));
    // The unit is translated, so the item texts are rewritten in place. The rows and the selected
    // one stay, and no change of size is reported.
    translated::keep(m_sizes, [sizes = m_sizes] {
        for (int row = 0; row < sizes->count(); ++row)
            sizes->setItemText(row, QString::number(MIN_FONT_SIZE + row) + pageText(QStringLiteral("fontSize.unit")));
    });
    m_sizes->setMinimumWidth(88);
    row->addWidget(m_slider, 1);
    row->addWidget(m_sizes);
    column->addLayout(row);

    m_preview = new QFrame(frame);
    m_preview->setObjectName(QStringLiteral("fontPreview"));
    m_preview->setProperty("card", true);
    auto* lines = new QVBoxLayout(m_preview);
    lines->setContentsMargins(16, 12, 16, 12);
    lines->setSpacing(2);
    for (const PreviewLine& line : kPreview) {
        auto* label = new QLabel(m_preview);
        translated::text(label, keyed(QStringLiteral("preview.") + QString::fromLatin1(line.key)));
        label->setObjectName(QStringLiteral("preview_") + QString::fromLatin1(line.key));
        label->setWordWrap(true);
        // Stored in characters because the width in pixels depends on the font size; syncFromStore
        // multiplies it out.
        label->setProperty("indentChars", line.indentChars);
        lines->addWidget(label);
    }
    column->addWidget(m_preview);

    // Both connections wait until the controls are filled. setRange can move the slider and the
    // first addItem selects row 0, and either would otherwise overwrite the stored size while the
    // page is being built.
    connect(m_slider, &QSlider::valueChanged, this, [this](int px) { m_ui.setEditorFontSize(px); });
    connect(m_sizes, &QComboBox::currentIndexChanged, this, [this](int row) {
        // Qt reports -1 when nothing is selected, which would come out as one less than the
        // smallest size.
        if (row >= 0)
            m_ui.setEditorFontSize(MIN_FONT_SIZE + row);
    });
}

// Binds one check box to one bool of UiState: `value` is where syncFromStore reads it and `setter`
// is how a click writes it. The two must belong to the same setting, or the next sync would put
// the box back. The field name "focusModeEnabled" leads to the texts
// switches.focusModeEnabled.label and .description.
void EditorSettingsPage::addSwitch(QVBoxLayout* card, const char* field, bool UiState::*value, void (UIStore::*setter)(bool))
{
    const QString name = QString::fromLatin1(field);
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* label = new QLabel(this);
    auto* description = settings_widgets::muted(QString(), this);
    texts->addWidget(label);
    texts->addWidget(description);
    auto* box = new QCheckBox(this);
    box->setObjectName(name);
    box->setProperty("switch", true);
    const QString key = QStringLiteral("switches.") + name;
    // The check box has no text of its own, so its accessible name is taken from the label, after
    // the label has its new wording.
    translated::keep(box, [label, description, box, key] {
        label->setText(pageText(key + QStringLiteral(".label")));
        description->setText(pageText(key + QStringLiteral(".description")));
        box->setAccessibleName(label->text());
    });
    row->addLayout(texts, 1);
    row->addWidget(box, 0, Qt::AlignVCenter);
    card->addLayout(row);
    connect(box, &QCheckBox::toggled, this, [this, setter](bool on) {
        // Named first, against a false report of GCC 12's sanitizers on calls through member pointers
        // (see SceneSidebar's header menu).
        UIStore& ui = m_ui;
        (ui.*setter)(on);
    });
    // syncFromStore goes through this list to set the boxes, and switchFor searches it by name.
    m_switches.append({name, box, value});
}

// The three industry options, as the card names its boxes.
constexpr struct {
    // Used as the object name of the box, which pageLayoutOption searches for, and as the last
    // part of its text key.
    const char* name;
    bool PageLayoutOptions::*value;
} kLayoutOptions[] = {
    {"twoLinesBeforeHeading", &PageLayoutOptions::twoLinesBeforeHeading},
    {"contdForRepeatedSpeaker", &PageLayoutOptions::contdForRepeatedSpeaker},
    {"sceneNumbers", &PageLayoutOptions::sceneNumbers},
};

// The order of the items has a meaning: index 1 is Industry in the first choice and A4 in the
// second, and both syncPageLayout and writePageLayout rely on it.
void EditorSettingsPage::buildPageLayoutCard(QVBoxLayout* page, QWidget* content)
{
    QVBoxLayout* card = textCard(page, content, QStringLiteral("pageLayout"));
    QWidget* frame = card->parentWidget();
    auto choiceRow = [&](const QString& labelKey, const QString& name, const QStringList& itemKeys) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(frame);
        auto* choice = new QComboBox(frame);
        choice->setObjectName(name);
        // Adds empty items to fix the number of rows; the function below fills in their texts and
        // can do so again for another language.
        for (int i = 0; i < itemKeys.size(); ++i)
            choice->addItem(QString());
        translated::keep(choice, [label, choice, labelKey, itemKeys] {
            label->setText(pageText(QStringLiteral("pageLayout.") + labelKey));
            choice->setAccessibleName(label->text());
            for (int i = 0; i < itemKeys.size(); ++i)
                choice->setItemText(i, pageText(QStringLiteral("pageLayout.") + itemKeys[i]));
        });
        row->addWidget(label, 1);
        row->addWidget(choice);
        card->addLayout(row);
        // Connected after the items are in. The first addItem selects index 0, and writePageLayout
        // would then run before the other controls it reads exist.
        connect(choice, &QComboBox::currentIndexChanged, this, &EditorSettingsPage::writePageLayout);
        return choice;
    };
    m_layoutChoice = choiceRow(QStringLiteral("layoutLabel"), QStringLiteral("pageLayoutChoice"),
                               {QStringLiteral("lumora"), QStringLiteral("industry")});
    m_paperChoice = choiceRow(QStringLiteral("paperLabel"), QStringLiteral("paperChoice"),
                              {QStringLiteral("letter"), QStringLiteral("a4")});
    for (const auto& option : kLayoutOptions) {
        auto* box = new QCheckBox(frame);
        translated::text(box, keyed(QStringLiteral("pageLayout.") + QLatin1String(option.name)));
        box->setObjectName(QLatin1String(option.name));
        card->addWidget(box);
        connect(box, &QCheckBox::toggled, this, &EditorSettingsPage::writePageLayout);
        // Appended in the order of kLayoutOptions, since the sync and write methods pair box i
        // with option i.
        m_layoutOptions.append(box);
    }
    connect(m_pageLayout, &PageLayoutPreference::changed, this, &EditorSettingsPage::syncPageLayout);
    syncPageLayout();
}

// Signals are blocked because each control calls writePageLayout. Setting the layout choice alone
// would otherwise write the old paper and check marks back over the stored ones before they had
// been read.
void EditorSettingsPage::syncPageLayout()
{
    const PageLayoutOptions& options = m_pageLayout->options();
    const bool industry = options.style == PageLayoutStyle::Industry;
    {
        const QSignalBlocker a(m_layoutChoice);
        const QSignalBlocker b(m_paperChoice);
        m_layoutChoice->setCurrentIndex(industry ? 1 : 0);
        m_paperChoice->setCurrentIndex(options.paper == PaperSize::A4 ? 1 : 0);
    }
    // The Lumora layout is the program's own page: its paper and spacing are fixed.
    m_paperChoice->setEnabled(industry);
    for (qsizetype i = 0; i < m_layoutOptions.size(); ++i) {
        const QSignalBlocker block(m_layoutOptions[i]);
        m_layoutOptions[i]->setChecked(options.*(kLayoutOptions[i].value));
        // A disabled box still shows its stored check mark, and writePageLayout reads it all the
        // same, so a switch to the Lumora layout doesn't clear it here.
        m_layoutOptions[i]->setEnabled(industry);
    }
}

// Whichever control was used, the whole set of options is built from all five and stored together.
void EditorSettingsPage::writePageLayout()
{
    PageLayoutOptions options;
    options.style = m_layoutChoice->currentIndex() == 1 ? PageLayoutStyle::Industry : PageLayoutStyle::Lumora;
    options.paper = m_paperChoice->currentIndex() == 1 ? PaperSize::A4 : PaperSize::Letter;
    for (qsizetype i = 0; i < m_layoutOptions.size(); ++i)
        options.*(kLayoutOptions[i].value) = m_layoutOptions[i]->isChecked();
    m_pageLayout->setOptions(options);
    // Called directly so that the controls match the preference even if it reports no change, and
    // so that paper and boxes are enabled or disabled for the layout just chosen.
    syncPageLayout();
}

// Gives null for an unknown name, and also when the page was built without the layout card.
QCheckBox* EditorSettingsPage::pageLayoutOption(const QString& name) const
{
    for (QCheckBox* box : m_layoutOptions) {
        if (box->objectName() == name)
            return box;
    }
    return nullptr;
}

// Takes effect once: a null service is ignored, and after the first card a further call changes
// nothing.
void EditorSettingsPage::setSpellService(SpellService* spelling)
{
    if (!spelling || m_spelling)
        return;
    QWidget* content = m_page->parentWidget();
    m_spelling = new SpellingSettingsCard(*spelling, m_page, content);
    // Moves the frame to just before the reset card. It is taken out of the layout first, so the
    // index looked up next is already the right one. The button's parent is that card's frame,
    // because adding the button to the card's layout moved it there from `content`.
    m_page->removeWidget(m_spelling->frame());
    m_page->insertWidget(m_page->indexOf(m_reset->parentWidget()), m_spelling->frame());
}

QCheckBox* EditorSettingsPage::switchFor(const QString& field) const
{
    for (const Binding& b : m_switches)
        if (b.field == field)
            return b.box;
    return nullptr;
}

// Sets all the controls and the preview from the store, whichever setting has changed.
void EditorSettingsPage::syncFromStore()
{
    const UiState& s = m_ui.state();
    {
        const QSignalBlocker a(m_slider);
        const QSignalBlocker b(m_sizes);
        m_slider->setValue(s.editorFontSize);
        m_sizes->setCurrentIndex(s.editorFontSize - MIN_FONT_SIZE);
    }
    for (const Binding& b : m_switches) {
        const QSignalBlocker block(b.box);
        b.box->setChecked(s.*(b.value));
    }
    const QFont font = ScriptFonts::scriptFont(s.editorFontSize);
    // In a monospaced font the width of one letter is the width of each, so "M" can serve as the
    // unit of the indents.
    const int charWidth = QFontMetrics(font).horizontalAdvance(QLatin1Char('M'));
    for (QLabel* line : m_preview->findChildren<QLabel*>()) {
        line->setFont(font);
        // The indent is a margin and not leading spaces, so the wrapped lines of a long text are
        // indented as well.
        line->setContentsMargins(charWidth * line->property("indentChars").toInt(), 0, 0, 0);
    }
}

void EditorSettingsPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// No sync is needed afterwards: the texts are registered as functions and none of them depends on
// a stored setting.
void EditorSettingsPage::retranslate()
{
    translated::again(this);
}

} // namespace lumora
