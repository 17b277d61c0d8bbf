#pragma once

#include "storage/record.h"

#include <QWidget>

class QLabel;

namespace lumora {

// Who wrote a comment and when it last changed: the author's picture (or initial in a circle), the
// name, and the relative time whose tooltip gives the creation and change times. Shared by the hover
// card and the comment box.
class CommentAuthorHeader : public QWidget {
    Q_OBJECT
public:
    explicit CommentAuthorHeader(QWidget* parent = nullptr);

    void showNote(const Record& note, qint64 nowMs);

    // "Created: <local date and time>", and "Updated: ..." on a second line when the note changed since.
    static QString timesTooltip(const Record& note);
    // The initial drawn for an author without a picture: the name's first letter, upper-cased.
    static QString initialOf(const QString& name);

    QLabel* nameLabel() const { return m_name; }
    QLabel* timeLabel() const { return m_time; }

private:
    QLabel* m_avatar;
    QLabel* m_name;
    QLabel* m_time;
};

} // namespace lumora
