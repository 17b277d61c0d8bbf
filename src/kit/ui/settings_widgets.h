#pragma once

#include <QString>

#include <functional>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace lumora::settings_widgets {

// The pieces every settings page is built from, styled by the theme's `heading`, `muted` and `card`
// properties so that the pages look alike.
QLabel* heading(const QString& text, QWidget* parent);
// A page title: a heading one size up.
QLabel* pageTitle(const QString& text, QWidget* parent);
QLabel* muted(const QString& text, QWidget* parent);
// A card with its title and description (each left out when empty) appended to `page`; the caller
// fills the returned column.
QVBoxLayout* card(QVBoxLayout* page, QWidget* parent, const QString& objectName, const QString& title,
                  const QString& description);
// The same pieces with texts worded again on a language change (see translated.h): the owning view's
// retranslate() calls translated::again().
using Text = std::function<QString()>;
QLabel* heading(Text text, QWidget* parent);
QLabel* pageTitle(Text text, QWidget* parent);
QLabel* muted(Text text, QWidget* parent);
QVBoxLayout* card(QVBoxLayout* page, QWidget* parent, const QString& objectName, Text title, Text description);

// A scrolling page body inside `owner`; returns the column to fill (24 px margins, 16 px spacing).
QVBoxLayout* scrollingPage(QWidget* owner);

} // namespace lumora::settings_widgets
