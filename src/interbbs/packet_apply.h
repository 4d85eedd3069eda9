#pragma once
// Applying an arrived packet: refused unless it is for this board, from a
// board of the network list, with an amount that is not negative; then, in
// the run's unit, credited or refused once, its receipt made and the
// ledger noted, exactly once whatever earlier runs left.

#include <cstdint>
#include <string>

#include "interbbs/farlink_run.h"
#include "interbbs/file_posting.h"
#include "interbbs/home_names.h"
#include "interbbs/inbound_files.h"
#include "interbbs/inbound_unit.h"
#include "interbbs/packet_ledger.h"

namespace interbbs {

class PacketApplier {
 public:
  PacketApplier(FarlinkRun& run, HomeNames& home, InboundFiles& inbound, FilePoster& poster, InboundUnit& unit,
                PacketLedger& ledger)
      : run_(run), home_(home), inbound_(inbound), poster_(poster), unit_(unit), ledger_(ledger) {}

  // Apply: one packet of the inbound, by its name there.
  void Apply(const std::string& name);

 private:
  void CreditPacket(const std::string& name, const RecordRead& read);
  void AppliedBefore(const std::string& name, uint64_t index);

  FarlinkRun& run_;
  HomeNames& home_;
  InboundFiles& inbound_;
  FilePoster& poster_;
  InboundUnit& unit_;
  PacketLedger& ledger_;
};

}  // namespace interbbs
