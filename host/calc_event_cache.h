// calc_event_cache.h — the data document's cache of calculated events: each installed calculation
// whose result is events is computed once per record and its events are kept, so that every
// further reader of it on the same record (a reader that starts again at tick 0, a second
// calculation that takes it as a source) reads the kept events instead of running the
// calculation again.
//
// An entry is keyed by the call's text (after the data document's expansion of internal channel
// names), the texts of the internal channels (vchN) it reads, and the record. It is filled lazily:
// the first reader's enumerator is the entry's own producer, read strictly in order from tick 0
// only by the entry, as far as some reader has asked; readers see the events the producer has
// delivered and make it go further when they need more. Once the producer reports the end of the
// record it is released and the entry holds the whole record's events.
//
// Readers (IEnumEventEx) behave as the calculation's own enumerator does on a finished record:
// Next delivers the events below its end tick (S_FALSE once the record's end has been reached and
// every event handed out; otherwise the next unexamined tick, never beyond the end tick); Find
// positions at the first event at or after a tick (direction 0) or the last event before it, within
// [start, end); Clone copies the position. They answer IEnumEventEx only.
//
// The owner decides what is cached: an entry is valid for one data version of its record
// (HostDoc::DataDocument::DataVersion); a record being sampled has live entries (OpenLive).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

#include "hostclient/calc_interfaces.h"

namespace Kiv {

class CalcEventCache {
 public:
  CalcEventCache();
  ~CalcEventCache();
  CalcEventCache(const CalcEventCache&) = delete;
  CalcEventCache& operator=(const CalcEventCache&) = delete;

  // A reader (one reference, its IEnumEventEx face) of the call `key` on `record`, positioned at
  // tick 0: from the entry when one is kept for this data version, else from a new entry whose
  // producer `open` makes (one reference; it may throw, and then nothing is kept). `rootOf` is the
  // calculation type whose formula this call is (0 when it is a source inside a formula): the
  // entry is dropped when that type's calculation changes. `recordLength` is the record's length
  // in ticks. Null when the producer gives no events.
  IUnknown* Open(const std::u16string& key, std::int32_t record, std::uint64_t version,
                 std::int32_t recordLength, std::int32_t rootOf,
                 const std::function<IUnknown*()>& open);
  // The same, for a key already handed out by Intern (every record opens the same few calls:
  // their long texts are compared once, not on every record).
  IUnknown* Open(const std::u16string* key, std::int32_t record, std::uint64_t version,
                 std::int32_t recordLength, std::int32_t rootOf,
                 const std::function<IUnknown*()>& open);
  // The cache's own copy of `key`, the same address for the same text for the cache's life
  // (Clear keeps the keys: there are as many as distinct calls, not records).
  const std::u16string* Intern(const std::u16string& key);

  // A reader (one reference, its IEnumEventEx face) of the events of a call that is not kept
  // (a source inside a calculation, read by that calculation alone), positioned at tick 0: its
  // producer `open` makes runs on a thread of its own to the record's end while the reader reads,
  // and the reader answers as a kept entry's readers do (the same events and positions, however
  // far the thread has gone). A record shorter than 65536 ticks gets no thread: its producer runs
  // as the reader asks. Null when the producer gives no events. For records that are not
  // being sampled, and calls whose producers share nothing with other readers.
  IUnknown* OpenAhead(std::int32_t recordLength, const std::function<IUnknown*()>& open);

  // A reader of the call `key` on `record` while the record is being sampled: the entry's
  // producer makes the events of the samples so far and more as they arrive, and every reader of
  // the call on the record (the online reader, the results model's readers) shares it instead of
  // running the calculation again from the record's start. EndLive keeps the entry once the
  // record's sampling has ended, as the entry of its final data version (its producer goes on to
  // the record's end as readers ask).
  IUnknown* OpenLive(const std::u16string* key, std::int32_t record, std::int32_t rootOf,
                     const std::function<IUnknown*()>& open);
  void EndLive(std::int32_t record, std::uint64_t version, std::int32_t recordLength);

  // Drops the entries of the calls that are type `typeId`'s formula, and those reading vchN with
  // N = typeId (their keys name it as SourceMark(typeId)).
  void DropType(std::int32_t typeId);
  void Clear();

  // The mark a key carries for each internal channel it reads.
  static std::u16string SourceMark(std::int32_t typeId);

  // Entries kept, and how many producers were made (calculations run) since construction.
  std::size_t EntryCount() const { return entries_.size(); }
  int ProducerCount() const { return producers_; }

  struct Events;  // one entry's events and producer, shared with its readers

 private:
  struct Entry {
    std::shared_ptr<Events> events;
    std::uint64_t version = 0;
    // The types whose formula this call is: nearly always one, held in place; any further in
    // moreRoots.
    std::int32_t root = 0;
    std::vector<std::int32_t> moreRoots;
    void AddRoot(std::int32_t typeId);
    bool HasRoot(std::int32_t typeId) const;
  };
  // Each call's key once (its text is long, and every record has an entry of it); the entries by
  // record and key, the key as its place in keys_ (the same text, the same place).
  std::set<std::u16string, std::less<>> keys_;
  // Hashed: a recording of thousands of records has an entry for each, and every open finds
  // its record's (a tree of them costs a walk through its depth each time).
  using EntryKey = std::pair<std::int32_t, const std::u16string*>;
  struct EntryKeyHash {
    std::size_t operator()(const EntryKey& k) const noexcept {
      return std::hash<const void*>()(k.second) ^
             (static_cast<std::size_t>(static_cast<std::uint32_t>(k.first)) * 0x9E3779B97F4A7C15ULL);
    }
  };
  std::unordered_map<EntryKey, Entry, EntryKeyHash> entries_;
  // Every type that some entry was ever opened as the formula of: a type among none of them, and
  // named by no key, has no entry to drop (the entries of thousands of records are not walked).
  std::set<std::int32_t> rootsSeen_;
  // The version of the entries of records being sampled, and those entries.
  static constexpr std::uint64_t kLiveVersion = ~std::uint64_t{0};
  IUnknown* OpenEntry(const std::u16string* text, std::int32_t record, std::uint64_t version,
                      std::int32_t recordLength, std::int32_t rootOf,
                      const std::function<IUnknown*()>& open, bool live);
  std::vector<EntryKey> live_;
  int producers_ = 0;
};

}  // namespace Kiv
