#pragma once

#include <QListWidget>
#include <QPointer>

namespace lumora {

class CharacterAutocomplete;
class ScriptEditor;

// The floating list of character suggestions under the typed cue. It never takes keyboard focus:
// its keys arrive through the editor's commands.
class TypeaheadMenu : public QListWidget {
    Q_OBJECT
public:
    static constexpr int MinWidth = 8 * 16;
    static constexpr int MaxHeight = 300;
    static constexpr int Gap = 3;

    explicit TypeaheadMenu(ScriptEditor* editor);

    // nullptr detaches.
    void setAutocomplete(CharacterAutocomplete* autocomplete);
    // Where the menu goes for a query whose text starts at queryRect (editor coordinates).
    static QRect placement(const QRect& queryRect, const QSize& menu, const QRect& editorArea);

public Q_SLOTS:
    void reposition();

private:
    void rebuild();

    ScriptEditor* m_editor;
    QPointer<CharacterAutocomplete> m_autocomplete;
    QMetaObject::Connection m_connection;
};

} // namespace lumora
