#pragma once

#include "storage/record.h"

#include <QFrame>
#include <QLocale>

class QMenu;
class QToolButton;

namespace lumora {

// How long ago a moment was, in the interface language (locale formats the full date): "just now", "5 minutes ago", "yesterday",
// "3 days ago"; a week or more back (or in the future) it is the full local date and time instead.
QString relativeTimeText(qint64 thenMs, qint64 nowMs, const QLocale& locale);

// One snapshot in the history panel: its title, the "Auto" badge, when it was made, its counts and the
// menu of what can be done with it. Shows the record it was built from; rebuilt when the list changes.
class VersionRow : public QFrame {
    Q_OBJECT
public:
    VersionRow(const Record& version, qint64 nowMs, QWidget* parent = nullptr);

    QString versionId() const { return m_versionId; }
    QString title() const { return m_title; }
    QMenu* menu() const { return m_menu; }
    QToolButton* menuButton() const { return m_menuButton; }

Q_SIGNALS:
    void restoreRequested(const QString& versionId);
    void renameRequested(const QString& versionId);
    void deleteRequested(const QString& versionId);

private:
    QWidget* countsLine(const Record& version);

    QString m_versionId;
    QString m_title;
    QMenu* m_menu;
    QToolButton* m_menuButton;
};

} // namespace lumora
