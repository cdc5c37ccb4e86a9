// The note a cabinet's run keeps of the files it extracts only to convert
// them (the cabinet's pulse record file), which it removes again: a run
// that does not get so far (killed outright, cut off by a power loss, or
// kept from removing them) leaves the note behind, and the next run on a
// cabinet of that name tells those files from the user's by it and removes
// them.
//
// The note lies in the folder the files are extracted into (the output
// folder with -d, so that a read-only card holding the cabinet is never
// written): `.NAME.extracted-by-tessival` for the pulse record file NAME. It is
// written through the commit core, and held by its run (platform/
// note_file.h) from the moment the first such file has its name until the
// run has removed them, so a note that no run holds is one a run left
// unfinished. It records each file with its stamp (platform::FileStamp:
// who it is, its size, and the system's own time of its last change): a
// later run removes a file of that name only while it bears that stamp,
// that is, while it is the very file the run made, untouched since. A file
// the user wrote to, replaced, linked or made anew since is the user's and
// stays.
//
// Its text (UTF-8, each line ended by LF): the line "tessival extraction
// note 1", then a line per file: its device, file number, size and change
// stamp as decimal numbers, then its name in the folder, separated
// by single spaces, each byte of the name below 0x21, 0x25 ('%') and 0x7F
// written as "%XX" (two upper-case hexadecimal digits). A file of that name
// in any other form is not a note of this program's, and is left as it is,
// as is one that another user owns (on a system that tells owners apart):
// in a folder where others may add files, a note of theirs must not make a
// run remove the user's own.
#ifndef TESSIVAL_CABINET_EXTRACTION_NOTE_H_
#define TESSIVAL_CABINET_EXTRACTION_NOTE_H_

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/leftover_temporaries.h"
#include "platform/note_file.h"

class CExtractionNote {
 public:
  // What the look at the note that an earlier run left came to: one per
  // file it recorded that the run removed or meant to, or one for the note.
  struct Finding {
    enum class What {
      kRemoved,         // a file the note records, as its run left it: removed
      kNotRemoved,      // such a file, which the system refused to remove
      kNoteInUse,       // another run holds the note: it and its files are left alone
      kNoteNotOurs,     // what bears the note's name is no note of this user's runs: left as it is
      kNoteUnreadable,  // the note cannot be read: left as it is
    };
    What what = What::kRemoved;
    std::string path;    // the file's, or the note's
    std::string reason;  // kNotRemoved, kNoteUnreadable: the system's words
  };

  // The note of the pulse record file `pl1Name` extracted into `folder`
  // (empty, or ending with a separator).
  CExtractionNote(const std::string& folder, const std::string& pl1Name);
  // Lets the note go, leaving it as it stands.
  ~CExtractionNote() = default;
  CExtractionNote(const CExtractionNote&) = delete;
  CExtractionNote& operator=(const CExtractionNote&) = delete;

  const std::string& Path() const { return m_path; }

  // Takes over the note a run that did not finish left, and removes each
  // file it records that still bears the stamp it recorded. A file that
  // changed since, or is gone, is told of no more; one the system refused
  // to remove stays noted.
  std::vector<Finding> ClearEarlierRun();

  // Notes `name` (a name in the folder itself: no folder separator in it),
  // a file this run made only to convert it, as it stands now. False, with the reason in `why`, when the
  // note cannot be written (should the run then not finish, the file stays
  // where no later run tells it from the user's). A note's name that bears
  // something else (ClearEarlierRun told of it) is left alone, and noting
  // is then true.
  bool Note(const std::string& name, std::string& why);
  // The file `name` is gone (this run removed it): it is noted no more, and
  // the note goes with its last file. False (the reason in `why`) when the
  // note could not be written or removed.
  bool Forget(const std::string& name, std::string& why);
  // Whether `name` is noted, for a later run to remove should it stay.
  bool Notes(const std::string& name) const;
  // Lets the note go, leaving it for a later run (a file it notes could
  // not be removed).
  void LetGo() { m_note.LetGo(); }

  // The temporaries that runs which did not finish left of the note, found
  // as it was written, for the caller to tell.
  const std::vector<platform::LeftoverTemporary>& Leftovers() const { return m_note.Leftovers(); }

 private:
  struct Record {
    std::string name;
    platform::FileStamp stamp;
  };
  // Writes the records as the note, or removes it when there are none.
  bool Save(std::string& why);

  std::string m_folder;
  std::string m_path;
  // What the note holds: this run's files, and an earlier run's that could
  // not be removed.
  std::vector<Record> m_records;
  platform::NoteFile m_note;
  // Something that is no note of a finished run bears the note's name:
  // nothing is written there.
  bool m_bNameTaken = false;
  // The note in place holds m_records.
  bool m_bSaved = false;
};

#endif  // TESSIVAL_CABINET_EXTRACTION_NOTE_H_
