#include "settings/settings_text.h"

#include "platform/crt.h"

namespace {

constexpr char kLineEnd[] = "\r\n";

}  // namespace

CString SettingsFileText(int waitMinutes, const CString& wavPath) {
  char digits[12];  // "-2147483648" and its terminator
  CString text = "[ WaitTime ] =";
  text += kLineEnd;
  text += _itoa(waitMinutes, digits, 10);
  text += "\r\n\r\n[ WavFile ] =";
  text += kLineEnd;
  text += wavPath;
  text += kLineEnd;
  return text;
}

SettingsValues ParseSettingsText(CString text) {
  SettingsValues values;
  int p = text.Find(kLineEnd);
  text = text.Mid(p + 2);
  p = text.Find(kLineEnd);
  values.waitMinutes = atoi(text.Left(p));
  // The wait's line end and the two bytes of the empty line 3.
  text = text.Mid(p + 4);
  p = text.Find(kLineEnd);
  text = text.Mid(p + 2);
  p = text.Find(kLineEnd);
  values.wavPath = text.Left(p);
  return values;
}
