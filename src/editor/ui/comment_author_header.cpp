/*
 * Shows a comment's author and age in one row: avatar, name and relative time. showNote() reads a
 * stored note and refills all three labels, using the author's local picture if it loads and a
 * drawn initial otherwise. The drawing helpers work in logical pixels and scale their pixmaps to
 * the screen's pixel ratio.
 */
#include "editor/ui/comment_author_header.h"

#include "kit/locale_format.h"
#include "kit/relative_time.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/theme.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace lumora {

namespace {

constexpr int kAvatar = 24;

QString localTime(qint64 ms)
{
    return locale_format::dateTime(QDateTime::fromMSecsSinceEpoch(ms), QLocale::ShortFormat);
}

QString shownName(const Record& note)
{
    // Trimmed first, so a name made of spaces also becomes "Guest" and the avatar then shows "G".
    const QString name = stringField(note, "createdByName").trimmed();
    return name.isEmpty() ? QStringLiteral("Guest") : name;
}

// Pictures are shown only from this computer: an address on the network would be fetched on hover.
QPixmap localPicture(const QString& address)
{
    // Only a file: URL counts as local. A web address, or a bare path without a scheme, leaves the
    // path empty and the result null, which makes showNote() draw the initial.
    const QUrl url(address);
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    // A file that exists but is no readable image also loads as a null pixmap.
    QPixmap picture(path);
    return picture.isNull() ? QPixmap() : picture.scaled(kAvatar, kAvatar, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

QPixmap initialDisc(const QString& initial, qreal dpr)
{
    const ThemeTokens& t = Theme::instance().tokens();
    // At a ratio of 2 the pixmap has 48 x 48 real pixels. Setting the ratio before the painter
    // starts lets the drawing below keep using 0 to 24.
    QPixmap disc(QSize(kAvatar, kAvatar) * dpr);
    disc.setDevicePixelRatio(dpr);
    // A new pixmap's content is undefined, so it is cleared first; the corners outside the circle
    // stay transparent.
    disc.fill(Qt::transparent);
    QPainter p(&disc);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.panelAlt);
    p.drawEllipse(QRectF(0, 0, kAvatar, kAvatar));
    QFont f = p.font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    // Text is drawn with the pen, which was switched off above to leave the disc without an
    // outline.
    p.setPen(t.text);
    p.drawText(QRectF(0, 0, kAvatar, kAvatar), Qt::AlignCenter, initial);
    return disc;
}

QPixmap roundPicture(const QPixmap& picture, qreal dpr)
{
    QPixmap out(QSize(kAvatar, kAvatar) * dpr);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, kAvatar, kAvatar));
    // The clip is what makes the picture round; it has to be set before the pixmap is drawn.
    p.setClipPath(clip);
    p.drawPixmap(QRectF(0, 0, kAvatar, kAvatar), picture, QRectF(picture.rect()));
    return out;
}

} // namespace

CommentAuthorHeader::CommentAuthorHeader(QWidget* parent)
    : QWidget(parent), m_avatar(new QLabel(this)), m_name(new ElidedLabel(QString(), this)), m_time(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_avatar->setFixedSize(kAvatar, kAvatar);
    m_avatar->setObjectName(QStringLiteral("commentAvatar"));
    m_name->setObjectName(QStringLiteral("commentAuthor"));
    QFont bold = m_name->font();
    bold.setWeight(QFont::DemiBold);
    m_name->setFont(bold);
    // A name containing markup characters is shown as typed and not read as rich text.
    m_name->setTextFormat(Qt::PlainText);
    m_time->setObjectName(QStringLiteral("commentTime"));
    m_time->setProperty("muted", true);
    // A long name gives way to the time, which is always shown whole.
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_name->setMinimumWidth(40);
    m_time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(m_avatar);
    row->addWidget(m_name);
    row->addWidget(m_time);
    row->addStretch(1);
}

void CommentAuthorHeader::showNote(const Record& note, qint64 nowMs)
{
    const QString name = shownName(note);
    const qreal dpr = devicePixelRatioF();
    const QPixmap picture = localPicture(stringField(note, "createdByAvatar"));
    m_avatar->setPixmap(picture.isNull() ? initialDisc(initialOf(name), dpr) : roundPicture(picture, dpr));
    // The cast holds because the constructor always creates m_name as an ElidedLabel, though the
    // member is declared as QLabel. Another label type there would break this line.
    static_cast<ElidedLabel*>(m_name)->setFullText(name);
    // A note without "updatedAt" falls back to its creation time, so its age counts from then.
    const qint64 changed = intField(note, "updatedAt", intField(note, "createdAt"));
    m_time->setText(timeAgoInWords(changed, nowMs));
    m_time->setToolTip(timesTooltip(note));
}

QString CommentAuthorHeader::timesTooltip(const Record& note)
{
    const qint64 created = intField(note, "createdAt");
    // With no "updatedAt" both times are equal and the tooltip keeps its single "Created" line.
    const qint64 updated = intField(note, "updatedAt", created);
    QString tip = QStringLiteral("Created: ") + localTime(created);
    if (updated != created)
        tip += QStringLiteral("\nUpdated: ") + localTime(updated);
    return tip;
}

QString CommentAuthorHeader::initialOf(const QString& name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper();
}

} // namespace lumora
