// placeholder until built
#include "platform/smtp_client.h"
