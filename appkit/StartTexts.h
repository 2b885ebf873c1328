#pragma once

// Texts of the boxes that tell why a program cannot start another one or
// itself with the rights it needs; UTF-8, "%1" and "%2" to be filled in.
// Plain C++, so that the mini downloader shows the same words without Qt.

namespace start_texts {

// %1: the program's file name.
inline constexpr char kCannotStartProgram[] = "\"%1\" 프로그램을 실행할 수 없습니다.";
// %1: the system's reason.
inline constexpr char kReason[] = "(%1)";

inline constexpr char kElevationFailed[] = "관리자 권한으로 다시 시작하지 못했습니다.";
// %1: the program's folder.
inline constexpr char kElevationNeeded[] = "\"%1\" 폴더에 쓰려면 관리자 권한이 필요합니다.";

// %1: the program's folder.
inline constexpr char kFolderNotWritable[] = "\"%1\" 폴더에 쓸 수 없습니다.";
inline constexpr char kNotWritableAsAdministrator[] =
    "관리자 권한으로도 쓸 수 없는 폴더입니다. 쓰기가 가능한 폴더에서 실행해 주십시오.";

} // namespace start_texts
