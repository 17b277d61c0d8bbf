#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace lumora {

class ScreenplayDocument;
class ScriptStore;

// Suggests the script's known character names while a character cue is typed. It decides what the
// menu offers and handles its keys; the view only draws it.
class CharacterAutocomplete : public QObject {
    Q_OBJECT
public:
    // Both must outlive this object. isReadOnly is asked on every activation check.
    CharacterAutocomplete(ScreenplayDocument& document, const ScriptStore& store, std::function<bool()> isReadOnly,
                          QObject* parent = nullptr);
    ~CharacterAutocomplete() override;

    const std::optional<QString>& query() const { return m_query; }
    const QStringList& options() const { return m_options; }
    int highlighted() const { return m_highlighted; }
    bool isShowing() const { return !m_options.isEmpty(); }
    // Document position where the query starts (the start of the cue), for placing the menu.
    int queryStart() const { return m_queryStart; }

    void highlight(int index);
    void moveHighlight(int step);
    // Replaces the whole cue with the option's name in capitals and closes the menu.
    void accept(int index);
    void close();
    // The activation check; runs by itself after every editor update.
    void refresh();

Q_SIGNALS:
    void changed();

private:
    void setState(std::optional<QString> query, QStringList options, int start);

    ScreenplayDocument& m_document;
    const ScriptStore& m_store;
    std::function<bool()> m_isReadOnly;
    std::optional<QString> m_query;
    QStringList m_options;
    int m_highlighted = -1;
    int m_queryStart = 0;
    int m_listener = 0;
    std::vector<int> m_handlers;
    std::optional<QString> m_acceptedText;
    int m_acceptedBlock = -1;
    bool m_typing = false; // the last update that reached the cue changed its text
};

} // namespace lumora
