// export_progress.h — TableView::ExportProgress: the host progress of a table export (the table
// window's copy and Data Pad exports, the Hemodynamics Table's text export), released when the
// export ends, reporting whole percentages of the rows written.
#pragma once
#include <cstdint>
#include <string>

#include "hostclient/channel_helpers.h"
#include "hostclient/host_commands.h"
#include "hostclient/kiv_interfaces.h"

namespace TableView {

// A host progress released when the export ends; reports whole percentages of the stored rows.
class ExportProgress {
 public:
  explicit ExportProgress(const char16_t* title) {
    CreateHostProgress(&progress_, title, u"", nullptr, u"");
  }
  ~ExportProgress() {
    if (progress_) progress_->Release();
  }
  ExportProgress(const ExportProgress&) = delete;
  ExportProgress& operator=(const ExportProgress&) = delete;

  // After `written` of `total` rows: when the truncated percentage changed, asks whether the user
  // cancelled and otherwise shows it as "42 %". True when cancelled.
  bool Report(std::int64_t written, std::int64_t total) {
    if (progress_ == nullptr || total <= 0) return false;
    const int percent = static_cast<int>(written * 100 / total);
    if (percent == last_) return false;
    last_ = percent;
    progress_->SetFraction(percent / 100.0);
    if (progress_->QueryCancel() == S_OK) return true;
    const std::u16string text = Cardyx::IntToString(percent) + u" %";
    progress_->SetText(text.c_str());
    return false;
  }

 private:
  IProgress* progress_ = nullptr;
  int last_ = -1;
};

}  // namespace TableView
