#pragma once

#include <QLabel>

namespace lumora {

// A one-line label that cuts its text with an ellipsis to the width it is given; the whole text
// shows as its tooltip when cut.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }
    // As wide as the whole text, so that a layout that has the room shows it uncut.
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    QString m_full;
};

} // namespace lumora
