/*
 * Shows a popup grid of swatches and reports the one clicked through chosen. A colour travels as
 * an optional name, where an empty optional means no colour, both in the swatch that draws it and
 * in the signal. The popup deletes itself on closing, so a caller must not keep its pointer.
 */
#include "editor/ui/scene_color_popover.h"

#include "editor/scene_colors.h"
#include "kit/ui/theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumora {

namespace {

constexpr int kSwatch = 20;

// One swatch of the popover: a filled disc, or a dashed empty circle for "No color".
class Swatch : public QToolButton {
public:
    Swatch(const std::optional<QString>& color, bool current, QWidget* parent)
        : QToolButton(parent), m_color(color), m_current(current)
    {
        setFixedSize(kSwatch + 6, kSwatch + 6);
        setCursor(Qt::PointingHandCursor);
        // Makes the button repaint when the pointer enters or leaves, which the underMouse() tests
        // in paintEvent rely on.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeTokens& t = Theme::instance().tokens();
        // The widget is 20 + 6 = 26 pixels wide, so this inset leaves a disc of 26 - 7 = 19. The
        // ring below is inset by 1 and spans 24, which keeps a gap between the two.
        const QRectF disc = QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5);
        if (m_current) {
            p.setPen(QPen(t.text, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        if (m_color) {
            p.setPen(Qt::NoPen);
            p.setBrush(SceneColors::swatch(*m_color, underMouse()));
            p.drawEllipse(disc);
        } else {
            QPen dashed(underMouse() ? t.text : t.mutedText, 1.2, Qt::DashLine);
            p.setPen(dashed);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(disc);
        }
    }

private:
    std::optional<QString> m_color;
    bool m_current;
};

} // namespace

SceneColorPopover::SceneColorPopover(const QString& title, const QString& noColorText, const std::optional<QString>& current,
                           QWidget* parent)
    : QFrame(parent, Qt::Popup)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("card", true);
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 10);
    column->setSpacing(6);
    auto* heading = new QLabel(title, this);
    heading->setProperty("heading", true);
    column->addWidget(heading);
    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    column->addLayout(grid);

    QList<std::optional<QString>> choices{std::nullopt};
    for (const QString& name : SceneColors::names())
        choices.append(name);
    constexpr int columns = 6;
    // Cells fill row by row with "No color" at index 0; index 7, for example, lands in row 1,
    // column 1.
    for (int i = 0; i < choices.size(); ++i) {
        const std::optional<QString> choice = choices[i];
        auto* swatch = new Swatch(choice, choice == current, this);
        swatch->setToolTip(choice ? *choice : noColorText);
        swatch->setObjectName(choice ? QStringLiteral("swatch-") + *choice : QStringLiteral("swatch-none"));
        // The signal goes out before close(). The deletion that closing brings is deferred, so the
        // swatch survives its own click handler.
        connect(swatch, &QToolButton::clicked, this, [this, choice] {
            Q_EMIT chosen(choice);
            close();
        });
        grid->addWidget(swatch, i / columns, i % columns);
    }
}

} // namespace lumora
