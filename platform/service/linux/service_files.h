#pragma once

namespace vantrel::platform {

// The files `vantrel --install` writes, as the package ships them (packaging/):
// VantrelService.service.in, with its placeholders @VANTREL_EXECUTABLE@ and
// @VANTREL_LOG_DIR@ still in it,
extern const char* const kServiceUnitTemplate;
// vantrel.sysusers, the service's account,
extern const char* const kSysusersText;
// and vantrel.tmpfiles, the folders that account owns.
extern const char* const kTmpfilesText;

}  // namespace vantrel::platform
