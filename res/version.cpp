// The version block. It says 1.0.0.1 while the version dialog says 2.13: the numberings are
// independent.
#include "res/resources.h"

namespace pom::res {

namespace {

constexpr VersionString kStrings[] = {
    {"Comments", "Versiion 2.13"},
    {"CompanyName", "The Pom authors"},
    {"FileDescription", "POM MFC ｱﾌﾟﾘｹｰｼｮﾝ"},
    {"FileVersion", "1, 0, 0, 1"},
    {"InternalName", "POM"},
    {"LegalCopyright", "(C) 2001 The Pom authors"},
    {"OriginalFilename", "POM.EXE"},
    {"ProductName", "POM ｱﾌﾟﾘｹｰｼｮﾝ"},
    {"ProductVersion", "1, 0, 0, 1"},
};

}  // namespace

// clang-format off
const VersionBlock kVersionBlock{{1, 0, 0, 1}, {1, 0, 0, 1}, 0x3F, 0, 0x4, 0x1, 0,
                                 "041104b0", kStrings, 0x0411, 0x04B0};
// clang-format on

}  // namespace pom::res
