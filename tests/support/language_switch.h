#pragma once

#include "kit/i18n.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace lumora::test {

// Switches the interface language the way the running program does: the catalogue first, then every
// window (and through it every child widget) hears QEvent::LanguageChange.
inline void switchLanguage(const QString& code)
{
    i18n::setLanguage(code);
    // Rewording one window may delete another (a row and its menu rebuilt), as Qt allows.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        windows.append(window);
    for (const QPointer<QWidget>& window : windows) {
        if (!window)
            continue;
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(window, &change);
    }
}

} // namespace lumora::test
