/*
 * Turns a script's stored content into searchable text and keeps it as a row in m_texts.
 * refreshAll() gathers the id of each stored script and passes them to refresh(), which calls
 * derive() for those without a row. derive() reads the content, has textOfContent() decompress and
 * parse it, and stores the body, its folded form and the layout. A failed store costs only the
 * row, since the text is returned all the same.
 */
#include "projects/search_index.h"

#include "common/log.h"
#include "storage/database.h"
#include "storage/record.h"
#include "storage/text_compressor.h"

namespace lumora {

SearchIndex::SearchIndex(Database& db) : m_db(db), m_texts(db) {}

ScriptText SearchIndex::textOfContent(const std::optional<QString>& storedContent, bool isCompressed)
{
    if (!storedContent || storedContent->isEmpty())
        return ScriptText();
    const QString document = isCompressed ? TextCompressor::decompress(*storedContent) : *storedContent;
    if (document.isEmpty())
        return ScriptText(); // does not decode: nothing in it can be found
    return ScriptText(searchElements(document));
}

std::optional<ScriptText> SearchIndex::derive(const QString& scriptId)
{
    std::lock_guard lock(m_deriving);
    // Tells a missing script from one whose content is null: the first gives nothing, the second a
    // text without elements that is stored like the others.
    bool found = false;
    std::optional<QString> content;
    bool compressed = false;
    const bool read = m_db.readFields(Collection::Scripts, {"content", "isCompressed"}, Selector().eq("id", scriptId),
                                      {}, [&](const FieldRow& row) {
                                          found = true;
                                          if (!row.isNull(0))
                                              content = row.text(0);
                                          compressed = row.flag(1);
                                      });
    if (!read || !found)
        return std::nullopt;
    ScriptText text = textOfContent(content, compressed);
    try {
        m_texts.store(scriptId, content, {text.body(), foldForSearch(text.body()), text.layout()});
    } catch (const std::exception& e) {
        // The text is still right for this search; the row is derived again next time.
        log::warn(QStringLiteral("SearchService"),
                  QStringLiteral("Could not keep the search text of %1: %2").arg(scriptId, QString::fromUtf8(e.what())));
    }
    return text;
}

int SearchIndex::refresh(const QStringList& scriptIds)
{
    const QSet<QString> indexed = m_texts.indexedIds();
    int derived = 0;
    for (const QString& id : scriptIds) {
        // The row check comes first, so an indexed script costs no read of its content. A script
        // whose text was derived but could not be stored still counts.
        if (!indexed.contains(id) && derive(id))
            ++derived;
    }
    return derived;
}

int SearchIndex::refreshAll()
{
    QStringList ids;
    m_db.readFields(Collection::Scripts, {"id"}, {}, {}, [&](const FieldRow& row) { ids.push_back(row.text(0)); });
    const int derived = refresh(ids);
    if (derived > 0)
        log::info(QStringLiteral("SearchService"), QStringLiteral("Derived the search texts of %1 scripts").arg(derived));
    return derived;
}

} // namespace lumora
