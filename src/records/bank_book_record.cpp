#include "records/bank_book_record.h"

#include "records/identity.h"
#include "records/text.h"

namespace records {

BankBookRecord::Bytes BankBookRecord::Encode() const {
  Bytes bytes{};
  ByteWriter w(bytes);
  w.Bytes(HeaderText);
  w.U8(EndOfTextMark);
  w.U32(OwnerNameHash);
  for (uint16_t v : {Dk, Wk, Dt, Wt, KBal, TBal}) w.U16(v);
  Action.Encode(w);
  Date.Encode(w);
  Time.Encode(w);
  RequireWhole(w.Done(), "BankBookRecord");
  return bytes;
}

BankBookRecord BankBookRecord::Decode(std::span<const uint8_t> bytes) {
  RequireWhole(bytes.size() == kSize, "BankBookRecord");
  BankBookRecord b;
  ByteReader r(bytes);
  r.Bytes(b.HeaderText);
  b.EndOfTextMark = r.U8();
  b.OwnerNameHash = r.U32();
  for (uint16_t* v : {&b.Dk, &b.Wk, &b.Dt, &b.Wt, &b.KBal, &b.TBal}) *v = r.U16();
  b.Action.Decode(r);
  b.Date.Decode(r);
  b.Time.Decode(r);
  RequireWhole(r.Done(), "BankBookRecord");
  return b;
}

std::string BankBookHeaderText() {
  return HeaderText(std::string(ProgramName) + " v" + std::string(VersionText) + " - BankBook Information");
}

}  // namespace records
