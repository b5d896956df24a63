// analysis_manager_client.h — AnalysisManager::AnalysisClientBase<T>, the part of a module document
// that takes part in the host's analysis manager (hostclient/analysis_manager_interfaces.h).
//
// The client holds the manager without a reference (null until registration; the host keeps the
// manager for as long as it keeps the document) and the cookie the manager gave (-1 until then).
// Its four operations are the document's: registration when the document becomes ready, and the
// answers to the manager's three requests (events 5, 6 and 7 of the analysis-manager GUID, bound
// in the document's event table). What the requests return is not looked at. Everything runs on
// the host's user-interface thread.
#pragma once
#include <cstdint>

#include "hostclient/analysis_manager_interfaces.h"
#include "platform/base/windef.h"

namespace AnalysisManager {

// The caption the module registers under: string 2010 in the user-interface language, loaded once
// per process (the product name's placeholder filled in).
const char16_t* ClientCaption();
// The key the module registers under.
inline constexpr const char16_t* kClientKey = u"Cardyx";

template <class T>
class AnalysisClientBase {
 public:
  virtual ~AnalysisClientBase() = default;

  // 1: finds the manager, registers and hands over the settings objects; false without a manager
  // or when neither hand-over was taken.
  virtual bool RegisterWithAnalysisManager() = 0;
  // 2: report the analysed range (request passed through).
  virtual void OnAnalysisManagerReportRange(std::uint32_t request) = 0;
  // 3: clear the analysis, when the manager's state flag for this client is set.
  virtual void OnAnalysisManagerClear() = 0;
  // 4: re-apply the calibrations, under the same condition.
  virtual void OnAnalysisManagerReapply() = 0;

  IAnalysisManager* AnalysisManagerInterface() const { return analysisManager_; }
  LONG AnalysisManagerCookie() const { return analysisManagerCookie_; }

 protected:
  IAnalysisManager* analysisManager_ = nullptr;  // no reference
  LONG analysisManagerCookie_ = -1;
};

}  // namespace AnalysisManager
