/*
 * Hooks one painting callback into the ScreenplayLayout of the document on show, so decorations
 * are painted whenever that layout draws a block. The constructor hooks the current document, and
 * each replacement document passes through install() again. New outlines or colours only ask for a
 * repaint, since the callback reads them afresh at every paint.
 */
#include "editor/script_decorations.h"

#include "editor/screenplay_document.h"

#include <QPainter>
#include <QTextDocument>

namespace lumora {

ScriptDecorations::ScriptDecorations(ScreenplayDocument& document, Scheduler& scheduler, QObject* parent)
    : QObject(parent),
      m_document(document),
      m_pages(std::make_unique<PageView>(document, scheduler)),
      m_blocks(m_pages.get())
{
    connect(m_pages.get(), &PageView::repaintNeeded, this, &ScriptDecorations::repaintNeeded);
    connect(&document, &ScreenplayDocument::textDocumentReplaced, this, &ScriptDecorations::install);
    install(document.textDocument());
}

ScriptDecorations::~ScriptDecorations()
{
    // The callback captures this object, while the layout belongs to the document, which lives
    // longer; it must be unhooked before m_blocks and the painters go.
    if (auto* layout = qobject_cast<ScreenplayLayout*>(m_document.textDocument()->documentLayout()))
        layout->setBlockPainter({});
}

void ScriptDecorations::install(QTextDocument* doc)
{
    if (auto* layout = qobject_cast<ScreenplayLayout*>(doc->documentLayout())) {
        layout->setBlockPainter([this](QPainter* painter, const QTextBlock& block, const BlockFrame& frame) {
            m_blocks.paint(painter, block, frame);
            if (m_markPainter)
                m_markPainter(painter, block, frame);
            // Runs last, over the marks. Save and restore keep its pen, clip or transform out of
            // the text drawn next.
            if (m_overlay) {
                painter->save();
                m_overlay(painter, block, frame);
                painter->restore();
            }
        });
    }
}

void ScriptDecorations::setOutlineRecords(const QList<OutlineEntity>& outlines)
{
    m_blocks.setOutlines(outlines);
    Q_EMIT repaintNeeded();
}

void ScriptDecorations::setPalette(const DecorationPalette& palette)
{
    m_blocks.setPalette(palette);
    Q_EMIT repaintNeeded();
}

} // namespace lumora
