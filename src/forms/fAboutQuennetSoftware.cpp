#include "forms/fAboutQuennetSoftware.h"

#include "ui_fAboutQuennetSoftware.h"

TfmAboutQuennetSoftware *fmAboutQuennetSoftware = nullptr;

TfmAboutQuennetSoftware::TfmAboutQuennetSoftware(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TfmAboutQuennetSoftware>()) {
  ui->setupUi(this);
  // The address label grows to its text from its fixed left edge.
  ui->lbEmail->adjustSize();
}

TfmAboutQuennetSoftware::~TfmAboutQuennetSoftware() = default;
