// The cabinet decoder: recognises a cabinet, decompresses each of its files
// and reports them through CabinetNotify (cabinet/cabinet_notify.h), which
// decides where they go. Every file it writes is opened by CabinetNotify.
// POSIX builds decode with libmspack (cab_decoder_mspack.cc), Windows
// builds with the system cabinet library (cab_decoder_fdi.cc); both read
// MSZIP, LZX, Quantum and stored folders. Stored names reach CabinetNotify
// as the cabinet's bytes, with its attributes.
#ifndef TESSIVAL_CABINET_CAB_DECODER_H_
#define TESSIVAL_CABINET_CAB_DECODER_H_

#include <string>

#include "cabinet/cabinet_notify.h"
#include "platform/read_only_file.h"

// Decodes the cabinet read from `cabinet` (opened by the caller, who set up
// `context` for it), reporting each file to CabinetNotify with `context`.
// `path` names it in messages. True when it is a cabinet and every file of
// it is in place; false, with the reason in `why`, otherwise. Files put in
// place before a failure stay; the one being written is removed. A cabinet
// that is part of a set (files continued from or into another cabinet) is
// refused before anything is written; the other cabinets are not looked for.
// A Windows build refuses a cabinet file past 2 GiB, which the system
// library cannot seek in.
bool DecodeCabinet(const platform::ReadOnlyFile& cabinet, const std::string& path, CabinetContext& context,
                   Reason& why);

#endif  // TESSIVAL_CABINET_CAB_DECODER_H_
