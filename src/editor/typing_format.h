#pragma once

#include <QObject>
#include <QTextCharFormat>

#include <optional>

namespace lumora {

class ScreenplayDocument;

// The format chosen for the next text typed at a bare cursor (bold pressed with nothing selected).
// It belongs to that cursor position: it is forgotten as soon as the selection moves or the document
// changes, by which time the typed text carries it. One per document, created on first use as a child
// of the document, so it lives exactly as long as the document it describes.
class TypingFormat : public QObject {
    Q_OBJECT
public:
    static TypingFormat& of(ScreenplayDocument& document);
    // Null when nothing was chosen for this document yet (read-only callers create nothing).
    static const TypingFormat* find(const ScreenplayDocument& document);

    // The bits for the next typed text while the cursor is still where they were chosen.
    std::optional<int> pendingBits() const { return m_bits; }
    // Flips one format bit for the next typed text at the current bare cursor, starting from what
    // text typed there would get otherwise.
    void toggle(int bit);
    void clear();

    // The character format text typed at the cursor should get; `current` is the format it would
    // otherwise get. Unchanged when nothing is pending.
    QTextCharFormat applyTo(const QTextCharFormat& current) const;

Q_SIGNALS:
    void changed();

private:
    explicit TypingFormat(ScreenplayDocument& document);

    ScreenplayDocument& m_document;
    std::optional<int> m_bits;
    int m_position = -1;
    int m_listener = 0;
};

} // namespace lumora
