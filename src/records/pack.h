#pragma once
// PackRecords: removes the "done" records of a record file (read messages
// of "BankMsg.Dat", acknowledged transfers of "Farlink.Dat"). The records
// that are not done keep their order and the file shrinks to them.
//
// How, and why this way: the file is rewritten in place, under its
// exclusive lock, never renamed over: Farlink keeps it open for its whole
// run, and a renamed copy would orphan that handle (its later appends would
// land in the unlinked old file and be lost). A kept record that moves down
// must be written at its new place and cleared at its old one; no single
// write does both, so a program stopped between the two would leave it
// twice. So the kept records are first written whole to a copy beside the
// file ("<file>.pack", written under a temporary name, synced and renamed:
// the commit), holding the record count it was made from. Then they are
// copied over the front of the file, the old places behind them are marked
// done, the file is synced, the copy is marked "copied", the file is cut
// and the copy removed. The next pack finds a copy left by a stop and
// finishes its work first: an uncopied one is copied again (the records
// appended since it was made lie beyond its count and are never touched);
// a copied one is only removed, what it left being done records that the
// pack then removes. A temporary copy left before the commit is removed.
// So a stop at any moment loses no kept record and never leaves one twice
// once the next pack has run.

#include <cstdint>
#include <functional>
#include <span>

#include "host/file.h"

namespace records {

using RecordTest = std::function<bool(std::span<const uint8_t> record)>;
using RecordMark = std::function<void(std::span<uint8_t> record)>;

// PackRecords: packs the file as described above; returns how many records
// were removed. mark_done turns a record into one that done() accepts (it
// may be empty; then a stop after the copy was made can leave a kept record
// twice). A partial record at the end is dropped with the cut; a file with
// nothing to remove is not touched.
uint64_t PackRecords(host::RecordFile& file, const RecordTest& done, const RecordMark& mark_done);

}  // namespace records
