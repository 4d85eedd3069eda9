#pragma once
// PackRecords: removes the "done" records of a record file (read messages
// of "BankMsg.Dat", acknowledged transfers of "Farlink.Dat"). The records
// that are not done keep their order and the file shrinks to them.
//
// The file is rewritten in place, under its exclusive lock, never renamed
// over: Farlink keeps it open for its whole run, and a renamed copy would
// orphan that handle (its later appends would land in the unlinked old file
// and be lost). The kept records go through a copy-back (host/copy_back.h):
// written whole beside the file and committed, then laid over its front and
// the file cut. A stop at any moment loses no kept record and never leaves
// one twice, and whoever next takes the file's lock finishes a pack that a
// stop left half done, before it reads a record.

#include <cstdint>
#include <functional>
#include <span>

#include "host/file.h"

namespace records {

using RecordTest = std::function<bool(std::span<const uint8_t> record)>;

// PackRecords: packs the file as described above; returns how many records
// were removed. A partial record at the end is dropped with the cut; a file
// with nothing to remove is not touched.
uint64_t PackRecords(host::RecordFile& file, const RecordTest& done);

}  // namespace records
