#pragma once

#include <QWidget>

namespace lumora {

// A titled empty page: the place of a view or settings tab whose content comes later.
class EmptyView : public QWidget {
    Q_OBJECT
public:
    EmptyView(const QString& title, const QString& text, QWidget* parent = nullptr);
};

} // namespace lumora
