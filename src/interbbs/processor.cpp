// The run and its dispatch: the configuration, network list and limits
// read at the start, then the one job the command line names. The jobs
// themselves live beside this file: the home's names (home_names), the
// inbound files (inbound_files), posting (file_posting), the unit
// (inbound_unit), packets (packet_apply) and receipts (receipt_apply).
#include "interbbs/processor.h"

#include <optional>

#include "host/exit.h"
#include "host/path.h"
#include "interbbs/farlink_run.h"
#include "interbbs/file_posting.h"
#include "interbbs/home_names.h"
#include "interbbs/inbound_files.h"
#include "interbbs/inbound_unit.h"
#include "interbbs/network_list.h"
#include "interbbs/packet_apply.h"
#include "interbbs/packet_ledger.h"
#include "interbbs/receipt_apply.h"
#include "msgbase/msg_directory_area.h"
#include "records/configuration_file.h"
#include "records/identity.h"
#include "records/bank_unit.h"
#include "records/limits_file.h"
#include "records/message_file.h"
#include "records/text.h"
#include "records/user_file.h"

namespace interbbs {

namespace {

const std::string kLimitsName = "Limits.cfg";

// Owns the parts of one run and wires them together by reference, so it must stay where it was
// built: a copied or moved Processor would have parts pointing into the old one.
class Processor {
 public:
  // users_ and ledger_ are still empty here. Inbound later assigns to these same objects, so a
  // part holding a reference, as PacketApplier does to ledger_, sees the loaded ledger without
  // being told.
  Processor(host::Clock& clock, ProcessorConsole& console)
      : run_(clock, console),
        inbound_(run_, home_),
        poster_(run_, home_),
        unit_(run_, home_, inbound_, poster_, users_, ledger_),
        packets_(run_, home_, inbound_, poster_, unit_, ledger_),
        receipts_(run_, home_, inbound_, unit_) {}

  // Returns 0 on each path, also when the start fails; harder failures leave through
  // host::IoErrorStop or a thrown host::ProgramExit instead.
  int Run(const std::vector<std::string>& arguments) {
    messages_ = records::MessageWriter::Open(records::MessageFileName);
    if (!StartOfRun()) return 0;
    // Made only now because the log's path comes from the configuration StartOfRun has read.
    run_.log = ProcessorLog(run_.config.LogfilePath.str(), run_.clock);
    std::string argument = arguments.empty() ? std::string() : arguments[0];
    // Capitals serve the comparison only; the packet argument is passed on as typed. ".xfr" may
    // stand anywhere in it, but "inbound" must be the whole word. Anything else does nothing and
    // says nothing, and arguments after the first are ignored.
    std::string capitals = records::Capitals(argument);
    if (arguments.empty()) {
      Banner();
      run_.console.Line(" " + records::DotText + " Nothing to Do! " + records::DotText);
    } else if (capitals.find(".XFR") != std::string::npos) {
      poster_.PostPacketArgument(argument);
    } else if (capitals == "INBOUND") {
      Inbound();
    }
    messages_.Close();
    return 0;
  }

 private:
  // Writes to the console alone, as StartOfRun may show it before the log has been set up.
  void Banner() {
    run_.console.EndLine();
    run_.console.ColourLine(" " + records::DotText + " " + std::string(records::ProgramName) + " v" +
                            std::string(records::VersionText) + "- InterBBS Transaction Processor " + records::DotText);
    run_.console.EndLine();
  }

  // False means the reason is already on the screen and the run ends there. The configuration
  // comes before the search for the own board, which needs its BbsName as well as the network
  // list.
  bool StartOfRun() {
    ProcessorConsole& console = run_.console;
    records::ConfigurationLoad config = records::LoadProcessorConfiguration();
    if (config.state == records::ConfigurationState::kMissing) {
      Banner();
      console.ColourLine(records::ProcessorConfigurationMissingText());
      console.EndLine();
      return false;
    }
    // Shorter than its record: the read fails as any read past the end.
    if (config.state != records::ConfigurationState::kLoaded)
      host::IoErrorStop("read", records::ProcessorConfigurationFileName, 0);
    run_.config = config.record;

    auto list = ReadNetworkList(kNetworkListName);
    if (!list) {
      Banner();
      console.Line(" " + records::DotText + " FARLINK.CFG Can't Be Found In Current Directory " + records::DotText);
      console.EndLine();
      return false;
    }
    run_.list = std::move(*list);
    std::optional<size_t> own = FindOwnBoard(run_.list, run_.config.BbsName.str(), OwnBoardMatch::First);

    records::LimitsLoad limits = records::ReadLimitsFile(kLimitsName);
    // A missing limits file is reported but does not end the start. The table is taken as it came,
    // and CreditPacket stops the program later if it gives no limits for an account's security
    // level.
    if (limits.state == records::LimitsFileState::kMissing) {
      console.ClearScreen();
      console.EndLine();
      console.ColourLine(records::ProcessorLimitsMissingText());
      console.EndLine();
    }
    run_.limits = limits.table;

    // Tested only after the limits are read, so a missing limits file is reported even when the
    // board is not in the list.
    if (!own) {
      Banner();
      console.Line(" " + records::DotText + " Recieving BBS can't be found in FARLINK.CFG " + records::DotText);
      console.EndLine();
      return false;
    }
    run_.own = run_.list.Boards[*own];
    return true;
  }

  // Inbound: every receipt, then every packet, of the inbound directory.
  void Inbound() {
    Banner();
    // Comes before the inbound directory is opened, so without a user file each receipt and packet
    // stays where it is.
    if (!host::FileExists(records::UserFileName)) {
      run_.console.ColourLine(records::DotText + " TOLVANE.DAT UserFile Can't Be Found. " + records::DotText);
      run_.console.EndLine();
      return;
    }
    users_ = records::OpenUserFile(records::UserFileName);
    inbound_.Open(run_.list.InboundDir);
    home_.List();
    { const records::BankUnit finished(&users_, home_.JournalPath(), run_.JournalAnswer()); }
    // Loaded after the block above has finished any journal left by a stopped run, so that ledger
    // entries the journal had still to write are among those read.
    ledger_ = PacketLedger::Load(kLedgerName);
    msgbase::RemoveAbandonedMessages(run_.list.NetmailDir);
    // Needs the loaded ledger, which records what earlier runs had still to post.
    poster_.PostWaiting(ledger_, users_);
    // The lists are taken before any file is handled, so each is handled once.
    for (const std::string& name : host::ListMatching(inbound_.Dir(), "*.RET")) {
      if (HostileName(name)) {
        inbound_.Refuse(name);
        continue;
      }
      receipts_.Apply(name);
    }
    for (const std::string& name : host::ListMatching(inbound_.Dir(), "*.XFR")) {
      // The test comes first because Apply puts the name into its messages and hands it to
      // inbound_.Read.
      if (HostileName(name))
        inbound_.Refuse(name);
      else
        packets_.Apply(name);
      run_.console.EndLine();
    }
    // Apply ends a file with FileDone, not Close, so a unit may still be open after the last
    // packet. It works on users_, which therefore closes after it.
    unit_.Close();
    users_.Close();
  }

  // Members are built in this order, whatever the constructor's list says. Each part takes
  // references to others, so those it uses stand above it and, being destroyed in reverse, outlast
  // it.
  FarlinkRun run_;
  HomeNames home_;
  host::RecordFile users_;
  PacketLedger ledger_;
  records::MessageWriter messages_;
  InboundFiles inbound_;
  FilePoster poster_;
  InboundUnit unit_;
  PacketApplier packets_;
  ReceiptApplier receipts_;
};

}  // namespace

int RunFarlink(const std::vector<std::string>& arguments, host::Clock& clock, ProcessorConsole& console) {
  Processor processor(clock, console);
  int code = processor.Run(arguments);
  // Reached only when Run returns; a host::ProgramExit thrown on the way, as CreditPacket may do,
  // passes it by.
  console.Finish();
  return code;
}

}  // namespace interbbs
