/*
 * Maps message ids to user texts. A process-wide hash of overrides, filled from a multilingual XML
 * file by LoadMultilingualText, is consulted first. A built-in table of 62 UTF-8 texts comes after
 * it, and any id past both gives an empty text. GetMessageText only reads the hash, and
 * LoadMultilingualText only rewrites it.
 */
#include "worker/MessageTable.h"

#include <QFileInfo>
#include <QHash>

#include <tinyxml2.h>

#include <array>
#include <climits>
#include <cstdlib>

namespace {

// The built-in user texts, in UTF-8, addressed by message id.
constexpr std::array<const char*, 62> kBuiltInTexts = {
    /*  0 */ "알림",
    /*  1 */ "질문",
    /*  2 */ "경고",
    /*  3 */ "오류",
    /*  4 */ "확인",
    /*  5 */ "취소",
    /*  6 */ "중지",
    /*  7 */ "무시",
    /*  8 */ "시스템 재시작",
    /*  9 */ "다운로드 시작",
    /* 10 */ "다운로드중",
    /* 11 */ "다운로드",
    /* 12 */ "다운로드 완료",
    /* 13 */ "패치 준비중",
    /* 14 */ "파일리스트 로딩중",
    /* 15 */ "파일체크중",
    /* 16 */ "파일체크",
    /* 17 */ "패치중",
    /* 18 */ "압축해제중",
    /* 19 */ "압축해제",
    /* 20 */ "업데이트중",
    /* 21 */ "시간",
    /* 22 */ "분",
    /* 23 */ "초",
    /* 24 */ "남은시간",
    /* 25 */ "계속 진행 하시겠습니까?",
    /* 26 */ "응용프로그램 오류가 발생하였습니다.",
    /* 27 */ "확인을 누르면 프로그램이 종료됩니다.",
    /* 28 */ "런처 프로세스가 진행중 입니다.",
    /* 29 */ "프로그램을 종료 하시겠습니까?",
    /* 30 */ "\"tavro2.exe\" 파일을 실행시켜 주십시오.",
    /* 31 */ "가상 메모리 정보를 읽어올 수 없습니다.",
    /* 32 */
    "다운로드를 실패 했습니다. 인터넷에 접속할 수 없거나 서버에 접속할 수 없습니다. 잠시 후 다시 "
    "시도해 주십시오.",
    /* 33 */ "파일이 열려 있거나 다른 응용 프로그램이 사용 중입니다.",
    /* 34 */
    "32비트 운영체제에서는 \"TAVRO2\" 프로그램이 충분한 메모리를 확보 할 수 없어 정상적인 실행이 "
    "불가능 합니다.",
    /* 35 */
    "운영체제에 가상 메모리 옵션을 적용하여 해결할 수 있습니다. 시스템 설정을 바꾸시겠습니까? "
    "(추후 \"가상 메모리 설정 복구\" 버튼을 통해 설정을 복구 할 수 있습니다)",
    /* 36 */ "시스템 설정이 변경 되었습니다.",
    /* 37 */ "시스템을 다시 시작하시겠습니까?",
    /* 38 */ "\"TAVRO2\" 프로그램이 이미 실행 중 입니다.",
    /* 39 */ "프로그램을 종료 하시겠습니까?",
    /* 40 */
    "프로그램 버전이 오래되거나 손상 되어 패치를 처음부터 합니다. (웹페이지를 방문하셔서 설치판을 "
    "다운 받는것을 권장합니다.)",
    /* 41 */ "패치를 계속 하시겠습니까?",
    /* 42 */
    "패치할 폴더의 하드디스크 용량이 부족합니다. 최소 %1 용량이 필요합니다. 패치를 계속할 경우 "
    "문제가 생길 수 있습니다.",
    /* 43 */ "패치를 계속 하시겠습니까?",
    /* 44 */ "32비트 운영체제에 적용된 가상 메모리 설정을 복구 합니다.",
    /* 45 */ "운영체제에 적용된 가상 메모리모리 옵션을 제거 합니다. 시스템 설정을 바꾸시겠습니까?",
    /* 46 */ "DirectX 가 설치 되지 않았습니다, 최신 버전의 DirectX 를 설치해 주시기 바랍니다.",
    /* 47 */ "확인을 누르면 프로그램이 종료됩니다.",
    /* 48 */
    "설치된 DirectX 의 버전을 알 수 없습니다, 최신 버전의 DirectX 를 설치해 주시기 바랍니다.",
    /* 49 */ "확인을 누르면 프로그램이 종료됩니다.",
    /* 50 */ "설치된 DirectX 의 버전이 낮습니다, 최신 버전의 DirectX 를 설치해 주시기 바랍니다.",
    /* 51 */ "확인을 누르면 프로그램이 종료됩니다.",
    /* 52 */ "실행에 필요한 파일이 없습니다!",
    /* 53 */
    "(패치가 실패했거나 백신프로그램에 의해 삭제됬을 수 있습니다. 파일체크를 계속 진행합니다)",
    /* 54 */
    "32비트 운영체제에서는 그래픽 옵션의 텍스쳐 해상도 설정을 3단계 이상으로 설정 할 경우, 메모리 "
    "부족 현상으로 클라이언트가 종료될 수 있습니다.",
    /* 55 */
    "\"TAVRO2\" 프로그램이 더이상 가상 메모리 옵션이 필요하지 않아 32비트 운영체제에 적용된 가상 "
    "메모리 설정을 복구 합니다.",
    /* 56 */ "운영체제에 적용된 가상 메모리모리 옵션을 제거 합니다. 시스템 설정을 바꾸시겠습니까?",
    /* 57 */ "(다운로드/업로드) 속도가 (10Mbps/1Mbps)로 제한되었습니다.",
    /* 58 */ "(다운로드/업로드) 속도 제한이 해제 되었습니다.",
    /* 59 */ "",
    /* 60 */ "패치가 모두 완료되었습니다.",
    /* 61 */ "Version",
};

// A function-local static, built on first use, that both GetMessageText and LoadMultilingualText
// share.
QHash<int, QString>& OverrideMap() {
    static QHash<int, QString> map;
    return map;
}

} // namespace

QString GetMessageText(unsigned id) {
    const QHash<int, QString>& overrides = OverrideMap();
    // Ids above INT_MAX cannot be keys, so they skip the lookup rather than being cast to a
    // negative int; an empty hash skips it too.
    if (!overrides.isEmpty() && id <= static_cast<unsigned>(INT_MAX)) {
        const auto it = overrides.constFind(static_cast<int>(id));
        if (it != overrides.constEnd())
            return it.value();
    }
    // Ids 62 and above with no override fall through to an empty text.
    if (id < kBuiltInTexts.size())
        return QString::fromUtf8(kBuiltInTexts[id]);
    return {};
}

bool LoadMultilingualText(const QString& path) {
    QHash<int, QString>& overrides = OverrideMap();
    // Clearing happens before the file is read, so a failed load still drops the overrides of any
    // earlier file.
    overrides.clear();

    tinyxml2::XMLDocument document;
    const QByteArray absolute = QFileInfo(path).absoluteFilePath().toLocal8Bit();
    if (document.LoadFile(absolute.constData()) != tinyxml2::XML_SUCCESS)
        return false;

    // Only a first top-level element named multilingualtext is read; any other root makes the
    // whole load fail.
    const tinyxml2::XMLElement* root = document.FirstChildElement("multilingualtext");
    if (!root)
        return false;

    for (const tinyxml2::XMLElement* text = root->FirstChildElement("text"); text;
         text = text->NextSiblingElement("text")) {
        const char* id = text->Attribute("id");
        const char* string = text->Attribute("string");
        // The loop stops at the first incomplete <text>, so the entries read before it are kept
        // and the rest of the file is ignored.
        if (!id || !string)
            return false;
        // The first text given for an id wins.
        const int key = std::atoi(id);
        if (!overrides.contains(key))
            overrides.insert(key, QString::fromUtf8(string));
    }
    return true;
}
