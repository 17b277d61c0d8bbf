/*
 * Lists the shortcuts by category and lets the writer record, clear or reset each one. Clicking a
 * field starts a recording, which installs a filter on the whole application and sends key presses
 * to recordPress(); that either stores the binding and ends, or shows why it was refused and keeps
 * listening. At most one recording runs at a time, and stopRecording() is the one place that ends
 * it. Changed bindings only refresh the fields, while loading, theme and language changes rebuild
 * the page and end a recording.
 */
#include "app/ui/shortcuts_settings_page.h"

#include "app/ui/key_dispatch_filter.h"
#include "common/clock.h"
#include "kit/i18n.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "state/shortcuts_store.h"

#include <QEvent>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumora {

namespace {

// A click outside a field stops recording only from this long after it began, so that the click
// which started it (and its echo at the parents) cannot end it at once.
constexpr qint64 kClickOutsideGraceMs = 100;
constexpr int kFieldWidth = 128;
constexpr int kIconSize = 16;

QString t(const char* key)
{
    return i18n::text(QStringLiteral("settings.shortcuts"), QString::fromLatin1(key));
}

QString actionText(const QString& id, const char* key)
{
    return i18n::text(QStringLiteral("settings.shortcuts.actions.") + id, QString::fromLatin1(key));
}

QLabel* heading(const QString& text, const char* objectName)
{
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setProperty("heading", true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    label->setFont(font);
    return label;
}

// The listening field: accent border on the selection colour, from the current theme.
void showRecordingLook(QLineEdit* field, bool recording)
{
    if (!recording) {
        field->setStyleSheet(QString());
        return;
    }
    const ThemeTokens& tokens = Theme::instance().tokens();
    // Colours are taken when recording starts; a theme change needs no update here because it
    // rebuilds the page.
    field->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid %1; background: %2; color: %3; }")
                             .arg(tokens.accent.name(), tokens.selection.name(), tokens.text.name()));
}

bool isClearKey(const QString& key)
{
    return key == QLatin1String("Backspace") || key == QLatin1String("Delete");
}

// The held modifiers in the order ctrl, alt, shift, meta; single characters lower-cased.
ShortcutBinding bindingOf(const KeyPress& press)
{
    ShortcutBinding binding;
    // Ctrl+Shift+S gives the key "s" with the modifiers "ctrl" and "shift"; longer names such as
    // "F5" keep their spelling. Lower-casing stops Shift or Caps Lock from making a different key
    // of the same letter.
    binding.key = press.key.size() == 1 ? press.key.toLower() : press.key;
    if (press.ctrl)
        binding.modifiers.append(QStringLiteral("ctrl"));
    if (press.alt)
        binding.modifiers.append(QStringLiteral("alt"));
    if (press.shift)
        binding.modifiers.append(QStringLiteral("shift"));
    if (press.meta)
        binding.modifiers.append(QStringLiteral("meta"));
    return binding;
}

// Hands the events an object filters to a function.
class CallbackFilter : public QObject {
public:
    using Filter = std::function<bool(QObject*, QEvent*)>;
    CallbackFilter(Filter filter, QObject* parent) : QObject(parent), m_filter(std::move(filter)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return m_filter(watched, event); }

private:
    Filter m_filter;
};

} // namespace

ShortcutsSettingsPage::ShortcutsSettingsPage(ShortcutsStore& store, Clock& clock, QWidget* parent)
    : QWidget(parent), m_store(store), m_clock(clock),
      m_recorder(new CallbackFilter([this](QObject* o, QEvent* e) { return filterWhileRecording(o, e); }, this))
{
    setObjectName(QStringLiteral("shortcutsSettingsPage"));
    m_confirm = [this](const QString& message) {
        // Resetting loses the writer's own bindings: Enter answers No.
        return QMessageBox::question(this, t("title"), message, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               == QMessageBox::Yes;
    };
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    rebuild();
    connect(&m_store, &ShortcutsStore::loadedChanged, this, [this] { rebuild(); });
    // Refreshing instead of rebuilding keeps the widgets, the scroll position and a running
    // recording.
    connect(&m_store, &ShortcutsStore::shortcutsChanged, this, [this] { refreshFields(); });
    // The warning icons and the listening field carry theme colours; rebuilding picks up the new ones.
    connect(&Theme::instance(), &Theme::themeChanged, this, [this] { rebuild(); });
}

ShortcutsSettingsPage::~ShortcutsSettingsPage()
{
    // Done here, while the members still exist: the recorder is a child object and outlives them
    // briefly, and its callback uses them. Removing a filter that is not installed does nothing.
    qApp->removeEventFilter(m_recorder);
}

void ShortcutsSettingsPage::rebuild()
{
    // The order matters: stopRecording() still touches the old row's widgets, and the rows hold
    // plain pointers into m_content, so recording ends and the rows are dropped before the content
    // is deleted.
    stopRecording();
    m_rows.clear();
    m_resetAll = nullptr;
    delete m_content;

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addWidget(heading(t("title"), "shortcutsTitle"));
    if (m_store.isLoaded())
        buildLoaded(layout);
    else
        buildLoading(layout);
    layout->addStretch(1);
    scroll->setWidget(inner);
    m_content = scroll;
    static_cast<QVBoxLayout*>(this->layout())->addWidget(scroll);
}

void ShortcutsSettingsPage::buildLoading(QVBoxLayout* layout)
{
    auto* loading = new QLabel(t("loading"));
    loading->setObjectName(QStringLiteral("shortcutsLoading"));
    layout->addWidget(loading);
}

void ShortcutsSettingsPage::buildLoaded(QVBoxLayout* layout)
{
    auto* description = new QLabel(t("headerDescription"));
    description->setObjectName(QStringLiteral("shortcutsDescription"));
    description->setProperty("muted", true);
    description->setWordWrap(true);
    layout->addWidget(description);
    layout->addWidget(buildInfoBox());

    for (ShortcutCategory category : {ShortcutCategory::Project, ShortcutCategory::Ui,
                                      ShortcutCategory::ScriptElement, ShortcutCategory::TextFormat}) {
        const QString key = QStringLiteral("categories.") + categoryId(category);
        auto* title = new QLabel(QLocale().toUpper(i18n::text(QStringLiteral("settings.shortcuts"), key)));
        title->setObjectName(QStringLiteral("shortcutsCategory"));
        title->setProperty("heading", true);
        title->setProperty("muted", true);
        layout->addSpacing(8);
        layout->addWidget(title);
        for (const ShortcutAction& action : shortcutActionsOf(category))
            layout->addWidget(buildRow(action));
    }

    m_resetAll = new QPushButton(t("resetAll.button"));
    m_resetAll->setObjectName(QStringLiteral("shortcutsResetAll"));
    connect(m_resetAll, &QPushButton::clicked, this, [this] { confirmResetAll(); });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_resetAll);
    bottom->addStretch(1);
    layout->addSpacing(8);
    layout->addLayout(bottom);
    // buildRow() leaves the fields empty; this fills them in.
    refreshFields();
}

QWidget* ShortcutsSettingsPage::buildInfoBox()
{
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("shortcutsInfoBox"));
    box->setProperty("card", true);
    auto* layout = new QVBoxLayout(box);
    const std::pair<const char*, const char*> lines[] = {
        {"infoBanner.toChange", "infoBanner.toChangeDescription"},
        {"infoBanner.toClear", "infoBanner.toClearDescription"},
        {"infoBanner.toCancel", "infoBanner.toCancelDescription"},
    };
    for (const auto& [lead, rest] : lines) {
        // The texts are escaped because the label reads rich text: a "<" in a translation would
        // otherwise be taken as markup.
        auto* line = new QLabel(QStringLiteral("<b>%1</b> %2").arg(t(lead).toHtmlEscaped(), t(rest).toHtmlEscaped()));
        line->setTextFormat(Qt::RichText);
        line->setWordWrap(true);
        layout->addWidget(line);
    }
    return box;
}

QWidget* ShortcutsSettingsPage::buildRow(const ShortcutAction& action)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("shortcutRow_") + action.id);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);

    auto* label = new QLabel(actionText(action.id, "label"));
    auto* info = new QToolButton;
    info->setObjectName(QStringLiteral("shortcutInfo"));
    info->setIcon(icons::icon(QStringLiteral("info_outline")));
    info->setIconSize(QSize(kIconSize, kIconSize));
    info->setAutoRaise(true);
    info->setFocusPolicy(Qt::NoFocus);
    info->setToolTip(actionText(action.id, "description"));

    Row r;
    r.id = action.id;
    r.field = new QLineEdit;
    r.field->setObjectName(QStringLiteral("shortcutField"));
    // Read-only, since the text comes from showField() and not from typing. The filter below
    // reports clicks to eventFilter(), which starts or stops the recording.
    r.field->setReadOnly(true);
    r.field->setFixedWidth(kFieldWidth);
    r.field->setAlignment(Qt::AlignCenter);
    r.field->installEventFilter(this);

    r.warning = new QLabel;
    r.warning->setObjectName(QStringLiteral("shortcutWarning"));
    r.warning->setPixmap(icons::pixmap(QStringLiteral("warning"), kIconSize, Theme::instance().tokens().destructive,
                                       devicePixelRatioF()));
    r.warning->setVisible(false);

    r.reset = new QToolButton;
    r.reset->setObjectName(QStringLiteral("shortcutReset"));
    r.reset->setIcon(icons::icon(QStringLiteral("replay")));
    r.reset->setIconSize(QSize(kIconSize, kIconSize));
    r.reset->setAutoRaise(true);
    r.reset->setToolTip(t("recording.resetToDefault"));
    // The handler keeps its own copy of the id, because the action is only a reference passed to
    // this call.
    const QString id = action.id;
    connect(r.reset, &QToolButton::clicked, this, [this, id] { m_store.resetShortcut(id); });

    layout->addWidget(label);
    layout->addWidget(info);
    layout->addStretch(1);
    layout->addWidget(r.warning);
    layout->addWidget(r.field);
    layout->addWidget(r.reset);
    // The row keeps pointers for later lookups; the widgets themselves belong to the page content
    // and are deleted with it.
    m_rows.push_back(r);
    return row;
}

const ShortcutsSettingsPage::Row* ShortcutsSettingsPage::rowOf(const QString& id) const
{
    for (const Row& r : m_rows) {
        if (r.id == id)
            return &r;
    }
    return nullptr;
}

QLineEdit* ShortcutsSettingsPage::fieldOf(const QString& id) const
{
    const Row* r = rowOf(id);
    return r ? r->field : nullptr;
}

QLabel* ShortcutsSettingsPage::warningOf(const QString& id) const
{
    const Row* r = rowOf(id);
    return r ? r->warning : nullptr;
}

QToolButton* ShortcutsSettingsPage::resetButtonOf(const QString& id) const
{
    const Row* r = rowOf(id);
    return r ? r->reset : nullptr;
}

void ShortcutsSettingsPage::refreshFields()
{
    for (const Row& r : m_rows)
        showField(r);
}

void ShortcutsSettingsPage::showField(const Row& row)
{
    // The row being recorded shows the refused combination if there is one, otherwise the prompt;
    // all other rows show the stored binding.
    const bool recording = m_recordingId == row.id;
    if (!recording)
        row.field->setText(m_store.displayShortcut(row.id));
    else if (m_pending)
        row.field->setText(displayShortcut(*m_pending, m_store.platform()));
    else
        row.field->setText(t("recording.pressKeys"));
    // The property remembers the look last applied, so the style sheet is set only when the state
    // changes and not at every refresh.
    if (row.field->property("recording").toBool() != recording) {
        row.field->setProperty("recording", recording);
        showRecordingLook(row.field, recording);
    }
}

void ShortcutsSettingsPage::startRecording(const QString& id)
{
    // An unknown id is ignored and leaves a running recording as it is. Together with rebuild()
    // ending any recording, this guarantees that m_recordingId names an existing row, which
    // recordPress() and showRefusal() rely on.
    if (!rowOf(id))
        return;
    // Ends a recording in another row, which gets its stored text back.
    stopRecording();
    m_recordingId = id;
    m_recordingStartedMs = m_clock.nowMs();
    // Filters installed last run first: recording sees every key before the global dispatcher.
    qApp->installEventFilter(m_recorder);
    showField(*rowOf(id));
}

void ShortcutsSettingsPage::stopRecording()
{
    if (!m_recordingId)
        return;
    qApp->removeEventFilter(m_recorder);
    // Looked up before the id is reset, while the id is still known. The reset in turn must
    // precede showField(), which would otherwise draw the row as still recording.
    const Row* row = rowOf(*m_recordingId);
    m_recordingId.reset();
    m_pending.reset();
    if (row) {
        row->warning->setVisible(false);
        row->warning->setToolTip(QString());
        showField(*row);
    }
}

void ShortcutsSettingsPage::recordPress(const KeyPress& press)
{
    // A copy, because stopRecording() resets the optional that holds the id. The caller must have
    // checked that a recording is running.
    const QString id = *m_recordingId;
    // Only the key is compared here and in the clear check below, not the modifiers. Escape,
    // Backspace and Delete therefore cannot be recorded as shortcuts: Ctrl+Delete clears the
    // binding just as Delete does.
    if (press.key == QLatin1String("Escape")) {
        stopRecording();
        return;
    }
    if (isClearKey(press.key)) {
        m_store.updateShortcut(id, ShortcutBinding::disabled());
        stopRecording();
        return;
    }
    // A modifier pressed on its own is the start of a combination, so recording waits for the next
    // key.
    if (press.key.isEmpty() || press.isModifierOnly())
        return;
    const ShortcutBinding binding = bindingOf(press);
    const ShortcutAvailability availability = m_store.isShortcutAvailable(binding, id);
    // The store has the last word: even an available binding counts as recorded only if the update
    // succeeds.
    if (availability.available && m_store.updateShortcut(id, binding)) {
        stopRecording();
        return;
    }
    // The refused combination stays visible and recording goes on, so the next press is a new
    // attempt.
    m_pending = binding;
    showRefusal(availability);
    showField(*rowOf(id));
}

void ShortcutsSettingsPage::showRefusal(const ShortcutAvailability& availability)
{
    QLabel* warning = rowOf(*m_recordingId)->warning;
    QString tip;
    // Being reserved takes precedence over a conflict with another action. If neither applies the
    // tip stays empty, which hides the warning, including one left by an earlier attempt.
    if (availability.isReserved) {
        tip = t("conflicts.reservedByBrowser");
    } else if (availability.conflictsWith) {
        const ShortcutAction* other = findShortcutAction(*availability.conflictsWith);
        // Falls back to the bare action id when no action is found for it.
        tip = t("conflicts.alreadyUsedBy") + t("conflicts.alreadyUsedByPrefix") +
              (other ? other->label : *availability.conflictsWith) + t("conflicts.alreadyUsedBySuffix");
    }
    warning->setToolTip(tip);
    warning->setVisible(!tip.isEmpty());
}

bool ShortcutsSettingsPage::stopsOnClick(QObject* watched) const
{
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (!widget)
        return false; // the native window's echo of a widget's press
    // Text fields are left out because the shortcut fields handle their own clicks. If the
    // recorder stopped on such a press, eventFilter() would then find no recording and start the
    // same one again. A press 20 ms after the start is ignored; one at 100 ms or later ends the
    // recording.
    return !isTextField(widget) && m_clock.nowMs() - m_recordingStartedMs >= kClickOutsideGraceMs;
}

bool ShortcutsSettingsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    for (const Row& r : m_rows) {
        if (watched == r.field) {
            // A click on the field being recorded cancels; a click on another field moves the
            // recording there.
            if (m_recordingId == r.id)
                stopRecording();
            else
                startRecording(r.id);
            break;
        }
    }
    // The press is only observed, so the field still handles it normally.
    return false;
}

void ShortcutsSettingsPage::hideEvent(QHideEvent* event)
{
    // The recorder takes key presses from the whole application, so a recording left running on a
    // hidden page would swallow typing elsewhere.
    stopRecording();
    QWidget::hideEvent(event);
}

bool ShortcutsSettingsPage::filterWhileRecording(QObject* watched, QEvent* event)
{
    if (!m_recordingId)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (stopsOnClick(watched))
            stopRecording();
        // The click is passed on, so a button pressed during a recording still works.
        return false;
    case QEvent::ShortcutOverride:
        // An accepted override makes Qt deliver the key as an ordinary press, which arrives in the
        // next case.
        event->accept(); // no window shortcut may take the press away from recording
        return true;
    case QEvent::KeyPress:
        // The native window forwards the press to the focus widget; it is taken there, once.
        if (watched->isWindowType())
            return false;
        recordPress(KeyPress::fromEvent(*static_cast<QKeyEvent*>(event)));
        // Consumed, so that neither the focus widget nor a filter installed earlier acts on the
        // key being recorded.
        return true;
    default:
        return false;
    }
}

void ShortcutsSettingsPage::confirmResetAll()
{
    // Must come before the question: the recorder would take the keys meant for the dialog, so
    // Enter would be recorded instead of answering it.
    stopRecording();
    if (m_confirm && m_confirm(t("resetAll.confirmMessage")))
        m_store.resetAllShortcuts();
}

void ShortcutsSettingsPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void ShortcutsSettingsPage::retranslate()
{
    // The page is built from the catalogue as a whole; a recording in progress ends.
    rebuild();
}

} // namespace lumora
