#pragma once

#include <QWidget>

class QVariantAnimation;

namespace lumora {

// A small turning arc that says "working"; it only turns while shown.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int diameter, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    int m_angle = 0;
    QVariantAnimation* m_turn;
};

} // namespace lumora
