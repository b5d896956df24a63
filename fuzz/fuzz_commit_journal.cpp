// fuzz_commit_journal.cpp — the journal a `vireonix` run leaves in an output folder
// (host/result_set.h), as the next run into that folder reads it before it renames or removes
// anything.
//
// Input: a journal's bytes. Checks beyond "no crash": every name of a journal that reads is a
// plain file name of its folder (never a path out of it), every folder a path from the root (a
// file's record with or without the new file's stamp, as earlier versions wrote it);
// written back in the journal's format it gives the input's bytes, less a last record cut short
// (where no name was withdrawn and no other folder joined); a mark says done or back, never both,
// and only after the whole set; the mark of a set given up ends the journal, and never goes
// against a mark before it. A journal of version 3 (sealed: the hash of its bytes before the seal
// ends it) reads only whole: written back it gives the input's bytes exactly, and cut short by
// any byte count, one byte of it changed, or a byte added, it does not read.
#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "host/result_set.h"

namespace {

const std::string kHeader1("VIREONIX-COMMIT 1\0", 18);
const std::string kHeader2("VIREONIX-COMMIT 2\0", 18);
const std::string kHeader3("VIREONIX-COMMIT 3\0", 18);
const std::string kEnd(1, '\0');

bool Plain(const std::string& name) {
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::string Formatted(const Vireonix::CommitJournal& journal) {
  if (journal.version == 1) {
    std::string text = kHeader1;
    for (const std::string& name : journal.names) (text += 'T') += name + kEnd;
    if (journal.committed) text += "C" + kEnd;
    return text;
  }
  std::string text = journal.version == 3 ? kHeader3 : kHeader2;
  for (const auto& [temporary, target] : journal.made)
    text += "T" + temporary + "/" + target + kEnd;
  // A folder's identity and journal name follow its record (in the order they came).
  std::size_t named = 0, told = 0;
  for (const std::string& folder : journal.folders) {
    text += "P" + folder + kEnd;
    if (told < journal.identities.size() && journal.identities[told].folder == folder) {
      const auto& identity = journal.identities[told++];
      text += "I" + std::to_string(identity.device) + "/" + std::to_string(identity.inode) + kEnd;
    }
    if (named < journal.journalNames.size() && journal.journalNames[named].first == folder)
      text += "N" + journal.journalNames[named++].second + kEnd;
  }
  for (const auto& file : journal.files) {
    text += "F" + file.temporary + "/" + file.target + "/" + std::to_string(file.made) + "/" +
            std::to_string(file.replaced);
    // A record of an earlier version ends after the inode numbers.
    if (file.stamped)
      text += "/" + std::to_string(file.stamp.device) + "/" + std::to_string(file.stamp.size) +
              "/" + std::to_string(file.stamp.modified) + "/" + std::to_string(file.stamp.hash) +
              "/" + std::to_string(file.earlier.size) + "/" +
              std::to_string(file.earlier.modified) + "/" + std::to_string(file.earlier.hash);
    text += kEnd;
  }
  if (journal.committed) text += "C" + kEnd;
  if (journal.done) text += "D" + kEnd;
  if (journal.back) text += "B" + kEnd;
  if (journal.givenUp) text += std::string("G") + (journal.givenForward ? "D" : "B") + kEnd;
  if (journal.version == 3) {
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx",
                  static_cast<unsigned long long>(
                      Vireonix::ContentHash(Vireonix::kContentHashStart, text.data(), text.size())));
    text += "Z" + std::string(digits, 16) + kEnd;
  }
  return text;
}

void WriteSeeds(const FuzzSupport::SeedWriter& seeds) {
  Vireonix::CommitJournal journal;
  seeds.Write("empty", Formatted(journal));
  journal.made = {{"loops.tsv.tmp-7", "loops.tsv"}, {"table.csv.tmp-7", "table.csv"}};
  seeds.Write("writing", Formatted(journal));
  seeds.Write("taken", Formatted(journal) + "Tx.tmp-7/x" + kEnd + "Xx.tmp-7" + kEnd);
  seeds.Write("joined", Formatted(journal) + "O/out/E" + kEnd + "Ty.tmp-7/y" + kEnd);
  journal.folders = {"/out/D", "/out/E"};
  journal.files = {{"loops.tsv.tmp-7", "loops.tsv", 1234, 99, false, {}, {}},
                   {"table.csv.tmp-7", "table.csv", 5, 0, false, {}, {}}};
  journal.committed = true;
  seeds.Write("committed-unstamped", Formatted(journal));
  journal.files[0].stamped = journal.files[1].stamped = true;
  journal.files[0].stamp = {2049, 4096, 1797292800123456789ull, 14695981039346656037ull};
  journal.files[1].stamp = {2049, 0, 1797292800000000001ull, 1};
  journal.files[0].earlier = {0, 812, 1797292000000000000ull, 99};
  seeds.Write("committed", Formatted(journal));
  journal.done = true;
  seeds.Write("done", Formatted(journal));
  seeds.Write("cut-short", Formatted(journal) + "Tpv-lo");
  seeds.Write("escaping", kHeader2 + "T../secret/x" + kEnd + "P/a" + kEnd + "C" + kEnd);
  journal.givenUp = journal.givenForward = true;
  seeds.Write("given-up", Formatted(journal));
  journal.givenUp = journal.givenForward = false;
  journal.done = false;
  journal.back = true;
  seeds.Write("back", Formatted(journal));
  journal.back = false;
  journal.journalNames = {{"/out/E", ".vireonix-commit-7-1"}};
  seeds.Write("renamed-journal", Formatted(journal));
  journal.identities = {{"/out/D", 2049, 131073}, {"/out/E", 2049, 0}};
  seeds.Write("identities", Formatted(journal));
  journal.identities.clear();
  seeds.Write("joined-renamed", kHeader2 + "O/out/E" + kEnd + "N.vireonix-commit-7-2" + kEnd);
  seeds.Write("version-1", kHeader1 + "Tloops.tsv" + kEnd + "C" + kEnd);
  // Version 3: each of the states above sealed.
  journal = Vireonix::CommitJournal();
  journal.version = 3;
  seeds.Write("sealed-empty", Formatted(journal));
  journal.made = {{"loops.tsv.tmp-7", "loops.tsv"}, {"t.csv.tmp-7", "t.csv"}};
  seeds.Write("sealed-writing", Formatted(journal));
  journal.folders = {"/out/A", "/out/B"};
  journal.identities = {{"/out/A", 2049, 131073}};
  journal.files = {{"loops.tsv.tmp-7", "loops.tsv", 1234, 99, true,
                    {2049, 4096, 1797292800123456789ull, 14695981039346656037ull},
                    {0, 812, 1797292000000000000ull, 99}}};
  journal.committed = true;
  seeds.Write("sealed-committed", Formatted(journal));
  journal.done = true;
  seeds.Write("sealed-done", Formatted(journal));
  journal.givenUp = journal.givenForward = true;
  seeds.Write("sealed-given-up", Formatted(journal));
  const std::string whole = Formatted(journal);
  seeds.Write("sealed-cut", whole.substr(0, whole.size() - 1));
  seeds.Write("older-format", std::string("/tmp/x.tmp-7\0/tmp/x\0", 20));
}

}  // namespace

CARDYX_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Vireonix::CommitJournal journal;
  if (!Vireonix::ParseCommitJournal(bytes, journal)) return 0;
  for (const std::string& name : journal.names) FUZZ_CHECK(Plain(name));
  for (const auto& [temporary, target] : journal.made)
    FUZZ_CHECK(Plain(temporary) && Plain(target));
  for (const auto& file : journal.files) {
    FUZZ_CHECK(Plain(file.temporary) && Plain(file.target));
    FUZZ_CHECK(file.made != 0);
  }
  for (const std::string& folder : journal.folders)
    FUZZ_CHECK(!folder.empty() && folder[0] == '/' && folder.size() <= 4096);
  for (const std::string& folder : journal.joined)
    FUZZ_CHECK(!folder.empty() && folder[0] == '/' && folder.size() <= 4096);
  FUZZ_CHECK(!journal.done || journal.committed);
  FUZZ_CHECK(!journal.back || journal.committed);
  FUZZ_CHECK(!(journal.done && journal.back));
  FUZZ_CHECK(!journal.givenUp || !(journal.givenForward ? journal.back : journal.done));
  for (const auto& [folder, name] : journal.journalNames) {
    FUZZ_CHECK(Plain(name) && name.rfind(".vireonix-commit-", 0) == 0);
    FUZZ_CHECK(!folder.empty() && folder[0] == '/');
  }
  for (const auto& identity : journal.identities)
    FUZZ_CHECK(!identity.folder.empty() && identity.folder[0] == '/');
  FUZZ_CHECK(journal.files.empty() || !journal.folders.empty());
  const std::string written = Formatted(journal);
  if (journal.version == 3) {
    // Sealed: whole or not at all.
    Vireonix::CommitJournal altered;
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
      FUZZ_CHECK(!Vireonix::ParseCommitJournal(bytes.substr(0, cut), altered));
    std::string changed(bytes);
    for (std::size_t at = kHeader3.size(); at < changed.size(); ++at) {
      const char was = changed[at];
      changed[at] = static_cast<char>(was ^ 0x01);
      FUZZ_CHECK(!Vireonix::ParseCommitJournal(changed, altered));
      changed[at] = was;
    }
    FUZZ_CHECK(!Vireonix::ParseCommitJournal(changed + 'x', altered));
  }
  // Records withdrawn or interleaved (a name taken, another folder joined) are not written back
  // in their places, nor is a folder named twice (its identity would follow the other record).
  const bool foldersOnce =
      std::set<std::string>(journal.folders.begin(), journal.folders.end()).size() ==
      journal.folders.size();
  if (journal.version == 1 ||
      (journal.joined.empty() && journal.journalNames.empty() && foldersOnce &&
       bytes.find(std::string_view("\0X", 2)) == std::string_view::npos)) {
    FUZZ_CHECK(bytes.substr(0, written.size()) == written);
    const std::string_view rest = bytes.substr(written.size());
    FUZZ_CHECK(rest.empty() || rest.find('\0') == std::string_view::npos);
    if (journal.version == 3) FUZZ_CHECK(rest.empty());
  }
  return 0;
}
