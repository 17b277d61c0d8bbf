/*
 * Builds the title page form and keeps it in step with ScriptStore in both directions. Typing in a
 * field goes to the controller's editField, while titlePageChanged refills the widgets through
 * showTitlePage. The collapsed state is not kept here: setExpanded writes it to the store, and the
 * store's signal leads to showCollapsed, which runs the animations. Keys and toggle clicks pass
 * through one eventFilter, installed on the application as well as on the fields and the toggle
 * row, so it can see the same event more than once.
 */
#include "editor/ui/title_page_panel.h"

#include "editor/script_store.h"
#include "editor/title_page_controller.h"
#include "kit/i18n.h"

#include <QEvent>
#include <QApplication>
#include <QEasingCurve>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace lumora {

namespace {

QString text(const QString& key)
{
    return i18n::text(QStringLiteral("titlePage"), key);
}

// name identifies the field to the store and the controller; label and placeholder are catalogue
// keys and may differ from it: writtenBy takes its label from credit. column indexes buildBox's
// array of two layouts, so it must be 0 or 1.
struct FieldSpec {
    const char* name;
    const char* label;
    const char* placeholder;
    int column;
};

// The order here is the order from top to bottom within each column.
constexpr FieldSpec kFields[] = {
    {"title", "title", "placeholders.title", 0},
    {"author", "author", "placeholders.author", 0},
    {"writtenBy", "credit", "placeholders.credit", 0},
    {"basedOn", "basedOn", "placeholders.basedOn", 0},
    {"draftDate", "draftDate", "placeholders.draftDate", 1},
    {"copyright", "copyright", "placeholders.copyright", 1},
    {"contactInfo", "contact", "placeholders.contact", 1},
};

// Return and Enter are the main and the keypad key. Down counts as a toggle as well, so on the
// focused row it also collapses an open panel, whereas keyPressEvent uses Down only to expand.
bool isToggleKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Down;
}

} // namespace

TitlePagePanel::TitlePagePanel(ScriptStore& store, TitlePageController& controller, QWidget* parent)
    : QWidget(parent), m_store(store), m_controller(controller)
{
    setObjectName(QStringLiteral("TitlePagePanel"));
    setFocusPolicy(Qt::ClickFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 16, 0, 8);
    layout->setSpacing(8);
    m_box = buildBox();
    layout->addWidget(m_box);
    m_toggle = buildToggle();
    layout->addWidget(m_toggle);

    m_opacity = new QGraphicsOpacityEffect(m_box);
    m_box->setGraphicsEffect(m_opacity);
    // Animates the maximum, not the height itself: the layout still gives the box its natural
    // height whenever that is below the limit, so MAX_BOX_HEIGHT is a cap and not a size.
    m_heightAnimation = new QPropertyAnimation(m_box, "maximumHeight", this);
    m_opacityAnimation = new QPropertyAnimation(m_opacity, "opacity", this);
    for (QPropertyAnimation* a : {m_heightAnimation, m_opacityAnimation}) {
        a->setDuration(ANIMATION_MS);
        a->setEasingCurve(QEasingCurve::OutCubic);
    }
    // Hides the box once a collapse has run to its end. Zero height alone would leave the fields
    // reachable with Tab. A stopped animation does not emit finished, so a collapse that is
    // reversed halfway never gets here.
    connect(m_heightAnimation, &QPropertyAnimation::finished, this, [this] { m_box->setVisible(isExpanded()); });

    connect(&store, &ScriptStore::titlePageChanged, this, &TitlePagePanel::showTitlePage);
    connect(&store, &ScriptStore::activeScriptIdChanged, this, [this] { m_controller.ensureTitlePage(); });
    connect(&store, &ScriptStore::titlePageCollapsedChanged, this, &TitlePagePanel::showCollapsed);
    // Escape collapses from anywhere in the window; the filter sees keys before their receivers.
    qApp->installEventFilter(this);
    m_controller.ensureTitlePage();
    showTitlePage();
    // Sets the end state directly, so that showCollapsed finds the height already at its target
    // and the panel appears without an animation.
    m_box->setMaximumHeight(isExpanded() ? MAX_BOX_HEIGHT : 0);
    m_opacity->setOpacity(isExpanded() ? 1 : 0);
    m_box->setVisible(isExpanded());
    showCollapsed();
    retranslate();
}

TitlePagePanel::~TitlePagePanel()
{
    qApp->removeEventFilter(this);
}

QWidget* TitlePagePanel::buildBox()
{
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("TitlePageBox"));
    // Lightly shaded, rounded, thinly bordered; the fields inside have no frame of their own.
    box->setStyleSheet(QStringLiteral(
        "#TitlePageBox { background: palette(alternate-base); border: 1px solid palette(mid); border-radius: 8px; }"
        "#TitlePageBox QLineEdit, #TitlePageBox QPlainTextEdit { border: none; background: transparent; padding: 0; }"
        "#TitlePageBox QLabel { color: palette(placeholder-text); font-size: 11px; }"));
    // Two independent columns: the three-line Contact box must not push the left column apart.
    auto* columns = new QHBoxLayout(box);
    columns->setContentsMargins(16, 16, 16, 16);
    columns->setSpacing(24);
    QVBoxLayout* column[2] = {new QVBoxLayout, new QVBoxLayout};
    for (QVBoxLayout* c : column) {
        c->setSpacing(12);
        columns->addLayout(c, 1);
    }
    for (const FieldSpec& spec : kFields)
        column[spec.column]->addWidget(buildField(QString::fromLatin1(spec.name), QString::fromLatin1(spec.label),
                                                  QString::fromLatin1(spec.placeholder)));
    // The stretch takes up the spare height, so the fields of the shorter column stay at the top
    // instead of spreading out.
    for (QVBoxLayout* c : column)
        c->addStretch();
    return box;
}

// Returns a holder whose layout has the label as item 0 and the editor as item 1; retranslate
// finds the label by that position. Only catalogue keys are stored here, as properties, and
// retranslate turns them into text at the end of the constructor. The editor is entered in
// m_fields, which showTitlePage and isField go through.
QWidget* TitlePagePanel::buildField(const QString& name, const QString& labelKey, const QString& placeholderKey)
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* label = new QLabel(holder);
    label->setProperty("textKey", labelKey);
    layout->addWidget(label);
    QWidget* editor = nullptr;
    if (name == QLatin1String("contactInfo")) {
        auto* edit = new QPlainTextEdit(holder);
        edit->setTabChangesFocus(true);
        edit->document()->setDocumentMargin(0);
        // Three lines of text.
        edit->setFixedHeight(int(edit->fontMetrics().lineSpacing() * 3 + 12));
        // textChanged also fires when showTitlePage sets the text. Without the m_showing test, a
        // refill from the store would go back to the controller as an edit.
        connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, name] {
            if (!m_showing)
                m_controller.editField(name, edit->toPlainText());
        });
        editor = edit;
    } else {
        auto* edit = new QLineEdit(holder);
        edit->setTextMargins(0, 0, 0, 0);
        // textEdited is emitted for the user's edits but not for setText, so no m_showing test is
        // needed here.
        connect(edit, &QLineEdit::textEdited, this, [this, name](const QString& value) { m_controller.editField(name, value); });
        editor = edit;
    }
    editor->setObjectName(QStringLiteral("titlePage.") + name);
    editor->setProperty("placeholderKey", placeholderKey);
    label->setBuddy(editor);
    editor->installEventFilter(this);
    layout->addWidget(editor);
    m_fields.insert(name, editor);
    return holder;
}

// The row is a plain widget that takes focus by Tab or click; eventFilter gives it its behaviour.
// The labels inside ignore mouse events, so Qt passes a click on the chevron or the text on to the
// row.
QWidget* TitlePagePanel::buildToggle()
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("TitlePageToggle"));
    row->setFocusPolicy(Qt::StrongFocus);
    row->setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addStretch();
    m_chevron = new QLabel(row);
    m_chevron->setObjectName(QStringLiteral("TitlePageChevron"));
    m_chevron->setStyleSheet(QStringLiteral(
        "#TitlePageChevron { border: 1px solid palette(mid); border-radius: 4px; padding: 0 3px; color: palette(placeholder-text); }"));
    layout->addWidget(m_chevron);
    auto* label = new QLabel(row);
    label->setProperty("textKey", QStringLiteral("titlePageLabel"));
    label->setStyleSheet(QStringLiteral("color: palette(placeholder-text); font-size: 12px;"));
    layout->addWidget(label);
    layout->addStretch();
    row->installEventFilter(this);
    return row;
}

bool TitlePagePanel::isExpanded() const
{
    return !m_store.isTitlePageCollapsed();
}

// Writes only to the store. The visible change comes back through titlePageCollapsedChanged, so
// isExpanded can already give the new state while the box is still moving.
void TitlePagePanel::setExpanded(bool expanded)
{
    m_store.setTitlePageCollapsed(!expanded);
}

// Updates the chevron and the toggle's accessible name, then animates the box unless its maximum
// height is already the target. retranslate calls this too, for the sake of the name.
void TitlePagePanel::showCollapsed()
{
    const bool expanded = isExpanded();
    m_chevron->setText(expanded ? QStringLiteral("\u25B4") : QStringLiteral("\u25BE"));
    m_toggle->setAccessibleName(text(expanded ? QStringLiteral("collapseTitlePage") : QStringLiteral("expandTitlePage")));
    const int targetHeight = expanded ? MAX_BOX_HEIGHT : 0;
    if (m_box->maximumHeight() == targetHeight)
        return;
    // The finished handler hid the box after the last collapse, so it must be visible again before
    // it can grow.
    m_box->setVisible(true);
    m_heightAnimation->stop();
    // Both animations start from the present values, so a change of direction does not jump:
    // reopened at a maximum of 200, the box goes from 200 to 500 and the opacity on from where it
    // stood.
    m_heightAnimation->setStartValue(m_box->maximumHeight());
    m_heightAnimation->setEndValue(targetHeight);
    m_opacityAnimation->stop();
    m_opacityAnimation->setStartValue(m_opacity->opacity());
    m_opacityAnimation->setEndValue(expanded ? 1.0 : 0.0);
    m_heightAnimation->start();
    m_opacityAnimation->start();
}

// Without a title page the fields are emptied and disabled; a field the page has no value for
// shows as empty.
void TitlePagePanel::showTitlePage()
{
    const std::optional<ScriptTitlePage>& page = m_store.titlePage();
    m_showing = true;
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        const QString value = page ? page->field(it.key()).value_or(QString()) : QString();
        if (auto* line = qobject_cast<QLineEdit*>(it.value())) {
            // Setting the text moves the caret and drops the undo history, so a field is touched
            // only where its text differs. A signal that merely echoes what was typed leaves the
            // caret in place.
            if (line->text() != value)
                line->setText(value);
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(it.value())) {
            if (plain->toPlainText() != value)
                plain->setPlainText(value);
        }
        it.value()->setEnabled(page.has_value());
    }
    m_showing = false;
}

// Climbs the parents because the object may be an inner widget of a field, such as the viewport of
// the plain text edit. The climb ends at the panel, or at the root for an object from elsewhere;
// both give false, as does null.
bool TitlePagePanel::isField(const QObject* object) const
{
    for (const QObject* o = object; o; o = o->parent()) {
        for (const QWidget* f : m_fields) {
            if (o == f)
                return true;
        }
        if (o == this)
            return false;
    }
    return false;
}

// Positions are relative to the row, so a release after dragging off it is consumed without
// toggling. A double click brings two releases and toggles twice, leaving the panel as it was.
bool TitlePagePanel::isToggleClick(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // The row takes the whole click, so the editor under it never moves its caret for it; the panel
    // turns on the release inside the row, as a button does.
    if (type == QEvent::MouseButtonRelease && m_toggle->rect().contains(mouse->position().toPoint()))
        setExpanded(!isExpanded());
    return true;
}

bool TitlePagePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && isField(watched)) {
        // Every key typed in a field is the field's: no window shortcut may take it first.
        event->accept();
        // Accepted but not consumed: Qt then delivers the key as an ordinary KeyPress instead of
        // looking for a shortcut.
        return false;
    }
    if (watched == m_toggle && isToggleClick(event))
        return true;
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == m_toggle && isToggleKey(key->key())) {
        setExpanded(!isExpanded());
        // The key must end here. A Down that has just collapsed the panel would otherwise climb to
        // keyPressEvent, which would expand it again.
        return true;
    }
    // The application filter also sees the key at the native window object, which is no QWidget;
    // the widget test keeps the cast below valid.
    if (key->key() == Qt::Key_Escape && watched->isWidgetType()) {
        // An Escape a field leaves unhandled travels up through the panel's own widgets; it still
        // counts as pressed inside the field.
        if (isField(watched)) {
            // Qt offers the same event object to each parent in turn while nobody accepts it, so
            // its address is enough to recognise it on the way up. keyPressEvent drops the address
            // when the climb ends at the panel.
            m_fieldEscape = event;
            return false;
        }
        // A menu or a dialog is a window of its own, so an Escape pressed there does not match and
        // leaves the panel open.
        if (event != m_fieldEscape && isExpanded() && static_cast<QWidget*>(watched)->window() == window())
            setExpanded(false);
        return false; // the receiver still gets its Escape (menus close, the editor's own rules run)
    }
    return QWidget::eventFilter(watched, event);
}

// Receives what the panel's children leave unhandled, and the panel's own keys after a click has
// given it focus. Down on the toggle row does not arrive here, as eventFilter consumes it.
void TitlePagePanel::keyPressEvent(QKeyEvent* event)
{
    if (event == m_fieldEscape || isField(focusWidget())) {
        m_fieldEscape = nullptr;
        event->accept(); // what a field leaves unhandled goes no further
        return;
    }
    if (event->key() == Qt::Key_Down && !isExpanded()) {
        setExpanded(true);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TitlePagePanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// The search covers labels at every depth; the chevron has no textKey and so keeps its symbol.
void TitlePagePanel::retranslate()
{
    // Each field label and placeholder carries its catalogue key from the moment it was built.
    for (QLabel* label : findChildren<QLabel*>())
        if (const QString key = label->property("textKey").toString(); !key.isEmpty())
            label->setText(text(key));
    // Runs after the labels are translated, because each editor takes its accessible name from the
    // text its label now shows.
    for (QWidget* editor : std::as_const(m_fields)) {
        const QString placeholder = text(editor->property("placeholderKey").toString());
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setPlaceholderText(placeholder);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor))
            plain->setPlaceholderText(placeholder);
        if (auto* label = qobject_cast<QLabel*>(editor->parentWidget()->layout()->itemAt(0)->widget()))
            editor->setAccessibleName(label->text());
    }
    showCollapsed();
}

} // namespace lumora
