// page_test_support.h — what the calibration and analysis page tests read back: control texts,
// the warning balloons a page showed, and the messages the host delivered since a mark.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "host/kiv_host.h"
#include "hostclient/runtime_ids.h"
#include "platform/win/user/winuser.h"

namespace StepPageTesting {

inline std::u16string ControlText(HWND page, int id) {
  char16_t buffer[512] = {};
  GetWindowTextW(GetDlgItem(page, id), buffer, 512);
  return buffer;
}

// The titles of the warning balloons that are open, which are then closed.
inline std::vector<std::u16string> TakeBalloonTitles() {
  std::vector<std::u16string> titles;
  while (HWND balloon = FindWindowExW(nullptr, nullptr, u"XPBalloonHelp", nullptr)) {
    char16_t buffer[256] = {};
    GetWindowTextW(balloon, buffer, 256);
    titles.push_back(buffer);
    DestroyWindow(balloon);
  }
  return titles;
}

// The deliveries from position `from` on whose message id is `id`.
inline std::vector<Kiv::Host::Delivery> DeliveriesOf(Kiv::Host& host, std::size_t from, DWORD id) {
  std::vector<Kiv::Host::Delivery> found;
  const auto& all = host.Deliveries();
  for (std::size_t i = from; i < all.size(); ++i)
    if (all[i].id == id) found.push_back(all[i]);
  return found;
}

// The deliveries of scriptable command `number` from position `from` on.
inline std::vector<Kiv::Host::Delivery> CommandsOf(Kiv::Host& host, std::size_t from, WORD number) {
  return DeliveriesOf(host, from, GetCardyxId(number));
}

// A payload as bytes, for comparing with a hand-built record.
template <class... T>
std::vector<BYTE> Bytes(const T&... fields) {
  std::vector<BYTE> out;
  (
      [&] {
        const auto* p = reinterpret_cast<const BYTE*>(&fields);
        out.insert(out.end(), p, p + sizeof(T));
      }(),
      ...);
  return out;
}

}  // namespace StepPageTesting
