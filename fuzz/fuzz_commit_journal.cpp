// fuzz_commit_journal.cpp — the journal a `vireonix` run leaves in an output folder
// (host/result_set.h), as the next run into that folder reads it before it renames or removes
// anything.
//
// Input: a journal's bytes. Checks beyond "no crash": every name of a journal that reads is a
// plain file name of the folder (never a path out of it); written back in the journal's format it
// gives the input's bytes, less a last record cut short (only before a commit mark).
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "host/result_set.h"

namespace {

const std::string kHeader("VIREONIX-COMMIT 1\0", 18);

std::string Formatted(const Vireonix::CommitJournal& journal) {
  std::string text = kHeader;
  for (const std::string& name : journal.names) (text += 'T') += name + '\0';
  if (journal.committed) text += std::string("C\0", 2);
  return text;
}

void WriteSeeds(const FuzzSupport::SeedWriter& seeds) {
  Vireonix::CommitJournal journal;
  seeds.Write("empty", Formatted(journal));
  journal.names = {"loops.tsv", "relations.txt", "table.csv"};
  seeds.Write("writing", Formatted(journal));
  journal.committed = true;
  seeds.Write("committed", Formatted(journal));
  journal.committed = false;
  seeds.Write("cut-short", Formatted(journal) + "Tpv-lo");
  seeds.Write("escaping",
              kHeader + "T../secret" + std::string(1, '\0') + "C" + std::string(1, '\0'));
  seeds.Write("older-format", std::string("/tmp/x.tmp-7\0/tmp/x\0", 20));
}

}  // namespace

CARDYX_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Vireonix::CommitJournal journal;
  if (!Vireonix::ParseCommitJournal(bytes, journal)) return 0;
  for (const std::string& name : journal.names) {
    FUZZ_CHECK(!name.empty() && name.size() <= 255);
    FUZZ_CHECK(name != "." && name != "..");
    FUZZ_CHECK(name.find('/') == std::string::npos);
  }
  const std::string written = Formatted(journal);
  FUZZ_CHECK(bytes.substr(0, written.size()) == written);
  const std::string_view rest = bytes.substr(written.size());
  FUZZ_CHECK(rest.empty() || (!journal.committed && rest.find('\0') == std::string_view::npos));
  return 0;
}
