#pragma once

#include "editor/block_decorations.h"
#include "editor/page_view.h"

#include <QObject>

#include <memory>

class QTextDocument;

namespace lumora {

class ScreenplayDocument;

// The view state the editor draws around the text of one live document: page gaps and bands, scene
// number badges and outline boxes. Installs itself on every text document the live document shows.
class ScriptDecorations : public QObject {
    Q_OBJECT
public:
    // Both must outlive this object.
    ScriptDecorations(ScreenplayDocument& document, Scheduler& scheduler, QObject* parent = nullptr);
    ~ScriptDecorations() override;

    PageView& pages() { return *m_pages; }
    const PageView& pages() const { return *m_pages; }
    BlockDecorations& blocks() { return m_blocks; }

    void setPaginationEnabled(bool enabled) { m_pages->setEnabled(enabled); }
    void setOutlineRecords(const QList<OutlineEntity>& outlines);
    void setPalette(const DecorationPalette& palette);
    // Drawn over the block decorations and under the text of each block (comment marks); empty for none.
    void setMarkPainter(ScreenplayLayout::BlockPainter painter) { m_markPainter = std::move(painter); }
    // Drawn over each block's decorations (the spelling marks); empty draws nothing more.
    void setOverlayPainter(ScreenplayLayout::BlockPainter painter) { m_overlay = std::move(painter); }

Q_SIGNALS:
    void repaintNeeded();

private:
    void install(QTextDocument* doc);

    ScreenplayDocument& m_document;
    std::unique_ptr<PageView> m_pages;
    BlockDecorations m_blocks;
    ScreenplayLayout::BlockPainter m_markPainter;
    ScreenplayLayout::BlockPainter m_overlay;
};

} // namespace lumora
