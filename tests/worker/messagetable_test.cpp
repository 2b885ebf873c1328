// Built-in user texts and the multilingual override file.
#include "WorkerTestSupport.h"

#include "worker/MessageTable.h"

#include <QFile>

namespace {

// An ASSERT inside this void helper ends only the helper, not the test. The QFile destructor
// closes and flushes the file.
void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

class MessageTableTest : public ::testing::Test {
protected:
    // A failed load empties the overrides, as the last test shows, so this brings the built-in
    // texts back for the next test.
    void TearDown() override {
        // Leave the process with the built-in texts for the next test.
        LoadMultilingualText(QStringLiteral("/nonexistent/none.xml"));
    }
    TempCurrentFolder folder;
};

TEST_F(MessageTableTest, BuiltInTexts) {
    // Ids with no built-in text give an empty string. That holds for gaps such as 59 and 62 and
    // for ids past the table, up to the largest unsigned.
    const std::pair<unsigned, const char*> cases[] = {
        {0, "알림"},
        {3, "오류"},
        {9, "다운로드 시작"},
        {30, "\"tavro2.exe\" 파일을 실행시켜 주십시오."},
        {42, "패치할 폴더의 하드디스크 용량이 부족합니다. 최소 %1 용량이 필요합니다. 패치를 계속할 "
             "경우 문제가 생길 수 있습니다."},
        {45, "운영체제에 적용된 가상 메모리모리 옵션을 제거 합니다. 시스템 설정을 바꾸시겠습니까?"},
        {53, "(패치가 실패했거나 백신프로그램에 의해 삭제됬을 수 있습니다. 파일체크를 계속 "
             "진행합니다)"},
        {59, ""},
        {60, "패치가 모두 완료되었습니다."},
        {61, "Version"},
        {62, ""},
        {1000, ""},
        {0xFFFFFFFFu, ""},
    };
    for (const auto& [id, text] : cases)
        EXPECT_EQ(GetMessageText(id), QString::fromUtf8(text)) << "id " << id;
}

TEST_F(MessageTableTest, SharedTextsAreEqual) {
    // Each group lists ids that must share one text; every id is compared with the group's first.
    const std::vector<std::vector<unsigned>> groups = {
        {29, 39}, {41, 43}, {45, 56}, {27, 47, 49, 51}};
    for (const auto& group : groups)
        for (unsigned id : group)
            EXPECT_EQ(GetMessageText(id), GetMessageText(group.front())) << "id " << id;
}

TEST_F(MessageTableTest, OverridesReplaceAnyIdAndTheFirstTextWins) {
    // Id 3 appears twice and must keep its first string. Id " 60" has a leading space and still
    // overrides 60, and &amp; must come back as a plain &.
    WriteFile(folder.FilePath("lang.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<multilingualtext>\n"
                                           "  <text id=\"3\" string=\"Error\"/>\n"
                                           "  <text id=\"100\" string=\"Hundred\"/>\n"
                                           "  <text id=\" 60\" string=\"Done &amp; ready\"/>\n"
                                           "  <text id=\"3\" string=\"Second error\"/>\n"
                                           "</multilingualtext>\n");
    // A relative file name is read from the current folder.
    ASSERT_TRUE(LoadMultilingualText(QStringLiteral("lang.xml")));
    EXPECT_EQ(GetMessageText(3), QStringLiteral("Error"));
    EXPECT_EQ(GetMessageText(100), QStringLiteral("Hundred"));
    EXPECT_EQ(GetMessageText(60), QStringLiteral("Done & ready"));
    EXPECT_EQ(GetMessageText(2), QStringLiteral("경고")) << "ids without override stay built in";
}

TEST_F(MessageTableTest, AFailedLoadKeepsWhatWasReadBefore) {
    // The third text lacks its string attribute. The load fails there, keeping ids 0 and 1 read
    // before it and leaving id 3, which comes after it, at its built-in text.
    WriteFile(folder.FilePath("lang.xml"), "<multilingualtext>"
                                           "<text id=\"0\" string=\"Notice\"/>"
                                           "<text id=\"1\" string=\"Question\"/>"
                                           "<text id=\"2\"/>"
                                           "<text id=\"3\" string=\"Error\"/>"
                                           "</multilingualtext>");
    EXPECT_FALSE(LoadMultilingualText(folder.FilePath("lang.xml")));
    EXPECT_EQ(GetMessageText(0), QStringLiteral("Notice"));
    EXPECT_EQ(GetMessageText(1), QStringLiteral("Question"));
    EXPECT_EQ(GetMessageText(3), QStringLiteral("오류"));
}

TEST_F(MessageTableTest, UnreadableFilesAreRefusedAndEmptyTheOverrides) {
    WriteFile(folder.FilePath("good.xml"),
              "<multilingualtext><text id=\"3\" string=\"Error\"/></multilingualtext>");
    WriteFile(folder.FilePath("wrongroot.xml"), "<texts><text id=\"3\" string=\"Error\"/></texts>");
    WriteFile(folder.FilePath("broken.xml"), "<multilingualtext><text id=");
    // Each round first loads the good file, so the check shows that a refused load clears the
    // override it set.
    for (const char* name : {"missing.xml", "wrongroot.xml", "broken.xml"}) {
        ASSERT_TRUE(LoadMultilingualText(folder.FilePath("good.xml")));
        EXPECT_FALSE(LoadMultilingualText(folder.FilePath(name))) << name;
        EXPECT_EQ(GetMessageText(3), QStringLiteral("오류")) << name;
    }
}

} // namespace
