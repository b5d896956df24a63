/*
 * Builds a short text from a module's own version resource and hands it to the host to show.
 * ShowPreReleaseNotice drives the flow: it asks the host first, then finds the resource, reads two
 * strings from it and shows whatever PreReleaseNoticeText returns. That function and
 * ClassifyVersionText work only on the values passed in, so the decision needs neither host nor
 * resource.
 */
#include "hostclient/pre_release_notice.h"

#include <vector>

#include "hostclient/host_services.h"
#include "platform/win/kernel/resources.h"

namespace {
constexpr size_t kNoticeBufferUnits = 256;
const std::u16string kNotAvailable = u"N/A";

// A version text "\StringFileInfo\<translation>\<key>", or "N/A".
std::u16string ReadVersionText(const void* block, const std::u16string& key) {
  WORD* translation = nullptr;
  UINT length = 0;
  // Stays in use when the block has no translation entry: language 0409, code page 04b0.
  std::u16string table = u"040904b0";
  if (VerQueryValueW(block, u"\\VarFileInfo\\Translation", reinterpret_cast<LPVOID*>(&translation),
                     &length) &&
      length >= 4) {
    static const char16_t* digits = u"0123456789abcdef";
    // Language goes in the high word and code page in the low one, so 0x0407 and 0x04b0 give
    // "040704b0".
    DWORD v = (static_cast<DWORD>(translation[0]) << 16) | translation[1];
    for (int i = 7; i >= 0; --i) {
      table[static_cast<size_t>(7 - i)] = digits[(v >> (4 * i)) & 0xF];
    }
  }
  std::u16string path = u"\\StringFileInfo\\" + table + u"\\" + key;
  LPVOID text = nullptr;
  if (!VerQueryValueW(block, path.c_str(), &text, &length) || text == nullptr || length == 0)
    return kNotAvailable;
  const WCHAR* p = static_cast<const WCHAR*>(text);
  // The reported length can include the terminator, which would otherwise end up inside the joined
  // notice text.
  std::u16string out(p, length);
  while (!out.empty() && out.back() == u'\0') out.pop_back();
  return out;
}
}  // namespace

ReleaseStage ClassifyVersionText(const std::u16string& versionText) {
  // The fragments omit the first letter, so "Beta" and "beta" both match but "BETA" does not.
  // Order matters: "beta dev" is kBeta.
  auto has = [&](const char16_t* s) { return versionText.find(s) != std::u16string::npos; };
  if (has(u"N/A")) return ReleaseStage::kNone;
  if (has(u"lpha")) return ReleaseStage::kAlpha;
  if (has(u"eta")) return ReleaseStage::kBeta;
  if (has(u"ev")) return ReleaseStage::kDevelopment;
  if (has(u"inal")) return ReleaseStage::kFinal;
  return ReleaseStage::kNone;
}

std::optional<std::u16string> PreReleaseNoticeText(DWORD fileVersionLS,
                                                   const std::u16string& versionText,
                                                   const std::u16string& descriptionText) {
  if ((fileVersionLS & 0xFFFF) >= 1024) return std::nullopt;
  ReleaseStage stage = ClassifyVersionText(versionText);
  // Development builds stop here, as does an unreadable version text; an unreadable description
  // still shows, as "N/A".
  if (stage != ReleaseStage::kAlpha && stage != ReleaseStage::kBeta &&
      stage != ReleaseStage::kFinal)
    return std::nullopt;
  std::u16string text = descriptionText + u" " + versionText;
  // Leaves one unit for the terminator: at most 255 characters.
  if (text.size() > kNoticeBufferUnits - 1) text.resize(kNoticeBufferUnits - 1);
  return text;
}

void ShowPreReleaseNotice(HMODULE module) {
  try {
    IHostAppServices* services = GetHostAppServices();
    if (services == nullptr) return;
    // Preset to -1 so that a call that succeeds without writing the flag still suppresses the
    // notice.
    LONG first = -1, second = 0;
    if (FAILED(services->GetPreReleaseFlags(0, &first, &second)) || first != 0) return;

    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(1), RT_VERSION);
    HGLOBAL loaded = info != nullptr ? LoadResource(module, info) : nullptr;
    const void* block = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (block == nullptr) return;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // `fixed` points into the block; the length check ensures the whole structure is there before
    // dwFileVersionLS is read.
    if (!VerQueryValueW(block, u"\\", reinterpret_cast<LPVOID*>(&fixed), &length) ||
        fixed == nullptr || length < sizeof(VS_FIXEDFILEINFO))
      return;
    auto text = PreReleaseNoticeText(fixed->dwFileVersionLS, ReadVersionText(block, u"FileVersion"),
                                     ReadVersionText(block, u"FileDescription"));
    if (text) services->ShowPreReleaseNotice(0, text->c_str());
  } catch (...) {
    // The notice is optional: a failure of the host lookup suppresses it.
  }
}
