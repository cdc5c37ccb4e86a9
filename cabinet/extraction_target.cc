#include "cabinet/extraction_target.h"

#include <cstdint>
#include <string_view>

#include "platform/run_outputs.h"

namespace {

using platform::Found;
using File = platform::TargetFile;

// A name that a file takes between "it is free" and the rename, or one
// swapped for another file between the look and the open, sends the commit
// back to look again; after this many rounds it gives up.
constexpr int kCommitRounds = 3;

enum class Comparison { kSame, kDifferent, kFailed };

// Compares the bytes of two files from their starts.
Comparison SameBytes(File::Reader& a, File::Reader& b) {
  int64_t sizeA = 0;
  int64_t sizeB = 0;
  if (!a.Size(sizeA) || !b.Size(sizeB)) return Comparison::kFailed;
  if (sizeA != sizeB) return Comparison::kDifferent;
  for (;;) {
    std::string_view pieceA;
    std::string_view pieceB;
    if (!a.Next(pieceA) || !b.Next(pieceB)) return Comparison::kFailed;
    if (pieceA != pieceB) return Comparison::kDifferent;
    if (pieceA.size() < File::Reader::kPieceSize) return Comparison::kSame;
  }
}

}  // namespace

ExtractionTarget::OpenResult ExtractionTarget::Open(const std::string& folder, const std::string& relativePath,
                                                    const platform::FileIdentity& mustNotBe) {
  m_bExistingReadOnly = false;
  m_mustNotBe = mustNotBe;
  m_existing = m_placed = platform::FileIdentity{};
  switch (m_file.Reach(folder, relativePath)) {
    case File::ReachResult::kReached:
      break;
    case File::ReachResult::kIsLink:
      return OpenResult::kIsLink;
    case File::ReachResult::kFailed:
      return OpenResult::kFailed;
  }

  // Refusals that no bytes of the stored file can change come before it is
  // written; a file at the name is compared once the new one is complete.
  const File::Look seen = m_file.LookAtTarget();
  OpenResult refusal = OpenResult::kOpened;
  switch (seen.found) {
    case Found::kNothing:
      break;
    case Found::kLink:
      refusal = OpenResult::kIsLink;
      break;
    case Found::kFolder:  // the look left what making a file there says
    case Found::kError:
      refusal = OpenResult::kFailed;
      break;
    case Found::kOther:
      refusal = OpenResult::kNotRegular;
      break;
    case Found::kRegular:
      m_existing = seen.identity;
      if (seen.identity.SameAs(mustNotBe)) refusal = OpenResult::kIsProtected;
      break;
  }
  if (refusal == OpenResult::kOpened && !m_file.CreateTemporary(seen)) refusal = OpenResult::kFailed;
  if (refusal != OpenResult::kOpened) static_cast<void>(m_file.Abandon());
  return refusal;
}

ExtractionTarget::CommitResult ExtractionTarget::Commit(bool replaceDiffering, platform::RemoveOnInterrupt* armTarget) {
  const CommitResult result = m_file.EndWriting() ? PutInPlace(replaceDiffering, armTarget) : CommitResult::kFailed;
  static_cast<void>(m_file.Abandon());
  return result;
}

ExtractionTarget::CommitResult ExtractionTarget::PutInPlace(bool replaceDiffering,
                                                            platform::RemoveOnInterrupt* armTarget) {
  for (int round = 0; round < kCommitRounds; ++round) {
    const File::Look seen = m_file.LookAtTarget();
    switch (seen.found) {
      case Found::kNothing:
        break;
      case Found::kLink:
        return CommitResult::kIsLink;
      case Found::kFolder:  // the look left what making a file there says
      case Found::kError:
        return CommitResult::kFailed;
      case Found::kOther:
        return CommitResult::kNotRegular;
      case Found::kRegular:
        if (seen.identity.SameAs(m_mustNotBe)) return CommitResult::kIsProtected;
        break;
    }
    if (seen.found == Found::kNothing) {
      const File::PlaceResult placed = m_file.PlaceNew(armTarget);
      if (placed == File::PlaceResult::kNameTaken) continue;  // taken meanwhile: look at what took it
      if (placed == File::PlaceResult::kFailed) return CommitResult::kFailed;
      m_placed = m_file.WrittenIdentity();
      platform::NoteOutputOfThisRun(m_placed);
      return CommitResult::kCreated;
    }

    File::Reader existing;
    File::Look opened;
    switch (m_file.OpenExisting(seen, existing, opened)) {
      case File::OpenResult::kOpened:
        break;
      case File::OpenResult::kGone:     // the name is free again
      case File::OpenResult::kSwapped:  // another file between the look and the open
        continue;
      case File::OpenResult::kIsLink:
        return CommitResult::kIsLink;
      case File::OpenResult::kFailed:
        return CommitResult::kCannotCompare;
    }
    File::Reader written;
    if (!m_file.ReadWritten(written)) return CommitResult::kFailed;
    const Comparison same = SameBytes(existing, written);
    existing.Close();
    written.Close();
    if (same == Comparison::kFailed) return CommitResult::kCannotCompare;
    m_bExistingReadOnly = opened.readOnly;
    if (same == Comparison::kSame) {
      m_placed = opened.identity;
      return CommitResult::kIdentical;
    }
    // A read-only file is kept as the read-only file it is meant to be (a
    // recording its owner protected), whatever is asked.
    if (!replaceDiffering || opened.readOnly) return CommitResult::kDiffers;
    if (platform::IsOutputOfThisRun(opened.identity)) return CommitResult::kWrittenThisRun;
    if (!m_file.Replace(opened)) return CommitResult::kFailed;
    m_placed = m_file.WrittenIdentity();
    platform::NoteOutputOfThisRun(m_placed);
    return CommitResult::kReplaced;
  }
  return CommitResult::kFailed;
}
