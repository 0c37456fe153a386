// Dialog units to pixels, and the rectangles the page templates give their controls.
#include "page_host_widget.h"
#include "shell/page1.h"
#include "shell/page3.h"
#include "shell_fixture.h"
#include "ui/dialog_template.h"
#include "ui/page2.h"

#include <gtest/gtest.h>

namespace heyu::test {
namespace {

TEST(DialogUnits, MulDivRoundsHalfAwayFromZero) {
    struct Row {
        int number, numerator, denominator, expected;
    };
    const Row rows[] = {
        {305, 6, 4, 458}, {49, 13, 8, 80}, {1, 6, 4, 2},   {-1, 6, 4, -2}, {4, 13, 8, 7},
        {5, 13, 8, 8},    {0, 6, 4, 0},    {-3, 6, 4, -5}, {7, 13, 8, 11}, {3, 13, 8, 5},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MulDiv(r.number, r.numerator, r.denominator), r.expected)
            << r.number << "*" << r.numerator << "/" << r.denominator;
}

TEST(DialogUnits, EachEdgeConvertedOnItsOwn) {
    EXPECT_EQ(DialogRectToPixels(0, 0, 305, 49), QRect(0, 0, 458, 80));
    // 7 + 40 units: left 10.5 -> 11, right 70.5 -> 71, so 60 wide, not MulDiv(40) = 60 by luck alone.
    EXPECT_EQ(DialogRectToPixels(7, 7, 40, 14), QRect(11, 11, 60, 23));
    // 53..254: 79.5 -> 80 and 381; a width converted alone would give 302 and drift by one.
    EXPECT_EQ(DialogRectToPixels(53, 7, 201, 14), QRect(80, 11, 301, 23));
}

class PageRects : public ShellFixture {};

TEST_F(PageRects, ControlsSitWhereTheTemplatesPutThem) {
    PageHostWidget host;
    auto* page1 = new CPage1;
    auto* page2 = new CPage2;
    auto* page3 = new CPage3;
    page1->BuildPage(&host.widget);
    page2->BuildPage(&host.widget);
    page3->BuildPage(&host.widget);

    struct Row {
        QWidget* page;
        int id;
        QRect expected;
    };
    const Row rows[] = {
        {page1, 1002, {11, 11, 60, 23}},  {page1, 1003, {11, 46, 60, 22}},  {page1, 1004, {80, 11, 301, 23}},
        {page1, 1005, {387, 10, 62, 24}}, {page1, 1006, {353, 41, 96, 29}}, {page2, 1003, {11, 46, 60, 22}},
        {page2, 1006, {353, 41, 96, 29}}, {page2, 1008, {11, 3, 436, 23}},  {page2, 1002, {11, 28, 324, 19}},
        {page3, 1010, {353, 41, 96, 29}}, {page3, 1002, {11, 11, 249, 23}},
    };
    for (const Row& r : rows) {
        QWidget* item = GetDlgItem(r.page, r.id);
        ASSERT_NE(item, nullptr) << r.id;
        EXPECT_EQ(item->geometry(), r.expected) << r.page->metaObject()->className() << " " << r.id;
    }
    // Every page fills the bottom band of a 460 x 302 host.
    for (QWidget* page :
         {static_cast<QWidget*>(page1), static_cast<QWidget*>(page2), static_cast<QWidget*>(page3)})
        EXPECT_EQ(page->geometry(), QRect(1, 221, 458, 80));
}

} // namespace
} // namespace heyu::test
