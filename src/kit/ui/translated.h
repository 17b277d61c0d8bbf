#pragma once

#include <QString>

#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QWidget;

namespace lumora::translated {

// Texts of a view that are looked up again when the language changes. Each call sets the text now and
// keeps how to word it again on the widget; a view's retranslate() calls again(this), which words
// every kept text under it in the current language. The text function is called on the UI thread
// while its widget lives.
using Text = std::function<QString()>;

void text(QLabel* label, Text text);
void text(QAbstractButton* button, Text text);
void placeholder(QLineEdit* field, Text text);
void toolTip(QWidget* widget, Text text);
// Anything else a widget shows (a combo's entries, an accessible name): apply runs now and again.
void keep(QWidget* widget, std::function<void()> apply);

// Words again every kept text of root and its children.
void again(QWidget* root);

} // namespace lumora::translated
