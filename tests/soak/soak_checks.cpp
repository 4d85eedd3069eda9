/*
 * Settles whether a finished soak kept its books. CheckAndReport gathers three independent
 * accounts of the run: the nodes' journals, the figures of the network, and the files both boards
 * hold at the end. It reduces them to signed amounts and tallies by kind, then compares them check
 * by check, writing one line for each. Later checks build on earlier results: the pending records
 * yield the amount in flight, which both the transfer and the conservation checks need. A failed
 * check does not stop the ones after it, and a failed conservation adds a search account by
 * account for where the difference lies.
 */
#include "soak/soak_checks.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "e2e/interbbs_boards.h"
#include "support/temp_dir.h"

namespace soak {

namespace {

namespace fs = std::filesystem;

// Empty fields between separators are kept, but std::getline yields nothing after a final
// separator, so "posted" followed by a tab and no text gives one field, not two. An empty line
// gives no fields. The field counts tested in ReadJournals depend on this.
std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, separator);) fields.push_back(f);
  return fields;
}

// Opened as binary so that CR LF line ends look the same on every platform; the CR is taken off
// here, or the regexes that end in "$" would not match. A file that can't be opened gives no
// lines, the same as an empty one. A last line without a line end is still returned.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The one form in which names are compared here, since journals, accounts and log may differ in
// case. The cast to unsigned char is needed because std::toupper is undefined for negative values,
// which a plain char above 127 can have.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Both units of an amount, signed so that differences can be shown.
struct Amount {
  int64_t minutes = 0, kbytes = 0;
  Amount& operator+=(const Amount& o) {
    minutes += o.minutes;
    kbytes += o.kbytes;
    return *this;
  }
  // Takes its left side by value and returns a new Amount. There is no -= here, so callers that
  // subtract in place assign the result back.
  friend Amount operator-(Amount a, const Amount& b) { return {a.minutes - b.minutes, a.kbytes - b.kbytes}; }
  friend bool operator==(const Amount&, const Amount&) = default;
};

// What the nodes' journals say.
struct Journals {
  // "dropped" counts the sessions that ended by a drop, "drops" the separate drop lines of the
  // journals. They are reported on different lines and not compared.
  int sessions = 0, quit = 0, dropped = 0, stuck = 0, drops = 0;
  // Net over the sessions: a deposit makes it larger, a withdrawal smaller, so it may be negative.
  Amount taken;        // from the sessions' allowance into the bank
  Amount purchases;    // made by the purchases (created or destroyed)
  std::map<std::string, Amount> purchases_by;  // by caller, in capitals
  std::vector<std::string> exit_pairs;  // sessions whose exit-file pairs disagree
  // Names as the journals spell them; the accounts check puts them in capitals.
  std::set<std::string> callers;        // reached the main menu
  // One entry for each posted line, while "seen" is a set, as a note may be shown more than once
  // and only whether it was shown matters.
  std::vector<std::string> posted;
  std::set<std::string> seen;
  std::map<std::string, int> done;
  std::vector<std::string> problems;
};

// Adds up the lines of every journal in one pass, so the order of the paths has no effect on the
// sums. The first field picks the kind and the number of fields must fit it; other lines are
// passed over. std::stoll throws on a field that is not a number.
Journals ReadJournals(const std::vector<std::string>& paths) {
  Journals j;
  for (const std::string& path : paths) {
    for (const std::string& line : Lines(path)) {
      const std::vector<std::string> f = Split(line, '\t');
      if (f.empty()) continue;
      const std::string& kind = f[0];
      if (kind == "session" && f.size() == 9) {
        ++j.sessions;
        // Fields 2 and 3 are the minutes and kbytes left before the session, 4 and 5 those after
        // it. With 60 minutes before and 45 after, 15 went into the bank; with 60 and 70, minus 10
        // did.
        const int64_t minutes_before = std::stoll(f[2]), kbytes_before = std::stoll(f[3]);
        const int64_t minutes_after = std::stoll(f[4]), kbytes_after = std::stoll(f[5]);
        j.taken += {minutes_before - minutes_after, kbytes_before - kbytes_after};
        // The drop files start with 0 minutes used and 0 kbytes today.
        if (std::stoll(f[6]) != minutes_before - minutes_after || std::stoll(f[7]) != kbytes_before - kbytes_after)
          j.exit_pairs.push_back(f[1] + " (time left " + f[2] + " -> " + f[4] + ", minutes used 0 -> " + f[6] +
                                 "; kbytes left " + f[3] + " -> " + f[5] + ", kbytes today 0 -> " + f[7] + ")");
        // Any ending other than "quit" or "drop" counts as stuck, and one stuck session is enough
        // to fail the sessions line.
        if (f[8] == "quit") ++j.quit;
        else if (f[8] == "drop") ++j.dropped;
        else ++j.stuck;
      } else if (kind == "purchase" && f.size() == 4) {
        j.purchases += {std::stoll(f[2]), std::stoll(f[3])};
        j.purchases_by[Upper(f[1])] += {std::stoll(f[2]), std::stoll(f[3])};
      } else if (kind == "account" && f.size() == 2) {
        j.callers.insert(f[1]);
      } else if (kind == "posted" && f.size() == 2) {
        j.posted.push_back(f[1]);
      } else if (kind == "seen" && f.size() == 2) {
        j.seen.insert(f[1]);
      } else if (kind == "done" && f.size() == 2) {
        ++j.done[f[1]];
      } else if (kind == "drop") {
        ++j.drops;
      } else if (kind == "problem" && f.size() >= 2) {
        j.problems.push_back(f[1]);
      }
    }
  }
  return j;
}

// A count and a sum of one kind of line or entry.
struct Tally {
  int count = 0;
  Amount sum;
  // An empty Amount counts a line whose text carries no figures and leaves the sum as it was.
  void Add(Amount a) {
    ++count;
    sum += a;
  }
  friend bool operator==(const Tally&, const Tally&) = default;
};

// What the activity log of board A says, by kind of money-moving line.
std::map<std::string, Tally> ReadLog(const Board& board) {
  // The patterns are tied to the exact wording of the log, including the final full stop. A change
  // of wording there shows up as entries without log lines.
  static const std::regex kDeposit(" deposited ([0-9]+) (minutes|kbytes)\\.$");
  static const std::regex kWithdrawal(" withdrew ([0-9]+) (minutes|kbytes)\\.$");
  static const std::regex kTransfer(" Transferred ([0-9]+) (minutes|kbytes) to ");
  static const std::regex kInterBbs(" - InterBBS (Time|Kbyte) Transaction processed to ");
  static const std::regex kAmounts("^> \\.\\.\\. \\(([0-9]+) mins\\) \\(([0-9]+) kbytes\\)\\.$");
  // The keys are the bank book's action names where one log line matches one kind of entry.
  // Transfers are split into local and interBBS, and the amounts of all robberies share one key,
  // because the amounts line does not say which robbery it belongs to.
  std::map<std::string, Tally> log;
  std::smatch m;
  auto amount = [&](const std::string& unit, const std::string& number) {
    const int64_t v = std::stoll(number);
    return unit == "minutes" ? Amount{v, 0} : Amount{0, v};
  };
  // The order of the tests matters for robberies: the lines about the bank are matched by their
  // endings first, since " successfully robbed " and " failed to rob " also occur in them and
  // would count them as ROB-U or FAIL-U.
  for (const std::string& line : Lines(board.home + "TOLVANE.LOG")) {
    if (std::regex_search(line, m, kDeposit)) {
      log[m[2] == "minutes" ? "DEP-T" : "DEP-K"].Add(amount(m[2], m[1]));
    } else if (std::regex_search(line, m, kWithdrawal)) {
      log[m[2] == "minutes" ? "WD-T" : "WD-K"].Add(amount(m[2], m[1]));
    } else if (std::regex_search(line, m, kTransfer)) {
      log[m[2] == "minutes" ? "local TRANS-T" : "local TRANS-K"].Add(amount(m[2], m[1]));
    } else if (std::regex_search(line, m, kInterBbs)) {
      // The interBBS line names only the unit, so only the count is of use; CheckAndReport takes
      // the amounts from the records that were sent.
      log[m[1] == "Time" ? "interBBS TRANS-T" : "interBBS TRANS-K"].Add({});
    } else if (std::regex_search(line, m, kAmounts)) {
      log["robbery amounts"].Add({std::stoll(m[1]), std::stoll(m[2])});
    } else if (line.ends_with(" successfully robbed the bank!")) {
      log["ROB-B"].Add({});
    } else if (line.ends_with(" failed to rob the bank!")) {
      log["FAIL-B"].Add({});
    } else if (line.find(" successfully robbed ") != std::string::npos) {
      log["ROB-U"].Add({});
    } else if (line.find(" failed to rob ") != std::string::npos) {
      log["FAIL-U"].Add({});
    }
  }
  return log;
}

// Each action adds one side of its entry: deposits and successful robberies the deposit fields,
// everything else the withdrawal fields. Both sides come out positive, so a FAIL-B entry with wt =
// 30 adds 30 minutes, and whoever needs a net figure has to subtract.
std::map<std::string, Tally> TallyBankBook(const std::vector<BankBookEntry>& book) {
  std::map<std::string, Tally> t;
  for (const BankBookEntry& e : book) {
    const Amount in{e.dt, e.dk}, out{e.wt, e.wk};
    if (e.action == "DEP-T" || e.action == "DEP-K" || e.action == "ROB-U" || e.action == "ROB-B")
      t[e.action].Add(in);
    else
      t[e.action].Add(out);
  }
  return t;
}

// The sums are 64 bits wide although each balance has 16, so adding up many full accounts does not
// wrap.
Amount Sum(const std::vector<AccountRecord>& accounts) {
  Amount a;
  for (const AccountRecord& r : accounts) a += {r.time, r.kbytes};
  return a;
}
Amount Sum(const std::vector<AccountSeed>& accounts) {
  Amount a;
  for (const AccountSeed& r : accounts) a += {r.time, r.kbytes};
  return a;
}

std::string Figures(const Amount& a) {
  return std::to_string(a.minutes) + " minutes, " + std::to_string(a.kbytes) + " kbytes";
}

// OffTheirBooks: the accounts whose balances differ from their books: the
// start, the bank book entries of their owner, what the log says others
// did to them (robberies, local transfers), their purchases, and what
// farlink credited or paid back. A diagnosis for a failed conservation;
// it pairs each robbery line with the amounts line after it, which
// another node's line may separate, so it is no invariant of its own.
std::vector<std::string> OffTheirBooks(const Boards& boards, const Journals& j, const NetworkFigures& net,
                                       const std::vector<AccountRecord>& a_end,
                                       const std::vector<AccountRecord>& b_end,
                                       const std::set<std::string>& held_receipts) {
  // What each account should hold, built up from zero by the steps below and compared with the
  // real balances only at the end.
  std::map<std::string, Amount> a, b;  // by name in capitals
  for (const AccountSeed& s : boards.a_accounts) a[Upper(s.name)] += {s.time, s.kbytes};
  for (const AccountSeed& s : boards.b_accounts) b[Upper(s.name)] += {s.time, s.kbytes};
  // A bank book entry holds only the hash of its owner's name, so the names are found by hashing
  // those of the accounts. An owner without an account gets a key of the form "hash N", which the
  // comparison then reports as books without an account.
  std::map<uint32_t, std::string> owners;
  for (const AccountRecord& r : a_end) owners[interbbs_e2e::NameHash(Upper(r.name))] = Upper(r.name);
  for (const BankBookEntry& e : ReadBankBook(boards.a)) {
    Amount& books = a[owners.count(e.owner) ? owners[e.owner] : "hash " + std::to_string(e.owner)];
    books += {e.dt, e.dk};
    books = books - Amount{e.wt, e.wk};
  }
  static const std::regex kRobbery(" - .* (successfully robbed|failed to rob) (.*)$");
  static const std::regex kAmounts("^> \\.\\.\\. \\(([0-9]+) mins\\) \\(([0-9]+) kbytes\\)\\.$");
  static const std::regex kTransfer(" Transferred ([0-9]+) (minutes|kbytes) to (.*)$");
  const std::vector<std::string> log = Lines(boards.a.home + "TOLVANE.LOG");
  std::smatch m, n;
  // The bank book covers the one who acted; this loop adds the other side, which only the log
  // names. A transfer adds to its recipient. A successful robbery takes the amount from the
  // victim, a failed one pays it to him. Robberies of the bank are skipped, since no account is
  // the victim.
  for (size_t i = 0; i < log.size(); ++i) {
    if (std::regex_search(log[i], m, kTransfer)) {
      const int64_t v = std::stoll(m[1]);
      a[Upper(m[3])] += m[2] == "minutes" ? Amount{v, 0} : Amount{0, v};
    } else if (std::regex_search(log[i], m, kRobbery) && m[2] != "the bank!" && i + 1 < log.size() &&
               std::regex_search(log[i + 1], n, kAmounts)) {
      const Amount taken{std::stoll(n[1]), std::stoll(n[2])};
      Amount& victim = a[Upper(m[2])];
      victim = m[1] == "successfully robbed" ? victim - taken : (victim += taken, victim);
    }
  }
  for (const auto& [name, bought] : j.purchases_by) a[name] += bought;
  // A refusing receipt pays the amount back to the sender, whose TRANS entry took it off above.
  // One still held at A has paid nothing yet and is left out, or the sender's books would be too
  // high by that amount.
  for (const auto& [bytes, r] : net.receipts)
    if (r.accepted == 0 && !held_receipts.count(bytes)) a[Upper(r.to_user)] += {r.minutes, r.kbytes};
  // A credit carries one amount and a flag for its unit, so it changes either the minutes or the
  // kbytes.
  for (const NetworkFigures::Credit& c : net.credit_list)
    b[Upper(c.name)] += c.minutes ? Amount{static_cast<int64_t>(c.amount), 0} : Amount{0, static_cast<int64_t>(c.amount)};
  std::vector<std::string> off;
  // Each account found takes its name out of the books, so what is left over at the end belongs to
  // no account, and is reported unless it is zero. A second account of the same name is compared
  // with empty books. The maps are used up by this, so it has to come last.
  auto compare = [&](std::map<std::string, Amount>& books, const std::vector<AccountRecord>& end,
                     const std::string& board) {
    for (const AccountRecord& r : end) {
      const Amount held{r.time, r.kbytes};
      const Amount want = books[Upper(r.name)];
      books.erase(Upper(r.name));
      if (!(held == want))
        off.push_back(r.name + " on " + board + " holds " + Figures(held) + ", its books say " + Figures(want));
    }
    for (const auto& [name, want] : books)
      if (!(want == Amount{})) off.push_back(name + " on " + board + " has books of " + Figures(want) + " but no account");
  };
  compare(a, a_end, "A");
  compare(b, b_end, "B");
  return off;
}

// Holds the stream by reference, so the stream must outlive it. Its count is of failed lines, not
// of the faults listed on them: a ledger line with four faults counts as one.
class Report {
 public:
  explicit Report(std::ostream& out) : out_(out) {}
  // Line: one figure line; a failed one is marked and counted.
  void Line(const std::string& name, bool ok, const std::string& figures, const std::string& why = "") {
    out_ << name << ": " << figures;
    if (!ok) {
      out_ << " -- FAILED" << (why.empty() ? "" : ": " + why);
      ++failed_;
    }
    out_ << "\n";
  }
  int failed() const { return failed_; }

 private:
  std::ostream& out_;
  int failed_ = 0;
};

// Keeps a badly failed run readable: seven items with the default limit give the first five and
// then "; and 2 more". No items give an empty string, which Report::Line prints as a failure
// without a reason.
std::string Join(const std::vector<std::string>& items, size_t most = 5) {
  std::string s;
  for (size_t i = 0; i < items.size() && i < most; ++i) s += (i ? "; " : "") + items[i];
  if (items.size() > most) s += "; and " + std::to_string(items.size() - most) + " more";
  return s;
}

}  // namespace

// To be called when the nodes have ended and the network has been drained: it reads the boards'
// files as their final state and takes a transfer still pending as stuck. Returns true only if no
// line failed. The reasons are put together even when a check holds, but are printed only for a
// failed one.
bool CheckAndReport(const SoakRun& run, const Boards& boards, const Network& network, std::ostream& out) {
  Report report(out);
  const Journals j = ReadJournals(run.journals);
  const NetworkFigures& net = network.Figures();

  out << "seed: " << run.seed << " (replay: scripts/soak " << run.seconds << " " << run.nodes << " --seed "
      << run.seed << ")\n";

  // Problems from the journals, from the nodes and from the network all land on the sessions line,
  // so any one of them fails the run even if every balance is right.
  std::vector<std::string> problems = j.problems;
  problems.insert(problems.end(), run.node_failures.begin(), run.node_failures.end());
  problems.insert(problems.end(), net.failures.begin(), net.failures.end());
  report.Line("sessions", j.stuck == 0 && problems.empty(),
              std::to_string(j.sessions) + " (" + std::to_string(j.quit) + " quit, " + std::to_string(j.dropped) +
                  " dropped, " + std::to_string(j.stuck) + " stuck), " + std::to_string(j.callers.size()) +
                  " callers",
              Join(problems));

  int transactions = 0;
  std::string kinds;
  for (const auto& [kind, n] : j.done) {
    transactions += n;
    kinds += (kinds.empty() ? "" : ", ") + kind + " " + std::to_string(n);
  }
  // This line and the next are for information and cannot fail; they show how much work the run
  // did.
  report.Line("transactions", true, std::to_string(transactions) + " (" + kinds + ")");
  report.Line("drops", true, std::to_string(j.drops));

  // Every data file is a whole number of records.
  std::vector<std::string> partial = PartialFiles(boards.a);
  for (const std::string& p : PartialFiles(boards.b)) partial.push_back(p);
  report.Line("records", partial.empty(), partial.empty() ? "every data file is whole records" : Join(partial));

  // No account vanished, none came twice, and none came from nowhere. A
  // caller whose line dropped at his first call may or may not have an
  // account, but never two.
  const std::vector<AccountRecord> a_accounts = ReadAccounts(boards.a), b_accounts = ReadAccounts(boards.b);
  std::vector<std::string> account_faults;
  // Names in "must" need exactly one account, names in "may" at most one. A name in both is judged
  // by the stricter rule alone, because the insert into "known" fails the second time. An account
  // whose name is in neither set is reported as never a caller.
  auto check_accounts = [&](const std::vector<AccountRecord>& held, const std::set<std::string>& must,
                            const std::set<std::string>& may, const std::string& board) {
    std::map<std::string, int> count;
    for (const AccountRecord& r : held) ++count[Upper(r.name)];
    std::set<std::string> known;
    for (const std::string& name : must) {
      known.insert(Upper(name));
      if (count[Upper(name)] != 1)
        account_faults.push_back(name + " on " + board + " " + std::to_string(count[Upper(name)]) + " times");
    }
    for (const std::string& name : may) {
      if (known.insert(Upper(name)).second && count[Upper(name)] > 1)
        account_faults.push_back(name + " on " + board + " " + std::to_string(count[Upper(name)]) + " times");
    }
    for (const auto& [name, n] : count)
      if (n > 0 && !known.count(name)) account_faults.push_back(name + " on " + board + " was never a caller");
  };
  // Reaching the main menu is what proves that a caller has an account, so those callers join the
  // accounts written at the start. All other listed callers are only allowed one.
  std::set<std::string> a_must = j.callers, a_may;
  for (const AccountSeed& s : boards.a_accounts) a_must.insert(s.name);
  for (const auto& node : boards.callers)
    for (const Caller& c : node) a_may.insert(c.name);
  // Nobody calls board B, so its accounts must be just those it began with.
  std::set<std::string> b_must;
  for (const AccountSeed& s : boards.b_accounts) b_must.insert(s.name);
  check_accounts(a_accounts, a_must, a_may, "A");
  check_accounts(b_accounts, b_must, {}, "B");
  report.Line("accounts", account_faults.empty(),
              std::to_string(a_accounts.size()) + " on A, " + std::to_string(b_accounts.size()) + " on B, " +
                  (account_faults.empty() ? "none vanished" : "some wrong"),
              Join(account_faults));

  // Every bank book entry has its log line and every money-moving log line
  // its entry, with the same amounts.
  const std::vector<BankBookEntry> book = ReadBankBook(boards.a);
  const std::map<std::string, Tally> entries = TallyBankBook(book);
  std::map<std::string, Tally> log = ReadLog(boards.a);
  Amount sent_amount;
  for (const auto& [bytes, r] : network.Sent()) sent_amount += {r.minutes, r.kbytes};
  // A kind that never occurred reads as zero of zero, so it agrees with the other side if it is
  // absent there too. Looking it up with find also leaves the maps unchanged.
  auto get = [](const std::map<std::string, Tally>& m, const std::string& k) {
    auto it = m.find(k);
    return it == m.end() ? Tally{} : it->second;
  };
  std::vector<std::string> ledger_faults;
  // Deposits and withdrawals are compared by count and sum. Robberies are compared by count only,
  // as their amounts stand on a log line of their own that doesn't tell the kind; their total is
  // compared further down.
  for (const char* action : {"DEP-T", "DEP-K", "WD-T", "WD-K", "ROB-U", "FAIL-U", "ROB-B", "FAIL-B"}) {
    const Tally e = get(entries, action), l = get(log, action);
    const bool amounts_logged = std::string(action).starts_with("DEP") || std::string(action).starts_with("WD");
    if (e.count != l.count || (amounts_logged && !(e.sum == l.sum)))
      ledger_faults.push_back(std::string(action) + ": " + std::to_string(e.count) + " entries of " +
                              Figures(e.sum) + ", " + std::to_string(l.count) + " log lines" +
                              (amounts_logged ? " of " + Figures(l.sum) : ""));
  }
  // A TRANS entry is either a local or an interBBS transfer, so the two log counts are added. The
  // amounts come from two places: if local lines add up to 60 minutes and the records sent to 40,
  // the TRANS-T entries must come to 100.
  for (const char* unit : {"T", "K"}) {
    const std::string action = std::string("TRANS-") + unit;
    const Tally e = get(entries, action), local = get(log, "local " + action), far = get(log, "interBBS " + action);
    Amount expected = local.sum;
    expected += unit == std::string("T") ? Amount{sent_amount.minutes, 0} : Amount{0, sent_amount.kbytes};
    if (e.count != local.count + far.count || !(e.sum == expected))
      ledger_faults.push_back(action + ": " + std::to_string(e.count) + " entries of " + Figures(e.sum) + ", " +
                              std::to_string(local.count) + " local and " + std::to_string(far.count) +
                              " interBBS log lines of " + Figures(expected));
  }
  // Successes and failures are added, not netted, because the amounts lines in the log are all
  // positive too.
  Amount robbed;
  for (const char* action : {"ROB-U", "FAIL-U", "ROB-B", "FAIL-B"}) robbed += get(entries, action).sum;
  if (!(robbed == get(log, "robbery amounts").sum))
    ledger_faults.push_back("robberies: entries of " + Figures(robbed) + ", log lines of " +
                            Figures(get(log, "robbery amounts").sum));
  // The sessions' allowance moved exactly by the deposits and withdrawals
  // in the bank book: an entry without its change to the exit file, or a
  // change without its entry, shows here.
  const Amount booked = Amount{get(entries, "DEP-T").sum.minutes - get(entries, "WD-T").sum.minutes,
                               get(entries, "DEP-K").sum.kbytes - get(entries, "WD-K").sum.kbytes};
  // For example, deposits of 30 minutes and withdrawals of 10 make 20 in the book, so the sessions
  // together must have ended with 20 minutes less than they started with.
  if (!(booked == j.taken))
    ledger_faults.push_back("deposits less withdrawals in the bank book are " + Figures(booked) +
                            ", the sessions' exit files gave " + Figures(j.taken));
  if (!j.exit_pairs.empty()) ledger_faults.push_back("exit file pairs out of step: " + Join(j.exit_pairs, 3));
  report.Line("ledger", ledger_faults.empty(),
              std::to_string(book.size()) + " bank book entries" +
                  (ledger_faults.empty() ? ", each with its log line; the exit files agree with the deposits and "
                                           "withdrawals"
                                         : ""),
              Join(ledger_faults));

  // Every message posted is in BankMsg.Dat, or was shown to its recipient
  // (and so may have been packed away as read); none is there twice.
  static const std::regex kToken("Soak note N[0-9]+-[0-9]+");
  // Copies of each note in the file, by token. The digits are matched greedily, so "N1-12" is not
  // taken for "N1-1".
  std::map<std::string, int> held;
  for (const MessageEntry& m : ReadMessages(boards.a)) {
    std::smatch t;
    if (std::regex_search(m.first, t, kToken)) ++held[t.str()];
  }
  std::vector<std::string> message_faults;
  int in_file = 0, shown = 0;
  // A note in the file counts there whether or not it was also shown. One that is missing is
  // accepted only if a journal says it was shown. A note with two copies adds one to in_file, but
  // is a fault.
  for (const std::string& token : j.posted) {
    const int n = held.count(token) ? held.at(token) : 0;
    if (n > 1) message_faults.push_back(token + " is there " + std::to_string(n) + " times");
    if (n >= 1) ++in_file;
    else if (j.seen.count(token)) ++shown;
    else message_faults.push_back(token + " is lost");
  }
  report.Line("messages", message_faults.empty(),
              std::to_string(j.posted.size()) + " posted: " + std::to_string(in_file) + " in BankMsg.Dat, " +
                  std::to_string(shown) + " read and packed",
              Join(message_faults));

  // Every interBBS transfer was credited once or refunded once. A pending
  // record still waiting at the end is in flight, unless its accepted
  // receipt is on its way back (then the amount is already on B).
  Amount in_flight;
  int waiting = 0;
  // By transfer id. The amount of such a transfer is already among the credits on B, so counting
  // its pending record as in flight as well would account for it twice.
  std::set<int32_t> accepted_receipts;
  for (const std::string& dir : {boards.b.home, boards.a.inbound})
    for (const std::string& name : FileNames(dir, ".RET")) {
      const TransactionFile r = ReadTransactionFile(dir + "/" + name);
      if (r.ok && r.accepted == 1) accepted_receipts.insert(r.id);
    }
  // A refusing receipt still in A's inbound waits for its refund to fit:
  // the sender's balance would pass 65535. Its amount stays in flight, and
  // it may wait only while that is so.
  std::map<int32_t, TransactionFile> refused_waiting;
  for (const std::string& name : FileNames(boards.a.inbound, ".RET")) {
    const TransactionFile r = ReadTransactionFile(boards.a.inbound + "/" + name);
    if (r.ok && r.accepted == 0) refused_waiting.emplace(r.id, r);
  }
  std::map<std::string, AccountRecord> a_by_name;
  for (const AccountRecord& r : a_accounts) a_by_name[Upper(r.name)] = r;
  std::vector<std::string> transfer_faults;
  std::set<std::string> held_receipts;  // by bytes
  int held_refunds = 0;
  // Sorts the records left on A. Those with id -1 are passed over. A record whose refusing receipt
  // lies in A's inbound is a held refund; every other one is waiting, even if its accepted receipt
  // is on the way and its amount is therefore not in flight.
  for (const PendingRecord& r : ReadPending(boards.a)) {
    if (r.id == -1) continue;
    if (!accepted_receipts.count(r.id)) in_flight += {r.minutes, r.kbytes};
    const auto receipt = refused_waiting.find(r.id);
    if (receipt == refused_waiting.end()) {
      ++waiting;
      continue;
    }
    ++held_refunds;
    // The network's figures list this receipt among those that arrived. Its amount is already in
    // flight, so its bytes are noted to keep it out of the refused sum below and out of
    // OffTheirBooks.
    for (const auto& [bytes, seen] : net.receipts)
      if (seen.id == r.id && seen.accepted == 0) held_receipts.insert(bytes);
    // The sums are of type int, so they do not wrap at 16 bits. With 65000 minutes held, a refund
    // of 535 fits exactly and must not wait, while one of 536 has to. Both units must fit. If the
    // sender has no account, waiting is no fault here.
    const auto sender = a_by_name.find(Upper(receipt->second.to_user));
    const bool fits = sender != a_by_name.end() && sender->second.time + r.minutes <= 65535 &&
                      sender->second.kbytes + r.kbytes <= 65535;
    if (fits) transfer_faults.push_back("the refund of " + std::to_string(r.id) + " fits but waits");
  }
  const int sent = static_cast<int>(network.Sent().size());
  const int logged = get(log, "interBBS TRANS-T").count + get(log, "interBBS TRANS-K").count;
  if (sent != logged)
    transfer_faults.push_back(std::to_string(sent) + " pending records for " + std::to_string(logged) + " log lines");
  if (net.settled != net.credits)
    transfer_faults.push_back(std::to_string(net.credits) + " credited on B, " + std::to_string(net.settled) +
                              " settled as accepted on A");
  // The drain runs the network until nothing waits: a transfer still
  // pending then is stuck for good.
  if (waiting > 0) transfer_faults.push_back(std::to_string(waiting) + " still waiting after the drain");
  // Each transfer sent must have ended in just one of the four ways: 10 sent may be 7 accepted, 2
  // refunded, none waiting and 1 held refund. Those waiting are included so that a stuck transfer
  // is not also reported as missing.
  if (net.settled + net.refunds + waiting + held_refunds != sent)
    transfer_faults.push_back(std::to_string(net.settled) + " accepted + " + std::to_string(net.refunds) +
                              " refunded + " + std::to_string(waiting + held_refunds) + " waiting is not the " +
                              std::to_string(sent) + " sent");
  // The amounts: what was sent is on B, on its way back to be paid back,
  // or in flight; and each credit left its recipient one notice.
  Amount refused;
  int refused_receipts = 0;
  for (const auto& [bytes, r] : net.receipts)
    if (r.accepted == 0 && !held_receipts.count(bytes)) refused += {r.minutes, r.kbytes}, ++refused_receipts;
  Amount credited{static_cast<int64_t>(net.credited_minutes), static_cast<int64_t>(net.credited_kbytes)};
  Amount accounted = credited;
  accounted += refused;
  accounted += in_flight;
  // Counts alone would miss a transfer credited with the wrong amount. For 100 minutes sent, 70
  // credited, 20 refused and 10 in flight add up; 60 credited would not.
  if (!(accounted == sent_amount))
    transfer_faults.push_back("sent " + Figures(sent_amount) + ", but credited " + Figures(credited) +
                              " + refused " + Figures(refused) + " + in flight " + Figures(in_flight));
  // Held receipts are left out of the count, so each one in it must have been paid back exactly
  // once. A refund paid twice or not at all shows here.
  if (refused_receipts != net.refunds)
    transfer_faults.push_back(std::to_string(refused_receipts) + " refusing receipts arrived, " +
                              std::to_string(net.refunds) + " were paid back");
  int notices = 0;
  for (const MessageEntry& m : ReadMessages(boards.b))
    if (m.first.find(" transferred ") != std::string::npos) ++notices;
  if (notices != net.credits)
    transfer_faults.push_back(std::to_string(notices) + " notices on B for " + std::to_string(net.credits) +
                              " credits");
  report.Line("interBBS transfers", transfer_faults.empty(),
              std::to_string(sent) + " sent (" + Figures(sent_amount) + "), " + std::to_string(net.credits) +
                  " credited (" + std::to_string(net.credited_minutes) + " minutes, " +
                  std::to_string(net.credited_kbytes) + " kbytes), " + std::to_string(net.refunds) + " refunded, " +
                  std::to_string(waiting) + " waiting, " + std::to_string(held_refunds) + " refunds waiting for room; " + std::to_string(net.carried) + " files carried, " +
                  std::to_string(net.farlink_runs) + " farlink runs, " + std::to_string(net.maintenance_runs) +
                  " maintenance runs",
              Join(transfer_faults));

  // Minutes and kbytes are conserved exactly.
  Amount start = Sum(boards.a_accounts);
  start += Sum(boards.b_accounts);
  Amount end = Sum(a_accounts);
  end += Sum(b_accounts);
  // The bank has no account, so what is won from it is new to the accounts and what is paid to it
  // is gone. Both tallies are positive, hence the subtraction. Robberies between users and local
  // transfers only move amounts from one account to another and have no place in the sum.
  const Amount bank_robberies = get(entries, "ROB-B").sum - get(entries, "FAIL-B").sum;
  Amount expected = start;
  expected += j.taken;
  expected += bank_robberies;
  expected += j.purchases;
  // Amounts in flight have left the sender's account and reached no other. With 1000 minutes at
  // the start, 50 from sessions, 10 net from the bank, purchases of minus 30 and 40 in flight, the
  // accounts must hold 990.
  expected = expected - in_flight;
  // Each unit gets its own verdict and all its terms, so a failed line shows which unit is off,
  // although one unit out of balance fails both.
  auto unit_line = [](const char* unit, int64_t s, int64_t sessions, int64_t bank, int64_t bought, int64_t flight,
                      int64_t want, int64_t held_now) {
    return std::string(unit) + " " + (want == held_now ? "balance" : "DO NOT BALANCE") + ": start " +
           std::to_string(s) + " + sessions " + std::to_string(sessions) + " + bank robberies " +
           std::to_string(bank) + " + purchases " + std::to_string(bought) + " - in flight " +
           std::to_string(flight) + " = " + std::to_string(want) + ", accounts hold " + std::to_string(held_now);
  };
  // The difference is what is held less what is expected: positive if the accounts hold too much,
  // negative if something was lost.
  report.Line("conservation", expected == end,
              unit_line("minutes", start.minutes, j.taken.minutes, bank_robberies.minutes, j.purchases.minutes,
                        in_flight.minutes, expected.minutes, end.minutes) +
                  "; " +
                  unit_line("kbytes", start.kbytes, j.taken.kbytes, bank_robberies.kbytes, j.purchases.kbytes,
                            in_flight.kbytes, expected.kbytes, end.kbytes),
              "a difference of " + Figures(end - expected));

  // Adds detail to a failure already counted; what it finds does not change the number of failed
  // invariants.
  if (!(expected == end)) {
    for (const std::string& line : OffTheirBooks(boards, j, net, a_accounts, b_accounts, held_receipts)) out << "  off its books: " << line << "\n";
  }
  out << "soak: " << (report.failed() == 0 ? "PASSED" : "FAILED (" + std::to_string(report.failed()) + " invariants)")
      << "\n";
  return report.failed() == 0;
}

}  // namespace soak
