// Handing files over exactly once. A HandOver claims each file before it is
// handed over and completes it afterwards, on the parts below it: file
// states, machine-wide locks, the held move folder, the move of a held file,
// the work copy and the records of moves across volumes, and the finishing
// of moves that a killed process left.
//
// The protocol, for one run of a program over its files:
//   OpenMoveFolder      (with a move folder) hold it and take its lock;
//   FinishRecordedMoves then finish what a killed run left in it;
//   per file: Claim     its state with writers denied, its lock, and
//                       whether it was handed over already;
//             Started   once the file is handed over (the program started);
//             Complete  hold it, compare it with the claim, move it.
// Every step answers true, or false with a reason: the system's, or one of
// the hand-over's own (kHandOverReason and below), which the program names
// in words of its own.
#pragma once
#include "sg_brieflock.h"
#include "sg_filestate.h"
#include "sg_hashtable.h"
#include "sg_heldfile.h"
#include "sg_machinelock.h"
#include "sg_moverecords.h"
#include "sg_recovery.h"
#include "sg_string.h"
#include "sg_tempfile.h"

// The reasons of a claim or a completion refused on purpose:
// the name ends in a dot or a space, which the system would read as another
// name;
constexpr uint32_t kNameAltered = kHandOverReason | 16;
// a link that a walk met, not one that the user named;
constexpr uint32_t kLinkMetWhileWalking = kHandOverReason | 17;
// this hand-over handed the file over already, under another name
// (FileClaim::EarlierName);
constexpr uint32_t kHandedOverEarlier = kHandOverReason | 18;
// another process holds the file's lock: wait for FileClaim::Lock, then
// ClaimAfterWait;
constexpr uint32_t kClaimedElsewhere = kHandOverReason | 19;
// another process handed the file over while this one waited;
constexpr uint32_t kHandedOverElsewhere = kHandOverReason | 20;
// this hand-over moved a file of this name into the move folder already;
constexpr uint32_t kNameFilledEarlier = kHandOverReason | 21;
// the path is a link: handed over when named, never moved;
constexpr uint32_t kLinkNeverMoved = kHandOverReason | 22;
// the file was changed or replaced between its claim and its completion;
constexpr uint32_t kFileChanged = kHandOverReason | 23;
// the record store is a link (no move across volumes is made without a
// record, and the moves recorded there are not finished);
constexpr uint32_t kStoreIsLink = kHandOverReason | 24;
// the record store cannot be made (its reason: MoveRecords::Ready);
constexpr uint32_t kStoreNotMade = kHandOverReason | 25;
// the move folder named is itself a link;
constexpr uint32_t kMoveFolderIsLink = kHandOverReason | 26;
// another process holds the move folder's lock: wait for MoveFolderLock.
constexpr uint32_t kMoveFolderClaimedElsewhere = kHandOverReason | 27;

// One file from its claim to its completion. The file's lock is held for as
// long as the claim lives.
class FileClaim {
 public:
  FileClaim() = default;
  FileClaim(const FileClaim&) = delete;
  FileClaim& operator=(const FileClaim&) = delete;

  const String& Path() const { return path_; }
  // The file at its claim.
  const FileState& State() const { return state_; }
  // With kHandedOverEarlier: the name it was handed over under.
  const String& EarlierName() const { return earlier_; }
  // With kClaimedElsewhere: the lock that the other process holds.
  MachineLock& Lock() { return lock_; }

 private:
  friend class HandOver;
  String path_;
  FileState state_;
  MachineLock lock_;
  // Brief locks (a scanner's, an indexer's, a helper's that the program
  // left) are waited out within one bound for the whole of the file.
  BriefLockRetry retry_;
  String earlier_;
};

class HandOver {
 public:
  // owner: the name of the program that hands files over, which its
  // machine-wide locks carry; store: where its moves across volumes are
  // recorded (the owner's store of this account).
  HandOver(const wchar_t* owner, const MoveRecords& store);
  HandOver(const HandOver&) = delete;
  HandOver& operator=(const HandOver&) = delete;

  // Holds the move folder for the run and takes its machine-wide lock, so
  // that two runs moving into one folder (by whatever path) never overlap.
  // False with kMoveFolderIsLink for a folder that is itself a link (the
  // caller ends the run); with kMoveFolderClaimedElsewhere while another
  // process holds its lock (wait for MoveFolderLock, which is this
  // process's once the wait succeeds); with the system's reason when it
  // cannot be held: then every Complete fails with that reason.
  bool OpenMoveFolder(const String& folder, uint32_t& error);
  MachineLock& MoveFolderLock() { return folderLock_; }
  bool Moving() const { return !folder_.IsEmpty(); }
  // Once the move folder's lock is this process's: finishes the moves into
  // it that the store records (see FinishInterruptedMoves); finished
  // receives each source deleted. False with kStoreIsLink when the store
  // is a link that holds records of the folder (they are not acted on);
  // with the system's reason when the folder or the store cannot be asked.
  bool FinishRecordedMoves(void (*finished)(const String& source, void* context), void* context,
                           uint32_t& error);

  // Claims the file at path; named tells that the user named it as typed.
  // True when the claim is this process's: the file's state is taken with
  // sharing that denies writers (a file that another program is still
  // writing is refused), its lock taken, and neither the file nor, with a
  // move folder, its name was handed over earlier. Otherwise false with
  // kNameAltered, the system's reason for a file that is gone or held
  // (IsMissingFileError), kLinkMetWhileWalking, kHandedOverEarlier,
  // kClaimedElsewhere or kNameFilledEarlier.
  bool Claim(const String& path, bool named, FileClaim& claim, uint32_t& error);
  // After a wait for claim.Lock() that took it: the file's state taken
  // again. False with kHandedOverElsewhere when another process handed the
  // file over meanwhile (it is gone or another file), with the system's
  // reason, or with kNameFilledEarlier.
  bool ClaimAfterWait(FileClaim& claim, uint32_t& error);
  // The claimed file has been handed over: it is never claimed again under
  // another name (kHandedOverEarlier).
  void Started(const FileClaim& claim);
  // Completes a claimed file that has been handed over: without a move
  // folder nothing is left to do; with one, the file is held, compared with
  // its state at the claim and moved into the folder. False, the file left
  // where it was, with kLinkNeverMoved, the reason the move folder could
  // not be held, the system's reason for a file that cannot be held,
  // kFileChanged, kMoveFolderReplaced, kNameOfAnotherFile, kStoreIsLink,
  // kStoreNotMade, or the system's reason for a move that failed.
  bool Complete(FileClaim& claim, uint32_t& error);

 private:
  // True when the name that path would take in the move folder holds a
  // file that this hand-over has moved there.
  bool FilledEarlier(const String& path) const;

  String owner_;
  const MoveRecords& store_;
  FileStates states_;
  HashTable<String, FileId> handed_;   // paths handed over, by identity
  String folder_;                      // the move folder, from OpenMoveFolder on
  HeldFolder held_;
  uint32_t heldError_ = 0;             // why it could not be held
  MachineLock folderLock_;
  HashTable<bool, FileId> filled_;     // identities of the files moved there
};
