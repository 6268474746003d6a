// The dialog that asks for the name of a new folder inside the destination.
#pragma once

#include <QDialog>
#include <memory>

class QLineEdit;

namespace Ui {
class TfmAddNewDirectory;
}

class TfmAddNewDirectory : public QDialog {
  Q_OBJECT

 public:
  explicit TfmAddNewDirectory(QWidget *owner = nullptr);
  ~TfmAddNewDirectory() override;

  QLineEdit *edNewDirectory() const;

 private:
  std::unique_ptr<Ui::TfmAddNewDirectory> ui;
};

// The dialog while the new-directory command runs; null otherwise.
extern TfmAddNewDirectory *fmAddNewDirectory;
