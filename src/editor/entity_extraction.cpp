/*
 * Derives scenes, outline entries, characters and locations by reading a script's blocks in order.
 * calculateEntities turns blocks into light entries, and walk goes through them once, numbering
 * scenes, collecting names and crediting each speaker to the latest scene. The rules for names,
 * locations, excerpts, colours and ids are separate functions whose results depend only on their
 * arguments and fixed constants. Entries point at the document's blocks, so the document must stay
 * unchanged until walk returns.
 */
#include "editor/entity_extraction.h"

#include "common/ids.h"
#include "common/log.h"
#include "common/text.h"
#include "editor/document.h"

#include <QHash>
#include <QSet>

#include <cstdint>
#include <exception>

namespace lumora {

namespace {

const QString kLogTag = QStringLiteral("Entity Calculator");

bool isLineTerminator(char16_t c)
{
    return c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029;
}

// A heading's leading word: A-Z, А-Я or the Latin-1 capitals, in either case.
bool isHeadingPrefixLetter(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
        return true;
    if (c >= 0x0410 && c <= 0x044F) // А-Я and а-я
        return true;
    // The gap between the two ranges leaves out U+00D7, the multiplication sign; the lower-case
    // line below leaves out U+00F7, the division sign, in the same way.
    if ((c >= 0x00C0 && c <= 0x00D6) || (c >= 0x00D8 && c <= 0x00DE)) // À-Ö, Ø-Þ
        return true;
    return (c >= 0x00E0 && c <= 0x00F6) || (c >= 0x00F8 && c <= 0x00FE); // à-ö, ø-þ
}

// " - " with any run of white space on both sides, starting at pos.
bool separatorAt(const QString& text, qsizetype pos)
{
    const qsizetype n = text.size();
    qsizetype i = pos;
    while (i < n && isEcmaWhiteSpace(text.at(i).unicode()))
        ++i;
    if (i == pos || i >= n || text.at(i) != u'-')
        return false;
    ++i;
    const qsizetype afterHyphen = i;
    while (i < n && isEcmaWhiteSpace(text.at(i).unicode()))
        ++i;
    // White space is required after the hyphen as well, so neither the hyphen in "CO-OP" nor one
    // at the very end of the text separates anything.
    return i > afterHyphen;
}

enum class EntryKind { Outline, Heading, Character, Action, Other };

// The text of an entry is joined from its block's runs only when the walk reads it: most blocks
// (dialogue, and the actions after a scene's first) are never read.
struct Entry {
    EntryKind kind = EntryKind::Other;
    const Block* block = nullptr; // null when text holds the text already
    QString text;
    int level = 0;

    QString content() const { return block ? block->text() : text; }
};

// A type added here also needs a case for its length, or it falls through to Other. "subheading"
// is Other, so it neither opens a scene nor ends the search for an excerpt.
EntryKind kindOfType(const QString& type)
{
    // By length first: every block of the script passes here, and most are none of the three.
    switch (type.size()) {
    case 7:
        return type == u"heading" ? EntryKind::Heading : EntryKind::Other;
    case 9:
        return type == u"character" ? EntryKind::Character : EntryKind::Other;
    case 6:
        return type == u"action" ? EntryKind::Action : EntryKind::Other;
    default:
        return EntryKind::Other;
    }
}

QString outlineTitle(const QString& trimmedText)
{
    // Each marker includes its space, so at most one can match: "## Arrival" gives "Arrival",
    // while "##Arrival" is left whole.
    for (const QLatin1String prefix : {QLatin1String("### "), QLatin1String("## "),
                                           QLatin1String("# ")}) {
        if (trimmedText.startsWith(prefix))
            return trimmedText.mid(prefix.size());
    }
    return trimmedText;
}

// Insertion-ordered set of names.
class OrderedNames {
public:
    // True only the first time a name arrives, which lets walk add a speaker to a scene just once.
    bool insert(const QString& name)
    {
        const qsizetype before = m_seen.size();
        m_seen.insert(name); // one lookup: a name already there leaves the size alone
        if (m_seen.size() == before)
            return false;
        m_names.append(name);
        return true;
    }
    const QStringList& names() const { return m_names; }

private:
    QSet<QString> m_seen;
    QStringList m_names;
};

void walk(const std::vector<Entry>& entries, const QString& scriptId, ScriptEntities& out)
{
    OrderedNames characters;
    OrderedNames locations;
    // Per scene, the names of its speakers; parallel to out.scenes.
    std::vector<OrderedNames> sceneSpeakers;
    QHash<QString, SceneCharacter> characterByName;

    // Id and colour are worked out once per name and shared by the scene lists and the script's
    // character list. The reference points into the hash and may dangle after the next insertion,
    // so callers copy from it at once.
    auto characterFor = [&](const QString& name) -> const SceneCharacter& {
        auto it = characterByName.find(name);
        if (it == characterByName.end())
            it = characterByName.insert(
                name, SceneCharacter{characterEntityId(scriptId, name), name, deriveEntityColor(name)});
        return *it;
    };

    int sceneNumber = 1;
    // Outline entries and scenes draw from this one counter, while sceneNumber counts scenes only.
    // Outline, scene, outline, scene gives orders 0, 1, 2, 3 and scene numbers 1 and 2.
    int order = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        if (entry.kind == EntryKind::Outline) {
            // Skipped before the counter is read, so such a block leaves no gap in the order.
            if (entry.level <= 0)
                continue;
            OutlineEntity outline;
            outline.level = entry.level;
            outline.title = outlineTitle(ecmaTrimmed(entry.content()));
            outline.documentOrder = order++;
            outline.id = outlineEntityId(scriptId, outline.level, outline.title, outline.documentOrder);
            out.outlines.append(outline);
            continue;
        }
        if (entry.kind != EntryKind::Heading && entry.kind != EntryKind::Character)
            continue; // nothing else starts anything
        const QString text = ecmaTrimmed(entry.content());
        // A blank heading uses up no scene number, and cues after it still go to the scene before
        // it.
        if (text.isEmpty())
            continue;
        switch (entry.kind) {
        case EntryKind::Heading: {
            if (const auto location = locationFromHeading(text))
                locations.insert(*location);
            SceneEntity scene;
            // The excerpt is the first action with visible text before the next heading. Each
            // search stops at that heading, so the searches never overlap and the total work stays
            // linear in the number of entries.
            for (std::size_t j = i + 1; j < entries.size(); ++j) {
                const Entry& next = entries[j];
                // Any heading element ends the look-ahead, a blank one included.
                if (next.kind == EntryKind::Heading)
                    break;
                if (next.kind != EntryKind::Action)
                    continue;
                const QString action = next.content();
                if (!isEcmaBlank(action)) {
                    scene.excerpt = excerptOf(action);
                    break;
                }
            }
            scene.number = sceneNumber++;
            scene.title = text;
            scene.documentOrder = order++;
            scene.id = sceneEntityId(scriptId, scene.number, scene.title);
            out.scenes.append(scene);
            // Must go together with the append above: the cue case uses back() here and last()
            // there for the same scene.
            sceneSpeakers.emplace_back();
            break;
        }
        case EntryKind::Character: {
            const auto name = characterNameFromCue(text);
            if (!name)
                break;
            characters.insert(*name);
            // A speaker heard before the first scene enters the script's list but no scene's. The
            // emptiness test also guards back().
            if (!sceneSpeakers.empty() && sceneSpeakers.back().insert(*name))
                out.scenes.last().characters.append(characterFor(*name));
            break;
        }
        default:
            break;
        }
    }

    out.characters.reserve(characters.names().size());
    // Characters come out in the order of their first cue.
    for (const QString& name : characters.names()) {
        const SceneCharacter& c = characterFor(name);
        out.characters.append(CharacterEntity{c.id, c.name, QString(), c.color});
    }
    out.locations.reserve(locations.names().size());
    for (const QString& name : locations.names())
        out.locations.append(
            LocationEntity{locationEntityId(scriptId, name), name, QString(), deriveEntityColor(name)});
    // No rule derives props; the list is always empty so stored props get removed.
}

} // namespace

QString deriveEntityColor(const QString& name)
{
    std::uint32_t h = 0; // unsigned arithmetic gives the two's-complement wrap without overflow
    // For "AB" the hash is 65 * 31 + 66 = 2081, and 2081 % 16 = 1 picks "blue". Reordering or
    // resizing the colour list changes the colours of existing names.
    for (QChar c : name)
        h = h * 31u + c.unicode();
    const std::int64_t signedHash = std::int32_t(h);
    // The value is widened to 64 bits first because the smallest 32-bit integer has no positive
    // counterpart in 32 bits.
    const std::int64_t magnitude = signedHash < 0 ? -signedHash : signedHash;
    return ENTITY_COLORS.at(int(magnitude % ENTITY_COLORS.size()));
}

std::optional<QString> characterNameFromCue(const QString& cueText)
{
    QString text = ecmaTrimmed(cueText);
    // Strip "(...)" groups from the end, each with the white space before it. A group runs from the
    // first "(" after the previous ")" so that "(B (C)" counts as one group.
    qsizetype end = text.size();
    // "ANNA (V.O.) (CONT'D)" loses "(CONT'D)" and the space before it in the first round, "(V.O.)"
    // in the second, and ends as "ANNA".
    while (end > 0 && text.at(end - 1) == u')') {
        const qsizetype close = end - 1;
        qsizetype open = -1;
        // The scan goes on past a "(" it has found, so open ends up at the leftmost one before the
        // previous ")".
        for (qsizetype k = close - 1; k >= 0 && text.at(k) != u')'; --k)
            if (text.at(k) == u'(')
                open = k;
        // A ")" without a partner, or an empty "()", is not a group; it stays in the name and ends
        // the stripping.
        if (open < 0 || open == close - 1)
            break;
        end = open;
        while (end > 0 && isEcmaWhiteSpace(text.at(end - 1).unicode()))
            --end;
    }
    text.truncate(end);
    const QString name = ecmaTrimmed(text).toUpper();
    // The length is checked after upper-casing, which can lengthen a name: "ß" becomes "SS". A cue
    // that is nothing but a group, such as "(V.O.)", has no name left.
    if (name.isEmpty() || name.size() > CHARACTER_NAME_MAX_UTF16)
        return std::nullopt;
    return name;
}

std::optional<QString> locationFromHeading(const QString& headingText)
{
    const QString& t = headingText;
    // In "INT. KITCHEN - DAY" the letters end at index 3, the full stop is taken, and the location
    // starts at 5. The separator is found at 12, so units 5 to 11, "KITCHEN", are returned.
    const qsizetype n = t.size();
    qsizetype i = 0;
    while (i < n && isHeadingPrefixLetter(t.at(i).unicode()))
        ++i;
    if (i == 0)
        return std::nullopt;
    if (i < n && t.at(i) == u'.')
        ++i;
    const qsizetype spaceStart = i;
    while (i < n && isEcmaWhiteSpace(t.at(i).unicode()))
        ++i;
    // Without white space after the leading word, or with nothing behind it, there is no location.
    if (i == spaceStart || i >= n)
        return std::nullopt;
    const qsizetype start = i;
    // The shortest text (at least one unit, no line terminator) that a separator or the end follows.
    qsizetype stop = start + 1;
    while (stop < n && !separatorAt(t, stop))
        ++stop;
    // A line break inside the location rejects the whole heading instead of shortening the result.
    for (qsizetype k = start; k < stop; ++k)
        if (isLineTerminator(t.at(k).unicode()))
            return std::nullopt;
    return ecmaTrimmed(t.mid(start, stop - start));
}

QString excerptOf(const QString& actionText)
{
    QString text = ecmaTrimmed(actionText);
    if (text.size() <= EXCERPT_MAX_UTF16)
        return text;
    qsizetype cut = EXCERPT_MAX_UTF16;
    // The early return above guarantees a unit at index cut. A pair on units 99 and 100 would be
    // split, so the cut moves back to 99.
    if (text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
        --cut;
    text.truncate(cut);
    return text;
}

// The number keeps scenes with the same title apart, but inserting a scene gives every later one a
// new id. Scene 2 might use the key "2-INT. KITCHEN - DAY".
QString sceneEntityId(const QString& scriptId, int number, const QString& title)
{
    return generateDerivedId(QStringLiteral("scene"), scriptId, QString::number(number) + u'-' + title);
}

// documentOrder counts scenes too, so adding a scene or an outline entry earlier in the script
// changes this id.
QString outlineEntityId(const QString& scriptId, int level, const QString& title, int documentOrder)
{
    return generateDerivedId(QStringLiteral("outline"), scriptId,
                             QString::number(level) + u'-' + title + u'-' + QString::number(documentOrder));
}

// Only script and name count, so a character keeps the same id wherever the cues move. walk passes
// the upper-case form, so differently typed cues meet in one record.
QString characterEntityId(const QString& scriptId, const QString& name)
{
    return generateDerivedId(QStringLiteral("char"), scriptId, name);
}

// Names arrive as typed, so "Kitchen" and "KITCHEN" give two ids.
QString locationEntityId(const QString& scriptId, const QString& name)
{
    return generateDerivedId(QStringLiteral("loc"), scriptId, name);
}

ScriptEntities calculateEntities(const Document& document, const QString& scriptId)
{
    ScriptEntities out;
    try {
        std::vector<Entry> entries;
        entries.reserve(document.blocks.size());
        for (const Block& block : document.blocks) {
            switch (block.kind) {
            case Block::Kind::Outline:
                entries.push_back(Entry{EntryKind::Outline, &block, QString(), block.outlineLevel});
                break;
            case Block::Kind::ScriptParagraph:
                entries.push_back(Entry{kindOfType(block.scriptType), &block, QString(), 0});
                break;
            default: {
                // Legacy paragraphs (and anything else with text) read as action.
                QString text = block.text();
                // The text had to be joined for the blank test, so the entry keeps it instead of
                // pointing at the block and joining it again.
                if (!isEcmaBlank(text))
                    entries.push_back(Entry{EntryKind::Action, nullptr, std::move(text), 0});
                break;
            }
            }
        }
        walk(entries, scriptId, out);
    } catch (const std::exception& e) {
        log::error(kLogTag, QStringLiteral("Error calculating entities: ") + QString::fromUtf8(e.what()));
    }
    return out;
}

ScriptEntities calculateEntities(const QString& documentText, const QString& scriptId)
{
    if (documentText.isEmpty())
        return {};
    const DocumentParseResult parsed = parseDocument(documentText);
    // Leaving here ensures that parsed.document is dereferenced below only after a successful
    // parse.
    if (!parsed.ok()) {
        log::error(kLogTag, QStringLiteral("Error calculating entities: ") + parsed.error);
        return {};
    }
    return calculateEntities(*parsed.document, scriptId);
}

} // namespace lumora
