/*
 * Tests the message-box layer. ScriptedMessageBoxes answers each shown box from a fixed queue of
 * answers and keeps a record of every box, while QtMessageBoxes shows real Qt boxes. An answer
 * matches a button by its text, by a "#n" index or by a standard button name. Show returns the
 * chosen button's index together with its standard button, or NoButton for text-only action
 * buttons. In test builds, MakeMessageBoxes returns the scripted kind when TAVRO_TEST_BOXES names
 * a record file, which gets one JSON line per box; it returns the Qt kind when the variable is
 * unset. The real-box tests queue a click on the event loop before Show blocks.
 */
#include "appkit/RunMutexProbe.h"
#include "appkit/ScriptedMessageBoxes.h"
#include "worker/MessageTable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using appkit::BoxAnswer;
using appkit::BoxButton;
using appkit::BoxRequest;

// A warning box with two standard buttons, Retry first, so index 0 is Retry and index 1 is Abort
// in the answers checked below.
BoxRequest RetryAbortBox() {
    BoxRequest box;
    box.icon = QMessageBox::Warning;
    box.title = QStringLiteral("t");
    box.text = QStringLiteral("in use");
    box.buttons = {BoxButton::Standard(QMessageBox::Retry),
                   BoxButton::Standard(QMessageBox::Abort)};
    return box;
}

TEST(ScriptedMessageBoxes, AnswersByTextIndexAndStandardName) {
    // Answers are used one per box, in order. The first matches by button text, the second by
    // index "#0", and the last two by standard name.
    appkit::ScriptedMessageBoxes boxes({QStringLiteral("취소"), QStringLiteral("#0"),
                                        QStringLiteral("Abort"), QStringLiteral("Retry")});
    QWidget parent;
    parent.setObjectName(QStringLiteral("ovlauncherClass"));
    const BoxRequest running = appkit::AlreadyRunningBox(&parent, QIcon());

    // Both buttons of the already-running box are action buttons, so its answers carry NoButton.
    // "취소" is its second button, giving index 1.
    EXPECT_EQ(boxes.Show(running), (BoxAnswer{1, QMessageBox::NoButton}));
    EXPECT_EQ(boxes.Show(running), (BoxAnswer{0, QMessageBox::NoButton}));
    EXPECT_EQ(boxes.Show(RetryAbortBox()), (BoxAnswer{1, QMessageBox::Abort}));
    EXPECT_EQ(boxes.Show(RetryAbortBox()), (BoxAnswer{0, QMessageBox::Retry}));
    EXPECT_EQ(boxes.Unanswered(), 0);

    // Shown keeps one record per box, answered or not, with parent presence and name, icon, texts,
    // button texts and roles.
    ASSERT_EQ(boxes.Shown().size(), 4);
    const appkit::BoxRecord& first = boxes.Shown()[0];
    EXPECT_TRUE(first.hasParent);
    EXPECT_EQ(first.parentName, QStringLiteral("ovlauncherClass"));
    EXPECT_FALSE(boxes.Shown()[2].hasParent);
    EXPECT_EQ(first.icon, QMessageBox::Warning);
    EXPECT_EQ(first.title, GetMessageText(2));
    EXPECT_EQ(first.text, GetMessageText(38));
    EXPECT_EQ(first.informativeText, GetMessageText(39));
    EXPECT_EQ(first.buttonTexts, (QStringList{QStringLiteral("확인"), QStringLiteral("취소")}));
    EXPECT_EQ(first.buttonRoles,
              (QList<QMessageBox::ButtonRole>{QMessageBox::ActionRole, QMessageBox::ActionRole}));
    EXPECT_EQ(boxes.Shown()[2].buttonTexts,
              (QStringList{QStringLiteral("Retry"), QStringLiteral("Abort")}));
}

TEST(ScriptedMessageBoxes, BoxWithoutMatchingAnswerIsClosedAndCounted) {
    appkit::ScriptedMessageBoxes boxes({QStringLiteral("없는 버튼"), QStringLiteral("#5")});
    // Neither a text absent from the box nor an index past its two buttons matches, so the box is
    // closed with index -1 and counted. Once the queue is empty, every further box ends the same
    // way.
    EXPECT_EQ(boxes.Show(RetryAbortBox()).index, -1);
    EXPECT_EQ(boxes.Show(RetryAbortBox()).index, -1);
    EXPECT_EQ(boxes.Show(RetryAbortBox()).index, -1); // no answer left
    EXPECT_EQ(boxes.Unanswered(), 3);
    EXPECT_EQ(boxes.Shown().size(), 3);
}

// AskGoOnWhileRunning goes on only when the box's second button is chosen, whether by its text or
// by "#1".
TEST(ScriptedMessageBoxes, AlreadyRunningAnswerDecidesWhetherToGoOn) {
    const struct {
        const char* answer;
        bool goOn;
    } cases[] = {{"확인", false}, {"취소", true}, {"#0", false}, {"#1", true}};
    for (const auto& c : cases) {
        appkit::ScriptedMessageBoxes boxes({QString::fromUtf8(c.answer)});
        EXPECT_EQ(appkit::AskGoOnWhileRunning(boxes, nullptr, QIcon()), c.goOn) << c.answer;
    }
}

TEST(ScriptedMessageBoxes, ProgramBoxesFromTheEnvironmentRecordEveryBox) {
#ifndef TAVRO_TEST_BUILD
    // GTEST_SKIP returns from the test, so without TAVRO_TEST_BUILD nothing below runs.
    GTEST_SKIP() << "the environment overrides exist only in test builds";
#endif
    QTemporaryDir folder;
    const QString record = folder.filePath(QStringLiteral("boxes.jsonl"));
    ::setenv("TAVRO_TEST_BOXES", QFile::encodeName(record).constData(), 1);
    ::setenv("TAVRO_TEST_BOX_ANSWERS", "취소|Retry", 1);
    // MakeMessageBoxes reads both variables while it builds the object, so unsetting them right
    // after leaves the returned boxes unchanged. The answers are split at '|'.
    const std::unique_ptr<appkit::MessageBoxes> boxes = appkit::MakeMessageBoxes();
    ::unsetenv("TAVRO_TEST_BOXES");
    ::unsetenv("TAVRO_TEST_BOX_ANSWERS");

    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    // The first box carries a window icon built from a filled pixmap and the second none, which
    // the record's windowIcon field reflects.
    EXPECT_EQ(boxes->Show(appkit::AlreadyRunningBox(nullptr, QIcon(pixmap))).index, 1);
    BoxRequest retry = RetryAbortBox();
    retry.detailedText = QStringLiteral("/game/Bin32/x.dll");
    EXPECT_EQ(boxes->Show(retry), (BoxAnswer{0, QMessageBox::Retry}));

    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // trimmed drops the final newline, so splitting yields exactly one entry per box.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(first.value("icon").toString(), QStringLiteral("Warning"));
    EXPECT_TRUE(first.value("windowIcon").toBool());
    EXPECT_EQ(first.value("text").toString(), GetMessageText(38));
    EXPECT_EQ(first.value("buttons").toArray(),
              (QJsonArray{QStringLiteral("확인"), QStringLiteral("취소")}));
    EXPECT_EQ(first.value("roles").toArray(),
              (QJsonArray{QStringLiteral("ActionRole"), QStringLiteral("ActionRole")}));
    const QJsonObject second = QJsonDocument::fromJson(lines[1]).object();
    EXPECT_EQ(second.value("detailedText").toString(), QStringLiteral("/game/Bin32/x.dll"));
    EXPECT_FALSE(second.value("windowIcon").toBool());
    EXPECT_FALSE(second.value("hasParent").toBool());
}

TEST(ScriptedMessageBoxes, ProgramsShowRealBoxesWithoutTheTestVariable) {
    ::unsetenv("TAVRO_TEST_BOXES");
    const std::unique_ptr<appkit::MessageBoxes> boxes = appkit::MakeMessageBoxes();
    EXPECT_NE(dynamic_cast<appkit::QtMessageBoxes*>(boxes.get()), nullptr);
}

} // namespace

namespace {

// Clicks the button with `text` of the box that is open once the event loop runs.
void ClickLater(const QString& text) {
    // A zero-delay singleShot runs once control reaches an event loop, which here is the loop Show
    // runs while the box is open, so the box exists when the lambda looks for it.
    QTimer::singleShot(0, [text] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            // Only a visible QMessageBox is searched; hidden top-level boxes are skipped.
            if (box == nullptr || !box->isVisible())
                continue;
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == text) {
                    button->click();
                    return;
                }
            }
        }
        // Reached only when no visible box had a button with that text. The failure is recorded
        // and the test goes on.
        ADD_FAILURE() << "no open box with the button " << text.toStdString();
    });
}

TEST(QtMessageBoxes, ReturnsTheClickedButtonOfTheRequest) {
    appkit::QtMessageBoxes boxes;
    BoxRequest box = appkit::AlreadyRunningBox(nullptr, QIcon());
    // The click targets the box's second button, hence index 1, with NoButton because both buttons
    // are action buttons.
    ClickLater(GetMessageText(5));
    EXPECT_EQ(boxes.Show(box), (BoxAnswer{1, QMessageBox::NoButton}));

    BoxRequest mixed = RetryAbortBox();
    // Prepending an action button shifts Retry and Abort to indexes 1 and 2. Clicking the new
    // button yields index 0 and NoButton, although the others are standard buttons.
    mixed.buttons.prepend(BoxButton::Action(QStringLiteral("중지")));
    ClickLater(QStringLiteral("중지"));
    EXPECT_EQ(boxes.Show(mixed), (BoxAnswer{0, QMessageBox::NoButton}));
}

} // namespace
