// pre_release_notice.h — the notice a pre-release build hands to the host when it is loaded.
//
// A build is pre-release when the fourth part of its file version (the low 16 bits of the least
// significant version word) is below 1024 and its file-version text names an alpha, beta or final
// stage. The notice text is "<file description> <file version>" (formatted "%s %s" into 256 wide
// characters); it is given only when the host's application services exist and their pre-release
// flag query answers 0 in its first out value.
#pragma once
#include <optional>
#include <string>

#include "platform/base/windef.h"

enum class ReleaseStage { kNone, kAlpha, kBeta, kDevelopment, kFinal };

// Classifies a file-version text by substring, first match wins: "N/A" none, "lpha" alpha, "eta"
// beta, "ev" development, "inal" final, otherwise none.
ReleaseStage ClassifyVersionText(const std::u16string& versionText);

// The notice text for a version, or nothing when no notice is due. A text that could not be read
// is passed as "N/A".
std::optional<std::u16string> PreReleaseNoticeText(DWORD fileVersionLS,
                                                   const std::u16string& versionText,
                                                   const std::u16string& descriptionText);

// Reads the version resource of `module` and gives the notice through GetHostAppServices when
// one is due. Missing services, a failing flag query or an unreadable version resource suppress
// the notice silently. Never throws.
void ShowPreReleaseNotice(HMODULE module);
