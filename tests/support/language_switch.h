#pragma once

#include "kit/i18n.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace lumora::test {

// Switches the interface language the way the running program does: the catalogue first, then every
// window (and through it every child widget) hears QEvent::LanguageChange.
inline void switchLanguage(const QString& code)
{
    i18n::setLanguage(code);
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(window, &change);
    }
}

} // namespace lumora::test
