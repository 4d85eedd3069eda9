#pragma once
// Applying an arrived receipt: refused unless it is for this board and
// from a board of the network list; then, in the run's unit, our pending
// transfer it answers acknowledged, a refused transfer paid back whole,
// and the sender told.

#include <string>

#include "interbbs/farlink_run.h"
#include "interbbs/inbound_files.h"
#include "interbbs/inbound_unit.h"
#include "interbbs/transaction_record.h"

namespace interbbs {

class ReceiptApplier {
 public:
  ReceiptApplier(FarlinkRun& run, HomeNames& home, InboundFiles& inbound, InboundUnit& unit)
      : run_(run), home_(home), inbound_(inbound), unit_(unit) {}

  // Apply: one receipt of the inbound, by its name there.
  void Apply(const std::string& name);

 private:
  void SettleReceipt(const std::string& name, const TransactionRecord& receipt);

  FarlinkRun& run_;
  HomeNames& home_;
  InboundFiles& inbound_;
  InboundUnit& unit_;
};

}  // namespace interbbs
