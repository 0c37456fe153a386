// The page host's one pass over the pages, with pages that record what the host asks of them.
#include "ui/page_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace heyu::test {
namespace {

// Runs the page host over fake pages that write each call into one shared journal, so the order of
// calls across pages is compared as well as the calls themselves. BuildPages and ShowPageIn
// receive the pages as a map keyed by id. Each case uses a fresh Host, so no earlier call leaks
// into its journal.
struct Journal {
    std::vector<std::string> calls;
};

class FakePage : public IBuild {
public:
    FakePage(int id, Journal& journal) : m_id(id), m_journal(journal) {}
    void BuildPage(QWidget*) override { m_journal.calls.push_back("build " + std::to_string(m_id)); }
    bool IsPageVisible() override { return m_visible; }
    // Any command but Show counts as hiding. Returns the visibility from before the call.
    bool ShowPage(ShowCommand command) override {
        const bool was = m_visible;
        m_visible = command == ShowCommand::Show;
        m_journal.calls.push_back((m_visible ? "show " : "hide ") + std::to_string(m_id));
        return was;
    }
    // An empty parameter still leaves the separating space, hence the expected "start 133 ".
    void StartPage(const QString& param) override {
        m_journal.calls.push_back("start " + std::to_string(m_id) + " " + param.toStdString());
    }
    bool m_visible = false;

private:
    int m_id;
    Journal& m_journal;
};

// The journal comes first because the pages keep references to it. The map is filled as 133, 129,
// 132, so ascending calls cannot come from insertion order.
struct Host {
    Journal journal;
    FakePage p129{129, journal}, p132{132, journal}, p133{133, journal};
    PageMap pages{{133, &p133}, {129, &p129}, {132, &p132}};
};

TEST(PageHost, BuildsInAscendingKeyOrder) {
    Host host;
    BuildPages(host.pages, nullptr);
    EXPECT_EQ(host.journal.calls, (std::vector<std::string>{"build 129", "build 132", "build 133"}));
}

TEST(PageHost, OnePassHidesAndShowsInKeyOrder) {
    const QString folder = QStringLiteral("/opt/禾屿");
    struct Row {
        const char* name;
        std::vector<int> visibleBefore;
        int id;
        QString param;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"location to progress", {129}, 132, folder, {"hide 129", "show 132", "start 132 /opt/禾屿"}},
        {"progress to finish", {132}, 133, {}, {"hide 132", "show 133", "start 133 "}},
        {"already visible: nothing, no second start", {132}, 132, folder, {}},
        {"unknown id hides every page", {129, 133}, 999, {}, {"hide 129", "hide 133"}},
        {"a lower page is hidden before, a higher one after",
         {129, 133},
         132,
         {},
         {"hide 129", "show 132", "start 132 ", "hide 133"}},
    };
    for (const Row& r : rows) {
        Host host;
        // Sets the field directly, since ShowPage would add a line to the journal.
        for (int id : r.visibleBefore)
            static_cast<FakePage*>(host.pages.at(id))->m_visible = true;
        ShowPageIn(host.pages, r.id, r.param);
        // With 129 and 133 visible and 132 requested, 132 is shown and started before 133 is
        // hidden.
        EXPECT_EQ(host.journal.calls, r.expected) << r.name;
    }
}

} // namespace
} // namespace heyu::test
