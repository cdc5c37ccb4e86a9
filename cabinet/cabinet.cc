#include "cabinet/cabinet.h"

#include "cabinet/cab_decoder.h"
#include "cabinet/cabinet_notify.h"
#include "platform/read_only_file.h"
#include "platform/system_error.h"

namespace {

constexpr char kSeparator = '/';

}  // namespace

bool CCabinet::Extract(const std::string& path, std::string* why) {
  std::string reason;
  platform::ReadOnlyFile cabinet;
  bool ok = cabinet.Open(path, platform::Sharing::kShared);
  if (!ok) {
    reason = "cannot open the cabinet: " + platform::LastErrorText();
  } else {
    const size_t slash = path.rfind(kSeparator);
    CabinetContext context;
    context.m_destFolder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    context.m_cabinetIdentity = cabinet.Identity();
    ok = DecodeCabinet(cabinet, path, context, reason);
  }
  if (!ok && why != nullptr) *why = reason;
  return ok;
}
