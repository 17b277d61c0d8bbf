/*
 * Builds the text sent to the model: one fixed system prompt that sets the tag format, and the
 * request texts for new scenes or a single rewrite. The flow stores a request text as the prompt
 * of a SceneRequest, and the generator then passes it through aiUserPrompt, which puts the script
 * context and the known names around it. Each request builder gathers lines in a list and joins
 * them with newlines, so an empty entry turns into a blank line. The functions keep no state
 * between calls, and a section whose input is empty is left out together with its title.
 */
#include "ai/ai_prompts.h"

#include "ai/tagged_script.h"

namespace lumora {

namespace {
const QString kQuotes = QStringLiteral("\"\"\"");
const QString kSeparator = QStringLiteral(", ");

// Instructions of nothing but whitespace add no lines, so the title never stands without text
// under it. The empty first entry sets the section off from whatever the caller has already added.
void appendInstructions(QStringList& parts, const QString& instructions)
{
    const QString trimmed = instructions.trimmed();
    if (trimmed.isEmpty())
        return;
    parts << QString() << QStringLiteral("ADDITIONAL INSTRUCTIONS:") << trimmed;
}
} // namespace

QString aiSystemPrompt()
{
    // Built on the first call and kept; only the join runs again. The tags named here are a
    // contract with the parser of the answer, so a change to one needs the same change in the
    // other.
    static const QStringList lines = {
        QStringLiteral("You are an expert screenplay writer. You write scenes in a structured tagged format."),
        QString(),
        QStringLiteral("OUTPUT FORMAT RULES (CRITICAL):"),
        QStringLiteral("Every line MUST start with a tag in square brackets. Valid tags:"),
        QStringLiteral("- [HEADING] Scene heading (location and time)"),
        QStringLiteral("- [ACTION] Action/description lines"),
        QStringLiteral("- [CHARACTER] Character name before dialogue"),
        QStringLiteral("- [DIALOGUE] The spoken words"),
        QStringLiteral("- [PAREN] Parenthetical direction"),
        QStringLiteral("- [TRANSITION] Scene transitions"),
        QString(),
        QStringLiteral("EXAMPLE OUTPUT:"),
        QStringLiteral("[HEADING] INT. COFFEE SHOP - DAY"),
        QStringLiteral("[ACTION] A busy morning. CUSTOMERS line up at the counter."),
        QStringLiteral("[CHARACTER] SARAH"),
        QStringLiteral("[PAREN] nervous"),
        QStringLiteral("[DIALOGUE] I need to tell you something."),
        QStringLiteral("[CHARACTER] MIKE"),
        QStringLiteral("[DIALOGUE] What is it?"),
        QStringLiteral("[ACTION] Sarah looks away, unable to meet his eyes."),
        QString(),
        QStringLiteral("RULES:"),
        QStringLiteral("1. ALWAYS use the exact tag format: [TAG] content"),
        QStringLiteral("2. One element per line"),
        QStringLiteral("3. CHARACTER tag always comes before DIALOGUE"),
        QStringLiteral("4. Keep ACTION lines concise (2-3 sentences max)"),
        QStringLiteral("5. Write cinematically - show, don't tell"),
        QString(),
        QStringLiteral("LANGUAGE RULE:"),
        QStringLiteral("If script context is provided, MATCH ITS LANGUAGE EXACTLY."),
        QStringLiteral("Russian script = write in Russian. French = French. Etc."),
        QStringLiteral("Never mix languages or translate."),
    };
    return lines.join(QLatin1Char('\n'));
}

QString aiUserPrompt(const QString& request, const QString& scriptContext, const QStringList& characters,
                     const QStringList& locations)
{
    QStringList parts;
    // The triple quotes mark where the script begins and ends, so the model can tell it from the
    // request. A rewrite comes here with an empty context, because its neighbouring scenes are
    // already part of `request`.
    if (!scriptContext.isEmpty())
        parts << QStringLiteral("EXISTING SCRIPT CONTEXT:") << kQuotes << scriptContext << kQuotes << QString();
    if (!characters.isEmpty())
        parts << QStringLiteral("CHARACTERS IN THIS SCRIPT: ") + characters.join(kSeparator);
    if (!locations.isEmpty())
        parts << QStringLiteral("LOCATIONS IN THIS SCRIPT: ") + locations.join(kSeparator);
    parts << QString() << QStringLiteral("WRITE A SCENE:") << request << QString()
          << QStringLiteral("Remember: Use [TAG] format for every line. Match the language of the existing script if provided.");
    return parts.join(QLatin1Char('\n'));
}

QString newScenesRequest(int count, const QString& instructions)
{
    // A count of 3 gives "Write 3 new scenes that ...", a count of 1 "Write 1 new scene that ...".
    // The number goes in first and holds no percent sign, so the second arg() can only fill %2.
    QStringList parts = {QStringLiteral("Write %1 new scene%2 that continue the story naturally.")
                             .arg(count)
                             .arg(count > 1 ? QStringLiteral("s") : QString())};
    appendInstructions(parts, instructions);
    return parts.join(QLatin1Char('\n'));
}

QString regenerateSceneRequest(const RegenerationContext& context, const QStringList& characters,
                               const QStringList& locations, const QString& instructions)
{
    // Headings are joined with + and not through arg(), so a percent sign in a scene title stays
    // as the writer typed it. The first or last scene of a script may lack a neighbour, and then
    // that section drops out.
    QStringList parts = {QStringLiteral("Regenerate this scene: ") + context.heading, QString()};
    if (!context.previous.isEmpty())
        parts << QStringLiteral("PREVIOUS SCENE(S) FOR CONTEXT:") << context.previous << QString();
    parts << QStringLiteral("REGENERATE THE SCENE ABOVE: ") + context.heading
          << QStringLiteral("Write a new version of this scene that maintains story continuity.") << QString();
    if (!context.next.isEmpty())
        parts << QStringLiteral("NEXT SCENE(S) FOR CONTEXT (scene should lead into this):") << context.next << QString();
    if (!characters.isEmpty())
        parts << QStringLiteral("AVAILABLE CHARACTERS: ") + characters.join(kSeparator);
    if (!locations.isEmpty())
        parts << QStringLiteral("KNOWN LOCATIONS: ") + locations.join(kSeparator);
    appendInstructions(parts, instructions);
    return parts.join(QLatin1Char('\n'));
}

} // namespace lumora
