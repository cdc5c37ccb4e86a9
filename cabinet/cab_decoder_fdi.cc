// The decoder on the system cabinet library (FDI, cabinet.dll). FDI reaches
// files only through the callbacks given to FDICreate: ours read the
// cabinet through a CabinetReader and write each output through the handle
// that CabinetNotify answered, so the library opens no file by name and
// names pass through it as bytes. The extraction travels to the
// notification callback as FDICopy's user value, so extractions on other
// threads are independent; the file callbacks carry none, so the one
// running on this thread is found for an open through s_activeGlue, and
// every handle then knows its own.
#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <fdi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cabinet/cab_decoder.h"
#include "cabinet/cabinet_notify.h"
#include "cabinet/decoder_support.h"
#include "org/system_reason.h"
#include "platform/system_error.h"

namespace {

// The name that our open answers with the cabinet; FDICopy is given it with
// an empty folder, so it is all the library ever opens.
char kCabinetToken[] = "cabinet";
char kNoFolder[] = "";
// FDI seeks with a signed 32-bit offset: a larger cabinet cannot be read.
constexpr uint64_t kMaxCabinetSize = static_cast<uint64_t>(std::numeric_limits<LONG>::max());
// The processor type FDICreate asks for; it only matters on 16-bit systems.
constexpr int kCpuType = cpu80386;
// The answers FDI reads in a notification's result.
constexpr INT_PTR kNotifyAbort = -1;
constexpr INT_PTR kNotifyGoOn = 0;
constexpr INT_PTR kCloseFileDone = TRUE;
constexpr INT_PTR kCloseFileFailed = FALSE;
// What the file callbacks answer on failure, in their result types.
constexpr INT_PTR kNoHandle = -1;
constexpr UINT kTransferFailed = static_cast<UINT>(-1);
constexpr LONG kSeekFailed = -1;

struct Glue;

// A handle given to FDI: the cabinet at a reading position of its own, or
// an output that CabinetNotify opened.
struct GlueHandle {
  enum class Kind { kCabinet, kOutput };
  GlueHandle(Glue* owner, Kind k, const CabinetReader& r) : glue(owner), kind(k), reader(r) {}
  Glue* glue;
  Kind kind;
  CabinetReader reader;
  intptr_t target = kNotifyRefused;  // an output's handle from CabinetNotify
  uint64_t expected = 0;             // an output's stored size
  uint64_t written = 0;
  bool closed = false;
};

struct Glue {
  CabinetContext* context = nullptr;
  const platform::ReadOnlyFile* cabinet = nullptr;
  // Every handle lives until the extraction ends, so that one FDI still
  // holds never dangles.
  std::vector<std::unique_ptr<GlueHandle>> handles;
  // The output being written, until it is complete or abandoned.
  GlueHandle* output = nullptr;
  int readError = 0;          // the system's code for the last failed read of the cabinet
  bool readFailed = false;
  bool writeFailed = false;   // the reason is in the context's m_notifyFailure
  bool notifyRefused = false;  // likewise
  // A file that ended before its stored size: the library reports the end
  // of such a file as it reports a complete one.
  std::string cutShort;
  std::string setRefusal;     // a continuation was asked for
};

thread_local Glue* s_activeGlue = nullptr;

GlueHandle* HandleOf(INT_PTR hf) { return reinterpret_cast<GlueHandle*>(hf); }

GlueHandle* NewHandle(Glue& glue, GlueHandle::Kind kind) {
  const CabinetExtraction* extraction = kind == GlueHandle::Kind::kCabinet ? glue.context->m_pExtraction : nullptr;
  std::unique_ptr<GlueHandle> handle(new (std::nothrow)
                                         GlueHandle(&glue, kind, CabinetReader(*glue.cabinet, extraction)));
  if (!handle) return nullptr;
  glue.handles.push_back(std::move(handle));
  return glue.handles.back().get();
}

// A cut-short output goes, its target untouched.
void AbandonOutput(GlueHandle& handle) {
  if (handle.closed) return;
  handle.closed = true;
  AbandonCabinetTarget(handle.target);
  if (handle.glue->output == &handle) handle.glue->output = nullptr;
}

FNALLOC(GlueAlloc) { return std::malloc(cb); }
FNFREE(GlueFree) { std::free(pv); }

FNOPEN(GlueOpen) {
  (void)pmode;
  Glue* glue = s_activeGlue;
  // Only the cabinet, for reading; another cabinet of a set is not ours.
  if (glue == nullptr || std::strcmp(pszFile, kCabinetToken) != 0 || (oflag & (_O_WRONLY | _O_RDWR)) != 0) {
    return kNoHandle;
  }
  GlueHandle* handle = NewHandle(*glue, GlueHandle::Kind::kCabinet);
  return handle != nullptr ? reinterpret_cast<INT_PTR>(handle) : kNoHandle;
}

FNREAD(GlueRead) {
  GlueHandle* handle = HandleOf(hf);
  if (handle->kind != GlueHandle::Kind::kCabinet || handle->closed) return kTransferFailed;
  size_t got = 0;
  if (!handle->reader.Read(pv, cb, got)) {
    handle->glue->readFailed = true;
    handle->glue->readError = platform::LastErrorCode();
    return kTransferFailed;
  }
  return static_cast<UINT>(got);
}

FNWRITE(GlueWrite) {
  GlueHandle* handle = HandleOf(hf);
  if (handle->kind != GlueHandle::Kind::kOutput || handle->closed) return kTransferFailed;
  if (!WriteCabinetTarget(*handle->glue->context, handle->target, pv, cb)) {
    handle->glue->writeFailed = true;
    return kTransferFailed;
  }
  handle->written += cb;
  return cb;
}

// An output is closed here only when FDI gives it up: a complete one is
// closed by CabinetNotify, after its time and attributes are set.
FNCLOSE(GlueClose) {
  GlueHandle* handle = HandleOf(hf);
  if (handle->kind == GlueHandle::Kind::kOutput) {
    AbandonOutput(*handle);
  } else {
    handle->closed = true;
  }
  return 0;
}

FNSEEK(GlueSeek) {
  GlueHandle* handle = HandleOf(hf);
  if (handle->kind != GlueHandle::Kind::kCabinet || handle->closed) return kSeekFailed;
  CabinetReader::From from;
  switch (seektype) {
    case SEEK_SET:
      from = CabinetReader::From::kStart;
      break;
    case SEEK_CUR:
      from = CabinetReader::From::kCurrent;
      break;
    case SEEK_END:
      from = CabinetReader::From::kEnd;
      break;
    default:
      return kSeekFailed;
  }
  if (!handle->reader.Seek(dist, from) || handle->reader.Position() > kMaxCabinetSize) return kSeekFailed;
  return static_cast<LONG>(handle->reader.Position());
}

CabinetNotification NotificationOf(const FDINOTIFICATION& n) {
  CabinetNotification notification;
  notification.psz1 = n.psz1;
  notification.date = n.date;
  notification.time = n.time;
  notification.attribs = n.attribs;
  return notification;
}

FNFDINOTIFY(GlueNotify) {
  Glue& glue = *static_cast<Glue*>(pfdin->pv);
  CabinetContext& context = *glue.context;
  switch (fdint) {
    case fdintCOPY_FILE: {
      // After a failure nothing more is written: the library goes on to
      // the next file after a refused close.
      if (glue.notifyRefused || !glue.cutShort.empty()) return kNotifyAbort;
      CabinetNotification n = NotificationOf(*pfdin);
      const intptr_t target = CabinetNotify(context, kNotifyCopyFile, n);
      if (target == kNotifyRefused) {
        glue.notifyRefused = true;
        return kNotifyAbort;
      }
      GlueHandle* handle = NewHandle(glue, GlueHandle::Kind::kOutput);
      if (handle == nullptr) {
        AbandonCabinetTarget(target);
        context.m_notifyFailure = {ReasonCode::kOutOfMemory, "out of memory"};
        glue.notifyRefused = true;
        return kNotifyAbort;
      }
      handle->target = target;
      handle->expected = static_cast<uint32_t>(pfdin->cb);
      glue.output = handle;
      return reinterpret_cast<INT_PTR>(handle);
    }
    case fdintCLOSE_FILE_INFO: {
      GlueHandle& handle = *HandleOf(pfdin->hf);
      if (handle.written != handle.expected) {
        glue.cutShort = CabinetTargetName(handle.target);
        AbandonOutput(handle);
        return kCloseFileFailed;
      }
      CabinetNotification n = NotificationOf(*pfdin);
      n.hf = handle.target;
      // CabinetNotify closes the file whatever it answers.
      handle.closed = true;
      glue.output = nullptr;
      if (CabinetNotify(context, kNotifyCloseFileInfo, n) == 1) return kCloseFileDone;
      glue.notifyRefused = true;
      return kCloseFileFailed;
    }
    case fdintNEXT_CABINET:
      // Refused before the copy began; should a cabinet hide that it is
      // part of a set, the next one is not looked for.
      glue.setRefusal = CabinetSetRefusal(nullptr, pfdin->psz1);
      return kNotifyAbort;
    default: {
      CabinetNotification n = NotificationOf(*pfdin);
      CabinetNotify(context, static_cast<int>(fdint), n);
      return kNotifyGoOn;
    }
  }
}

// The library's own error in words.
std::string LibraryErrorText(const ERF& erf) {
  switch (erf.erfOper) {
    case FDIERROR_NOT_A_CABINET:
      return "not a cabinet";
    case FDIERROR_UNKNOWN_CABINET_VERSION:
      return "the cabinet's format version is not known";
    case FDIERROR_CORRUPT_CABINET:
      return "the cabinet is damaged";
    case FDIERROR_ALLOC_FAIL:
      return "out of memory";
    case FDIERROR_BAD_COMPR_TYPE:
      return "the cabinet is damaged (unknown compression)";
    case FDIERROR_MDI_FAIL:
      return "the cabinet is damaged (decompression failed)";
    case FDIERROR_RESERVE_MISMATCH:
      return "the cabinet is damaged (reserved areas do not match)";
    case FDIERROR_WRONG_CABINET:
    case FDIERROR_CABINET_NOT_FOUND:
      return "the cabinet is part of a cabinet set; sets are not extracted";
    default:
      return "the cabinet cannot be decoded (error " + std::to_string(erf.erfOper) + ")";
  }
}

// The library's error, after what our callbacks know of it.
Reason Failure(const Glue& glue, const ERF& erf) {
  if (glue.notifyRefused || glue.writeFailed) return glue.context->m_notifyFailure;
  if (!glue.setRefusal.empty()) return {ReasonCode::kCabinetSet, glue.setRefusal};
  if (glue.readFailed) {
    return {ReasonOfError(glue.readError, ReasonCode::kCannotRead),
            "cannot read the cabinet: " + platform::SystemErrorText(glue.readError)};
  }
  const std::string member = glue.cutShort.empty() ? std::string() : "cannot extract \"" + glue.cutShort + "\": ";
  if (!member.empty() && (erf.erfOper == FDIERROR_NONE || erf.erfOper == FDIERROR_USER_ABORT)) {
    return {ReasonCode::kNotACabinet, member + "the cabinet is damaged (a file is cut short)"};
  }
  if (erf.erfOper == FDIERROR_ALLOC_FAIL) return {ReasonCode::kOutOfMemory, member + LibraryErrorText(erf)};
  if (erf.erfOper == FDIERROR_WRONG_CABINET || erf.erfOper == FDIERROR_CABINET_NOT_FOUND) {
    return {ReasonCode::kCabinetSet, member + LibraryErrorText(erf)};
  }
  return {ReasonCode::kNotACabinet, member + LibraryErrorText(erf)};
}

// Releases the library's context on every way out.
class Context {
 public:
  explicit Context(ERF* erf)
      : m_hfdi(FDICreate(GlueAlloc, GlueFree, GlueOpen, GlueRead, GlueWrite, GlueClose, GlueSeek, kCpuType, erf)) {}
  ~Context() {
    if (m_hfdi != nullptr) FDIDestroy(m_hfdi);
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  HFDI Get() const { return m_hfdi; }

 private:
  HFDI m_hfdi;
};

class ActiveGlue {
 public:
  explicit ActiveGlue(Glue* glue) : m_pPrevious(s_activeGlue) { s_activeGlue = glue; }
  ~ActiveGlue() { s_activeGlue = m_pPrevious; }
  ActiveGlue(const ActiveGlue&) = delete;
  ActiveGlue& operator=(const ActiveGlue&) = delete;

 private:
  Glue* m_pPrevious;
};

// Whether the cabinet is part of a set, from its header: the library's own
// answer (FDICABINETINFO) never tells of a next cabinet. `why` names the set.
bool IsPartOfSet(const platform::ReadOnlyFile& cabinet, Reason& why) {
  std::vector<unsigned char> header(static_cast<size_t>(std::min<uint64_t>(cabinet.Size(), kCabinetSetHeaderRoom)));
  std::string previous;
  std::string next;
  if (!cabinet.ReadAt(0, header.data(), header.size()) ||
      !CabinetSetNames(header.data(), header.size(), previous, next)) {
    return false;
  }
  why = {ReasonCode::kCabinetSet, CabinetSetRefusal(previous.c_str(), next.c_str())};
  return true;
}

}  // namespace

bool DecodeCabinet(const platform::ReadOnlyFile& cabinet, const std::string& path, CabinetContext& context,
                   Reason& why) {
  (void)path;  // the library is handed the token, never the path
  if (cabinet.Size() > kMaxCabinetSize) {
    why = {ReasonCode::kNotACabinet, "the cabinet is larger than 2 GiB, more than the system cabinet library can read"};
    return false;
  }
  Glue glue;
  glue.context = &context;
  glue.cabinet = &cabinet;
  ActiveGlue active(&glue);

  ERF erf{};
  Context fdi(&erf);
  if (fdi.Get() == nullptr) {
    why = erf.erfOper == FDIERROR_ALLOC_FAIL ? Reason{ReasonCode::kOutOfMemory, "out of memory"} : Failure(glue, erf);
    return false;
  }

  const INT_PTR probe = GlueOpen(kCabinetToken, _O_RDONLY | _O_BINARY, 0);
  if (probe == kNoHandle) {
    why = {ReasonCode::kOutOfMemory, "out of memory"};
    return false;
  }
  FDICABINETINFO info{};
  const BOOL isCabinet = FDIIsCabinet(fdi.Get(), probe, &info);
  GlueClose(probe);
  if (!isCabinet) {
    why = glue.readFailed ? Failure(glue, erf) : Reason{ReasonCode::kNotACabinet, "not a cabinet"};
    return false;
  }
  if (IsPartOfSet(cabinet, why)) return false;

  const BOOL copied = FDICopy(fdi.Get(), kCabinetToken, kNoFolder, 0, GlueNotify, nullptr, &glue);
  // A file FDI left open was cut short.
  if (glue.output != nullptr) AbandonOutput(*glue.output);
  // A refused close does not stop every version of the library.
  if (!copied || glue.notifyRefused || !glue.cutShort.empty()) {
    why = Failure(glue, erf);
    return false;
  }
  return true;
}
