/*
 * Builds the spelling entries as actions owned by the menu, collects them in display order and
 * then inserts them above what the menu already holds. Choosing a suggestion runs the caller's
 * callback, while the other two entries call the marks directly.
 */
#include "editor/ui/spell_menu.h"

#include "kit/i18n.h"

#include <QMenu>
#include <QPointer>

namespace lumora::spell_menu {

namespace {

QString menuText(const QString& key)
{
    return i18n::text(QStringLiteral("spelling.menu"), key);
}

QAction* separator(QMenu* menu)
{
    auto* a = new QAction(menu);
    a->setSeparator(true);
    return a;
}

} // namespace

void prepend(QMenu* menu, SpellMarks& marks, const SpellMarks::Mark& mark,
             const std::function<void(const SpellMarks::Mark&, const QString&)>& replace)
{
    // Null for an empty menu; insertAction then appends, and no closing separator is added.
    QAction* first = menu->actions().value(0);
    QList<QAction*> added;
    // The menu may outlive the marks, so the actions check this pointer when triggered.
    QPointer<SpellMarks> guard(&marks);
    if (replace) {
        const QStringList suggestions = marks.suggestions(mark.word);
        for (const QString& s : suggestions) {
            auto* a = new QAction(s, menu);
            a->setObjectName(SUGGESTION_NAME);
            QFont bold = a->font();
            bold.setBold(true);
            a->setFont(bold);
            // Captures copies, because the references passed in may be gone by the time the entry
            // is chosen.
            QObject::connect(a, &QAction::triggered, menu, [replace, mark, s] { replace(mark, s); });
            added << a;
        }
        if (suggestions.isEmpty()) {
            auto* none = new QAction(menuText(QStringLiteral("noSuggestions")), menu);
            none->setEnabled(false);
            added << none;
        }
        added << separator(menu);
    }
    auto* add = new QAction(menuText(QStringLiteral("addToDictionary")), menu);
    add->setObjectName(ADD_NAME);
    QObject::connect(add, &QAction::triggered, menu, [guard, word = mark.word] {
        if (guard)
            guard->addToDictionary(word);
    });
    auto* ignore = new QAction(menuText(QStringLiteral("ignoreInScript")), menu);
    ignore->setObjectName(IGNORE_NAME);
    QObject::connect(ignore, &QAction::triggered, menu, [guard, word = mark.word] {
        if (guard)
            guard->ignoreInScript(word);
    });
    added << add << ignore;
    if (first)
        added << separator(menu);
    // Inserting each action before the same `first` keeps the list's order.
    for (QAction* a : added)
        menu->insertAction(first, a);
}

} // namespace lumora::spell_menu
