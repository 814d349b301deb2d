#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

// The settings as the service takes them from the store: each value found there, the
// passwords deciphered, and the service's own defaults for the values that are missing.
struct ServiceSettings {
  std::string URLCheck;
  std::string URLUpdate;
  std::string URLUpdate6;
  std::string URLUsername;
  std::string URLPassword;
  std::int32_t CheckInterval = 0;
  std::int32_t CheckForce = 0;  // minutes; the store holds hours
  std::string SmtpHost;
  std::int32_t SmtpPort = 0;
  std::string SmtpUsername;
  std::string SmtpPassword;
  std::string SmtpFrom;
  std::string SmtpSubject;
  std::string LogDir;  // always ends in the folder separator
  std::string LogFile;
  std::int32_t LogSize = 0;
  std::int32_t LogLevel = 0;
  std::string CurrIP;
  std::string CurrIP6;
};

// Reads the store, creating it empty when it is missing. An empty or missing LogDir is the
// temporary path's folder "Vantrel". Throws SettingsError when the store cannot be read or a
// value has the wrong type.
ServiceSettings LoadServiceSettings();

}  // namespace vantrel
