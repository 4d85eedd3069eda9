#pragma once
// MessageArea: one message base, whatever its storage. The bank only ever
// builds a message and saves it as new, so only those operations are here.
//
// The virtual functions are declared in the order of the operation table the
// message-base layer has always used (slot numbers in the comments); slots
// for reading, searching, deleting and last-read pointers are never called
// by this system and are left out.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/clock.h"

namespace msgbase {

// NetAddress: a FidoNet address. The system always uses point 0.
struct NetAddress {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;
  friend bool operator==(const NetAddress&, const NetAddress&) = default;
};

// AddressText: "zone:net/node" in decimal, as kludge lines and texts carry it.
std::string AddressText(const NetAddress& a);

// Mail kinds for SetMailKind.
enum class MailKind : uint16_t { Local = 0, Echomail = 1, Netmail = 2 };

class MessageArea {
 public:
  virtual ~MessageArea() = default;                                   // slot 0: Destroy
  virtual void SetAreaPath(std::string_view path) = 0;                // slot 1
  [[nodiscard]] virtual uint16_t OpenStorage() = 0;                   // slot 2: 0 is success
  [[nodiscard]] virtual uint16_t CloseStorage() = 0;                  // slot 3: 0 is success
  virtual void SetDestAddress(const NetAddress& a) = 0;               // slot 8
  virtual void SetOrigAddress(const NetAddress& a) = 0;               // slot 9
  virtual void SetFromName(std::string_view name) = 0;                // slot 10
  virtual void SetToName(std::string_view name) = 0;                  // slot 11
  virtual void SetSubject(std::string_view subject) = 0;              // slot 12
  virtual void SetDateText(std::string_view mm_dd_yy) = 0;            // slot 16
  virtual void SetTimeText(std::string_view hh_mm_ss) = 0;            // slot 17
  virtual void SetLocalFlag(bool on) = 0;                             // slot 18
  virtual void SetReceivedFlag(bool on) = 0;                          // slot 19
  virtual void SetPrivateFlag(bool on) = 0;                           // slot 20
  virtual void SetCrashFlag(bool on) = 0;                             // slot 21
  virtual void SetKillSentFlag(bool on) = 0;                          // slot 22
  virtual void SetSentFlag(bool on) = 0;                              // slot 23
  virtual void SetFileAttachedFlag(bool on) = 0;                      // slot 24
  virtual void AppendLine(std::string_view text) = 0;                 // slot 31
  // slot 32: a control line (starting with byte 1); a plain line unless the
  // format stores kludges apart.
  virtual void AppendKludgeLine(std::string_view text) { AppendLine(text); }
  [[nodiscard]] virtual uint16_t SaveNewMessage() = 0;                // slot 33: 0 is success
  virtual void BeginNewMessage() = 0;                                 // slot 66
  virtual void SetMailKind(MailKind /*kind*/) {}                      // slot 75: for formats that store kinds
  virtual void SetExport(bool /*on*/) {}                            // slot 79: for formats with an exporter
};

// OpenArea: the area named by an area id. The first character, in
// capitals, picks the format (F: a directory of *.MSG files); characters 2
// to 129 are the area path. Any other letter, or storage that will not open,
// gives nothing. The clock stamps saved messages.
std::unique_ptr<MessageArea> OpenArea(std::string_view area_id, host::Clock& clock);

// CloseArea: closes the storage and releases the area; true when closing
// the storage succeeded. False when there is no area.
bool CloseArea(std::unique_ptr<MessageArea>& area);

// DisposeArea: releases the area without closing its storage.
void DisposeArea(std::unique_ptr<MessageArea>& area);

}  // namespace msgbase
