#pragma once

#include "kit/ui/translated.h"

#include <QWidget>

namespace lumora {

// A titled empty page: the place of a view or settings tab whose content comes later. Its texts are
// worded again when the language changes.
class EmptyView : public QWidget {
    Q_OBJECT
public:
    EmptyView(translated::Text title, translated::Text text, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
};

} // namespace lumora
