#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace lumora {

class ScreenplayDocument;

// What the formatting toolbar highlights for the current selection.
struct FormattingState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool inOutline = false;
    int outlineLevel = 0;             // 1..3 while inOutline
    std::optional<QString> elementType; // only outside outlines, for a script element

    bool operator==(const FormattingState&) const = default;

    // The state of a document's selection: the emphasis of the run at the anchor (or of the format
    // chosen for the next typed text), the outline holding the anchor, else its element's type.
    static FormattingState of(const ScreenplayDocument& document);
};

// Keeps a FormattingState current: recomputed on every selection change, after every document update
// and when the format for the next typed text changes. The document must outlive its attachment.
class ToolbarState : public QObject {
    Q_OBJECT
public:
    explicit ToolbarState(QObject* parent = nullptr);
    ~ToolbarState() override;

    // Null detaches (the state becomes the empty one).
    void attach(ScreenplayDocument* document);
    const FormattingState& state() const { return m_state; }
    void refresh();

Q_SIGNALS:
    void changed(const lumora::FormattingState& state);

private:
    void detach();

    QPointer<ScreenplayDocument> m_document;
    int m_listener = 0;
    QMetaObject::Connection m_typingConnection;
    FormattingState m_state;
};

} // namespace lumora
