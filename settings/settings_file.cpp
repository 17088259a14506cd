#include "settings/settings_file.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/crt.h"

namespace {

// Far beyond any file the program writes; a longer one is read as its beginning.
constexpr long long kMaxSettingsBytes = 1 << 20;

}  // namespace

SettingsValues LoadSettingsFile(const CString& directory) {
  _chdir(directory);
  CFile file;
  // A file that cannot be opened or created keeps its content: the defaults are not written over it.
  const UINT flags =
      CFile::modeCreate | CFile::modeNoTruncate | CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary;
  if (!file.Open(kSettingsFileName, flags)) return {};
  const long long length = file.GetLength();
  std::string buffer(static_cast<std::size_t>(std::min(length, kMaxSettingsBytes)) + 1, '\0');
  file.Read(buffer.data(), static_cast<UINT>(buffer.size() - 1));
  file.Close();
  if (length == 0) {
    SaveSettingsFile(directory, {});
    return {};
  }
  // The text ends at the first zero byte.
  SettingsValues values = ParseSettingsText(CString(buffer.c_str()));
  CFileStatus status;
  if (!CFile::GetStatus(values.wavPath, status)) values.wavPath.Empty();
  return values;
}

SettingsSaved SaveSettingsFile(const CString& directory, const SettingsValues& values, CFileException* error) {
  const CString text = SettingsFileText(values.waitMinutes, values.wavPath);
  _chdir(directory);
  CFileException unused;
  CFileException& why = error ? *error : unused;
  // Replaced whole where that is safe: a crash or a full disk midway keeps the old settings.
  switch (pom::ReplaceFileBytes(kSettingsFileName, text.GetString(), static_cast<UINT>(text.GetLength()), &why)) {
    case pom::Replaced::kDone:
      return SettingsSaved::kReplaced;
    case pom::Replaced::kFailed:
      return SettingsSaved::kKept;
    case pom::Replaced::kInPlace:
      break;
  }
  // A file with other links, of another user or in a directory that takes no new file is
  // rewritten where it is: lift the read-only attribute, rewrite, set it again.
  CFileStatus status;
  if (CFile::GetStatus(kSettingsFileName, status)) {
    status.m_attribute &= static_cast<BYTE>(~CFile::readOnly);
    CFile::SetStatus(kSettingsFileName, status);
  }
  CFile file;
  // Never truncated: until the new bytes are all there, the old ones are.
  const UINT flags =
      CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite | CFile::shareDenyWrite | CFile::typeBinary;
  bool rewritten = file.Open(kSettingsFileName, flags, &why) &&
                   pom::RewriteFileBytes(file, text.GetString(), static_cast<UINT>(text.GetLength()), &why);
  // A network file system may say only now that the bytes did not reach it.
  if (!file.Close() && rewritten) {
    rewritten = false;
    why.m_cause = CFileException::hardIO;
    why.m_lOsError = errno;
  }
  // Also when the open was refused: the attribute was lifted all the same.
  if (CFile::GetStatus(kSettingsFileName, status)) {
    status.m_attribute |= CFile::readOnly;
    CFile::SetStatus(kSettingsFileName, status);
  }
  return rewritten ? SettingsSaved::kRewritten : SettingsSaved::kKept;
}

CString SaveFailureText(const CFileException& error) {
  const char* cause = "ディスクの読み書きに失敗しました。";
  switch (error.m_cause) {
    case CFileException::diskFull:
      cause = error.m_lOsError == EFBIG ? "ファイルの大きさの上限を超えます。" : "ディスクに空きがありません。";
      break;
    case CFileException::fileNotFound:
    case CFileException::badPath:
      cause = error.m_lOsError == ELOOP ? "リンクをたどりきれません。" : "フォルダーが見つかりません。";
      break;
    case CFileException::accessDenied:
      cause = "書き込みが許可されていません。";
      break;
    case CFileException::invalidFile:
      cause = "po.x が、フォルダーなど、ファイルでないものになっています。";
      break;
    case CFileException::sharingViolation:
      cause = "ほかのプログラムが po.x を使っています。";
      break;
    default:
      break;
  }
  CString text = "設定を po.x に保存できませんでした。\r\n( ";
  text += cause;
  text += " )\r\n設定は、Pom を終了するまで有効です。";
  return text;
}
