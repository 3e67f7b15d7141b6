#pragma once

#include "platformapi.h"

// A hardware fault that the host's fault translation has turned into an exception. The host has
// dealt with the fault already, so the library catches this without a report and never throws it.
class PLATFORM_API CKelvo_SEH_Exception {};
