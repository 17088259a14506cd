// Message boxes and the open-file dialog, each run in a nested loop of our own so that the
// toolkit's modality does not block the other windows; the portable layer disables the owner.
// Also their end, with the menu's, when the main window's run ends.
#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include "platform/constants.h"
#include "platform/file_dialog.h"
#include "platform/window_core.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_over_creature.h"
#include "platform/qt/qt_text.h"

namespace pom::qt {

namespace {

QMessageBox::Icon IconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
      return QMessageBox::Warning;
    case MB_ICONASTERISK:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

int RunUntilFinished(QDialog& dialog) {
  QEventLoop loop;
  int result = QDialog::Rejected;
  QObject::connect(&dialog, &QDialog::finished, &loop, [&](int r) {
    result = r;
    loop.exit(0);
  });
  dialog.show();
  dialog.raise();
  dialog.activateWindow();
  loop.exec();
  return result;
}

}  // namespace

int QtBackend::MessageBox(HWND owner, const CString& text, const CString& caption, UINT type) {
  QMessageBox box(IconOf(type), ToQt(caption), ToQtLines(text), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  // The style's stock icon on OK is not part of the box.
  if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setIcon(QIcon());
  box.adjustSize();
  PlaceOver(&box, owner);
  box.winId();
  QtOverCreature above(&box);
  RunUntilFinished(box);
  // The keyboard goes back to the owner, as no window manager may do it.
  if (IsLiveWindow(owner) && owner->visible) Activate(owner);
  return IDOK;
}

void QtBackend::DismissMenusAndBoxes() {
  // A menu that closes returns no choice; a box or file dialog rejected ends its loop.
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    if (auto* box = qobject_cast<QMessageBox*>(w)) box->reject();
    if (auto* files = qobject_cast<QFileDialog*>(w)) files->reject();
  }
}

bool QtBackend::FileDialog(const FileDialogRequest& request, CString* path) {
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode((request.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  QStringList filters;
  for (const auto& [description, patterns] : request.filters) {
    QString p = ToQt(patterns);
    p.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << ToQt(description) + QStringLiteral(" (") + p + QStringLiteral(")");
  }
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!request.defaultExt.IsEmpty()) dialog.setDefaultSuffix(ToQt(request.defaultExt));
  if (!request.title.IsEmpty()) dialog.setWindowTitle(ToQt(request.title));
  if (!request.initialDir.IsEmpty()) dialog.setDirectory(QFile::decodeName(request.initialDir.GetString()));
  if (!request.fileName.IsEmpty()) dialog.selectFile(ToQt(request.fileName));
  dialog.adjustSize();
  PlaceOver(&dialog, request.owner);
  dialog.winId();
  QtOverCreature above(&dialog);
  const int result = RunUntilFinished(dialog);
  // A window manager gives the focus to some other window of ours when the dialog goes (xfwm4:
  // the creature); it belongs to the window the user opened the dialog from.
  dialog.hide();
  if (IsLiveWindow(request.owner) && request.owner->visible) Activate(request.owner);
  if (result != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  *path = CString(QFile::encodeName(chosen.first()).constData());
  return true;
}

}  // namespace pom::qt
