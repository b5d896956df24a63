// visual_styles.h — whether visual styles can be in use on this system at all: they exist from
// Windows XP (NT 5.1) on. Whether the application is themed now is the theme library's answer
// (OpenThemeData, IsAppThemed).
#pragma once
#include "foundation/locale_info.h"

namespace QorControls {

inline bool StylesPossible() {
  const Qor::OsInfoRecord& os = Qor::OsInfo();
  return os.platformId == 2 &&
         (os.majorVersion > 5 || (os.majorVersion == 5 && os.minorVersion >= 1));
}

}  // namespace QorControls
