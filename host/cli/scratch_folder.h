// scratch_folder.h — a folder of scratch files for one step of a run, in the system's folder for
// temporary files ($TMPDIR when set and not empty, else /tmp): "vireonix-<what>-<pid>-XXXXXX",
// the user's own (0700). One that cannot be made names the folder and the system's reason.
//
// It goes with everything in it when the object goes (an error, a return), and when the process
// ends by SIGHUP, SIGINT or SIGTERM while it lives (removed in the signal's handler, then the
// signal's own action ends the process). What only SIGKILL (or a crash) can leave is removed by
// the next run that makes such a folder: a folder of that name whose process no longer exists and
// that belongs to the user running the command (its plain files only; nothing is followed).
#pragma once
#include <filesystem>
#include <string>

namespace Vireonix {

class ScratchFolder {
 public:
  // `what` names the folder ("table"). Throws JobError when the folder cannot be made.
  explicit ScratchFolder(const std::string& what);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool owner_ = false;  // the signals' handler removes this folder
};

}  // namespace Vireonix
