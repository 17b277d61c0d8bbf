/*
 * Tests the spelling check below the editor widget: splitting text into words, finding
 * dictionaries, checking on a worker, and keeping the marks in step with the document. The fixture
 * ties a document, a service and its marks together; start() makes a new service on the same
 * folder, which stands for a restart, and open() loads blocks and waits until they are checked.
 * Tests then compare the flagged words, read in document order. Personal words, ignored words and
 * the on/off choice are stored under a temporary folder, so what one test saves does not reach
 * another. The dictionaries come from the system folder and must be installed.
 */
#include "editor/screenplay_document.h"
#include "editor/spell_dictionaries.h"
#include "editor/spell_marks.h"
#include "editor/spell_service.h"
#include "editor/spell_words.h"

#include "common/clock.h"
#include "kit/local_settings.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// GoogleTest picks this up by argument lookup, so that a failed comparison shows readable text.
static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
// Lookup by argument searches the namespace of the Qt types, so the overload has to sit there when
// Qt is built inside a namespace. In a default Qt build both macros are empty.
QT_BEGIN_NAMESPACE
static void PrintTo(const QStringList& list, std::ostream* out) { *out << '[' << list.join(u',').toStdString() << ']'; }
QT_END_NAMESPACE

using namespace lumora;

namespace {

QString runJson(const QString& text, const QString& commentId = {})
{
    // The text is not escaped, so quotes and backslashes in a test text would break the JSON.
    const QString base = QStringLiteral(R"("detail":0,"format":0,"mode":"normal","style":"","text":"%1")").arg(text);
    if (commentId.isEmpty())
        return QStringLiteral("{%1,\"type\":\"text\",\"version\":1}").arg(base);
    // The two-argument arg() fills both places in one pass, so a "%2" inside the text would not be
    // mistaken for the place of the comment id.
    return QStringLiteral("{%1,\"type\":\"inline-comment\",\"version\":1,\"commentId\":\"%2\",\"color\":\"yellow\"}")
        .arg(base, commentId);
}

// "type|text" per block; type "outline" makes a level-1 outline; a text part "[c:words]" is a comment run.
QString docJson(const QStringList& blocks)
{
    // "action|She [c:walkd quikly] and runs." gives three runs: "She ", "walkd quikly" with the id
    // comment-1, and " and runs.". Only the first comment part of a block is recognized.
    QStringList out;
    for (const QString& b : blocks) {
        const QString type = b.section(u'|', 0, 0);
        // Takes everything after the first bar, so the text itself may contain more bars.
        const QString text = b.section(u'|', 1);
        QStringList runs;
        const qsizetype open = text.indexOf(QLatin1String("[c:"));
        if (open >= 0) {
            const qsizetype close = text.indexOf(u']', open);
            // A comment at the very start or end of the text adds no empty run beside it.
            if (open > 0)
                runs << runJson(text.left(open));
            runs << runJson(text.mid(open + 3, close - open - 3), QStringLiteral("comment-1"));
            if (close + 1 < text.size())
                runs << runJson(text.mid(close + 1));
        } else {
            runs << runJson(text);
        }
        const QString common = QStringLiteral(R"("children":[%1],"direction":"ltr","format":"","indent":0)").arg(runs.join(u','));
        if (type == QLatin1String("outline"))
            out << QStringLiteral("{%1,\"type\":\"outline\",\"version\":1,\"outlineLevel\":1}").arg(common);
        else
            out << QStringLiteral("{%1,\"type\":\"script-paragraph\",\"version\":1,\"scriptType\":\"%2\"}").arg(common, type);
    }
    return QStringLiteral(R"({"root":{"children":[%1],"direction":"ltr","format":"","indent":0,"type":"root","version":1}})")
        .arg(out.join(u','));
}

void waitIdle(SpellMarks& marks)
{
    // No signal comes when nothing is left to check, so waiting here would only run into the time
    // limit.
    if (marks.isIdle())
        return;
    QSignalSpy idle(&marks, &SpellMarks::idle);
    ASSERT_TRUE(idle.wait(20000));
}

class Spelling : public ::testing::Test {
protected:
    QTemporaryDir home;
    // Held by pointer so that a test can replace it and have the settings read again from the
    // folder.
    std::unique_ptr<LocalSettings> settings = std::make_unique<LocalSettings>(home.path());
    SystemClock clock;
    ScreenplayDocument document{clock};
    std::unique_ptr<SpellService> service;
    // Built on the document and the service, so it is declared after them and destroyed before
    // them; start() and open() keep the same order by hand.
    std::unique_ptr<SpellMarks> marks;

    QString personalPath() const { return QDir(home.path()).filePath(QStringLiteral("personal_dictionary.txt")); }

    void start(const QString& language = QStringLiteral("en"))
    {
        // The marks refer to the service and have to go first.
        marks.reset();
        service.reset();
        SpellService::Options options;
        // The path stays the same over restarts, so words added through one service are there for
        // the next.
        options.personalWordsPath = personalPath();
        options.interfaceLanguage = [language] { return language; };
        service = std::make_unique<SpellService>(*settings, options);
    }

    void open(const QStringList& blocks, const QString& scriptId = QStringLiteral("script-one"))
    {
        // A test that needs another language calls start() itself first; otherwise the service is
        // made for English.
        if (!service)
            start();
        // The old marks go before the text is replaced, and new ones are made for scriptId,
        // because ignored words are kept per script.
        marks.reset();
        QString error;
        ASSERT_TRUE(document.setDocumentJson(docJson(blocks), {}, &error)) << error.toStdString();
        marks = std::make_unique<SpellMarks>(document, *service, scriptId);
        waitIdle(*marks);
    }

    QStringList flagged()
    {
        // Does not wait for the checker, so a test can also look at the marks between an edit and
        // its check.
        QStringList words;
        for (QTextBlock b = document.textDocument()->begin(); b.isValid(); b = b.next())
            for (const SpellMarks::Mark& m : marks->marksIn(b))
                words << m.word;
        return words;
    }
};

bool hasDictionary(const QString& language)
{
    const QList<SpellDictionary> all = spell_dictionaries::find(spell_dictionaries::SYSTEM_FOLDER);
    return std::any_of(all.begin(), all.end(), [&](const SpellDictionary& d) { return d.language == language; });
}

struct FlagCase {
    const char* name;
    const char* language;
    QStringList blocks;
    QStringList flagged;
};

class FlaggedWords : public Spelling, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(FlaggedWords, OnlyMisspellingsAreFlagged)
{
    const FlagCase& c = GetParam();
    const QString language = QString::fromLatin1(c.language);
    // scripts/bootstrap.sh installs every dictionary these rows use: a missing one is a broken set-up.
    ASSERT_TRUE(hasDictionary(language)) << "no dictionary for " << c.language;
    start(language);
    // Guards against a fallback to another language, which would check the row's words against the
    // wrong dictionary.
    ASSERT_EQ(service->language(), language);
    open(c.blocks);
    EXPECT_EQ(flagged(), c.flagged);
}

// Many rows come in pairs, one that must pass and one that must be flagged. ZALTHOR as a character
// cue makes the name known in dialogue and action, also as "Zalthor's"; without the cue it is
// flagged. A hyphenated word is flagged whole: "well-knwon", not "knwon". Outlines and comment
// runs hold misspellings on purpose, and none may be reported.
const FlagCase kFlagCases[] = {
    {"Misspelling", "en", {"action|She walkd home in the rian."}, {"walkd", "rian"}},
    {"CorrectText", "en", {"action|She walked home in the rain."}, {}},
    {"CueNamesAnywhere", "en",
     {"character|ZALTHOR (V.O.)", "dialogue|Zalthor is here.", "action|Zalthor's grin fades. ZALTHOR sits."}, {}},
    {"NameOnlyFromCues", "en", {"action|Zalthor sits."}, {"Zalthor"}},
    {"HeadingWords", "en",
     {"heading|INT. COFFEE SHOP - CONTINUOUS", "heading|EXT./INT. BARN - NIGHT", "heading|I/E CAR - DAY",
      "heading|EST. CITY - MOMENTS LATER"},
     {}},
    {"MisspeltHeadingLocation", "en", {"heading|INT. COFEE SHOP - DAY"}, {"COFEE"}},
    {"Apostrophes", "en", {"dialogue|She doesn't know. He doesn’t either. They'd go."}, {}},
    {"MisspeltApostrophe", "en", {"dialogue|She dosn't know."}, {"dosn't"}},
    {"Hyphens", "en", {"action|A well-known, self-aware face."}, {}},
    {"MisspeltHyphenated", "en", {"action|A well-knwon face."}, {"well-knwon"}},
    {"ShorthandAndNumbers", "en", {"action|R2D2 beeps. POV on the 2nd door. We hear him (O.S.)"}, {}},
    {"OutlinesNotChecked", "en", {"outline|# Firts actt", "action|Fine."}, {}},
    {"CommentRunsNotChecked", "en", {"action|She [c:walkd quikly] and runs."}, {}},
    {"Cyrillic", "ru", {"action|Она пошла домой и закрыла дверь."}, {}},
    {"CyrillicMisspelling", "ru", {"action|Она пошлла домой."}, {"пошлла"}},
    {"German", "de", {"action|Die Straße ist nass, die Fußgänger warten."}, {}},
    {"GermanMisspelling", "de", {"action|Die Strße ist nass."}, {"Strße"}},
};

INSTANTIATE_TEST_SUITE_P(Words, FlaggedWords, ::testing::ValuesIn(kFlagCases),
                         [](const ::testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.name); });

TEST(SpellWords, SplitKeepsInnerApostrophesAndHyphensAndSkipsNumbers)
{
    const QString text = QStringLiteral("'Tis well-known -- don't 3rd rock’n’roll dogs'");
    QStringList words;
    for (const SpellWord& w : spell_words::split(text))
        words << text.mid(w.start, w.length);
    // The outer apostrophes of 'Tis and dogs' are dropped while the inner ones stay, both straight
    // and curly. "--" gives no word, and 3rd is left out because it contains a digit.
    EXPECT_EQ(words, (QStringList{"Tis", "well-known", "don't", "rock’n’roll", "dogs"}));
    // Names are returned in lower case, and the part in parentheses does not count as a name.
    EXPECT_EQ(spell_words::cueNameWords(u"MARY ANN (CONT'D)"), (QStringList{"mary", "ann"}));
}

TEST_F(Spelling, SuggestionsForAMisspellingAreAtMostFive)
{
    open({"action|She walkd home."});
    // "walkd" starts at offset 4, so 5 is inside it.
    const std::optional<SpellMarks::Mark> mark = marks->markAt(document.textDocument()->begin().position() + 5);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->word, "walkd");
    const QStringList suggestions = marks->suggestions(mark->word);
    EXPECT_TRUE(suggestions.contains(QStringLiteral("walked"))) << suggestions.join(u',').toStdString();
    EXPECT_LE(suggestions.size(), SpellService::MAX_SUGGESTIONS);
    EXPECT_FALSE(marks->markAt(1)); // "She"
}

// Display only: checking never changes the document, its revision or its undo history.
TEST_F(Spelling, MarksNeverReachTheDocument)
{
    open({"action|She walkd home."});
    const QString before = document.serialize();
    const quint64 revision = document.revision();
    // Makes sure that marks really exist; without them the checks below would prove nothing.
    ASSERT_EQ(flagged(), QStringList{"walkd"});
    EXPECT_EQ(document.serialize(), before);
    EXPECT_EQ(document.revision(), revision);
    EXPECT_FALSE(document.canUndo());
}

TEST_F(Spelling, AnEditChecksTheChangedBlockAndDropsItsOldMarks)
{
    open({"action|She walkd home.", "action|Then she sleps."});
    ASSERT_EQ(flagged(), (QStringList{"walkd", "sleps"}));
    // A QTextBlock is a handle that follows its block through edits, so position() and length()
    // give fresh values each time below.
    const QTextBlock first = document.textDocument()->begin();
    document.update({}, [&](QTextCursor& c) {
        // Selects the offsets 4 to 9, "walkd"; insertText() then replaces the selection.
        c.setPosition(first.position() + 4);
        c.setPosition(first.position() + 9, QTextCursor::KeepAnchor);
        c.insertText(QStringLiteral("walked"));
    });
    // Until the new text is checked, no mark stands on the changed word.
    EXPECT_FALSE(flagged().contains(QStringLiteral("walkd")));
    waitIdle(*marks);
    EXPECT_EQ(flagged(), QStringList{"sleps"});
    document.update({}, [&](QTextCursor& c) {
        // length() includes the block separator, so this is the end of the text, just before it.
        c.setPosition(first.position() + first.length() - 1);
        c.insertText(QStringLiteral(" Agian."));
    });
    waitIdle(*marks);
    EXPECT_EQ(flagged(), (QStringList{"Agian", "sleps"}));
}

// Each keystroke is a new text to check; a long session must not keep the results of all of them.
TEST_F(Spelling, ResultsOfTextsThatAreGoneAreNotKeptForever)
{
    open({"action|Start", "action|Then she sleps."});
    const QTextBlock first = document.textDocument()->begin();
    // The block grows by an x or a space in turn, so each round makes a text not seen before.
    // Waiting in each round makes sure that it is really checked and not overtaken by the next
    // edit.
    for (int i = 0; i < 3 * SpellMarks::BATCH; ++i) {
        document.update({}, [&](QTextCursor& c) {
            c.setPosition(first.position() + first.length() - 1);
            c.insertText(i % 2 ? QStringLiteral(" ") : QStringLiteral("x"));
        });
        waitIdle(*marks);
    }
    // Two blocks allow 2 * 2 remembered texts and one batch on top, far below the 3 * BATCH texts
    // checked.
    EXPECT_LE(marks->rememberedTexts(), 2 * 2 + SpellMarks::BATCH);
    // The second block never changed, so clearing out old results must not have taken its mark
    // away.
    EXPECT_EQ(flagged().count(QStringLiteral("sleps")), 1);
}

TEST_F(Spelling, ResultsOfAnEarlierDictionaryAreDropped)
{
    ASSERT_TRUE(hasDictionary(QStringLiteral("de"))) << "no German dictionary (scripts/bootstrap.sh installs it)";
    start();
    // Both start at the opposite of what is expected, so a callback that never comes cannot pass.
    bool called = false, current = true;
    service->check(service.get(), {QStringLiteral("walkd")}, [&](const QList<QList<SpellWord>>&, bool isCurrent) {
        called = true;
        current = isCurrent;
    });
    // The language changes before the answer has been delivered. The callback still runs, but is
    // told that its result belongs to an earlier dictionary.
    service->setLanguage(QStringLiteral("de"));
    service->waitForWorker();
    // The worker's answer waits as a posted event for the service; this delivers it without
    // running a full event loop.
    QCoreApplication::sendPostedEvents(service.get());
    EXPECT_TRUE(called);
    EXPECT_FALSE(current);
}

TEST_F(Spelling, AddedWordsSurviveARestartAndBadLinesOfTheListAreSkipped)
{
    open({"action|Zorblax waits for the wiggly glorpix."});
    ASSERT_EQ(flagged(), (QStringList{"Zorblax", "glorpix"}));
    marks->addToDictionary(QStringLiteral("Zorblax"));
    // Checked without waiting: adding a word clears its mark at once.
    EXPECT_EQ(flagged(), QStringList{"glorpix"});
    {
        QFile f(personalPath());
        ASSERT_TRUE(f.open(QIODevice::Append));
        // An empty line, a blank one and one of 500 letters, followed by a good word. That word
        // must still be read, so a bad line may not end the reading. The file is closed at the end
        // of this scope, before the new service reads it.
        f.write("\n   \n" + QByteArray(500, 'x') + "\nglorpix\n");
    }
    start();
    open({"action|Zorblax waits for the wiggly glorpix. " + QString(500, u'x')});
    // The long word is flagged although it stands in the list, which shows that its line was
    // skipped.
    EXPECT_EQ(flagged(), QStringList{QString(500, u'x')});
}

// A list that cannot be read is never overwritten by what the session adds.
TEST_F(Spelling, APersonalListTooLargeToReadIsLeftAsItIs)
{
    // 5 MiB, more than the service is willing to read.
    const QByteArray huge(5 * 1024 * 1024, 'a');
    {
        QFile f(personalPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(huge);
    }
    open({"action|Zorblax waits."});
    marks->addToDictionary(QStringLiteral("Zorblax"));
    EXPECT_TRUE(flagged().isEmpty()); // for this session
    QFile f(personalPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), huge);
}

TEST_F(Spelling, IgnoredWordsBelongToTheirScriptAndSurviveARestart)
{
    open({"action|The glorpix waits."}, QStringLiteral("script-one"));
    marks->ignoreInScript(QStringLiteral("glorpix"));
    EXPECT_TRUE(flagged().isEmpty());
    // Fresh settings on the same folder: the ignored word has to come back from what was stored
    // there and not from memory.
    settings = std::make_unique<LocalSettings>(home.path());
    start();
    // The capital is deliberate: a word ignored as "glorpix" must also be ignored as "Glorpix".
    open({"action|The Glorpix waits."}, QStringLiteral("script-one"));
    EXPECT_TRUE(flagged().isEmpty());
    open({"action|The glorpix waits."}, QStringLiteral("script-two"));
    EXPECT_EQ(flagged(), QStringList{"glorpix"});
}

TEST_F(Spelling, SwitchedOffNothingIsFlaggedAndTheChoiceIsKept)
{
    open({"action|She walkd home."});
    service->setEnabled(false);
    EXPECT_TRUE(flagged().isEmpty());
    // The new service uses the same settings, and the choice must be found in them.
    start();
    EXPECT_FALSE(service->isEnabled());
    service->setEnabled(true);
    // Made by hand instead of through open(), as start() dropped the marks but the document is
    // still loaded.
    marks = std::make_unique<SpellMarks>(document, *service, QStringLiteral("script-one"));
    waitIdle(*marks);
    EXPECT_EQ(flagged(), QStringList{"walkd"});
}

struct LanguageCase {
    const char* name;
    QStringList installed; // dictionary file bases in the folder
    const char* interfaceLanguage;
    const char* expected;
};

class DefaultLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(DefaultLanguage, FollowsTheInterfaceWhenItHasADictionary)
{
    const LanguageCase& c = GetParam();
    QTemporaryDir dir;
    for (const QString& base : c.installed) {
        for (const char* ext : {".aff", ".dic"}) {
            // Empty files are enough here: the language is taken from the file name, "de_DE"
            // giving "de", and no word is checked.
            QFile f(dir.filePath(base + QLatin1String(ext)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    const QList<SpellDictionary> found = spell_dictionaries::find(dir.path());
    EXPECT_EQ(spell_dictionaries::defaultLanguage(QString::fromLatin1(c.interfaceLanguage), found),
              QString::fromLatin1(c.expected));
}

// The order of choice is the interface language in whatever country variant is installed, then
// English, then the first one found, and an empty string when there is none. For "zh" with en_US
// and de_DE this gives "en", and with only ru_RU it gives "ru".
const LanguageCase kLanguageCases[] = {
    {"InterfaceLanguageInstalled", {"en_US", "de_DE"}, "de", "de"},
    {"ChineseHasNoneSoEnglish", {"en_US", "de_DE"}, "zh", "en"},
    {"AnyCountryOfTheLanguage", {"en_US", "es_MX"}, "es", "es"},
    {"NoEnglishTakesTheFirst", {"ru_RU"}, "zh", "ru"},
    {"NothingInstalled", {}, "en", ""},
};

INSTANTIATE_TEST_SUITE_P(Dictionaries, DefaultLanguage, ::testing::ValuesIn(kLanguageCases),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

TEST(SpellDictionaries, TheInstalledOnesCoverTheInterfaceLanguagesButChinese)
{
    QStringList codes;
    for (const SpellDictionary& d : spell_dictionaries::find(spell_dictionaries::SYSTEM_FOLDER))
        codes << d.language;
    // The order is compared too, and it matters: defaultLanguage() falls back to the first entry
    // of such a list when there is no English.
    EXPECT_EQ(codes, (QStringList{"en", "ru", "es", "fr", "tr", "de", "pt"}));
}

} // namespace
