// The About dialog: the maker's picture, a contact address and two buttons that close it.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TfmAboutQuennetSoftware;
}

class TfmAboutQuennetSoftware : public QDialog {
  Q_OBJECT

 public:
  explicit TfmAboutQuennetSoftware(QWidget *owner = nullptr);
  ~TfmAboutQuennetSoftware() override;

 private:
  std::unique_ptr<Ui::TfmAboutQuennetSoftware> ui;
};

// The dialog while it is shown; null otherwise.
extern TfmAboutQuennetSoftware *fmAboutQuennetSoftware;
