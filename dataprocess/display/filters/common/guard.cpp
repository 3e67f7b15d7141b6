#include "common/guard.h"

#include <exception>
#include <memory>

#include "kcl/log.h"
#include "kcl/sehexception.h"

namespace qef {
namespace {

void ReportByKind() {
  try {
    throw;
  } catch (const CKelvo_SEH_Exception&) {
    // The host's fault translation made this one, so the host knows.
  } catch (const std::exception& error) {
    ReportException(error.what());
  } catch (std::exception* error) {
    const std::unique_ptr<std::exception> owned(error);
    ReportException(owned ? owned->what() : "Unknown");
  } catch (...) {
    ReportException("Unknown");
  }
}

}  // namespace

void ReportCurrentException() noexcept {
  try {
    ReportByKind();
  } catch (...) {
    // Not even memory for the report: the failure value alone must tell the host.
  }
}

}  // namespace qef
