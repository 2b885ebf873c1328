#pragma once

namespace appkit {

// The family the windows' forms name for their Korean texts.
inline constexpr char kFormFontFamily[] = "돋움";
// The Korean-capable family of the Debian package fonts-noto-cjk that stands
// in for it.
inline constexpr char kKoreanFontFamily[] = "Noto Sans CJK KR";

// Call before the QApplication is built: settings the web view needs.
void PrepareApplication();

// Call once the QApplication exists: makes "돋움" (and its Latin name "Dotum")
// draw with the Korean-capable family.
void InstallFontSubstitutes();

} // namespace appkit
