#pragma once

#include "storage/record.h"

#include <QFrame>

class QLabel;

namespace lumora {

class CommentAuthorHeader;

// The card shown over a comment run in commenting mode: the note's author header and its text with
// the writer's line breaks.
class CommentHoverCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int Width = 300;

    explicit CommentHoverCard(QWidget* parent = nullptr);

    void showNote(const Record& note, qint64 nowMs);
    const QString& noteId() const { return m_noteId; }
    CommentAuthorHeader* header() const { return m_header; }
    QLabel* textLabel() const { return m_text; }

Q_SIGNALS:
    void hoveredChanged(bool hovered);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    CommentAuthorHeader* m_header;
    QLabel* m_text;
    QString m_noteId;
};

} // namespace lumora
