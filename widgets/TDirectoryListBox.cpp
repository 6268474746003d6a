#include "TDirectoryListBox.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCollator>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "Faults.h"
#include "NativePath.h"

namespace {

constexpr int kIndentPerLevel = 10;
constexpr int kRowHeight = 16;

// A small folder drawn in code, so the three kinds of row look alike on every style.
QIcon FolderGlyph(TDirectoryListBox::RowKind kind) {
  QPixmap pixmap(16, 14);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor paper = kind == TDirectoryListBox::RowKind::Closed ? QColor(0xe8, 0xc0, 0x4a)
                                                                  : QColor(0xf4, 0xd8, 0x7a);
  painter.setPen(QColor(0x80, 0x60, 0x10));
  painter.setBrush(paper);
  painter.drawRect(QRectF(0.5, 2.5, 13, 10));  // back of the folder with its tab
  painter.drawRect(QRectF(0.5, 0.5, 6, 2));
  if (kind == TDirectoryListBox::RowKind::Closed) return QIcon(pixmap);
  // An open folder: the front flap tilts forward.
  const QColor flap =
      kind == TDirectoryListBox::RowKind::Current ? QColor(0x30, 0x60, 0xc0) : paper.lighter(110);
  painter.setBrush(flap);
  const QPointF front[] = {{3.5, 5.5}, {15.5, 5.5}, {13.5, 12.5}, {0.5, 12.5}};
  painter.drawPolygon(front, 4);
  return QIcon(pixmap);
}

// Rows are indented by their depth and all have the same height.
class IndentingDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    QStyleOptionViewItem indented(option);
    indented.rect.setLeft(option.rect.left() +
                          index.data(TDirectoryListBox::DepthRole).toInt() * kIndentPerLevel);
    QStyledItemDelegate::paint(painter, indented, index);
  }

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.rwidth() += index.data(TDirectoryListBox::DepthRole).toInt() * kIndentPerLevel;
    size.setHeight(kRowHeight);
    return size;
  }
};

struct Subfolder {
  QString text;
  QByteArray name;
};

// The subdirectories of directory, hidden ones left out, read with the system's own calls so
// that names which are not UTF-8 are listed too; symbolic links to directories count.
std::vector<Subfolder> Subfolders(const QByteArray &directory) {
  std::vector<Subfolder> subfolders;
  DIR *dir = ::opendir(directory.constData());
  if (!dir) return subfolders;
  const QByteArray prefix = directory.endsWith('/') ? directory : directory + '/';
  while (const dirent *entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (name.startsWith('.')) continue;  // hidden, and the "." and ".." entries
    struct stat info {};
    if (::stat((prefix + name).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
    subfolders.push_back({DisplayPath(name), name});
  }
  ::closedir(dir);
  return subfolders;
}

}  // namespace

TDirectoryListBox::TDirectoryListBox(QWidget *parent)
    : TListBox(parent), directory_(CleanNativePath(NativeWorkingDirectory())) {
  setItemDelegate(new IndentingDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIconSize(QSize(16, 14));
  setUniformItemSizes(true);
  Update();
}

QString TDirectoryListBox::Directory() const {
  return DisplayPath(directory_);
}

void TDirectoryListBox::setDirectory(const QString &path) {
  setNativeDirectory(QFile::encodeName(path));
}

void TDirectoryListBox::setNativeDirectory(const QByteArray &path) {
  const QByteArray target = CleanNativePath(path);
  if (target == directory_) return;
  if (::chdir(target.constData()) != 0) {
    const int error = errno;
    throw EInOutError(tr("Cannot open the folder \"%1\": %2")
                          .arg(DisplayPath(target),
                               QString::fromStdString(std::generic_category().message(error)))
                          .toStdString());
  }
  directory_ = target;
  Update();
  emit directoryChanged(Directory());
}

void TDirectoryListBox::Update() {
  clear();
  // The path from the root down to the parent, then the current directory itself.
  const QList<QByteArray> levels = directory_.split('/');
  addRow(QByteArrayLiteral("/"), QByteArrayLiteral("/"), 0,
         directory_ == "/" ? RowKind::Current : RowKind::Open);
  QByteArray path;
  int depth = 0;
  for (qsizetype level = 0; level < levels.size(); ++level) {
    if (levels[level].isEmpty()) continue;
    path += '/' + levels[level];
    addRow(levels[level], path, ++depth,
           level + 1 == levels.size() ? RowKind::Current : RowKind::Open);
  }
  const int currentRow = count() - 1;

  // The immediate subdirectories in the locale's case-insensitive order of what they show; names
  // that read the same keep their byte order.
  std::vector<Subfolder> subfolders = Subfolders(directory_);
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::sort(subfolders.begin(), subfolders.end(),
            [&collator](const Subfolder &a, const Subfolder &b) {
              const int order = collator.compare(a.text, b.text);
              return order != 0 ? order < 0 : a.name < b.name;
            });
  const QByteArray prefix = directory_.endsWith('/') ? directory_ : directory_ + '/';
  for (const Subfolder &subfolder : subfolders)
    addRow(subfolder.name, prefix + subfolder.name, depth + 1, RowKind::Closed);

  setCurrentRow(currentRow);
}

void TDirectoryListBox::addRow(const QByteArray &name, const QByteArray &path, int depth,
                               RowKind kind) {
  auto *row = new QListWidgetItem(FolderGlyph(kind), DisplayPath(name), this);
  row->setData(PathRole, path);
  row->setData(DepthRole, depth);
  row->setData(KindRole, static_cast<int>(kind));
}

void TDirectoryListBox::enterRow(const QListWidgetItem *item) {
  if (item) setNativeDirectory(item->data(PathRole).toByteArray());
}

void TDirectoryListBox::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  enterRow(itemAt(event->position().toPoint()));
}

void TDirectoryListBox::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    enterRow(currentItem());
    return;
  }
  TListBox::keyPressEvent(event);
}
