// fuzz_rc_script.cpp — the resource compiler's script reader (platform/rc/rc_compiler.h).
//
// The text is compiled as a script of the resources/ folder (its includes and image files resolve
// there, as for the module's own script). A script either compiles or throws rc::Error with
// "fuzz.rc:<line>: error: <text>" and a line inside the script or an included file; nothing else
// escapes. Scripts that name device or process files (/dev, /proc, /sys) are skipped: reading
// those never ends and says nothing about the reader.
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/rc/rc_compiler.h"

namespace {

void WriteSeeds(const FuzzSupport::SeedWriter& seeds) {
  seeds.Copy("cardyx", "resources/cardyx.rc");
  seeds.Write("small",
              "#include \"resource.h\"\n#define ID_X 7\nLANGUAGE 9, 1\n"
              "STRINGTABLE BEGIN ID_X \"seven\" 8, \"eight \"\"quoted\"\"\\n\" END\n"
              "D DIALOGEX 0, 0, 100, 50 STYLE 0x80000000L | NOT 0x1 CAPTION \"c\" "
              "FONT 8, \"MS Shell Dlg\", 400, 0, 1 BEGIN LTEXT \"t\", 1, 2, 3, 4, 5 "
              "CONTROL \"\", 2, \"Button\", 3, 0, 0, 1, 1 END\n"
              "M MENU BEGIN POPUP \"&File\" BEGIN MENUITEM \"E&xit\", 100 MENUITEM SEPARATOR END END\n"
              "A ACCELERATORS { \"^C\", 1 VK_F1, 2, VIRTKEY, SHIFT, CONTROL }\n"
              "1 VERSIONINFO FILEVERSION 1,2,3,4 PRODUCTVERSION 1,2,3,4 BEGIN BLOCK "
              "\"StringFileInfo\" BEGIN BLOCK \"040904b0\" BEGIN VALUE \"FileDescription\", "
              "\"x\" END END BLOCK \"VarFileInfo\" BEGIN VALUE \"Translation\", 0x409, 1200 END END\n"
              "2 RCDATA \"images/arrow_126.bmp\"\n");
}

}  // namespace

CARDYX_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const char* device : {"dev", "proc", "sys"})
    if (text.find(device) != std::string::npos) return 0;
  rc::Compiler compiler;
  try {
    compiler.CompileText(text, "fuzz.rc", std::string(CARDYX_SOURCE_DIR) + "/resources");
  } catch (const rc::Error& e) {
    const std::string_view message = e.what();
    FUZZ_CHECK(message.find(": error: ") != std::string_view::npos);
    return 0;
  }
  for (const rc::Resource& r : compiler.Resources()) {
    FUZZ_CHECK(r.type.isId || !r.type.name.empty());
    FUZZ_CHECK(r.name.isId || !r.name.name.empty());
  }
  return 0;
}
