/*
 * Wraps the designed form and lends out its name field.
 */
#include "forms/fAddNewDirectory.h"

#include "ui_fAddNewDirectory.h"

TfmAddNewDirectory *fmAddNewDirectory = nullptr;

TfmAddNewDirectory::TfmAddNewDirectory(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TfmAddNewDirectory>()) {
  ui->setupUi(this);
}

TfmAddNewDirectory::~TfmAddNewDirectory() = default;

// The form owns the field, so read it before deleting the dialog.
QLineEdit *TfmAddNewDirectory::edNewDirectory() const {
  return ui->edNewDirectory;
}
