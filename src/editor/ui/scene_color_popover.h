#pragma once

#include <QFrame>
#include <QString>

#include <optional>

namespace lumora {

// The colour choice of a scene or outline entry: a dashed "No color" swatch then the palette, the
// current one ringed. Choosing closes it.
class SceneColorPopover : public QFrame {
    Q_OBJECT
public:
    SceneColorPopover(const QString& title, const QString& noColorText, const std::optional<QString>& current,
                 QWidget* parent = nullptr);

Q_SIGNALS:
    void chosen(const std::optional<QString>& color);
};

} // namespace lumora
