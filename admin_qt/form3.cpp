#include "admin_qt/form3.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "common/settings_table.h"
#include "admin_qt/about_text.h"
#include "admin_qt/window_icon.h"

namespace vantrel {

using namespace std::chrono_literals;

namespace {

// The window as designed; the page control and the buttons keep their distances to the
// right and bottom edges when it is resized.
constexpr int kClientWidth = 459;
constexpr int kClientHeight = 311;
constexpr QRect kPageControl(8, 8, 443, 257);
constexpr QRect kSaveButton(192, 278, 75, 25);
constexpr QRect kApplyButton(284, 278, 75, 25);
constexpr QRect kCancelButton(376, 278, 75, 25);

// Columns and rows inside a tab.
constexpr int kLabelLeft = 18;
constexpr int kControlLeft = 128;
constexpr int kWideEdit = 291;
constexpr int kNarrowEdit = 185;
constexpr int kRowHeight = 21;

constexpr int RowTop(int row) { return 24 + 32 * row; }

QWidget* AddTab(QTabWidget* pages, const char* name, const QString& caption) {
  auto* tab = new QWidget;
  tab->setObjectName(QString::fromLatin1(name));
  pages->addTab(tab, caption);
  return tab;
}

QLabel* AddLabel(QWidget* tab, const char* name, const QString& caption, int left, int row) {
  auto* label = new QLabel(caption, tab);
  label->setObjectName(QString::fromLatin1(name));
  label->move(left, RowTop(row) + 4);
  label->adjustSize();
  return label;
}

QLineEdit* AddEdit(QWidget* tab, const char* name, int width, int row) {
  auto* edit = new QLineEdit(tab);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(kControlLeft, RowTop(row), width, kRowHeight);
  return edit;
}

QLineEdit* AddPasswordEdit(QWidget* tab, const char* name, int row) {
  QLineEdit* edit = AddEdit(tab, name, kNarrowEdit, row);
  edit->setEchoMode(QLineEdit::Password);
  edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"
  return edit;
}

QSpinBox* AddSpinEdit(QWidget* tab, const char* name, SettingId shown, int left, int width,
                      int row) {
  auto* spin = new QSpinBox(tab);
  spin->setObjectName(QString::fromLatin1(name));
  spin->setRange(0, 99999);
  spin->setValue(Setting(shown).consoleNumber);
  spin->setGeometry(left, RowTop(row), width, kRowHeight);
  return spin;
}

QPushButton* AddButton(QWidget* parent, const char* name, const QString& caption, QRect at) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  // Enter presses the button that has the focus, as Space does.
  button->setAutoDefault(true);
  button->setGeometry(at);
  return button;
}

}  // namespace

TForm3::TForm3(MessageBoxes& messages, QWidget* parent) : QWidget(parent), face_(messages, this) {
  buildWindow();
  loadSettings();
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
  resize(kClientWidth, kClientHeight);
  // Smaller, the buttons would slide over the tabs.
  setMinimumSize(kClientWidth, kClientHeight);

  // The keyboard order is the order of creation: Save, Cancel, the page control with the
  // controls of each tab from top to bottom, Apply.
  Button1 = AddButton(this, "Button1", QStringLiteral("Save"), kSaveButton);
  Button2 = AddButton(this, "Button2", QStringLiteral("Cancel"), kCancelButton);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->setGeometry(kPageControl);
  buildDdnsTab();
  buildLoggingTab();
  buildEmailTab();
  buildAboutTab();
  PageControl1->setCurrentIndex(0);
  Button4 = AddButton(this, "Button4", QStringLiteral("Apply"), kApplyButton);

  connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TForm3::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TForm3::Button4Click);
}

void TForm3::buildDdnsTab() {
  TabSheet1 = AddTab(PageControl1, "TabSheet1", QStringLiteral("DDNS API"));
  Label1 = AddLabel(TabSheet1, "Label1", QStringLiteral("External check URL"), kLabelLeft, 0);
  sURLCheck = AddEdit(TabSheet1, "sURLCheck", kWideEdit, 0);
  Label2 = AddLabel(TabSheet1, "Label2", QStringLiteral("IPv4 update URL"), kLabelLeft, 1);
  sURLUpdate = AddEdit(TabSheet1, "sURLUpdate", kWideEdit, 1);
  Label3 = AddLabel(TabSheet1, "Label3", QStringLiteral("IPv6 update URL"), kLabelLeft, 2);
  sURLUpdate6 = AddEdit(TabSheet1, "sURLUpdate6", kWideEdit, 2);
  Label4 = AddLabel(TabSheet1, "Label4", QStringLiteral("Username"), kLabelLeft, 3);
  sURLUsername = AddEdit(TabSheet1, "sURLUsername", kNarrowEdit, 3);
  Label5 = AddLabel(TabSheet1, "Label5", QStringLiteral("Password"), kLabelLeft, 4);
  sURLPassword = AddPasswordEdit(TabSheet1, "sURLPassword", 4);
  Label6 = AddLabel(TabSheet1, "Label6", QStringLiteral("Check interval (mins)"), kLabelLeft, 5);
  sCheckInterval =
      AddSpinEdit(TabSheet1, "sCheckInterval", SettingId::CheckInterval, kControlLeft, 51, 5);
  Label7 = AddLabel(TabSheet1, "Label7", QStringLiteral("Force update (hrs)"), 196, 5);
  sCheckForce = AddSpinEdit(TabSheet1, "sCheckForce", SettingId::CheckForce, 292, 51, 5);
}

void TForm3::buildLoggingTab() {
  TabSheet2 = AddTab(PageControl1, "TabSheet2", QStringLiteral("Logging"));
  Label8 = AddLabel(TabSheet2, "Label8", QStringLiteral("Log detail"), kLabelLeft, 0);
  ComboBox1 = new QComboBox(TabSheet2);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setEditable(true);
  // Typed text never becomes a fifth item: the level table has four.
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  ComboBox1->addItems({QStringLiteral("None"), QStringLiteral("Basic"), QStringLiteral("Verbose"),
                       QStringLiteral("Debug")});
  ComboBox1->setCurrentIndex(0);
  ComboBox1->setGeometry(kControlLeft, RowTop(0), 109, kRowHeight);
  Label9 = AddLabel(TabSheet2, "Label9", QStringLiteral("Log directory"), kLabelLeft, 1);
  sLogDir = AddEdit(TabSheet2, "sLogDir", kWideEdit, 1);
  Label10 = AddLabel(TabSheet2, "Label10", QStringLiteral("Log file name"), kLabelLeft, 2);
  sLogFile = AddEdit(TabSheet2, "sLogFile", kWideEdit, 2);
  Label11 = AddLabel(TabSheet2, "Label11", QStringLiteral("Max log size (KB)"), kLabelLeft, 3);
  sLogSize = AddSpinEdit(TabSheet2, "sLogSize", SettingId::LogSize, kControlLeft, 61, 3);
}

void TForm3::buildEmailTab() {
  TabSheet3 = AddTab(PageControl1, "TabSheet3", QStringLiteral("Email"));
  Label15 = AddLabel(TabSheet3, "Label15", QStringLiteral("SMTP server"), kLabelLeft, 0);
  sSmtpHost = AddEdit(TabSheet3, "sSmtpHost", kWideEdit, 0);
  Label20 = AddLabel(TabSheet3, "Label20", QStringLiteral("SMTP port"), kLabelLeft, 1);
  sSmtpPort = AddSpinEdit(TabSheet3, "sSmtpPort", SettingId::SmtpPort, kControlLeft, 61, 1);
  Label17 = AddLabel(TabSheet3, "Label17", QStringLiteral("SMTP username"), kLabelLeft, 2);
  sSmtpUsername = AddEdit(TabSheet3, "sSmtpUsername", kNarrowEdit, 2);
  Label19 = AddLabel(TabSheet3, "Label19", QStringLiteral("SMTP password"), kLabelLeft, 3);
  sSmtpPassword = AddPasswordEdit(TabSheet3, "sSmtpPassword", 3);
  Label18 = AddLabel(TabSheet3, "Label18", QStringLiteral("Email address"), kLabelLeft, 4);
  sSmtpFrom = AddEdit(TabSheet3, "sSmtpFrom", kWideEdit, 4);
  Label16 = AddLabel(TabSheet3, "Label16", QStringLiteral("Email subject"), kLabelLeft, 5);
  sSmtpSubject = AddEdit(TabSheet3, "sSmtpSubject", kWideEdit, 5);
  // On the password row, but last in the keyboard order.
  Button3 = AddButton(TabSheet3, "Button3", QStringLiteral("Test"), QRect(344, 118, 75, 25));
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
  const int grow_x = width() - kClientWidth;
  const int grow_y = height() - kClientHeight;
  PageControl1->setGeometry(kPageControl.adjusted(0, 0, grow_x, grow_y));
  Button1->move(kSaveButton.topLeft() + QPoint(grow_x, grow_y));
  Button4->move(kApplyButton.topLeft() + QPoint(grow_x, grow_y));
  Button2->move(kCancelButton.topLeft() + QPoint(grow_x, grow_y));
}

void TForm3::closeEvent(QCloseEvent* event) {
  // Closing asks the program to end, like Cancel; a running save or test finishes first.
  termination_.Request();
  if (termination_.Held()) {
    event->ignore();
  } else {
    event->accept();
  }
}

void TForm3::Button1Click() {
  if (saveSettings()) termination_.Request();
}

void TForm3::Button4Click() { saveSettings(); }

void TForm3::Button2Click() { termination_.Request(); }

void TForm3::SaveSettings() { saveSettings(); }

void TForm3::SetServiceWaitLimits(std::chrono::milliseconds wait, std::chrono::milliseconds sleep) {
  service_wait_limits_ = {wait, sleep};
}

}  // namespace vantrel
