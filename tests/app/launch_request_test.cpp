// Which arguments of a launch ask the window to open something.
#include "app/launch_request.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lumora;
using Kind = LaunchRequest::Kind;

namespace {

// Runs a table of argument lists through classifyLaunchArguments and compares the whole result
// vector, so the number, order and kind of the requests count as much as their paths. The two
// helpers build expected entries: one fills the path and leaves the URL empty, the other does the
// reverse. A separate test checks which parts of a link redactedUrl leaves in.
LaunchRequest file(Kind kind, const char* path)
{
    return {kind, QString::fromUtf8(path), {}};
}

LaunchRequest link(const char* url)
{
    return {Kind::AuthCallback, {}, QUrl(QString::fromUtf8(url))};
}

struct Case {
    // Becomes the test's name through the lambda at the end of the suite, so it must be unique and
    // hold just letters, digits and underscores, as gtest demands.
    const char* name;
    QStringList arguments;
    std::vector<LaunchRequest> expected;
};

class ClassifyLaunch : public testing::TestWithParam<Case> {};

TEST_P(ClassifyLaunch, FindsTheFilesAndLinks)
{
    const Case& c = GetParam();
    // Relative paths resolve against this folder: "../old/draft.FDX" becomes
    // /home/writer/old/draft.FDX and counts as Fdx despite its capitals.
    EXPECT_EQ(classifyLaunchArguments(c.arguments, QStringLiteral("/home/writer/drafts")), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ClassifyLaunch,
    testing::Values(
        Case{"nothing", {}, {}},
        Case{"relative_to_the_launch_folder", {"night.fountain", "../old/draft.FDX", "./b.lumora"},
             {file(Kind::Fountain, "/home/writer/drafts/night.fountain"), file(Kind::Fdx, "/home/writer/old/draft.FDX"),
              file(Kind::Backup, "/home/writer/drafts/b.lumora")}},
        Case{"absolute_kept_and_cleaned", {"/tmp//x/../y.fountain"}, {file(Kind::Fountain, "/tmp/y.fountain")}},
        Case{"other_files_options_and_qt_arguments_ignored",
             {"notes.txt", "-platform", "offscreen", "--reverse", "script.pdf", "fountain"}, {}},
        Case{"a_file_url_of_the_file_manager", {"file:///home/writer/My%20Script.fountain"},
             {file(Kind::Fountain, "/home/writer/My Script.fountain")}},
        Case{"remote_urls_ignored", {"file://server/share/a.fountain", "https://example.com/a.fdx", "sftp://h/a.fdx"}, {}},
        Case{"a_return_link", {"lumora://auth/callback?code=abc#access_token=t"},
             {link("lumora://auth/callback?code=abc#access_token=t")}},
        Case{"after_the_double_dash_all_are_files", {"--", "-odd.fountain", "--"},
             {file(Kind::Fountain, "/home/writer/drafts/-odd.fountain")}},
        Case{"each_once_in_order", {"b.fdx", "a.fountain", "/home/writer/drafts/b.fdx"},
             {file(Kind::Fdx, "/home/writer/drafts/b.fdx"), file(Kind::Fountain, "/home/writer/drafts/a.fountain")}},
        Case{"a_colon_in_a_name_is_not_a_url", {"act:1.fountain"}, {file(Kind::Fountain, "/home/writer/drafts/act:1.fountain")}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(LaunchRequest, TheLoggedLinkKeepsNoTokens)
{
    // User info, query and fragment must go; scheme, host and path stay.
    const QUrl url(QStringLiteral("lumora://user:pw@auth/callback?code=abc#access_token=secret"));
    EXPECT_EQ(redactedUrl(url), "lumora://auth/callback");
}

} // namespace
