#pragma once

#include <QWidget>

namespace lumora {

// What the window shows until the preferences are loaded and the last script is open: the desktop
// three-column shape (main sidebar 13 % but at least 224 px, scene sidebar 20 % but at least 256 px, the
// editor column with a 48-pixel top bar), or in the compact layout a 56-pixel top bar and four lines.
class LoadingSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit LoadingSkeleton(QWidget* parent = nullptr);
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

    // The columns of the desktop shape for a width, left to right (exposed for the layout's tests).
    static QList<QRect> desktopColumns(const QSize& size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintDesktop(QPainter& p);
    void paintCompact(QPainter& p);

    bool m_compact = false;
};

} // namespace lumora
