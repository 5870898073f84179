// SPDX-License-Identifier: GPL-2.0-or-later

#include "gui/windows/form4.h"

#include <utility>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QUrl>
#include <QVBoxLayout>

#include "gui/program_info.h"
#include "gui/window_fonts.h"

namespace tarvelin {

TForm4* Form4 = nullptr;

namespace {

QLabel* MakeLabel(const char* name, const QString& text, int pixels, bool bold, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(SansFont(DesignPixels(pixels), bold));
  return label;
}

// A one-line label that shows as much of its text as its width allows, cut
// in the middle. It asks for the room of the whole text and makes do with
// less, so a layout gives it what there is.
class MiddleElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;

  void setWholeText(const QString& text) {
    whole_ = text;
    updateGeometry();
    fit();
  }

  QSize sizeHint() const override {
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(whole_) + margins.left() + margins.right(),
            QLabel::sizeHint().height()};
  }
  QSize minimumSizeHint() const override {
    return {fontMetrics().horizontalAdvance(QStringLiteral("w…w")), QLabel::sizeHint().height()};
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    fit();
  }
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) fit();
  }

 private:
  void fit() {
    const int room = contentsRect().width();
    const QFontMetrics metrics = fontMetrics();
    setText(metrics.horizontalAdvance(whole_) <= room
                ? whole_
                : metrics.elidedText(whole_, Qt::ElideMiddle, room));
  }

  QString whole_;
};

// Whether `dir` is `root` or lies inside it.
bool Inside(const QString& dir, const QString& root) {
  const QString cleanDir = QDir::cleanPath(dir), cleanRoot = QDir::cleanPath(root);
  return cleanDir == cleanRoot || cleanDir.startsWith(cleanRoot + QLatin1Char('/'));
}

}  // namespace

QString ProgramWebAddress(const QString& programDir) {
  const QString configured = QString::fromUtf8(kWebAddressSetting);
  if (!configured.isEmpty()) return configured;
  const QString dir = programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir;
  if (Inside(dir, QString::fromUtf8(kBuildDir))) {
    return QUrl::fromLocalFile(QString::fromUtf8(kSourceReadme)).toString();
  }
  // Installed: the program in PREFIX/bin, its README in PREFIX/share/doc/tarvelin.
  return QUrl::fromLocalFile(
             QDir::cleanPath(dir + QStringLiteral("/../share/doc/tarvelin/README.md")))
      .toString();
}

TForm4::TForm4(QWidget* parent) : QDialog(parent) {
  setOpenUrl({});
  setObjectName(QStringLiteral("Form4"));
  setWindowTitle(tr("Информация"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFont(SansFont(DesignPixels(14)));
  setModal(true);

  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  Label1 = MakeLabel("Label1", QStringLiteral("Tarvelin"), 17, true, GroupBox1);
  Label2 = MakeLabel("Label2", QStringLiteral("(tarvelin)"), 17, false, GroupBox1);
  Label3 = MakeLabel("Label3", tr("Версия %1").arg(QString::fromUtf8(kProgramVersion)), 17, false,
                     GroupBox1);
  Label7 = MakeLabel("Label7", tr("Сайт программы:"), 14, false, GroupBox1);
  Label6 = new MiddleElidedLabel(GroupBox1);
  Label6->setObjectName(QStringLiteral("Label6"));
  Label6->setFont(SansFont(DesignPixels(15)));
  setWebAddress(ProgramWebAddress());
  QFont linkFont = Label6->font();
  linkFont.setUnderline(true);
  Label6->setFont(linkFont);
  Label6->setStyleSheet(QStringLiteral("color: blue;"));
  Label6->setCursor(Qt::PointingHandCursor);
  Label6->installEventFilter(this);

  auto* inner = new QVBoxLayout(GroupBox1);
  inner->addSpacing(DesignPixels(24));
  inner->addWidget(Label1, 0, Qt::AlignHCenter);
  inner->addWidget(Label2, 0, Qt::AlignHCenter);
  inner->addSpacing(DesignPixels(24));
  inner->addWidget(Label3, 0, Qt::AlignHCenter);
  inner->addStretch(1);
  auto* site = new QHBoxLayout();
  site->addStretch(1);
  site->addWidget(Label7);
  site->addWidget(Label6);
  site->addStretch(1);
  inner->addLayout(site);
  inner->addSpacing(DesignPixels(16));

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(1, 1, 1, 1);
  outer->addWidget(GroupBox1);
  setFixedSize(DesignPixels(407), DesignPixels(319));
}

void TForm4::setOpenUrl(std::function<void(const QString&)> openUrl) {
  if (openUrl) {
    openUrl_ = std::move(openUrl);
  } else {
    openUrl_ = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
  }
}

void TForm4::setWebAddress(const QString& address) {
  address_ = address;
  static_cast<MiddleElidedLabel*>(Label6)->setWholeText(address);
  Label6->setToolTip(address);
  Label6->setAccessibleName(address);
}

void TForm4::Label6Click() {
  // Nothing is reported when the address cannot be opened.
  openUrl_(address_);
}

bool TForm4::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Label6 && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    Label6Click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace tarvelin
