#include "admin_qt/form3.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "admin_core/form_layout.h"
#include "admin_core/log_level.h"
#include "admin_qt/about_text.h"
#include "admin_qt/window_icon.h"
#include "common/settings_table.h"

namespace vantrel {

using namespace std::chrono_literals;

namespace {

QRect ToQRect(const PixelRect& place) { return {place.left, place.top, place.width, place.height}; }

QWidget* AddTab(QTabWidget* pages, const char* name, const QString& caption) {
  auto* tab = new QWidget;
  tab->setObjectName(QString::fromLatin1(name));
  pages->addTab(tab, caption);
  return tab;
}

// The label of the value `id`, sized to its caption.
QLabel* AddLabel(QWidget* tab, const char* name, const QString& caption, SettingId id) {
  auto* label = new QLabel(caption, tab);
  label->setObjectName(QString::fromLatin1(name));
  label->move(PlaceOf(id).label.left, PlaceOf(id).label.top);
  label->adjustSize();
  return label;
}

QLineEdit* AddEdit(Form3View& view, QWidget* tab, const char* name, SettingId id) {
  auto* edit = new QLineEdit(tab);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(ToQRect(PlaceOf(id).control));
  view.Bind(id, edit);
  return edit;
}

QLineEdit* AddPasswordEdit(Form3View& view, QWidget* tab, const char* name, SettingId id) {
  QLineEdit* edit = AddEdit(view, tab, name, id);
  edit->setEchoMode(QLineEdit::Password);
  edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"
  return edit;
}

QSpinBox* AddSpinEdit(Form3View& view, QWidget* tab, const char* name, SettingId id) {
  auto* spin = new QSpinBox(tab);
  spin->setObjectName(QString::fromLatin1(name));
  spin->setRange(kFieldMinimum, kFieldMaximum);
  spin->setValue(Setting(id).consoleDefault);
  spin->setGeometry(ToQRect(PlaceOf(id).control));
  view.Bind(id, spin);
  return spin;
}

QPushButton* AddButton(QWidget* parent, const char* name, const QString& caption,
                       const PixelRect& place) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  // Enter presses the button that has the focus, as Space does.
  button->setAutoDefault(true);
  button->setGeometry(ToQRect(place));
  return button;
}

}  // namespace

TForm3::TForm3(MessageBoxes& messages, QWidget* parent) : QWidget(parent), view_(messages, *this) {
  buildWindow();
  form_.Load();
}

void TForm3::buildWindow() {
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(QStringLiteral("Vantrel Admin"));
  // Tahoma 8 pt; where it is missing, a narrow face so that the labels fit their column.
  QFont font;
  font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                    QStringLiteral("Liberation Sans Narrow")});
  font.setPixelSize(11);
  setFont(font);
  setWindowIcon(WindowIcon());
  resize(kFormWidth, kFormHeight);
  setMinimumSize(kFormWidth, kFormHeight);
  // Opens centred on the screen's free area, not where the window manager happens to put it.
  if (const QScreen* shown_on = screen()) {
    move(shown_on->availableGeometry().center() - rect().center());
  }

  // The keyboard order is the order of creation: Save, Cancel, the page control with the
  // controls of each tab from top to bottom, Apply.
  const FrameLayout frame = FrameFor(kFormWidth, kFormHeight);
  Button1 = AddButton(this, "Button1", QStringLiteral("Save"), frame.save);
  Button2 = AddButton(this, "Button2", QStringLiteral("Cancel"), frame.cancel);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->setGeometry(ToQRect(frame.pageControl));
  buildDdnsTab();
  buildLoggingTab();
  buildEmailTab();
  buildAboutTab();
  PageControl1->setCurrentIndex(0);
  Button4 = AddButton(this, "Button4", QStringLiteral("Apply"), frame.apply);
  // Wherever the focus is in the window, as Windows users expect of a tabbed dialog.
  const std::pair<QKeySequence, int> tab_keys[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
      {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
      {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1},
  };
  for (const auto& [keys, step] : tab_keys) {
    connect(new QShortcut(keys, this), &QShortcut::activated, this, [this, step = step] {
      const int count = PageControl1->count();
      PageControl1->setCurrentIndex((PageControl1->currentIndex() + step + count) % count);
    });
  }

  connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TForm3::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TForm3::Button4Click);
  connect(Button5, &QPushButton::clicked, this, &TForm3::Button5Click);
}

void TForm3::buildDdnsTab() {
  TabSheet1 = AddTab(PageControl1, "TabSheet1", QStringLiteral("DDNS API"));
  Label1 = AddLabel(TabSheet1, "Label1", QStringLiteral("External check URL"), SettingId::URLCheck);
  sURLCheck = AddEdit(view_, TabSheet1, "sURLCheck", SettingId::URLCheck);
  Label2 = AddLabel(TabSheet1, "Label2", QStringLiteral("IPv4 update URL"), SettingId::URLUpdate);
  sURLUpdate = AddEdit(view_, TabSheet1, "sURLUpdate", SettingId::URLUpdate);
  Label3 = AddLabel(TabSheet1, "Label3", QStringLiteral("IPv6 update URL"), SettingId::URLUpdate6);
  sURLUpdate6 = AddEdit(view_, TabSheet1, "sURLUpdate6", SettingId::URLUpdate6);
  Label4 = AddLabel(TabSheet1, "Label4", QStringLiteral("Username"), SettingId::URLUsername);
  sURLUsername = AddEdit(view_, TabSheet1, "sURLUsername", SettingId::URLUsername);
  Label5 = AddLabel(TabSheet1, "Label5", QStringLiteral("Password"), SettingId::URLPassword);
  sURLPassword = AddPasswordEdit(view_, TabSheet1, "sURLPassword", SettingId::URLPassword);
  Label6 = AddLabel(TabSheet1, "Label6", QStringLiteral("Check interval (mins)"),
                    SettingId::CheckInterval);
  sCheckInterval = AddSpinEdit(view_, TabSheet1, "sCheckInterval", SettingId::CheckInterval);
  Label7 =
      AddLabel(TabSheet1, "Label7", QStringLiteral("Force update (hrs)"), SettingId::CheckForce);
  sCheckForce = AddSpinEdit(view_, TabSheet1, "sCheckForce", SettingId::CheckForce);
  Button5 = AddButton(TabSheet1, "Button5", QStringLiteral("Provider..."), kProviderButtonPlace);
}

void TForm3::buildLoggingTab() {
  TabSheet2 = AddTab(PageControl1, "TabSheet2", QStringLiteral("Logging"));
  Label8 = AddLabel(TabSheet2, "Label8", QStringLiteral("Log detail"), SettingId::LogLevel);
  ComboBox1 = new QComboBox(TabSheet2);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setEditable(true);
  // Typed text never becomes a fifth item: the level table has four.
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  for (const std::string_view name : kLogLevelNames) {
    ComboBox1->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  }
  ComboBox1->setCurrentIndex(0);
  ComboBox1->setGeometry(ToQRect(PlaceOf(SettingId::LogLevel).control));
  Label9 = AddLabel(TabSheet2, "Label9", QStringLiteral("Log directory"), SettingId::LogDir);
  sLogDir = AddEdit(view_, TabSheet2, "sLogDir", SettingId::LogDir);
  Label10 = AddLabel(TabSheet2, "Label10", QStringLiteral("Log file name"), SettingId::LogFile);
  sLogFile = AddEdit(view_, TabSheet2, "sLogFile", SettingId::LogFile);
  Label11 = AddLabel(TabSheet2, "Label11", QStringLiteral("Max log size (KB)"), SettingId::LogSize);
  sLogSize = AddSpinEdit(view_, TabSheet2, "sLogSize", SettingId::LogSize);
}

void TForm3::buildEmailTab() {
  TabSheet3 = AddTab(PageControl1, "TabSheet3", QStringLiteral("Email"));
  Label15 = AddLabel(TabSheet3, "Label15", QStringLiteral("SMTP server"), SettingId::SmtpHost);
  sSmtpHost = AddEdit(view_, TabSheet3, "sSmtpHost", SettingId::SmtpHost);
  Label20 = AddLabel(TabSheet3, "Label20", QStringLiteral("SMTP port"), SettingId::SmtpPort);
  sSmtpPort = AddSpinEdit(view_, TabSheet3, "sSmtpPort", SettingId::SmtpPort);
  Label17 =
      AddLabel(TabSheet3, "Label17", QStringLiteral("SMTP username"), SettingId::SmtpUsername);
  sSmtpUsername = AddEdit(view_, TabSheet3, "sSmtpUsername", SettingId::SmtpUsername);
  Label19 =
      AddLabel(TabSheet3, "Label19", QStringLiteral("SMTP password"), SettingId::SmtpPassword);
  sSmtpPassword = AddPasswordEdit(view_, TabSheet3, "sSmtpPassword", SettingId::SmtpPassword);
  Label18 = AddLabel(TabSheet3, "Label18", QStringLiteral("Email address"), SettingId::SmtpFrom);
  sSmtpFrom = AddEdit(view_, TabSheet3, "sSmtpFrom", SettingId::SmtpFrom);
  Label16 = AddLabel(TabSheet3, "Label16", QStringLiteral("Email subject"), SettingId::SmtpSubject);
  sSmtpSubject = AddEdit(view_, TabSheet3, "sSmtpSubject", SettingId::SmtpSubject);
  Button3 = AddButton(TabSheet3, "Button3", QStringLiteral("Test"), kTestButtonPlace);
}

void TForm3::buildAboutTab() {
  TabSheet4 = AddTab(PageControl1, "TabSheet4", QStringLiteral("About"));
  RichEdit1 = new QTextEdit(TabSheet4);
  RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
  RichEdit1->setReadOnly(true);
  RichEdit1->setLineWrapMode(QTextEdit::WidgetWidth);
  ShowAboutText(RichEdit1);
  auto* fill = new QVBoxLayout(TabSheet4);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(RichEdit1);
}

void TForm3::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const FrameLayout frame = FrameFor(width(), height());
  PageControl1->setGeometry(ToQRect(frame.pageControl));
  Button1->setGeometry(ToQRect(frame.save));
  Button4->setGeometry(ToQRect(frame.apply));
  Button2->setGeometry(ToQRect(frame.cancel));
}

void TForm3::closeEvent(QCloseEvent* event) {
  // Closing asks the program to end, like Cancel; a running save or test finishes first.
  event->setAccepted(form_.Close());
}

void TForm3::SetServiceWaitLimits(std::chrono::milliseconds wait, std::chrono::milliseconds sleep) {
  form_.SetServiceWaitLimits({wait, sleep});
}

}  // namespace vantrel
