#pragma once
// PackRecords: removes the "done" records of a record file (read messages
// of "BankMsg.Dat", acknowledged transfers of "Farlink.Dat"). The records
// that are not done keep their order and the file shrinks to them.
//
// How, and why this way: the file is compacted in place, in one pass, under
// the file's exclusive lock. Renaming a packed copy over the file would
// orphan the handle that Farlink keeps open for its whole run (its later
// appends would land in the unlinked old file and be lost), so the file
// itself is rewritten. Records are read in blocks from the front; the kept
// ones of a block are written at the write position, which never passes
// the read position. A kept record is therefore always written to its new
// place (at a lower offset, and in ascending order within one write) before
// anything overwrites its old place, so a program stopped at any moment
// never loses a kept record. Left alone, the old place of a moved record
// would still hold a kept copy after such a stop, and the record would
// count twice; so, when a mark is given, the moved records' old places that
// the block's write did not cover are rewritten marked done right after it.
// Only a stop between those two writes can leave a record twice (at most
// one block's moved records), never a lost one; whatever a stop leaves is
// a valid file that the next pack finishes. The file is
// synced before it is cut, so the cut never reaches the disk ahead of the
// records it keeps.

#include <cstdint>
#include <functional>
#include <span>

#include "host/file.h"

namespace records {

using RecordTest = std::function<bool(std::span<const uint8_t> record)>;
using RecordMark = std::function<void(std::span<uint8_t> record)>;

// PackRecords: packs the file as described above; returns how many records
// were removed. mark_done turns a record into one that done() accepts (it
// may be empty; old places are then left as they are). A partial record at
// the end is dropped with the cut; a file with nothing to remove is not
// touched.
uint64_t PackRecords(host::RecordFile& file, const RecordTest& done, const RecordMark& mark_done);

}  // namespace records
