// The decoder on libmspack. libmspack reaches files only through the
// mspack_system given to it; ours reads the cabinet through a CabinetReader
// and writes each output through the handle that CabinetNotify answered, so
// no file is opened by the library itself.
#include <mspack.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "cabinet/cab_decoder.h"
#include "cabinet/cabinet_notify.h"
#include "cabinet/decoder_support.h"
#include "cabinet/dos_date_time.h"
#include "org/system_reason.h"
#include "platform/system_error.h"

namespace {

// The name handed to the library for the output file of the current
// extract(); our open() answers it with the pending handle. Stored names
// never reach the library's open().
constexpr const char kOutputToken[] = "\x01output";
// Room for one message of the library (they are single short lines).
constexpr size_t kMessageCapacity = 512;

struct GlueSystem;

struct GlueFile {
  mspack_file base;  // first: the library sees only this
  GlueSystem* system = nullptr;
  bool isOutput = false;
  CabinetReader input;
  intptr_t output = -1;

  GlueFile(GlueSystem* glue, const CabinetReader& reader) : system(glue), input(reader) {}
};

struct GlueSystem {
  mspack_system base;  // first: the library hands back its address
  CabinetContext* context = nullptr;
  const platform::ReadOnlyFile* cabinet = nullptr;
  const char* cabinetName = nullptr;
  intptr_t pendingOutput = -1;
  std::string lastMessage;  // the library's last message
  int readErrno = 0;        // errno of the last failed read of the cabinet
  bool writeFailed = false;  // the reason is in the context's m_notifyFailure
};

// The library reports some messages with no file, so nothing of ours comes
// with them to tell whose they are: the extraction running on this thread
// is found here.
thread_local GlueSystem* s_activeGlue = nullptr;

GlueSystem* GlueOf(mspack_system* self) { return reinterpret_cast<GlueSystem*>(self); }
GlueFile* FileOf(mspack_file* file) { return reinterpret_cast<GlueFile*>(file); }

mspack_file* GlueOpen(mspack_system* self, const char* filename, int mode) {
  GlueSystem* glue = GlueOf(self);
  GlueFile* file = nullptr;
  if (mode == MSPACK_SYS_OPEN_READ && std::strcmp(filename, glue->cabinetName) == 0) {
    file = new (std::nothrow) GlueFile(glue, CabinetReader(*glue->cabinet, glue->context->m_pExtraction));
  } else if (mode == MSPACK_SYS_OPEN_WRITE && std::strcmp(filename, kOutputToken) == 0 &&
             glue->pendingOutput != -1) {
    file = new (std::nothrow) GlueFile(glue, CabinetReader(*glue->cabinet, nullptr));
    if (file != nullptr) {
      file->isOutput = true;
      file->output = glue->pendingOutput;
    }
  } else {
    // Another cabinet of a set, or anything else: not ours to open.
    errno = ENOENT;
  }
  return file ? &file->base : nullptr;
}

// The output handle stays open: CabinetNotify closes it once the file is
// complete, after setting its time and attributes.
void GlueClose(mspack_file* file) { delete FileOf(file); }

int GlueRead(mspack_file* handle, void* buffer, int bytes) {
  GlueFile* file = FileOf(handle);
  if (file->isOutput || bytes < 0) return -1;
  size_t got = 0;
  if (!file->input.Read(buffer, static_cast<size_t>(bytes), got)) {
    file->system->readErrno = errno;
    return -1;
  }
  return static_cast<int>(got);
}

int GlueWrite(mspack_file* handle, void* buffer, int bytes) {
  GlueFile* file = FileOf(handle);
  if (!file->isOutput || bytes < 0) return -1;
  if (!WriteCabinetTarget(*file->system->context, file->output, buffer, static_cast<size_t>(bytes))) {
    file->system->writeFailed = true;
    return -1;
  }
  return bytes;
}

int GlueSeek(mspack_file* handle, off_t offset, int mode) {
  GlueFile* file = FileOf(handle);
  if (file->isOutput) return -1;
  CabinetReader::From from;
  switch (mode) {
    case MSPACK_SYS_SEEK_START:
      from = CabinetReader::From::kStart;
      break;
    case MSPACK_SYS_SEEK_CUR:
      from = CabinetReader::From::kCurrent;
      break;
    case MSPACK_SYS_SEEK_END:
      from = CabinetReader::From::kEnd;
      break;
    default:
      return -1;
  }
  return file->input.Seek(static_cast<int64_t>(offset), from) ? 0 : -1;
}

off_t GlueTell(mspack_file* handle) {
  GlueFile* file = FileOf(handle);
  return file->isOutput ? -1 : static_cast<off_t>(file->input.Position());
}

void GlueMessage(mspack_file* file, const char* format, ...) {
  GlueSystem* glue = file != nullptr ? FileOf(file)->system : s_activeGlue;
  if (glue == nullptr) return;
  char text[kMessageCapacity];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  glue->lastMessage = text;
}

void* GlueAlloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
void GlueFree(void* p) { std::free(p); }
void GlueCopy(void* src, void* dest, size_t bytes) { std::memcpy(dest, src, bytes); }

// The library's error code in words, with what it said about it.
Reason DecoderError(const GlueSystem& glue, int code) {
  std::string text;
  ReasonCode reason = ReasonCode::kNotACabinet;
  switch (code) {
    case MSPACK_ERR_SIGNATURE:
      return {reason, "not a cabinet"};
    case MSPACK_ERR_OPEN:
    case MSPACK_ERR_READ:
    case MSPACK_ERR_SEEK:
      if (glue.readErrno != 0) {
        return {ReasonOfError(glue.readErrno, ReasonCode::kCannotRead),
                "cannot read the cabinet: " + platform::SystemErrorText(glue.readErrno)};
      }
      // Every read that failed without a system error ran into the end.
      text = "not a cabinet, or a cabinet cut short";
      break;
    case MSPACK_ERR_NOMEMORY:
      reason = ReasonCode::kOutOfMemory;
      text = "out of memory";
      break;
    case MSPACK_ERR_DATAFORMAT:
      text = "the cabinet is damaged";
      break;
    case MSPACK_ERR_CHECKSUM:
      text = "the cabinet is damaged (checksum mismatch)";
      break;
    case MSPACK_ERR_DECRUNCH:
      text = "the cabinet is damaged (decompression failed)";
      break;
    default:
      text = "the cabinet cannot be decoded (error " + std::to_string(code) + ")";
      break;
  }
  if (!glue.lastMessage.empty()) text += ": " + glue.lastMessage;
  return {reason, text};
}

uint16_t DosDate(const mscabd_file& f) {
  return static_cast<uint16_t>(((f.date_y - kDosEpochYear) << kDosYearShift) | (f.date_m << kDosMonthShift) |
                               f.date_d);
}

uint16_t DosTime(const mscabd_file& f) {
  return static_cast<uint16_t>((f.time_h << kDosHourShift) | (f.time_m << kDosMinuteShift) |
                               (f.time_s / kDosSecondsPerUnit));
}

// Releases the library's objects on every way out.
class Decompressor {
 public:
  explicit Decompressor(mspack_system* system) : m_pDecoder(mspack_create_cab_decompressor(system)) {}
  ~Decompressor() {
    if (m_pCabinet != nullptr) m_pDecoder->close(m_pDecoder, m_pCabinet);
    if (m_pDecoder != nullptr) mspack_destroy_cab_decompressor(m_pDecoder);
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  mscab_decompressor* m_pDecoder;
  mscabd_cabinet* m_pCabinet = nullptr;
};

class ActiveGlue {
 public:
  explicit ActiveGlue(GlueSystem* glue) : m_pPrevious(s_activeGlue) { s_activeGlue = glue; }
  ~ActiveGlue() { s_activeGlue = m_pPrevious; }
  ActiveGlue(const ActiveGlue&) = delete;
  ActiveGlue& operator=(const ActiveGlue&) = delete;

 private:
  GlueSystem* m_pPrevious;
};

}  // namespace

bool DecodeCabinet(const platform::ReadOnlyFile& cabinet, const std::string& path, CabinetContext& context,
                   Reason& why) {
  int selfTest = MSPACK_ERR_OK;
  MSPACK_SYS_SELFTEST(selfTest);
  if (selfTest != MSPACK_ERR_OK) {
    why = {ReasonCode::kNotACabinet, "the cabinet library does not match this program"};
    return false;
  }

  GlueSystem glue{};
  glue.base = mspack_system{GlueOpen, GlueClose, GlueRead, GlueWrite, GlueSeek, GlueTell,
                            GlueMessage, GlueAlloc, GlueFree, GlueCopy, nullptr};
  glue.context = &context;
  glue.cabinet = &cabinet;
  glue.cabinetName = path.c_str();
  ActiveGlue active(&glue);

  Decompressor d(&glue.base);
  if (d.m_pDecoder == nullptr) {
    why = {ReasonCode::kOutOfMemory, "out of memory"};
    return false;
  }
  d.m_pCabinet = d.m_pDecoder->open(d.m_pDecoder, path.c_str());
  if (d.m_pCabinet == nullptr) {
    why = DecoderError(glue, d.m_pDecoder->last_error(d.m_pDecoder));
    return false;
  }
  const mscabd_cabinet& cab = *d.m_pCabinet;
  if ((cab.flags & (MSCAB_HDR_PREVCAB | MSCAB_HDR_NEXTCAB)) != 0) {
    why = {ReasonCode::kCabinetSet, CabinetSetRefusal((cab.flags & MSCAB_HDR_PREVCAB) != 0 ? cab.prevname : nullptr,
                                                      (cab.flags & MSCAB_HDR_NEXTCAB) != 0 ? cab.nextname : nullptr)};
    return false;
  }

  for (mscabd_file* file = cab.files; file != nullptr; file = file->next) {
    CabinetNotification n;
    n.psz1 = file->filename;
    n.date = DosDate(*file);
    n.time = DosTime(*file);
    n.attribs = static_cast<uint16_t>(file->attribs);
    const intptr_t hf = CabinetNotify(context, kNotifyCopyFile, n);
    if (hf == kNotifyRefused) {
      why = context.m_notifyFailure;
      return false;
    }
    glue.pendingOutput = hf;
    glue.lastMessage.clear();
    const int rc = d.m_pDecoder->extract(d.m_pDecoder, file, kOutputToken);
    glue.pendingOutput = -1;
    if (rc != MSPACK_ERR_OK) {
      if (glue.writeFailed) {
        why = context.m_notifyFailure;
      } else {
        why = DecoderError(glue, rc);
        why.text = "cannot extract \"" + CabinetTargetName(hf) + "\": " + why.text;
      }
      AbandonCabinetTarget(hf);
      return false;
    }
    n.hf = hf;
    if (CabinetNotify(context, kNotifyCloseFileInfo, n) != 1) {
      why = context.m_notifyFailure;
      return false;
    }
  }
  return true;
}
