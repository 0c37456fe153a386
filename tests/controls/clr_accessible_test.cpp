// What assistive technology learns from the skinned controls, through Qt's accessibility
// interfaces (what the AT-SPI bridge reads), and the keys that press a button.
#include "controls/clr_accessible.h"
#include "controls/clr_button.h"
#include "controls/clr_progress_ctrl.h"
#include "controls_fixture.h"
#include "object_without_type_info.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <QWindow>

#include <algorithm>
#include <cctype>
#include <functional>

namespace heyu::test {
namespace {

QAccessibleInterface* Iface(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// Qt asks the controls' factory about objects of every library, those built without type
// information included; neither it nor Qt answers for a plain object, and under the
// undefined-behaviour sanitizer it is no error to have been asked.
TEST(ClrAccessibleFactory, AnswersNothingForAnObjectWithoutTypeInformation) {
    InstallClrAccessibility();
    QObject owner;
    QObject* object = NewObjectWithoutTypeInfo(&owner);
    EXPECT_EQ(Iface(object), nullptr);
}

struct ButtonKind {
    const char* name;
    std::function<void(ClrButton&, QWidget* field)> setUp;
    QAccessible::Role role;
    const char* accessibleName;
    bool pressAction; // offered to readers
    bool keys;        // takes the focus by Tab and answers Space and Enter
    bool labelsField;
};

class ButtonForReaders : public SkinFolderTest, public ::testing::WithParamInterface<ButtonKind> {
protected:
    void SetUp() override {
        SkinFolderTest::SetUp();
        m_stage = std::make_unique<Stage>(Qt::white);
        m_field = new QLineEdit(m_stage.get());
        m_field->setGeometry(200, 10, 100, 20);
        m_button = new ClrButton(m_stage.get());
        m_button->setGeometry(40, 30, 97, 30);
        m_button->setText(QStringLiteral("template"));
        GetParam().setUp(*m_button, m_field);
        ASSERT_TRUE(m_stage->ShowAndWait());
    }
    void TearDown() override {
        m_stage.reset();
        SkinFolderTest::TearDown();
    }
    std::unique_ptr<Stage> m_stage;
    QLineEdit* m_field = nullptr;
    ClrButton* m_button = nullptr;
};

TEST_P(ButtonForReaders, RoleNameActionsAndKeys) {
    const ButtonKind& kind = GetParam();
    QAccessibleInterface* iface = Iface(m_button);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), kind.role);
    EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(kind.accessibleName));
    EXPECT_EQ(iface->state().focusable, kind.keys);

    QAccessibleActionInterface* actions = iface->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames().contains(QAccessibleActionInterface::pressAction()), kind.pressAction);

    bool labels = false;
    for (const auto& [other, relation] : iface->relations(QAccessible::AllRelations))
        labels |= other->object() == m_field && relation == QAccessible::Labelled;
    EXPECT_EQ(labels, kind.labelsField);

    QSignalSpy clicks(m_button, &QAbstractButton::clicked);
    m_stage->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_stage.get()));
    // Keys go where the window system sends them: to the window, which hands them to its focus.
    QWindow* window = m_stage->windowHandle();
    m_field->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(m_button->hasFocus(), kind.keys);
    QTest::keyClick(window, Qt::Key_Space);
    QTest::keyClick(window, Qt::Key_Return);
    QTest::keyClick(window, Qt::Key_Enter, Qt::KeypadModifier);
    const int byKeys = kind.keys ? 3 : 0;
    EXPECT_EQ(clicks.count(), byKeys);

    // A reader's press arrives after its request has been answered.
    if (kind.pressAction) {
        actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(clicks.count(), byKeys);
        EXPECT_TRUE(clicks.wait(2000));
        EXPECT_EQ(clicks.count(), byKeys + 1);
    }
}

const ButtonKind kButtonKinds[] = {
    {"image button with a caption",
     [](ClrButton& b, QWidget*) {
         b.SetCaption(QStringLiteral("立即安装"));
         b.SetTabStop(true);
     },
     QAccessible::Button, "立即安装", true, true, false},
    {"picture-only button named for readers",
     [](ClrButton& b, QWidget*) {
         b.setAccessibleName(QStringLiteral("关闭"));
         b.SetTabStop(true);
     },
     QAccessible::Button, "关闭", true, true, false},
    {"button without a tab stop", [](ClrButton& b, QWidget*) { b.SetCaption(QStringLiteral("浏览")); },
     QAccessible::Button, "浏览", true, false, false},
    {"label of a field",
     [](ClrButton& b, QWidget* field) {
         b.SetCaption(QStringLiteral("安装位置"));
         b.SetTextLabel(field);
     },
     QAccessible::StaticText, "安装位置", false, false, true},
    {"status line before its first caption", [](ClrButton& b, QWidget*) { b.SetTextLabel(); },
     QAccessible::StaticText, "", false, false, false},
};

INSTANTIATE_TEST_SUITE_P(Kinds, ButtonForReaders, ::testing::ValuesIn(kButtonKinds), [](const auto& info) {
    std::string name = info.param.name;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
    return name;
});

// The change events themselves go out only while a reader listens over AT-SPI, which the offscreen
// platform never has: these tests read what a reader would read after the change.
class ReadersSeeChanges : public SkinFolderTest {
protected:
    void SetUp() override {
        SkinFolderTest::SetUp();
        m_stage = std::make_unique<Stage>(Qt::white);
    }
    void TearDown() override {
        m_stage.reset();
        SkinFolderTest::TearDown();
    }
    std::unique_ptr<Stage> m_stage;
};

TEST_F(ReadersSeeChanges, AStatusLineIsNamedByItsCaptionAsItChanges) {
    auto* status = new ClrButton(m_stage.get());
    status->setText(QStringLiteral("正在下载\"禾屿\"聊天室...")); // the template's text, never shown
    status->SetTextLabel();
    QAccessibleInterface* iface = Iface(status);
    EXPECT_EQ(iface->text(QAccessible::Name), "");
    status->SetCaption(QStringLiteral("正在下载禾屿，进度25%"));
    EXPECT_EQ(iface->text(QAccessible::Name), "正在下载禾屿，进度25%");
    status->SetCaption(QStringLiteral("安装失败!"));
    EXPECT_EQ(iface->text(QAccessible::Name), "安装失败!");
}

TEST_F(ReadersSeeChanges, TheProgressBarTellsItsPercentageAndOffersNoActions) {
    auto* bar = new ClrProgressCtrl(m_stage.get());
    bar->setAccessibleName(QStringLiteral("下载进度"));
    bar->SetRange(0, 1'000'000);
    bar->SetPos(250'000);
    QAccessibleInterface* iface = Iface(bar);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::ProgressBar);
    EXPECT_EQ(iface->text(QAccessible::Name), "下载进度");
    EXPECT_EQ(iface->text(QAccessible::Value), "25%");
    EXPECT_EQ(iface->text(QAccessible::Description), "25%");
    // No value interface: the desktop bridge would speak bytes and add Increase and Decrease.
    EXPECT_EQ(iface->valueInterface(), nullptr);
    if (QAccessibleActionInterface* actions = iface->actionInterface()) {
        EXPECT_TRUE(actions->actionNames().isEmpty()) << actions->actionNames().join(u',').toStdString();
    }

    bar->SetPos(600'000);
    EXPECT_EQ(iface->text(QAccessible::Value), "60%");

    bar->SetRange(0, 0); // no range yet: no percentage to tell
    EXPECT_EQ(iface->text(QAccessible::Value), "");
}

TEST_F(ReadersSeeChanges, AWidgetOfOursGetsTheRoleItIsGiven) {
    auto* pane = new QWidget(m_stage.get());
    SetAccessibleRole(pane, QAccessible::Pane);
    SetAccessibleRole(m_stage.get(), QAccessible::Window);
    EXPECT_EQ(Iface(pane)->role(), QAccessible::Pane);
    EXPECT_EQ(Iface(m_stage.get())->role(), QAccessible::Window);
}

} // namespace
} // namespace heyu::test
