// fuzz_column_layout.cpp — the table view manager's column layout stream
// (tableview/column_layout.h, TVF_TableViewMgr::LoadLayout) over a COM memory stream.
//
// Input: the stream's bytes (the typed stream's header word is optional, as for every typed
// stream). Checks beyond "no crash": the manager starts from a known layout; a refused stream
// (E_FAIL) or a newer one (XQor(QOR_E_NEWERVERSION), thrown only for a version word above 2)
// leaves it exactly as it was; an accepted stream gives an order that is a permutation of
// 0 … n−1 with n widths, and what SaveLayout then writes loads back to the same layout and saves
// to the same bytes.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/xqor.h"
#include "fuzz/fuzz_support.h"
#include "platform/com/hglobal.h"
#include "platform/com/mem_stream.h"
#include "tableview/table_view_mgr.h"

namespace {

std::string Words(std::initializer_list<std::int32_t> words, bool header = true) {
  std::string bytes = header ? std::string("\xAA\xAA\x15\x55", 4) : std::string();
  for (std::int32_t w : words) bytes.append(reinterpret_cast<const char*>(&w), sizeof w);
  return bytes;
}

IStream* StreamOf(const std::string& bytes) {
  return SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<UINT>(bytes.size()));
}

std::string Saved(TVF_TableViewMgr* manager) {
  IStream* stream = nullptr;
  FUZZ_CHECK(CreateStreamOnHGlobal(nullptr, TRUE, &stream) == S_OK);
  FUZZ_CHECK(manager->SaveLayout(0, stream) == S_OK);
  HGLOBAL block = nullptr;
  GetHGlobalFromStream(stream, &block);
  const char* data = static_cast<const char*>(::GlobalLock(block));
  std::string bytes(data, ::GlobalSize(block));
  ::GlobalUnlock(block);
  stream->Release();
  return bytes;
}

TVF_TableViewMgr* NewManager() {
  ITableViewManager* created = nullptr;
  FUZZ_CHECK(CreateTableViewMgr(&created) == S_OK);
  return static_cast<TVF_TableViewMgr*>(created);
}

void WriteSeeds(const FuzzSupport::SeedWriter& seeds) {
  seeds.Write("v2", Words({2, 3, 2, 0, 1, 110, 120, 130, 1337}));
  seeds.Write("v2_no_header", Words({2, 3, 2, 0, 1, 110, 120, 130, 1337}, false));
  seeds.Write("v1", Words({1, 4, 3, 2, 1, 0, 1337}));
  seeds.Write("empty_layout", Words({2, 0, 1337}));
  seeds.Write("newer", Words({3, 1, 0, 100, 1337}));
  seeds.Write("huge_count", Words({2, 1000000000, 0, 1337}));
  TVF_TableViewMgr* manager = NewManager();
  IStream* stream = StreamOf(Words({2, 5, 4, 3, 2, 1, 0, 10, 20, 30, 40, 50, 1337}));
  manager->LoadLayout(0, stream);
  stream->Release();
  seeds.Write("saved", Saved(manager));
  manager->Release();
}

// True when some int32 the reader may have taken as the version is above 2 (the first word, or
// the word after a header word).
bool NewerVersionWord(const std::string& bytes) {
  for (std::size_t at : {std::size_t{0}, std::size_t{4}}) {
    if (at + 4 > bytes.size()) continue;
    std::int32_t w;
    std::memcpy(&w, bytes.data() + at, sizeof w);
    if (w > 2) return true;
  }
  return false;
}

}  // namespace

CARDYX_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TVF_TableViewMgr* manager = NewManager();
  IStream* known = StreamOf(Words({2, 3, 2, 0, 1, 110, 120, 130, 1337}));
  FUZZ_CHECK(manager->LoadLayout(0, known) == S_OK);
  known->Release();
  const std::string before = Saved(manager);

  IStream* stream = StreamOf(bytes);
  FUZZ_CHECK(stream != nullptr);
  HRESULT hr = E_UNEXPECTED;
  try {
    hr = manager->LoadLayout(0, stream);
  } catch (const XQor& e) {
    FUZZ_CHECK(e.Code() == QOR_E_NEWERVERSION);
    FUZZ_CHECK(NewerVersionWord(bytes));
  }
  stream->Release();
  FUZZ_CHECK(hr == S_OK || hr == E_FAIL || hr == E_UNEXPECTED);
  if (hr != S_OK) {
    FUZZ_CHECK(Saved(manager) == before);
  } else {
    const TableView::ColumnLayout layout = manager->Layout();
    std::vector<std::int32_t> sorted(layout.order);
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < sorted.size(); ++i)
      FUZZ_CHECK(sorted[i] == static_cast<std::int32_t>(i));
    FUZZ_CHECK(layout.widths.size() == layout.order.size());
    const std::string saved = Saved(manager);
    TVF_TableViewMgr* again = NewManager();
    IStream* back = StreamOf(saved);
    FUZZ_CHECK(again->LoadLayout(0, back) == S_OK);
    back->Release();
    FUZZ_CHECK(again->Layout().order == layout.order);
    FUZZ_CHECK(again->Layout().widths == layout.widths);
    FUZZ_CHECK(Saved(again) == saved);
    again->Release();
  }
  manager->Release();
  return 0;
}
