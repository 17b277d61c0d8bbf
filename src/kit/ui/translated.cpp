/*
 * Keeps the wording of each text as a callback in a child object of its widget, so that a language
 * change can run it again. The typed setters all pass through keep(), and again() finds the
 * bindings by walking the object tree.
 */
#include "kit/ui/translated.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QObject>

namespace lumora::translated {

namespace {

// Lives as a child of the widget whose text it words, so it goes with that widget.
class Binding : public QObject {
public:
    Binding(QWidget* owner, std::function<void()> apply) : QObject(owner), m_apply(std::move(apply)) { m_apply(); }
    void apply() const { m_apply(); }

private:
    std::function<void()> m_apply;
};

} // namespace

void keep(QWidget* widget, std::function<void()> apply)
{
    // The widget owns the binding. A second call for the same widget adds another one beside the
    // first, and again() runs both.
    new Binding(widget, std::move(apply));
}

void text(QLabel* label, Text text)
{
    keep(label, [label, text = std::move(text)] { label->setText(text()); });
}

void text(QAbstractButton* button, Text text)
{
    keep(button, [button, text = std::move(text)] { button->setText(text()); });
}

void placeholder(QLineEdit* field, Text text)
{
    keep(field, [field, text = std::move(text)] { field->setPlaceholderText(text()); });
}

void toolTip(QWidget* widget, Text text)
{
    keep(widget, [widget, text = std::move(text)] { widget->setToolTip(text()); });
}

void again(QWidget* root)
{
    // The search is recursive and includes root's own bindings, which are its children.
    for (const QObject* child : root->findChildren<QObject*>())
        if (const auto* binding = dynamic_cast<const Binding*>(child))
            binding->apply();
}

} // namespace lumora::translated
