#include "admin_qt/provider_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace vantrel {

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

QLabel* AddHint(QFormLayout* form) {
  auto* hint = new QLabel;
  hint->setWordWrap(true);
  form->addRow(QString(), hint);
  return hint;
}

}  // namespace

ProviderDialog::ProviderDialog(const std::vector<Provider>& providers, const ProviderChoice& choice,
                               QWidget* parent)
    : QDialog(parent), providers_(providers) {
  setObjectName(QStringLiteral("ProviderDialog"));
  setWindowTitle(QStringLiteral("Provider"));
  // A dialog is a window of its own and takes no font from its parent unless told.
  if (parent != nullptr) setFont(parent->font());
  auto* form = new QFormLayout(this);

  providerBox = new QComboBox;
  for (const Provider& provider : providers_) providerBox->addItem(Text(provider.name));
  form->addRow(QStringLiteral("Provider"), providerBox);
  hostEdit = new QLineEdit(Text(choice.host));
  form->addRow(QStringLiteral("Host name"), hostEdit);
  hostHint = AddHint(form);
  userEdit = new QLineEdit(Text(choice.user));
  form->addRow(QStringLiteral("User name"), userEdit);
  userHint = AddHint(form);
  secretEdit = new QLineEdit(Text(choice.secret));
  secretEdit->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("Password"), secretEdit);
  secretHint = AddHint(form);
  noteText = new QLabel;
  noteText->setWordWrap(true);
  form->addRow(noteText);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  form->addRow(buttons);
  // Wide enough for a URL-long hint on two lines, not more.
  setMinimumWidth(420);

  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(providerBox, &QComboBox::currentIndexChanged, this, &ProviderDialog::showProvider);
  const int first = choice.provider < providers_.size() ? static_cast<int>(choice.provider) : 0;
  providerBox->setCurrentIndex(first);
  showProvider(first);
}

void ProviderDialog::showProvider(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= providers_.size()) return;
  const Provider& provider = providers_[static_cast<std::size_t>(index)];
  hostEdit->setEnabled(provider.TakesHost());
  hostHint->setText(provider.TakesHost() ? Text(provider.host)
                                         : QStringLiteral("This provider takes no host name."));
  userEdit->setEnabled(provider.TakesUser());
  userHint->setText(provider.TakesUser() ? Text(provider.login)
                    : provider.BasicAuthentication()
                        ? QStringLiteral("The host name is the user name.")
                        : QStringLiteral("No user name: the secret goes into the URL."));
  secretHint->setText(Text(provider.secret));
  noteText->setText(Text(provider.note));
  noteText->setVisible(!provider.note.empty());
}

ProviderChoice ProviderDialog::Choice() const {
  const auto index = static_cast<std::size_t>(std::max(providerBox->currentIndex(), 0));
  if (index >= providers_.size()) return {index, {}, {}, {}};
  const Provider& provider = providers_[index];
  // A field the provider does not take counts as empty, whatever it still shows.
  return {index, provider.TakesHost() ? hostEdit->text().toStdString() : std::string(),
          provider.TakesUser() ? userEdit->text().toStdString() : std::string(),
          secretEdit->text().toStdString()};
}

}  // namespace vantrel
