// Handing files over exactly once: the claim of each file and its
// completion.
#include "sg_handover.h"

#include "sg_fileid.h"
#include "sg_paths.h"

namespace {

constexpr int kHandedBuckets = 81;
constexpr int kFilledBuckets = 81;

}  // namespace

HandOver::HandOver(const wchar_t* owner, const MoveRecords& store)
    : owner_(owner), store_(store), handed_(kHandedBuckets), filled_(kFilledBuckets) {}

bool HandOver::OpenMoveFolder(const String& folder, uint32_t& error) {
  folder_ = folder;
  if (!held_.Hold(folder, heldError_)) {
    error = heldError_;
    return false;
  }
  if (held_.IsLink()) {
    error = kMoveFolderIsLink;
    return false;
  }
  if (folderLock_.TryTake(IdentityLockName(owner_.TextW(), L"move", held_.Id()), error)) return true;
  error = kMoveFolderClaimedElsewhere;
  return false;
}

bool HandOver::FinishRecordedMoves(void (*finished)(const String& source, void* context),
                                   void* context, uint32_t& error) {
  if (store_.IsLink()) {
    // Listing acts on nothing; what a linked store says is nobody's record.
    Vector<String> records;
    if (store_.List(held_.Id(), records, error) && records.Count() > 0) {
      error = kStoreIsLink;
      return false;
    }
  }
  return FinishInterruptedMoves(folder_, store_, finished, context, error);
}

bool HandOver::Claim(const String& path, bool named, FileClaim& claim, uint32_t& error) {
  claim.path_ = path;
  if (PathHasAlteredPart(path)) {
    error = kNameAltered;
    return false;
  }
  if (!states_.Of(path, claim.state_, error, true, &claim.retry_)) return false;
  if (claim.state_.linked && !named) {
    error = kLinkMetWhileWalking;
    return false;
  }
  if (const String* earlier = handed_.Find(claim.state_.id)) {
    claim.earlier_ = *earlier;
    error = kHandedOverEarlier;
    return false;
  }
  // Held from now until the claim ends, after the move: another process
  // that meets the same file meanwhile waits, then finds it gone or handed
  // over.
  if (!claim.lock_.TryTake(IdentityLockName(owner_.TextW(), L"file", claim.state_.id), error)) {
    error = kClaimedElsewhere;
    return false;
  }
  if (FilledEarlier(path)) {
    error = kNameFilledEarlier;
    return false;
  }
  error = 0;
  return true;
}

bool HandOver::ClaimAfterWait(FileClaim& claim, uint32_t& error) {
  FileState now;
  const bool there = states_.Of(claim.path_, now, error, true);
  if ((!there && IsMissingFileError(error)) || (there && now.id != claim.state_.id)) {
    error = kHandedOverElsewhere;
    return false;
  }
  if (!there) return false;
  claim.state_ = now;
  if (FilledEarlier(claim.path_)) {
    error = kNameFilledEarlier;
    return false;
  }
  error = 0;
  return true;
}

void HandOver::Started(const FileClaim& claim) { handed_.SetAndGrow(claim.state_.id, claim.path_); }

bool HandOver::Complete(FileClaim& claim, uint32_t& error) {
  error = 0;
  if (!Moving()) return true;
  // Moving a link would take what it leads to out of its folder, or copy
  // and delete it.
  if (claim.state_.linked) {
    error = kLinkNeverMoved;
    return false;
  }
  if (!held_.Held()) {
    error = heldError_;
    return false;
  }
  HeldFile held;
  held.RetryBriefLocks(claim.retry_);
  // A file bound for another volume is read through its hold.
  if (held_.OnOtherVolumeThan(claim.state_.id)) held.HoldForCopying();
  if (!held.Hold(claim.path_, claim.state_, error)) return false;
  if (held.State() != claim.state_) {
    error = kFileChanged;
    return false;
  }
  FileId placed;
  if (!held.MoveInto(held_, &store_, placed, error)) {
    if (held.StoreRefused()) error = store_.IsLink() ? kStoreIsLink : kStoreNotMade;
    return false;
  }
  filled_.SetAndGrow(placed, true);
  return true;
}

bool HandOver::FilledEarlier(const String& path) const {
  if (!Moving()) return false;
  FileId id;
  uint32_t error = 0;
  return FileIdOf(JoinPaths(folder_, NamePart(path)), id, error) && filled_.Find(id) != nullptr;
}
