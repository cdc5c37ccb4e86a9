/*
 * Turns the caller's options into the CabinetContext that the decoder and CabinetNotify share,
 * then runs the decoder. Each Extract overload fills in what its caller left out and passes on to
 * the next; the last expects a cabinet already held.
 */
#include "cabinet/cabinet.h"

#include "cabinet/cab_decoder.h"
#include "cabinet/cabinet_notify.h"
#include "core/path_parts.h"
#include "org/system_reason.h"
#include "platform/read_only_file.h"
#include "platform/system_error.h"

bool CCabinet::Hold(platform::ReadOnlyFile& cabinet, const std::string& path, Reason& why) {
  if (cabinet.Open(path, platform::Sharing::kExclusive)) return true;
  // Taken before anything else, since a later system call could overwrite it.
  const int error = platform::LastErrorCode();
  if (error == platform::FileInUseErrorCode()) {
    why = {ReasonCode::kLocked,
           "the cabinet is in use by another run (it is locked); try again once that run has finished"};
  } else {
    why = {ReasonOfError(error, ReasonCode::kCannotRead),
           "cannot open the cabinet: " + platform::SystemErrorText(error)};
  }
  return false;
}

bool CCabinet::Extract(const std::string& path, Reason& why) { return Extract(path, ConversionOptions{}, why); }

bool CCabinet::Extract(const std::string& path, const ConversionOptions& options, Reason& why) {
  platform::ReadOnlyFile cabinet;
  if (!Hold(cabinet, path, why)) return false;
  // Its callbacks stay empty, so no created file is kept armed and the list of files is dropped on
  // return.
  CabinetExtraction extraction;
  return Extract(cabinet, path, options, extraction, why);
}

bool CCabinet::Extract(const platform::ReadOnlyFile& cabinet, const std::string& path, const ConversionOptions& options,
                       CabinetExtraction& extraction, Reason& why) {
  CabinetContext context;
  if (!options.outputFolder.empty()) {
    // Below the output folder by the cabinet's path, or in it.
    context.m_destFolder =
        options.relative ? std::string(FolderPartOf(options.Placed(path))) : options.outputFolder;
  } else {
    // For "in/a.cab" this is "in/".
    context.m_destFolder = std::string(FolderPartOf(path));
  }
  std::string reason;
  // Comes before decoding, so an encoding that cannot be opened fails with no file extracted.
  if (!context.m_names.Open(options.nameEncoding, reason)) {
    why = {ReasonCode::kStoredNameRefused, reason};
    return false;
  }
  context.m_cabinetIdentity = cabinet.Identity();
  context.m_bReplaceDiffering = options.force;
  context.m_reservedNames = options.reservedNames;
  // Borrowed, and needed before decoding: CopyFile and CloseFileInfo dereference it unchecked.
  context.m_pExtraction = &extraction;
  return DecodeCabinet(cabinet, path, context, why);
}
