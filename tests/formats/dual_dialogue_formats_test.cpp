// Dual dialogue through every form a script takes: the stored text, Fountain and FDX. Each document
// is written, read back and compared with the one it started from.
#include "editor/dual_dialogue.h"
#include "formats/fdx_reader.h"
#include "formats/fdx_writer.h"
#include "formats/fountain_reader.h"
#include "formats/fountain_writer.h"

#include "format_test_helpers.h"

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

// The mark belongs on the cue of the right half. The cue of the left half stays unmarked, and the
// pair follows from their positions.
Block cue(const char* name, bool dual = false)
{
    Block block = element(QStringLiteral("character"), QString::fromUtf8(name));
    block.dualDialogue = dual;
    return block;
}

Block el(const char* type, const char* text)
{
    return element(QString::fromLatin1(type), QString::fromUtf8(text));
}

struct DualCase {
    const char* name;
    Document document;
    // A pair is three block indices: left cue, right cue and the block just past the right half.
    // In OnePair ANNA is block 2, BEN is 4 and the action that follows is 6.
    std::vector<DualPair> pairs; // what the marks make
    bool fdx = true;             // FDX holds a mark only inside a pair
};

// GoogleTest finds this by argument lookup and prints the name where it would otherwise dump the
// bytes of the struct.
void PrintTo(const DualCase& c, std::ostream* os)
{
    *os << c.name;
}

// Built on the first call and kept for the whole run, so both suites draw on the same list and the
// returned reference stays valid.
const std::vector<DualCase>& cases()
{
    // Parentheticals belong to their speech: in HalvesWithParentheticals ANNA's half runs over
    // blocks 0 to 3 and BEN's over 4 to 7, which gives {0, 4, 8}. The end may lie one past the
    // last block, as in {6, 8, 10} for a document of ten blocks.
    static const std::vector<DualCase> all = {
        {"OnePair",
         documentOf({el("heading", "INT. KITCHEN - DAY"), el("action", "The kettle screams."), cue("ANNA"),
                     el("dialogue", "Mine!"), cue("BEN", true), el("dialogue", "Mine!"), el("action", "They freeze.")}),
         {{2, 4, 6}}},
        {"HalvesWithParentheticals",
         documentOf({cue("ANNA (V.O.)"), el("parenthetical", "(sweetly)"), el("dialogue", "After you."),
                     el("parenthetical", "(bowing)"), cue("BEN", true), el("dialogue", "No, you."),
                     el("parenthetical", "(beat)"), el("dialogue", "I insist."), el("transition", "CUT TO:")}),
         {{0, 4, 8}}},
        {"TwoPairsAndAPlainSpeechBetween",
         documentOf({cue("ANNA"), el("dialogue", "One."), cue("BEN", true), el("dialogue", "Two."), cue("CARL"),
                     el("dialogue", "Three."), cue("DORA"), el("dialogue", "Four."), cue("EVE", true),
                     el("dialogue", "Five.")}),
         {{0, 2, 4}, {6, 8, 10}}},
        {"TextWithMarkupCharacters",
         documentOf({cue("A & B"), el("dialogue", "<now> \"quick\""), cue("C'EST MOI", true), el("dialogue", "Oui.")}),
         {{0, 2, 4}}},
        // Three marked speeches in a row: the third has a right half before it and stays below.
        {"ThirdSpeechStaysBelow",
         documentOf({cue("ANNA"), el("dialogue", "A."), cue("BEN", true), el("dialogue", "B."), cue("CARL", true),
                     el("dialogue", "C.")}),
         {{0, 2, 4}},
         false},
        // Nothing to pair with: the mark is kept in the script but pairs nothing.
        {"MarkAfterActionPairsNothing",
         documentOf({el("action", "Silence."), cue("BEN", true), el("dialogue", "Hello?")}), {}, false},
    };
    return all;
}

class DualFormats : public testing::TestWithParam<DualCase> {};
// FDX groups pairs, so a mark outside one has no form there: only the cases FDX can hold.
class DualFdxFormats : public testing::TestWithParam<DualCase> {};

// Leaves out the cases whose marks stand outside a pair, as those could not come back from FDX
// unchanged.
std::vector<DualCase> fdxCases()
{
    std::vector<DualCase> out;
    for (const DualCase& c : cases())
        if (c.fdx)
            out.push_back(c);
    return out;
}

TEST_P(DualFormats, MarksMakeThePairs)
{
    // The pairs are worked out from the blocks alone; nothing about them is stored besides the
    // mark on the cue.
    EXPECT_EQ(findDualPairs(GetParam().document.blocks), GetParam().pairs);
}

TEST_P(DualFormats, StoredTextComesBackTheSame)
{
    const Document& document = GetParam().document;
    const QString stored = serializeDocument(document);
    const DocumentParseResult read = parseDocument(stored);
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    EXPECT_EQ(describe(*read.document), describe(document));
    EXPECT_EQ(*read.document, document);
    // Writing the parsed copy again must give the same text, so that loading and saving an
    // untouched script does not alter it.
    EXPECT_EQ(serializeDocument(*read.document), stored);
}

// Runs on the cases FDX cannot hold as well, so Fountain has to keep a mark even where it pairs
// nothing.
TEST_P(DualFormats, FountainComesBackTheSame)
{
    const Document& document = GetParam().document;
    const QString written = writeFountain(document);
    const Document read = readFountainDocument(written);
    EXPECT_EQ(describe(read), describe(document)) << written.toStdString();
    EXPECT_EQ(writeFountain(read), written);
}

TEST_P(DualFdxFormats, FdxComesBackTheSame)
{
    const Document& document = GetParam().document;
    const QString written = writeFdx(document, std::nullopt);
    // Only opening tags match this text, so the count is the number of groups:
    // TwoPairsAndAPlainSpeechBetween must give 2, with CARL's speech outside both.
    EXPECT_EQ(written.count(QStringLiteral("<DualDialogue>")), qsizetype(GetParam().pairs.size()));
    const FdxReadResult read = readFdxText(written);
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    EXPECT_EQ(describe(*read.document), describe(document)) << written.toStdString();
    EXPECT_EQ(writeFdx(*read.document, std::nullopt), written);
}

// The case name becomes part of the test name, so it must be unique in its suite and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, DualFormats, testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Formats, DualFdxFormats, testing::ValuesIn(fdxCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DualDialogueStoredForm, MemberIsWrittenOnlyWhenSetAndLastInTheCue)
{
    Document document = documentOf({cue("ANNA"), el("dialogue", "A."), cue("BEN", true)});
    const std::string stored = serializeDocumentUtf8(document);
    // The first and last match are the same when the member occurs once, but also when it does not
    // occur at all. The next check rules out the second.
    EXPECT_EQ(stored.find("dualDialogue"), stored.rfind("dualDialogue")) << "one cue carries it";
    // The closing brace right after the value pins the member to the last place in the object.
    EXPECT_NE(stored.find("\"scriptType\":\"character\",\"dualDialogue\":true}"), std::string::npos) << stored;
    // Block 2 is BEN's cue, the only marked one, so clearing it must remove the member from the
    // text and not write it as false.
    document.blocks[2].dualDialogue = false;
    EXPECT_EQ(serializeDocumentUtf8(document).find("dualDialogue"), std::string::npos);
}

TEST(DualDialogueStoredForm, AMemberOfAnotherKindFailsTheRead)
{
    // The pieces join into one line of JSON, valid apart from the string "yes" where a boolean
    // belongs. The read must fail instead of taking the text for true or dropping it.
    const QString text = QStringLiteral(
        R"({"root":{"children":[{"children":[],"direction":null,"format":"","indent":0,"type":"script-paragraph",)"
        R"("version":1,"scriptType":"character","dualDialogue":"yes"}],"direction":null,"format":"","indent":0,)"
        R"("type":"root","version":1}})");
    const DocumentParseResult read = parseDocument(text);
    EXPECT_FALSE(read.ok());
    EXPECT_TRUE(read.error.contains(QStringLiteral("dualDialogue"))) << read.error.toStdString();
}

// As Final Draft writes it: the group inside an untyped paragraph, the speeches one after the other.
TEST(DualDialogueFdx, ReadsTheGroupOfAnotherWriter)
{
    // The outer paragraph has no type and so yields no block of its own, but the reader still has
    // to go down into it to reach the speeches.
    const QString fdx = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="no" ?>
<FinalDraft DocumentType="Script" Template="No" Version="5">
  <Content>
    <Paragraph Type="Action"><Text>They both lunge.</Text></Paragraph>
    <Paragraph>
      <DualDialogue>
        <Paragraph Type="Character"><Text>ANNA</Text></Paragraph>
        <Paragraph Type="Dialogue"><Text>Mine!</Text></Paragraph>
        <Paragraph Type="Character"><Text>BEN</Text></Paragraph>
        <Paragraph Type="Parenthetical"><Text>(shouting)</Text></Paragraph>
        <Paragraph Type="Dialogue"><Text>Mine!</Text></Paragraph>
      </DualDialogue>
    </Paragraph>
    <Paragraph Type="Character"><Text>CARL</Text></Paragraph>
    <Paragraph Type="Dialogue"><Text>Stop.</Text></Paragraph>
  </Content>
</FinalDraft>)");
    const FdxReadResult read = readFdxText(fdx);
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    // BEN gets the mark as the second cue inside the group, and CARL stands after the group and
    // stays plain. The extra parentheses keep the macro from taking the commas in the braces as
    // further arguments.
    EXPECT_EQ(describe(*read.document),
              (QStringList{"[action] They both lunge.", "[character] ANNA", "[dialogue] Mine!", "[character ^] BEN",
                           "[parenthetical] (shouting)", "[dialogue] Mine!", "[character] CARL", "[dialogue] Stop."}));
}

} // namespace
