/*
 * Builds one card for a saved version: title, optional auto-save badge, age, three counts and a
 * menu. The row changes no data itself; a menu choice only emits a signal with the version's id,
 * and the receiver does the work. Texts are made once in the constructor, with the age measured
 * against the nowMs passed in, so they do not follow the clock or a change of language.
 */
#include "editor/ui/version_row.h"

#include "kit/i18n.h"
#include "kit/ui/icons.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumora {

namespace {

QString panelText(const QString& key)
{
    return i18n::text(QStringLiteral("historyPanel"), key);
}

// Plain digits without grouping are enough, as the largest count passed is 59.
QString timeText(const char* key, qint64 count = 0)
{
    return i18n::text(QStringLiteral("historyPanel"), QStringLiteral("time.") + QLatin1String(key),
                      {{QStringLiteral("count"), QString::number(count)}});
}

// The pixmap is drawn once, in the parent's placeholder colour and pixel ratio of this moment, so
// it keeps that colour if the palette changes later.
QLabel* iconLabel(const char* name, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(icons::pixmap(QLatin1String(name), size, parent->palette().color(QPalette::PlaceholderText),
                                   parent->devicePixelRatioF()));
    return label;
}

} // namespace

// Each unit is cut down, not rounded: 119 seconds are 1 minute. Days are spans of 24 hours, not
// calendar days, so 23 hours gives the hours text and anything from 24 to 47 hours the yesterday
// text. From 604800 seconds (7 days) on, the full local date is shown, as it is for a time a
// second or more in the future; a smaller lead is cut to 0 and reads as just now.
QString relativeTimeText(qint64 thenMs, qint64 nowMs, const QLocale& locale)
{
    const qint64 seconds = (nowMs - thenMs) / 1000;
    if (seconds < 0 || seconds >= 7 * 24 * 3600)
        return locale.toString(QDateTime::fromMSecsSinceEpoch(thenMs).toLocalTime(), QLocale::LongFormat);
    if (seconds < 60)
        return timeText("justNow");
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return minutes == 1 ? timeText("minuteAgo") : timeText("minutesAgo", minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return hours == 1 ? timeText("hourAgo") : timeText("hoursAgo", hours);
    const qint64 days = hours / 24;
    return days == 1 ? timeText("yesterday") : timeText("daysAgo", days);
}

VersionRow::VersionRow(const Record& version, qint64 nowMs, QWidget* parent)
    : QFrame(parent), m_versionId(recordId(version)), m_title(stringField(version, "title"))
{
    setObjectName(QStringLiteral("versionRow"));
    setProperty("card", true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 4, 8);
    layout->setSpacing(8);

    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    auto* title = new QLabel(m_title, this);
    title->setObjectName(QStringLiteral("versionTitle"));
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    // By default QLabel guesses whether a text is rich text; a title that looks like markup must
    // show exactly as it is written.
    title->setTextFormat(Qt::PlainText);
    // A long title may be cut by the panel's width rather than widen it; the tooltip has it whole.
    title->setMinimumWidth(1);
    title->setToolTip(m_title);
    titleLine->addWidget(title);
    if (boolField(version, "isAutoSave")) {
        auto* badge = new QLabel(panelText(QStringLiteral("autoSaveBadge")), this);
        badge->setObjectName(QStringLiteral("autoBadge"));
        badge->setProperty("badge", true);
        titleLine->addWidget(badge, 0, Qt::AlignVCenter);
    }
    titleLine->addStretch(1);
    text->addLayout(titleLine);
    // The locale follows the interface language rather than the system's, so a full date matches
    // the words around it.
    auto* when = new QLabel(relativeTimeText(intField(version, "createdAt"), nowMs, QLocale(i18n::language())), this);
    when->setObjectName(QStringLiteral("versionTime"));
    when->setProperty("muted", true);
    text->addWidget(when);
    text->addWidget(countsLine(version));
    layout->addLayout(text, 1);

    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("versionMenuButton"));
    m_menuButton->setIcon(icons::icon(QStringLiteral("more_vert")));
    m_menuButton->setIconSize(QSize(18, 18));
    m_menuButton->setToolTip(panelText(QStringLiteral("actions.menu")));
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    // setMenu does not take ownership, so the button is made the parent and deletes the menu along
    // with itself.
    m_menu = new QMenu(m_menuButton);
    connect(m_menu->addAction(panelText(QStringLiteral("actions.restore"))), &QAction::triggered, this,
            [this] { Q_EMIT restoreRequested(m_versionId); });
    connect(m_menu->addAction(panelText(QStringLiteral("actions.rename"))), &QAction::triggered, this,
            [this] { Q_EMIT renameRequested(m_versionId); });
    m_menu->addSeparator();
    connect(m_menu->addAction(panelText(QStringLiteral("actions.delete"))), &QAction::triggered, this,
            [this] { Q_EMIT deleteRequested(m_versionId); });
    m_menuButton->setMenu(m_menu);
    layout->addWidget(m_menuButton, 0, Qt::AlignTop);
}

// Makes one item per count, an icon followed by a number, with the unit named only in the tooltip.
// Each item has its own object name, by which it can be found from outside.
QWidget* VersionRow::countsLine(const Record& version)
{
    auto* line = new QWidget(this);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const QLocale locale(i18n::language());
    struct Count {
        const char* objectName;
        const char* icon;
        qint64 value;
        QString group;
    };
    // group serves as both the catalogue section and the key in it: the unit for scenes is the
    // text scene in the section scene.
    const Count counts[] = {
        {"sceneCount", "movie", intField(version, "sceneCount"), QStringLiteral("scene")},
        {"characterCount", "person", intField(version, "characterCount"), QStringLiteral("character")},
        {"wordCount", "notes", intField(version, "wordCount"), QStringLiteral("word")},
    };
    for (const Count& c : counts) {
        auto* item = new QWidget(line);
        item->setObjectName(QLatin1String(c.objectName));
        auto* itemLayout = new QHBoxLayout(item);
        // The right margin of 8 and the line's spacing of 4 put 12 px between two counts, against
        // 3 px between an icon and its number, so each pair reads as one.
        itemLayout->setContentsMargins(0, 0, 8, 0);
        itemLayout->setSpacing(3);
        itemLayout->addWidget(iconLabel(c.icon, 14, item));
        const QString number = locale.toString(c.value); // digit grouping of the interface language
        auto* value = new QLabel(number, item);
        value->setProperty("muted", true);
        itemLayout->addWidget(value);
        // With 1234 words and an English interface, this gives 1,234, a space and the unit's text.
        item->setToolTip(number + QLatin1Char(' ') + i18n::text(c.group, c.group));
        layout->addWidget(item);
    }
    // Keeps the counts together at the left when the row is wider than they need.
    layout->addStretch(1);
    return line;
}

} // namespace lumora
