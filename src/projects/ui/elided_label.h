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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    QString m_full;
};

} // namespace lumora
