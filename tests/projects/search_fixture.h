#pragma once

#include "editor/document.h"
#include "projects/search_index.h"
#include "projects/search_service.h"
#include "storage/record_services_fixture.h"

#include <utility>
#include <vector>

namespace lumora::test {

// An element of a fixture script: its type key, or "outline" for an outline marker of level 1.
using FixtureElement = std::pair<QString, QString>;

inline QString documentOf(const std::vector<FixtureElement>& elements)
{
    Document document;
    for (const auto& [type, text] : elements)
        document.blocks.push_back(type == QLatin1String("outline") ? Block::makeOutline(1, text)
                                                                  : Block::makeElement(type, text));
    return serializeDocument(document);
}

// The record services, the search index and the search over one real database.
class SearchFixture : public RecordServicesFixture {
public:
    SearchIndex index{*db};
    SearchService service{*db, index};

    // A script of the guest's project "project-1" (made on first use) with the elements as its text,
    // written through the content store as the editor writes it.
    void script(const QString& id, const QString& title, const std::vector<FixtureElement>& elements,
                const QString& projectId = QStringLiteral("project-1"))
    {
        if (!db->findById(Collection::Projects, projectId))
            putProject(projectId, QStringLiteral("Project ") + projectId, true, GUEST_ID);
        if (!db->findById(Collection::Scripts, id))
            putScript(id, title, projectId);
        setText(id, elements);
    }

    void setText(const QString& id, const std::vector<FixtureElement>& elements)
    {
        content.saveScript(Record{{"id", id}, {"content", documentOf(elements)}});
    }

    void note(const QString& id, const QString& scriptId, const QString& text, bool resolved = false)
    {
        db->upsert(Collection::Notes,
                   Record{{"id", id}, {"scriptId", scriptId}, {"content", text}, {"color", "yellow"},
                          {"inlineMarkId", "mark-" + id}, {"createdBy", GUEST_ID}, {"createdByName", "Guest"},
                          {"createdAt", 1}, {"updatedAt", 1}, {"isResolved", resolved}, {"syncStatus", "synced"},
                          {"localModifiedAt", 1}});
    }

    std::vector<SearchResult> find(const QString& text, const QString& active = {}, int limit = 30)
    {
        return service.search({text, GUEST_ID, limit, active});
    }

    static QStringList ids(const std::vector<SearchResult>& results)
    {
        QStringList out;
        for (const SearchResult& r : results)
            out.push_back(r.id);
        return out;
    }
};

} // namespace lumora::test
