// Directory and show-wall small items: the recommended-application list and login-bridge
// reply parsers, application order, and an anchor category's list that is filled once.
#include "LumoraModel/model/LMHotUserItem.h"
#include "LumoraModel/model/LMHotUserThemeItem.h"
#include "LumoraModel/model/LMParseChirpletAmountItem.h"
#include "LumoraModel/model/LMRecommentAppItem.h"
#include "LumoraModel/model/LMRecommentAppListParseItem.h"

#include "tests/model-items-user/ItemsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

// Exercises small parsers and list items of the model. The two reply parsers take the document in
// the constructor, and their fields are filled by parse, after which tests compare the results.
// Optional fields separate a missing element from an empty one, and broken documents keep whatever
// was complete before the break. The rest checks comparison results used for sorting and an anchor
// list that accepts its first non-empty content and ignores later updates, including from several
// threads at once.
std::vector<std::string> names(const LMRecommentAppListParseItem& parser) {
    std::vector<std::string> out;
    if (parser.appList)
        for (const auto& app : *parser.appList) out.push_back(app->name.value_or("<nil>"));
    return out;
}

TEST(RecommentAppList, OneApplicationPerAppElementInDocumentOrder) {
    model_test::LogCapture log;
    // Stray text, an unknown element and trailing text are mixed in to show that none of them
    // leaks into a field. The second application omits most children.
    LMRecommentAppListParseItem parser(
        "<?xml version=\"1.0\"?><apps>stray text<app id=\"7\" asc=\"2\">"
        "<app_name>Cards</app_name><pic_url>http://p/c.png</pic_url><down_url>http://d/c</down_url>"
        "<intro>A &amp; B</intro><other>ignored</other></app>"
        "<app id=\"8\" asc=\"1\"><pic_url>http://p/d.png</pic_url></app>trailing</apps>");
    parser.parse();
    ASSERT_TRUE(parser.appList.has_value());
    ASSERT_EQ(parser.appList->size(), 2u);
    const auto& first = *(*parser.appList)[0];
    // ID and order come from the attributes of the app element, the other fields from its
    // children.
    EXPECT_EQ(first.ID, 7);
    EXPECT_EQ(first.ascIndex, 2);
    EXPECT_EQ(first.name, "Cards");
    EXPECT_EQ(first.picUrl, "http://p/c.png");
    EXPECT_EQ(first.downUrl, "http://d/c");
    // The escaped ampersand must arrive as one joined text. A parser may deliver such text in
    // several pieces, so keeping just the last piece would lose "A ".
    EXPECT_EQ(first.introducion, "A & B");
    // No "app_name" child: the name stays as the attributes left it.
    EXPECT_EQ((*parser.appList)[1]->name, std::nullopt);
    EXPECT_EQ((*parser.appList)[1]->picUrl, "http://p/d.png");
    // The item being filled is released by the end, so the finished applications are reachable
    // only through the list.
    EXPECT_EQ(parser.recommentAppItem, nullptr);
}

TEST(RecommentAppList, RepliesWithoutCompleteApplications) {
    model_test::LogCapture log;
    // An application counts only once its closing tag is read. In the broken document "a" is
    // complete and stays, while "b" is dropped. If no application element appears, the list itself
    // is missing instead of empty, which hasList checks separately because names returns an empty
    // vector for both.
    const struct {
        const char* name;
        std::optional<std::string> document;
        std::vector<std::string> expected;
        bool hasList;
    } cases[] = {
        {"no data", std::nullopt, {}, false},
        {"no app", "<apps><app_name>x</app_name></apps>", {}, false},
        {"broken inside the second app", "<apps><app><app_name>a</app_name></app><app><app_name>b</app", {"a"}, true},
        {"not xml", "Service unavailable", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LMRecommentAppListParseItem parser(c.document);
        parser.parse();
        EXPECT_EQ(parser.appList.has_value(), c.hasList);
        EXPECT_EQ(names(parser), c.expected);
    }
}

TEST(RecommentAppList, ApplicationsSortByAscendingOrderAndDescribeThemselves) {
    std::vector<std::shared_ptr<LMRecommentAppItem>> apps;
    for (int asc : {3, 1, 2}) apps.push_back(std::make_shared<LMRecommentAppItem>(foundation::Json{{"asc", asc}}));
    // The selector returns a negative, zero or positive number. Testing for < 0 makes equal items
    // compare false, as std::sort requires.
    std::sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) { return a->sorAppListSelector(*b) < 0; });
    EXPECT_EQ(apps[0]->ascIndex, 1);
    EXPECT_EQ(apps[1]->ascIndex, 2);
    EXPECT_EQ(apps[2]->ascIndex, 3);
    EXPECT_EQ(apps[0]->sorAppListSelector(*apps[0]), 0);

    // Numbers given as text are accepted here, while the sorting items above used JSON numbers.
    // Fields never set print as (null).
    LMRecommentAppItem app(foundation::Json{{"id", "12"}, {"asc", "5"}});
    app.name = "N";
    EXPECT_EQ(app.description(),
              "LMRecommentAppItem:/nID-12/nascIndex-5\nname-N/npicUrl-(null)/ndownUrl-(null)/nintro-(null)");
}

TEST(ChirpletAmount, ReadsTheBridgeAccount) {
    model_test::LogCapture log;
    // A value is stored when its element closes. In the last document the user is complete and
    // stays "a" without the "after" behind it, while the password never closes and so remains
    // missing.
    const struct {
        const char* document;
        std::optional<std::string> user, password;
    } cases[] = {
        {"<r><user_id>wb_123</user_id><password>s3cret</password></r>", "wb_123", "s3cret"},
        {"<r><password>only</password></r>", std::nullopt, "only"},
        {"<r><error>1</error></r>", std::nullopt, std::nullopt},
        {"<r><user_id>a</user_id>after<password>", "a", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        LMParseChirpletAmountItem parser(std::string(c.document));
        parser.parse();
        EXPECT_EQ(parser.userName, c.user);
        EXPECT_EQ(parser.password, c.password);
    }
}

TEST(HotUserTheme, TheFirstListStays) {
    LMHotUserThemeItem theme;
    // A new theme already has a list, only an empty one, so callers need not treat it as missing.
    ASSERT_TRUE(theme.hotUserList().has_value());
    EXPECT_TRUE(theme.hotUserList()->empty());
    auto anchor = [](int64_t id) {
        auto item = std::make_shared<LMHotUserItem>();
        item->ID = id;
        return item;
    };
    // An empty update does not count as the first fill. The list is still open for the two anchors
    // that follow, and only then is the third update ignored.
    theme.updateThemeList({});
    theme.updateThemeList({anchor(1), anchor(2)});
    theme.updateThemeList({anchor(3)});
    ASSERT_EQ(theme.hotUserList()->size(), 2u);
    EXPECT_EQ((*theme.hotUserList())[0]->ID, 1);

    LMHotUserThemeItem a, b;
    a.dispOrder = 2;
    b.dispOrder = 5;
    // The lower dispOrder sorts first: 2 against 5 gives -1, and the reverse gives 1.
    EXPECT_EQ(a.sortWithDispOrder(b), -1);
    EXPECT_EQ(b.sortWithDispOrder(a), 1);
    EXPECT_EQ(a.sortWithDispOrder(a), 0);
}

TEST(HotUserTheme, ConcurrentUpdatesFillTheListOnce) {
    // Thread timing differs from run to run, so the race is repeated with a new theme each round.
    for (int round = 0; round < 20; ++round) {
        LMHotUserThemeItem theme;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // The thread number is captured by value, since the loop changes `t` while the threads
            // run. `theme` is shared by reference and outlives them because they are joined below.
            threads.emplace_back([&theme, t] {
                std::vector<std::shared_ptr<LMHotUserItem>> anchors;
                for (int i = 0; i < 3; ++i) {
                    anchors.push_back(std::make_shared<LMHotUserItem>());
                    // Every anchor carries the number of its thread, which reveals in the result
                    // whose update won.
                    anchors.back()->ID = t;
                }
                theme.updateThemeList(anchors);
                (void)theme.hotUserList();
            });
        }
        // All threads must finish before the list is judged, and a std::thread destroyed while
        // still joinable would end the program.
        for (auto& thread : threads) thread.join();
        const auto list = *theme.hotUserList();
        // Two updates both taking effect would give more than 3 entries, and a mixed fill would
        // show different IDs. The size is asserted first so that list[0] exists.
        ASSERT_EQ(list.size(), 3u);
        EXPECT_TRUE(std::all_of(list.begin(), list.end(), [&](const auto& a) { return a->ID == list[0]->ID; }));
    }
}

}  // namespace
