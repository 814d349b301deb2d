#pragma once

#include <QDialog>
#include <vector>

#include "admin_core/provider_setup.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace vantrel {

// The provider chooser of the DDNS tab: a provider, the host name, the user name where the
// provider takes one, and the secret, each with what the chosen provider means by it. OK
// hands the choice back; the settings form decides what becomes of it.
class ProviderDialog : public QDialog {
  Q_OBJECT

 public:
  // `providers` must outlive the dialog; `choice` is what it shows to start with.
  ProviderDialog(const std::vector<Provider>& providers, const ProviderChoice& choice,
                 QWidget* parent);

  // What the user gave.
  ProviderChoice Choice() const;

  QComboBox* providerBox;
  QLineEdit* hostEdit;
  QLineEdit* userEdit;
  QLineEdit* secretEdit;
  QLabel* hostHint;
  QLabel* userHint;
  QLabel* secretHint;
  QLabel* noteText;

 private:
  // The fields and their hints as the provider shown takes them.
  void showProvider(int index);

  const std::vector<Provider>& providers_;
};

}  // namespace vantrel
