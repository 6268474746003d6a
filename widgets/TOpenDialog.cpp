#include "TOpenDialog.h"

#include <sys/stat.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include "NativePath.h"

namespace {

// The exact paths of files, or an empty list when some file is a folder or does not exist.
QList<QByteArray> ExistingNativeFiles(const QStringList &files) {
  QList<QByteArray> existing;
  for (const QString &file : files) {
    const QByteArray native = NativePathOf(file);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0 || S_ISDIR(info.st_mode)) return {};
    existing << native;
  }
  return existing;
}

// Whether Qt finds some of files missing: it looks only under each name's UTF-8 encoding, so it
// refuses a file whose name is not UTF-8.
bool HasNamesQtCannotFind(const QStringList &files) {
  for (const QString &file : files)
    if (!QFileInfo::exists(file)) return true;
  return false;
}

// A file dialog that also takes files whose names are not UTF-8; everything else is left to Qt.
class OpenFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  void accept() override {
    const QStringList files = selectedFiles();
    if (!HasNamesQtCannotFind(files) || ExistingNativeFiles(files).isEmpty()) {
      QFileDialog::accept();
      return;
    }
    emit filesSelected(files);
    if (files.size() == 1) emit fileSelected(files.first());
    QDialog::accept();
  }

 protected:
  void showEvent(QShowEvent *event) override {
    // Qt makes the dialog's widgets by the time it shows them. These run after Qt's own checks
    // of the same changes, which turn the Open button off for such files.
    if (auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit")); edit && !watching_) {
      watching_ = true;
      connect(edit, &QLineEdit::textChanged, this, &OpenFileDialog::enableOpenForThem);
      connect(this, &QFileDialog::currentChanged, this, &OpenFileDialog::enableOpenForThem);
      enableOpenForThem();
    }
    QFileDialog::showEvent(event);
  }

 private:
  void enableOpenForThem() {
    auto *buttons = findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QPushButton *open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
    if (!open || open->isEnabled()) return;
    const QStringList files = selectedFiles();
    if (!files.isEmpty() && HasNamesQtCannotFind(files) && !ExistingNativeFiles(files).isEmpty())
      open->setEnabled(true);
  }

  bool watching_ = false;
};

}  // namespace

TOpenDialog::TOpenDialog(QWidget *owner) : QObject(owner), owner_(owner) {}

QStringList TOpenDialog::NameFilters(const QString &filter) {
  QStringList filters;
  const QStringList parts = filter.split(u'|');
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ');
    filters << parts[i] + QStringLiteral(" (") + patterns + u')';
  }
  return filters;
}

bool TOpenDialog::Execute() {
  files_.clear();
  nativeFiles_.clear();
  OpenFileDialog dialog(owner_);
  dialog.setObjectName("TOpenDialog");
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters(NameFilters(filter_));
  dialog.setSizeGripEnabled(true);
  if (!fileName_.isEmpty()) {
    const QFileInfo previous(fileName_);
    dialog.setDirectory(previous.absolutePath());
    dialog.selectFile(previous.fileName());
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  files_ = dialog.selectedFiles();
  for (const QString &file : files_) nativeFiles_ << NativePathOf(file);
  if (!files_.isEmpty()) fileName_ = files_.first();
  return true;
}
