#pragma once

#include <QSyntaxHighlighter>

namespace lumora {

// Display-only character styling of the elements (capitals, bold cues, italic parentheticals). It
// lives in the highlighter's additional formats, so nothing of it reaches the stored document.
class ScreenplayHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit ScreenplayHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;
};

} // namespace lumora
