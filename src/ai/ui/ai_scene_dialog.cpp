/*
 * Collects the writer's instructions for new scenes or for the rewrite of one scene, and hands
 * them to the generation flow. One dialog serves both modes: the open methods record the scene, or
 * clear it, before the texts are chosen and the window is shown. Starting copies the input, clears
 * and hides the dialog, and only then calls the flow. The store's changes drive the busy state,
 * which locks the input while leaving Cancel usable. Every path that closes the dialog resets the
 * fields, so the next opening begins empty.
 */
#include "ai/ui/ai_scene_dialog.h"

#include "ai/ai_store.h"
#include "ai/scene_generation_flow.h"
#include "common/constants.h"
#include "kit/i18n.h"
#include "kit/ui/icons.h"
#include "kit/ui/spinner.h"
#include "kit/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace lumora {

namespace {
QString dialogText(const char* key)
{
    return i18n::text(QStringLiteral("modals.ai"), QString::fromLatin1(key));
}

QLabel* keyCap(const QString& name, QWidget* parent)
{
    auto* key = new QLabel(name, parent);
    // The object name identifies the caps among the dialog's other labels.
    key->setObjectName(QStringLiteral("aiKeyCap"));
    // Palette roles rather than tokens, so the caps follow a theme switch while the dialog lives.
    key->setStyleSheet(QStringLiteral("QLabel { border: 1px solid palette(mid); border-bottom-width: 2px;"
                                      " border-radius: 4px; padding: 0px 4px; background: palette(alternate-base);"
                                      " color: palette(text); font-size: 11px; }"));
    return key;
}
} // namespace

// All widgets are built before reset() and retranslate() run, since these write to nearly all of
// them.
AiSceneDialog::AiSceneDialog(AIStore& store, SceneGenerationFlow& flow, QWidget* parent)
    : QDialog(parent), m_store(store), m_flow(flow)
{
    setObjectName(QStringLiteral("aiSceneDialog"));
    setModal(true);
    setMinimumWidth(460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    m_title = new QLabel(this);
    m_title->setProperty("heading", true);
    m_title->setObjectName(QStringLiteral("aiDialogTitle"));
    m_description = new QLabel(this);
    m_description->setProperty("muted", true);
    m_description->setWordWrap(true);
    m_description->setObjectName(QStringLiteral("aiDialogDescription"));
    layout->addWidget(m_title);
    layout->addWidget(m_description);

    m_countBox = new QWidget(this);
    buildCount(m_countBox);
    layout->addWidget(m_countBox);

    auto* instructionsRow = new QHBoxLayout;
    m_instructionsLabel = new QLabel(this);
    instructionsRow->addWidget(m_instructionsLabel);
    m_optional = new QLabel(this);
    m_optional->setProperty("muted", true);
    instructionsRow->addWidget(m_optional);
    instructionsRow->addStretch();
    layout->addLayout(instructionsRow);
    m_instructions = new QPlainTextEdit(this);
    m_instructions->setObjectName(QStringLiteral("aiInstructions"));
    m_instructions->setProperty("field", true); // framed like every text field of the theme
    m_instructions->setMinimumHeight(120);
    m_instructions->setMaximumHeight(240);
    // The field would take Enter as a line break; the filter sees the key first and can start the
    // request instead.
    m_instructions->installEventFilter(this);
    layout->addWidget(m_instructions);
    layout->addWidget(buildHint());

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("aiCancel"));
    m_spinner = new Spinner(14, this);
    m_spinner->hide();
    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("aiAction"));
    m_action->setProperty("variant", QStringLiteral("primary"));
    m_action->setDefault(false);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in another
    // control, such as the slider, would then click one of them.
    m_action->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_spinner);
    buttons->addWidget(m_action);
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &AiSceneDialog::cancel);
    connect(m_action, &QPushButton::clicked, this, &AiSceneDialog::start);
    connect(&m_store, &AIStore::changed, this, &AiSceneDialog::refreshBusy);
    reset();
    retranslate();
}

// Fixed texts are set here. Those that depend on the mode or the busy state come from the two
// calls at the end, so a language change keeps both states as they are.
void AiSceneDialog::retranslate()
{
    m_countLabel->setText(dialogText("numberOfScenes"));
    m_appendNote->setText(dialogText("appendNote"));
    m_instructionsLabel->setText(dialogText("additionalInstructions"));
    m_optional->setText(dialogText("optional"));
    m_hintPress->setText(dialogText("hintPress"));
    m_hintToGenerate->setText(dialogText("hintToGenerate"));
    m_hintNewLine->setText(dialogText("hintNewLine"));
    m_cancel->setText(dialogText("cancel"));
    showModeTexts();
    refreshBusy();
}

void AiSceneDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// Slider, number and note share one host widget, so that a rewrite, which has no scene count, can
// hide them in one step.
void AiSceneDialog::buildCount(QWidget* host)
{
    auto* box = new QVBoxLayout(host);
    box->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    m_countLabel = new QLabel(host);
    row->addWidget(m_countLabel);
    row->addStretch();
    m_countValue = new QLabel(host);
    m_countValue->setObjectName(QStringLiteral("aiCountValue"));
    m_countValue->setProperty("heading", true);
    row->addWidget(m_countValue);
    box->addLayout(row);
    m_slider = new QSlider(Qt::Horizontal, host);
    m_slider->setObjectName(QStringLiteral("aiCount"));
    m_slider->setRange(AI_MIN_SCENES, AI_MAX_SCENES);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    // Fusion's own handle all but vanishes on the dark panel; palette roles follow a theme switch.
    m_slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: palette(mid); }"
        "QSlider::sub-page:horizontal { border-radius: 2px; background: palette(highlight); }"
        "QSlider::handle:horizontal { width: 16px; margin: -6px 0; border-radius: 8px;"
        " background: palette(base); border: 2px solid palette(highlight); }"
        "QSlider::handle:horizontal:disabled, QSlider::sub-page:horizontal:disabled { border-color: palette(mid);"
        " background: palette(mid); }"));
    // Keeps the number beside the slider in step while it is dragged or moved by keys.
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) { m_countValue->setText(QString::number(v)); });
    box->addWidget(m_slider);
    m_appendNote = new QLabel(host);
    m_appendNote->setProperty("muted", true);
    m_appendNote->setWordWrap(true);
    box->addWidget(m_appendNote);
}

// The sentence is split around the key caps, so the three translated parts always appear in this
// order: press, Enter, to generate, Shift+Enter, new line.
QWidget* AiSceneDialog::buildHint()
{
    auto* hint = new QWidget(this);
    hint->setObjectName(QStringLiteral("aiHint"));
    auto* row = new QHBoxLayout(hint);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto muted = [hint] {
        auto* l = new QLabel(hint);
        l->setProperty("muted", true);
        return l;
    };
    m_hintPress = muted();
    m_hintToGenerate = muted();
    m_hintNewLine = muted();
    row->addWidget(m_hintPress);
    row->addWidget(keyCap(QStringLiteral("Enter"), hint));
    row->addWidget(m_hintToGenerate);
    row->addWidget(keyCap(QStringLiteral("Shift+Enter"), hint));
    row->addWidget(m_hintNewLine);
    row->addStretch();
    return hint;
}

// The recorded scene is cleared before showMode(), so nothing from an earlier rewrite reaches the
// texts or start().
void AiSceneDialog::openGenerate()
{
    m_sceneId.reset();
    m_sceneIndex = -1;
    m_sceneTitle.clear();
    showMode();
    m_store.setShowGenerateDialog(true);
}

// The id, position and title are kept as given until the dialog is opened again; start() passes
// all three to the flow.
void AiSceneDialog::openRegenerate(const QString& sceneId, int index, const QString& title)
{
    m_sceneId = sceneId;
    m_sceneIndex = index;
    m_sceneTitle = title;
    showMode();
}

void AiSceneDialog::showModeTexts()
{
    const bool regenerate = isRegenerateMode();
    const QString title = dialogText(regenerate ? "regenerateSceneTitle" : "generateScenesTitle");
    setWindowTitle(title);
    m_title->setText(title);
    // A rewrite names its scene on a second line below the description.
    m_description->setText(regenerate ? dialogText("regenerateDescription") + QLatin1Char('\n') + m_sceneTitle
                                      : dialogText("generateDescription"));
    m_countBox->setVisible(!regenerate);
    m_instructions->setPlaceholderText(dialogText(regenerate ? "regeneratePlaceholder" : "generatePlaceholder"));
}

// Texts and busy state are set before show(), so the window appears already in the right mode.
// raise() brings forward a dialog that was open but covered.
void AiSceneDialog::showMode()
{
    showModeTexts();
    refreshBusy();
    show();
    raise();
    m_instructions->setFocus(Qt::OtherFocusReason);
}

int AiSceneDialog::sceneCount() const
{
    return m_slider->value();
}

// The action button and the Enter key both end here, and the check keeps a second request from
// starting while one is under way.
void AiSceneDialog::start()
{
    if (m_store.isBusy())
        return;
    // Read before reset(), which empties the field and returns the slider to its default.
    const QString instructions = m_instructions->toPlainText();
    const int count = sceneCount();
    const std::optional<QString> sceneId = m_sceneId;
    const int index = m_sceneIndex;
    const QString title = m_sceneTitle;
    reset();
    // The dialog is gone before the flow is called, so whatever the flow does at once, such as
    // reporting an error, finds it closed. hide() is used rather than reject() because the request
    // is not being called off.
    hide();
    if (sceneId)
        m_flow.regenerateScene(sceneId, index, title, instructions);
    else
        m_flow.generateScenes(count, instructions);
}

// Only the Cancel button stops a running request. Escape and the window's close button go straight
// to reject(), which closes the dialog and leaves the request running.
void AiSceneDialog::cancel()
{
    if (m_flow.isRunning())
        m_flow.cancel();
    reject();
}

// Overridden so that every way of dismissing the dialog clears the input and the store's flag,
// whichever mode was open.
void AiSceneDialog::reject()
{
    reset();
    m_store.setShowGenerateDialog(false);
    QDialog::reject();
}

void AiSceneDialog::reset()
{
    m_instructions->clear();
    m_slider->setValue(AI_DEFAULT_SCENES);
    // Set directly as well, because setValue() sends no valueChanged when the slider already
    // stands at the default, and the label would stay empty after construction.
    m_countValue->setText(QString::number(AI_DEFAULT_SCENES));
}

// Called on each store change, language change and opening, so it sets every affected widget in
// both directions instead of relying on the state before.
void AiSceneDialog::refreshBusy()
{
    const bool busy = m_store.isBusy();
    m_slider->setEnabled(!busy);
    m_instructions->setEnabled(!busy);
    m_action->setEnabled(!busy);
    m_spinner->setVisible(busy);
    const ThemeTokens& t = Theme::instance().tokens();
    if (busy) {
        m_action->setIcon({});
        // A request for new scenes has its own wording; other work, such as a rewrite, shows the
        // general busy text.
        m_action->setText(dialogText(m_store.isGenerating() ? "generating" : "aiBusy"));
    } else {
        // The icon is drawn anew with the current accent text colour each time the dialog turns
        // idle or opens.
        m_action->setIcon(icons::icon(QStringLiteral("auto_awesome"), t.accentText));
        m_action->setText(dialogText(isRegenerateMode() ? "regenerate" : "generate"));
    }
}

bool AiSceneDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_instructions && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Both the main and the keypad Enter start the request. With Shift the event goes on to
        // the field, which inserts a line break.
        if (enter && !(key->modifiers() & Qt::ShiftModifier)) {
            start();
            // Reporting the key as handled keeps it from also adding a line break to the field
            // that start() has just cleared.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace lumora
