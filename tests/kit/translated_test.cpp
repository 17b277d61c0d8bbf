// Texts kept on widgets are worded again by the view that owns them, and only while those widgets live.
#include "kit/ui/settings_widgets.h"
#include "kit/ui/translated.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace lumora;

namespace {

TEST(TranslatedTexts, EveryKeptTextUnderTheRootIsWordedAgainAndGoneWidgetsAreLeftOut)
{
    QString word = QStringLiteral("Save");
    // The function reads the variable at each call, so changing word plays the part of a language
    // change.
    const translated::Text text = [&word] { return word; };
    QWidget root;
    auto* nested = new QWidget(&root);
    auto* label = new QLabel(nested);
    auto* button = new QPushButton(&root);
    auto* field = new QLineEdit(&root);
    auto* gone = new QLabel(&root);
    translated::text(label, text);
    translated::text(button, text);
    translated::placeholder(field, text);
    // One widget can keep several texts: this field has both a placeholder and a tooltip, and both
    // must be worded again.
    translated::toolTip(field, text);
    translated::text(gone, text);
    EXPECT_EQ(label->text(), QStringLiteral("Save")) << "set at once";

    // Deleted while its text is still registered. Wording the root again must pass it over, since
    // a call on the deleted label would be undefined behaviour.
    delete gone;
    word = QStringLiteral("Speichern");
    translated::again(&root);
    EXPECT_EQ(label->text(), word) << "a grandchild too";
    EXPECT_EQ(button->text(), word);
    EXPECT_EQ(field->placeholderText(), word);
    EXPECT_EQ(field->toolTip(), word);

    word = QStringLiteral("Enregistrer");
    translated::again(nested);
    EXPECT_EQ(label->text(), word);
    EXPECT_EQ(button->text(), QStringLiteral("Speichern")) << "outside the root it was asked for";
}

TEST(TranslatedTexts, ACardShowsItsTitleAndDescriptionOnlyWhileTheyHaveText)
{
    QString description;
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    QVBoxLayout* card = settings_widgets::card(column, &page, QStringLiteral("card"), [] { return QStringLiteral("Title"); },
                                               [&description] { return description; });
    // The card function returns the inner layout, so the frame that holds the labels is reached
    // through its parent widget.
    QWidget* frame = card->parentWidget();
    const auto labels = frame->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    // Children are found in the order they were added, so the title is first and the description
    // second.
    QLabel* text = labels.at(1);
    // The page is not shown, so isVisible would be false for both labels; isHidden tells whether
    // this one was hidden explicitly.
    EXPECT_TRUE(text->isHidden()) << "an empty description takes no room";

    description = QStringLiteral("Now with words");
    translated::again(&page);
    EXPECT_FALSE(text->isHidden());
    EXPECT_EQ(text->text(), description);
}

} // namespace
