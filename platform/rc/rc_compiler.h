// rc_compiler.h — compiles a resource script into resources in the platform's binary layouts.
//
// Statements understood (keywords case-insensitive; BEGIN/END or braces):
//   LANGUAGE primary, sub                       sets the language of what follows
//   STRINGTABLE [LANGUAGE p, s] BEGIN id[,] "text" ... END
//   name DIALOG|DIALOGEX x, y, cx, cy [, helpId]
//        [STYLE e] [EXSTYLE e] [CAPTION "t"] [FONT pt, "face"[, weight, italic, charset]]
//        [MENU name] [CLASS name] [LANGUAGE p, s]  BEGIN controls END
//   name MENU|MENUEX BEGIN POPUP / MENUITEM / MENUITEM SEPARATOR ... END
//   name ACCELERATORS BEGIN key, id [, VIRTKEY|ASCII] [, SHIFT] [, CONTROL] [, ALT] ... END
//   1 VERSIONINFO FILEVERSION a,b,c,d PRODUCTVERSION a,b,c,d ... BEGIN BLOCK/VALUE ... END
//   name BITMAP|PNG|SVG|CURSOR|ICON|RCDATA|other-type "file"
// Numbers are expressions of numbers, #defined and built-in symbols with | & + - * / ~ NOT and
// parentheses; "a | NOT b" clears b. A name is a number, or an identifier or string kept as
// upper-case text. Resources without a LANGUAGE get 0x0409.
// Any error throws rc::Error with "file:line: error: text".
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/rc/rc_binary.h"
#include "platform/rc/rc_lexer.h"

namespace rc {

// A type or name: a 16-bit id or an upper-case text.
struct ResId {
  bool isId = true;
  std::uint16_t id = 0;
  std::u16string name;

  bool operator<(const ResId& o) const {
    if (isId != o.isId) return isId;
    return isId ? id < o.id : name < o.name;
  }
  bool operator==(const ResId& o) const {
    return isId == o.isId && (isId ? id == o.id : name == o.name);
  }
};

struct Resource {
  ResId type;
  ResId name;
  std::uint16_t language = 0x0409;
  Bytes data;
  std::string file;  // where it was declared, for messages
  int line = 0;
};

class Compiler {
 public:
  explicit Compiler(std::vector<std::string> includeDirs = {});

  // Compiles a script file; image files are read relative to the script's folder.
  void CompileFile(const std::string& path);
  // Compiles script text; `name` is used in messages, `baseDir` for relative file names.
  void CompileText(const std::string& text, const std::string& name,
                   const std::string& baseDir = ".");

  // Every resource, string-table blocks included, sorted by type, name and language.
  std::vector<Resource> Resources() const;

 private:
  void Run(Lexer& lx, const std::string& baseDir);
  void Statement(Lexer& lx, const std::string& baseDir);
  void StringTable(Lexer& lx, std::uint16_t language);
  void Dialog(Lexer& lx, const ResId& name, bool extended, const Token& at);
  void Menu(Lexer& lx, const ResId& name, bool extended, const Token& at);
  void Accelerators(Lexer& lx, const ResId& name, const Token& at);
  void VersionInfo(Lexer& lx, const ResId& name, const Token& at);
  void FileResource(Lexer& lx, const ResId& type, const ResId& name, const Token& at,
                    const std::string& baseDir);
  void Add(const ResId& type, const ResId& name, std::uint16_t language, Bytes data,
           const Token& at);

  std::vector<std::string> includeDirs_;
  std::uint16_t language_ = 0x0409;
  std::vector<Resource> resources_;
  // String tables: (language, block) -> 16 entries, with where each was declared.
  struct Block {
    std::array<std::u16string, 16> texts;
    std::array<bool, 16> present{};
    std::string file;
    int line = 0;
  };
  std::map<std::pair<std::uint16_t, std::uint16_t>, Block> strings_;
};

}  // namespace rc
