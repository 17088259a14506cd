// What the tests, the stress runs and the benchmark probe look for: the role each dialog
// template's window carries ("pom-dialog-" and the template's number) and the captions of the box
// and the file browser the program shows.
#pragma once

inline constexpr const char* kCreature = "pom-dialog-102";
inline constexpr const char* kVersion = "pom-dialog-100";
inline constexpr const char* kSettings = "pom-dialog-130";
inline constexpr const char* kWarningTitle = "警告";
inline constexpr const char* kBrowseTitle = "ファイルを選択する";
