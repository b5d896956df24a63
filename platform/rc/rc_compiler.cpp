// rc_compiler.cpp — recursive-descent parser of the resource-script subset.
#include "platform/rc/rc_compiler.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "platform/base/utf.h"
#include "platform/rc/rc_symbols.h"

namespace rc {

namespace {

// Parses a script statement by statement and turns each resource into its binary form. Run sets
// the language and loops over Statement, which reads a name and a type and hands over to the
// parser of that type; the parser fills a template struct, encodes it and passes the bytes to Add,
// which refuses duplicates. Strings take another path: they gather in strings_ by language and
// block, and become resources only when Resources() is called, after the scripts have been
// compiled. The numeric helpers below form one precedence ladder, from Primary up to Expr, on
// unsigned 32-bit values.
constexpr std::uint32_t kWsChild = 0x40000000, kWsVisible = 0x10000000, kWsTabStop = 0x00010000,
                        kWsGroup = 0x00020000, kWsBorder = 0x00800000, kWsPopup = 0x80000000,
                        kWsSysMenu = 0x00080000, kWsCaption = 0x00C00000, kWsVScroll = 0x00200000;

// Matches identifiers alone, in any case: a quoted "NOT" is a text and does not match.
bool IsIdent(const Token& t, const char* word) {
  return t.kind == TokenKind::kIdentifier && EqualsIgnoreCase(t.text, word);
}

// Folds just a to z, by subtracting 32 ('q' 113 becomes 'Q' 81); other letters keep their case, so
// names that differ in the case of an accented letter stay different.
std::u16string Upper(const std::u16string& s) {
  std::u16string out = s;
  for (char16_t& c : out) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return out;
}

// ---- numeric expressions ----

std::uint32_t Expr(Lexer& lx);

// The tightest level: a number, a known symbol, a parenthesised expression or a unary operator
// applied to another primary. Values wrap at 32 bits, so -1 becomes 0xFFFFFFFF; Coord and Word16
// later accept that as a negative number.
std::uint32_t Primary(Lexer& lx) {
  Token t = lx.Next();
  if (t.kind == TokenKind::kNumber) return t.number;
  if (t.kind == TokenKind::kPunct && t.text == "(") {
    std::uint32_t v = Expr(lx);
    lx.Expect(")");
    return v;
  }
  if (t.kind == TokenKind::kPunct && t.text == "-") return 0u - Primary(lx);
  if (t.kind == TokenKind::kPunct && t.text == "+") return Primary(lx);
  if (t.kind == TokenKind::kPunct && t.text == "~") return ~Primary(lx);
  // Reached when NOT stands inside a term, as in "2 + NOT 1", where it is a plain complement. At
  // the start of a '|' term OrChain takes the word first and clears bits instead.
  if (IsIdent(t, "NOT")) return ~Primary(lx);
  if (t.kind == TokenKind::kIdentifier) {
    if (auto v = BuiltinSymbol(t.text)) return *v;
    lx.Fail(t, "undefined symbol '" + t.text + "'");
  }
  if (t.kind == TokenKind::kEnd) lx.Fail(t, "expected a number before the end of the input");
  lx.Fail(t, "expected a number" + (t.text.empty() ? std::string() : " before '" + t.text + "'"));
}

std::uint32_t Mul(Lexer& lx) {
  std::uint32_t v = Primary(lx);
  for (;;) {
    if (lx.Accept("*")) {
      v *= Primary(lx);
    } else if (lx.Peek().kind == TokenKind::kPunct && lx.Peek().text == "/") {
      // The slash is read as a token rather than with Accept, so that a division by zero is
      // reported at the operator.
      Token at = lx.Next();
      std::uint32_t d = Primary(lx);
      if (d == 0) lx.Fail(at, "division by zero");
      v /= d;
    } else {
      return v;
    }
  }
}

// Works from left to right, so 10-3-2 gives 5. A result below zero wraps and is judged by the
// caller's range check.
std::uint32_t Add(Lexer& lx) {
  std::uint32_t v = Mul(lx);
  for (;;) {
    if (lx.Accept("+"))
      v += Mul(lx);
    else if (lx.Accept("-"))
      v -= Mul(lx);
    else
      return v;
  }
}

// '&' binds looser than '+' and tighter than '|': in "1 | 6 & 3" the right side gives 2 first, and
// the whole gives 3.
std::uint32_t AndExpr(Lexer& lx) {
  std::uint32_t v = Add(lx);
  while (lx.Accept("&")) v &= Add(lx);
  return v;
}

// A '|' chain starting from `acc`: "| x" sets x's bits, "| NOT x" clears them.
std::uint32_t OrChain(Lexer& lx, std::uint32_t acc, bool first) {
  for (;;) {
    // The first term has no '|' before it; after that, a missing '|' ends the chain and leaves the
    // token for the caller.
    if (!first && !lx.Accept("|")) return acc;
    first = false;
    // NOT must be tried before AndExpr. With acc 0x50000000, "NOT 0x10000000" clears one bit and
    // gives 0x40000000; read by Primary as a complement, it would set nearly all the bits. Terms
    // apply in order, so "1 | NOT 1" gives 0 but "NOT 1 | 1" gives 1.
    if (lx.Accept("NOT"))
      acc &= ~AndExpr(lx);
    else
      acc |= AndExpr(lx);
  }
}

// Starts from 0, so a leading NOT term has nothing to clear and leaves 0. Use Style where defaults
// must be kept.
std::uint32_t Expr(Lexer& lx) { return OrChain(lx, 0, true); }

// A style: the defaults, with the expression's bits set and its NOT terms cleared.
std::uint32_t Style(Lexer& lx, std::uint32_t defaults) { return OrChain(lx, defaults, true); }

// Accepts 0 to 65535 and also the wrapped form of -32768 to -1, and keeps the low 16 bits: -1 is
// stored as 0xFFFF, while 70000 fails.
std::uint16_t Word16(Lexer& lx, const Token& at, std::uint32_t v, const char* what) {
  if (v > 0xFFFF && v < 0xFFFF8000u) lx.Fail(at, std::string(what) + " does not fit 16 bits");
  return static_cast<std::uint16_t>(v);
}

// A number expression that must fit 16 bits.
std::uint16_t Number16(Lexer& lx, const char* what) {
  // A copy taken before Expr reads on, so that the error points at the start of the number and not
  // behind it.
  Token at = lx.Peek();
  std::uint32_t v = Expr(lx);
  return Word16(lx, at, v, what);
}

// Signed, and so narrower than Word16: -1 passes, but 65535 or 40000 is refused.
std::int16_t Coord(Lexer& lx) {
  Token at = lx.Peek();
  std::uint32_t v = Expr(lx);
  auto s = static_cast<std::int32_t>(v);
  if (s < -32768 || s > 32767) lx.Fail(at, "coordinate out of range");
  return static_cast<std::int16_t>(s);
}

// One or more adjacent string literals.
std::u16string StringLit(Lexer& lx, const char* what) {
  const Token& t = lx.Peek();
  if (t.kind != TokenKind::kString) lx.Fail(t, std::string("expected ") + what);
  std::u16string s = lx.Next().str;
  while (lx.Peek().kind == TokenKind::kString) s += lx.Next().str;
  return s;
}

// A resource name or type: a number expression, or an identifier / string as upper-case text.
ResId Name(Lexer& lx) {
  ResId id;
  const Token& t = lx.Peek();
  if (t.kind == TokenKind::kString) {
    id.isId = false;
    // Names are compared in upper case, so "Main" and MAIN are the same resource.
    id.name = Upper(lx.Next().str);
  } else if (t.kind == TokenKind::kIdentifier && !BuiltinSymbol(t.text)) {
    id.isId = false;
    id.name = Upper(::Utf8ToUtf16(lx.Next().text));
  } else {
    Token at = t;
    id.id = Word16(lx, at, Expr(lx), "resource id");
  }
  return id;
}

// Reads a menu, class, caption or icon reference. Quoted text keeps its case because it can be
// shown to the user; a bare identifier is folded to upper case like a resource name. NOT is kept
// out of the identifier branch so that it can begin a number expression.
NameOrOrdinal TextOrOrdinal(Lexer& lx) {
  NameOrOrdinal f;
  const Token& t = lx.Peek();
  if (t.kind == TokenKind::kString) {
    f.text = StringLit(lx, "a text");
  } else if (t.kind == TokenKind::kIdentifier && !BuiltinSymbol(t.text) && !IsIdent(t, "NOT")) {
    f.text = Upper(::Utf8ToUtf16(lx.Next().text));
  } else {
    Token at = t;
    f.isOrdinal = true;
    f.ordinal = Word16(lx, at, Expr(lx), "ordinal");
  }
  return f;
}

// Turns the six standard class names, in any case, into ordinals and leaves other names as
// written. A number is refused.
NameOrOrdinal ControlClass(Lexer& lx) {
  const Token& t = lx.Peek();
  std::u16string name;
  if (t.kind == TokenKind::kString)
    name = StringLit(lx, "a class");
  else if (t.kind == TokenKind::kIdentifier)
    name = ::Utf8ToUtf16(lx.Next().text);
  else
    lx.Fail(t, "expected a window class");
  // The order is the numbering: the ordinal is 0x80 plus the index, so EDIT gives 0x81 and
  // COMBOBOX 0x85. The atoms in the control tables of Dialog must agree with it.
  static const char16_t* const kAtoms[] = {u"BUTTON",  u"EDIT",      u"STATIC",
                                           u"LISTBOX", u"SCROLLBAR", u"COMBOBOX"};
  NameOrOrdinal f;
  for (int i = 0; i < 6; ++i) {
    if (Upper(name) == kAtoms[i]) {
      f.isOrdinal = true;
      f.ordinal = static_cast<WORD>(0x80 + i);
      return f;
    }
  }
  f.text = name;
  return f;
}

// Memory and loading options that older scripts write after the type; they change nothing.
void SkipMemoryOptions(Lexer& lx) {
  static const char* const kOptions[] = {"DISCARDABLE", "MOVEABLE", "FIXED",
                                         "PURE",        "IMPURE",   "PRELOAD",
                                         "LOADONCALL",  "SHARED",   "NONSHARED"};
  // Repeats the pass until one finds no option, which lets the words come in any order and number.
  for (bool again = true; again;) {
    again = false;
    for (const char* o : kOptions) {
      if (lx.Accept(o)) again = true;
    }
  }
}

// Packs the sublanguage above the 10 bits of the primary language: "9, 1" gives (1 << 10) | 9 =
// 0x0409. The range check keeps the two parts from overlapping.
std::uint16_t LanguageArgs(Lexer& lx) {
  Token at = lx.Peek();
  std::uint32_t primary = Expr(lx);
  lx.Expect(",");
  std::uint32_t sub = Expr(lx);
  if (primary > 0x3FF || sub > 0x3F) lx.Fail(at, "language out of range");
  return static_cast<std::uint16_t>((sub << 10) | primary);
}

// An absolute file name ignores the folder, and an empty folder leaves the name as it is.
std::string JoinPath(const std::string& dir, const std::string& file) {
  if (!file.empty() && file[0] == '/') return file;
  return dir.empty() ? file : dir + "/" + file;
}

}  // namespace

Compiler::Compiler(std::vector<std::string> includeDirs) : includeDirs_(std::move(includeDirs)) {}

// The script's folder becomes the base for the files its resources name: "res/a.rc" gives "res",
// and "a.rc" gives ".". Earlier results are kept, so several scripts can be compiled into one set,
// and a duplicate is found across them.
void Compiler::CompileFile(const std::string& path) {
  Lexer lx(includeDirs_);
  lx.LoadFile(path);
  std::size_t slash = path.rfind('/');
  Run(lx, slash == std::string::npos ? std::string(".") : path.substr(0, slash));
}

void Compiler::CompileText(const std::string& text, const std::string& name,
                           const std::string& baseDir) {
  // Text has no folder of its own: its includes are looked up in baseDir first.
  std::vector<std::string> dirs = {baseDir};
  dirs.insert(dirs.end(), includeDirs_.begin(), includeDirs_.end());
  Lexer lx(dirs);
  lx.LoadText(text, name);
  Run(lx, baseDir);
}

void Compiler::Run(Lexer& lx, const std::string& baseDir) {
  // Starts each script at US English, so a LANGUAGE statement of an earlier script does not carry
  // over.
  language_ = 0x0409;
  while (!lx.AtEnd()) Statement(lx, baseDir);
}

// Reads one top-level statement. LANGUAGE and STRINGTABLE come first because they have no name in
// front; in the other statements the name precedes the type, so the type keyword is looked at only
// after Name has run.
void Compiler::Statement(Lexer& lx, const std::string& baseDir) {
  Token at = lx.Peek();
  if (lx.Accept("LANGUAGE")) {
    language_ = LanguageArgs(lx);
    return;
  }
  if (lx.Accept("STRINGTABLE")) {
    // A copy: LANGUAGE inside the table's header applies to this table alone, while the statement
    // above changes language_ for those that follow.
    std::uint16_t language = language_;
    for (;;) {
      SkipMemoryOptions(lx);
      if (lx.Accept("LANGUAGE"))
        language = LanguageArgs(lx);
      else if (lx.Accept("CHARACTERISTICS") || lx.Accept("VERSION"))
        Expr(lx);
      else
        break;
    }
    StringTable(lx, language);
    return;
  }
  // Caught here because Name would take the brace for a broken number and give a less useful
  // message.
  if (at.kind == TokenKind::kPunct && (at.text == "{" || at.text == "}")) {
    lx.Fail(at, "unexpected '" + at.text + "'");
  }
  ResId name = Name(lx);
  Token typeTok = lx.Peek();
  if (typeTok.kind == TokenKind::kEnd) lx.Fail(typeTok, "expected a resource type");
  if (lx.Accept("DIALOG")) return Dialog(lx, name, false, at);
  if (lx.Accept("DIALOGEX")) return Dialog(lx, name, true, at);
  if (lx.Accept("MENU")) return Menu(lx, name, false, at);
  if (lx.Accept("MENUEX")) return Menu(lx, name, true, at);
  if (lx.Accept("ACCELERATORS")) return Accelerators(lx, name, at);
  if (lx.Accept("VERSIONINFO")) return VersionInfo(lx, name, at);
  // What remains is loaded from a file. The known words map to their standard type numbers;
  // another identifier, string or number is read by Name, so a script can use a type of its own or
  // write 10 for RCDATA.
  ResId type;
  if (lx.Accept("BITMAP"))
    type.id = 2;
  else if (lx.Accept("CURSOR"))
    type.id = 1;
  else if (lx.Accept("ICON"))
    type.id = 3;
  else if (lx.Accept("RCDATA"))
    type.id = 10;
  else if (typeTok.kind == TokenKind::kIdentifier || typeTok.kind == TokenKind::kString ||
           typeTok.kind == TokenKind::kNumber)
    type = Name(lx);
  else
    lx.Fail(typeTok, "expected a resource type");
  FileResource(lx, type, name, at, baseDir);
}

// Type, name and language together are the key, so one dialog may exist once per language. The
// place of the statement is stored with the data, which lets the error for a duplicate name both
// places. String blocks do not come through here; StringTable checks their ids itself.
void Compiler::Add(const ResId& type, const ResId& name, std::uint16_t language, Bytes data,
                   const Token& at) {
  for (const Resource& r : resources_) {
    if (r.type == type && r.name == name && r.language == language) {
      throw Error(
          at.file, at.line,
          "resource defined twice (first at " + r.file + ":" + std::to_string(r.line) + ")");
    }
  }
  Resource r;
  r.type = type;
  r.name = name;
  r.language = language;
  r.data = std::move(data);
  r.file = at.file;
  r.line = at.line;
  resources_.push_back(std::move(r));
}

void Compiler::StringTable(Lexer& lx, std::uint16_t language) {
  lx.Expect("{");
  while (!lx.Accept("}")) {
    Token at = lx.Peek();
    if (at.kind == TokenKind::kEnd) lx.Fail(at, "expected END of the STRINGTABLE");
    std::uint32_t id = Expr(lx);
    if (id > 0xFFFF) lx.Fail(at, "string id " + std::to_string(id) + " does not fit 16 bits");
    // The comma between id and text is optional.
    lx.Accept(",");
    std::u16string text = StringLit(lx, "the string's text");
    // EncodeStringBlock has the same limit, but checking here gives the error a file and a line.
    if (text.size() > 0xFFFF) lx.Fail(at, "string longer than 65535 units");
    // Sixteen neighbouring ids share a block, and blocks count from 1: id 100 goes to block 7,
    // slot 4, and id 65535 to block 4096, slot 15. A block can be filled by several tables of the
    // same language.
    Block& block = strings_[{language, static_cast<std::uint16_t>((id >> 4) + 1)}];
    // Presence is tracked apart from the text because an empty string is a valid definition and
    // must still clash with a second one.
    if (block.present[id & 15]) lx.Fail(at, "string id " + std::to_string(id) + " defined twice");
    // The first string to reach the block gives the place reported for the whole resource.
    if (block.file.empty()) {
      block.file = at.file;
      block.line = at.line;
    }
    block.present[id & 15] = true;
    block.texts[id & 15] = text;
  }
}

void Compiler::Dialog(Lexer& lx, const ResId& name, bool extended, const Token& at) {
  SkipMemoryOptions(lx);
  DialogTemplate d;
  // A plain DIALOG is stored in the extended form too; the parameter only decides whether a help
  // id may follow the size.
  d.extended = true;
  d.x = Coord(lx);
  lx.Expect(",");
  d.y = Coord(lx);
  lx.Expect(",");
  d.cx = Coord(lx);
  lx.Expect(",");
  d.cy = Coord(lx);
  if (extended && lx.Accept(",")) d.helpId = Expr(lx);
  std::uint16_t language = language_;
  bool haveStyle = false, haveCaption = false;
  std::uint32_t style = 0;
  // The header statements may come in any order. A repeated one replaces the values it reads, and
  // the first other token ends the header.
  for (;;) {
    if (lx.Accept("STYLE")) {
      style = Expr(lx);
      haveStyle = true;
    } else if (lx.Accept("EXSTYLE")) {
      d.exStyle = Expr(lx);
    } else if (lx.Accept("CAPTION")) {
      d.title = StringLit(lx, "the caption text");
      haveCaption = true;
    } else if (lx.Accept("FONT")) {
      d.hasFont = true;
      d.pointSize = Number16(lx, "point size");
      lx.Expect(",");
      d.typeface = StringLit(lx, "the font name");
      d.charset = 1;  // DEFAULT_CHARSET unless given
      // Each further value can be given only if the one before it is: weight, then italic, then
      // charset.
      if (lx.Accept(",")) {
        d.weight = Number16(lx, "font weight");
        if (lx.Accept(",")) {
          d.italic = static_cast<BYTE>(Expr(lx) ? 1 : 0);
          if (lx.Accept(",")) d.charset = static_cast<BYTE>(Expr(lx));
        }
      }
    } else if (lx.Accept("MENU")) {
      d.menu = TextOrOrdinal(lx);
    } else if (lx.Accept("CLASS")) {
      d.windowClass = TextOrOrdinal(lx);
    } else if (lx.Accept("LANGUAGE")) {
      language = LanguageArgs(lx);
    } else if (lx.Accept("CHARACTERISTICS") || lx.Accept("VERSION")) {
      Expr(lx);
    } else {
      break;
    }
  }
  // STYLE replaces these defaults as a whole and does not add to them.
  d.style = haveStyle ? style : (kWsPopup | kWsBorder | kWsSysMenu);
  if (haveCaption) d.style |= kWsCaption;
  // The encoder writes the font block by this bit alone, so it has to follow the FONT statement,
  // whatever STYLE said. A bit without a font would produce an empty font block, and a font
  // without the bit would be lost.
  if (d.hasFont)
    d.style |= kTemplateHasFontStyle;
  else
    d.style &= ~static_cast<std::uint32_t>(kTemplateHasFontStyle);

  lx.Expect("{");
  while (!lx.Accept("}")) {
    Token kw = lx.Next();
    if (kw.kind != TokenKind::kIdentifier) {
      lx.Fail(kw, kw.kind == TokenKind::kEnd
                      ? "expected END of the dialog"
                      : "expected a control statement before '" + kw.text + "'");
    }
    // The tables hold upper-case keywords. kw.text keeps the script's spelling for the error
    // messages.
    std::string k = kw.text;
    for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    DialogItemTemplate item;
    std::uint32_t defaults = kWsChild | kWsVisible;
    auto rect = [&] {
      item.x = Coord(lx);
      lx.Expect(",");
      item.y = Coord(lx);
      lx.Expect(",");
      item.cx = Coord(lx);
      lx.Expect(",");
      item.cy = Coord(lx);
    };
    // Reads the optional style, extended style and help id, where a later one needs those before
    // it. NOT terms work on the given defaults: EDITTEXT starts at 0x50810000, and "NOT
    // 0x00800000" leaves 0x50010000, a field without a border.
    auto tail = [&](std::uint32_t styleDefaults) {
      item.style = styleDefaults;
      if (lx.Accept(",")) {
        item.style = Style(lx, styleDefaults);
        if (lx.Accept(",")) {
          item.exStyle = Expr(lx);
          if (lx.Accept(",")) item.helpId = Expr(lx);
        }
      }
    };
    struct TextControl {
      const char* keyword;
      WORD atom;
      std::uint32_t style;
    };
    // Keywords whose first argument is a text. Many share one window class and differ just in the
    // low style bits: CHECKBOX and RADIOBUTTON are both buttons.
    static const TextControl kTextControls[] = {
        {"LTEXT", 0x82, 0x0 | kWsGroup},
        {"RTEXT", 0x82, 0x2 | kWsGroup},
        {"CTEXT", 0x82, 0x1 | kWsGroup},
        {"PUSHBUTTON", 0x80, 0x0 | kWsTabStop},
        {"DEFPUSHBUTTON", 0x80, 0x1 | kWsTabStop},
        {"CHECKBOX", 0x80, 0x2 | kWsTabStop},
        {"AUTOCHECKBOX", 0x80, 0x3 | kWsTabStop},
        {"RADIOBUTTON", 0x80, 0x4},
        {"STATE3", 0x80, 0x5 | kWsTabStop},
        {"AUTO3STATE", 0x80, 0x6 | kWsTabStop},
        {"GROUPBOX", 0x80, 0x7},
        {"AUTORADIOBUTTON", 0x80, 0x9},
        {"PUSHBOX", 0x80, 0xA | kWsTabStop},
    };
    struct IdControl {
      const char* keyword;
      WORD atom;
      std::uint32_t style;
    };
    // Keywords that have no text and begin with the id.
    static const IdControl kIdControls[] = {
        {"EDITTEXT", 0x81, 0x0 | kWsBorder | kWsTabStop},
        {"COMBOBOX", 0x85, 0x1 | kWsTabStop},
        {"LISTBOX", 0x83, 0x1 | kWsBorder | kWsVScroll},
        {"SCROLLBAR", 0x84, 0x0},
    };
    const TextControl* textControl = nullptr;
    for (const TextControl& c : kTextControls) {
      if (k == c.keyword) textControl = &c;
    }
    const IdControl* idControl = nullptr;
    for (const IdControl& c : kIdControls) {
      if (k == c.keyword) idControl = &c;
    }
    // The general form names its class and puts the style before the rectangle, where the short
    // forms put it after, so tail cannot be used here.
    if (k == "CONTROL") {
      item.title = TextOrOrdinal(lx);
      lx.Expect(",");
      item.id = Expr(lx);
      lx.Expect(",");
      item.windowClass = ControlClass(lx);
      lx.Expect(",");
      item.style = Style(lx, defaults);
      lx.Expect(",");
      rect();
      if (lx.Accept(",")) {
        item.exStyle = Expr(lx);
        if (lx.Accept(",")) item.helpId = Expr(lx);
      }
    } else if (textControl) {
      item.title = TextOrOrdinal(lx);
      lx.Expect(",");
      item.id = Expr(lx);
      lx.Expect(",");
      rect();
      item.windowClass.isOrdinal = true;
      item.windowClass.ordinal = textControl->atom;
      tail(defaults | textControl->style);
    } else if (idControl) {
      item.id = Expr(lx);
      lx.Expect(",");
      rect();
      item.windowClass.isOrdinal = true;
      item.windowClass.ordinal = idControl->atom;
      tail(defaults | idControl->style);
    } else if (k == "ICON") {
      // The title names the icon to show, by text or number; it is not a caption.
      item.title = TextOrOrdinal(lx);
      lx.Expect(",");
      item.id = Expr(lx);
      lx.Expect(",");
      item.x = Coord(lx);
      lx.Expect(",");
      item.y = Coord(lx);
      item.windowClass.isOrdinal = true;
      item.windowClass.ordinal = 0x82;
      // Set before the optional part because tail runs only when a size is given.
      item.style = defaults | 0x3;  // SS_ICON
      if (lx.Accept(",")) {
        item.cx = Coord(lx);
        lx.Expect(",");
        item.cy = Coord(lx);
        tail(defaults | 0x3);
      }
    } else {
      lx.Fail(kw, "unknown control statement '" + kw.text + "'");
    }
    // Creation data of an extended dialog's control: BEGIN numbers (16-bit) and texts END.
    if (lx.Accept("{")) {
      Bytes data;
      while (!lx.Accept("}")) {
        if (lx.Peek().kind == TokenKind::kString) {
          for (char16_t c : lx.Next().str) {
            // Text goes in as UTF-16, low byte first and without a NUL: "A" gives 41 00. A script
            // that needs the terminator has to add a 0.
            data.push_back(static_cast<std::uint8_t>(c & 0xFF));
            data.push_back(static_cast<std::uint8_t>(c >> 8));
          }
        } else {
          std::uint32_t v = Expr(lx);
          data.push_back(static_cast<std::uint8_t>(v & 0xFF));
          data.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        }
        // Commas between the values are optional.
        lx.Accept(",");
      }
      item.creationData = std::move(data);
    }
    d.items.push_back(std::move(item));
  }
  // The template stores the count in 16 bits, and a larger one would be cut without notice.
  if (d.items.size() > 0xFFFF) lx.Fail(at, "too many controls");
  Add(ResId{true, 5, {}}, name, language, EncodeDialog(d), at);
}

void Compiler::Menu(Lexer& lx, const ResId& name, bool extended, const Token& at) {
  SkipMemoryOptions(lx);
  std::uint16_t language = language_;
  while (lx.Accept("LANGUAGE")) language = LanguageArgs(lx);
  MenuTemplate menu;
  menu.extended = extended;

  // Classic item options, comma- or blank-separated.
  auto options = [&](MenuTemplateItem* item) {
    // Skips commas and collects flags until a token is no option. That token stays unread for the
    // item loop.
    for (;;) {
      lx.Accept(",");
      if (lx.Accept("CHECKED"))
        item->type |= MF_CHECKED_FLAG;
      else if (lx.Accept("GRAYED"))
        item->type |= MF_GRAYED_FLAG;
      else if (lx.Accept("INACTIVE"))
        item->type |= MF_DISABLED_FLAG;
      else if (lx.Accept("MENUBARBREAK"))
        item->type |= MF_MENUBARBREAK_FLAG;
      else if (lx.Accept("MENUBREAK"))
        item->type |= MF_MENUBREAK_FLAG;
      else if (lx.Accept("HELP"))
        item->type |= MF_HELP_FLAG;
      else
        return;
    }
  };

  // A std::function, because the lambda has to call itself for nested popups. The depth limit
  // turns runaway nesting into a script error before it can exhaust the stack.
  std::function<void(std::vector<MenuTemplateItem>*, int)> items =
      [&](std::vector<MenuTemplateItem>* out, int depth) {
        if (depth > 16) lx.Fail(lx.Peek(), "menus nested too deeply");
        lx.Expect("{");
        while (!lx.Accept("}")) {
          Token kw = lx.Peek();
          MenuTemplateItem item;
          if (lx.Accept("MENUITEM")) {
            if (lx.Accept("SEPARATOR")) {
              item.separator = true;
            } else {
              item.text = StringLit(lx, "the item's text");
              if (extended) {
                if (lx.Accept(",")) {
                  item.id = Expr(lx);
                  if (lx.Accept(",")) {
                    item.type = Expr(lx);
                    if (lx.Accept(",")) item.state = Expr(lx);
                  }
                }
                // An extended item can also become a separator through its type bits, so the flag
                // is brought in line with them.
                item.separator = (item.type & MFT_SEPARATOR_TYPE) != 0;
              } else {
                // The classic form requires an id of 16 bits, as the encoder has one word for it;
                // the extended form may leave the id out and stores 32 bits.
                lx.Expect(",");
                item.id = Number16(lx, "menu id");
                options(&item);
              }
            }
          } else if (lx.Accept("POPUP")) {
            item.popup = true;
            item.text = StringLit(lx, "the popup's text");
            if (extended) {
              if (lx.Accept(",")) {
                item.id = Expr(lx);
                if (lx.Accept(",")) {
                  item.type = Expr(lx);
                  if (lx.Accept(",")) {
                    item.state = Expr(lx);
                    if (lx.Accept(",")) item.helpId = Expr(lx);
                  }
                }
              }
            } else {
              options(&item);
            }
            // The children are complete before the item is moved into the list below, so the
            // pointer passed here stays valid during the recursion.
            items(&item.children, depth + 1);
          } else {
            lx.Fail(kw, kw.kind == TokenKind::kEnd
                            ? "expected END of the menu"
                            : "expected MENUITEM or POPUP before '" + kw.text + "'");
          }
          out->push_back(std::move(item));
        }
      };
  items(&menu.items, 0);
  Add(ResId{true, 4, {}}, name, language, EncodeMenu(menu), at);
}

void Compiler::Accelerators(Lexer& lx, const ResId& name, const Token& at) {
  SkipMemoryOptions(lx);
  std::uint16_t language = language_;
  while (lx.Accept("LANGUAGE")) language = LanguageArgs(lx);
  std::vector<AcceleratorEntry> entries;
  lx.Expect("{");
  while (!lx.Accept("}")) {
    Token keyTok = lx.Peek();
    if (keyTok.kind == TokenKind::kEnd) lx.Fail(keyTok, "expected END of the ACCELERATORS");
    AcceleratorEntry e;
    std::u16string keyText;
    bool isText = keyTok.kind == TokenKind::kString;
    std::uint32_t key = 0;
    // A text key is one UTF-16 unit, or '^' and a letter for a control character: "^C" gives 0x43
    // - 0x40 = 3.
    if (isText) {
      keyText = lx.Next().str;
      bool control = keyText.size() == 2 && keyText[0] == u'^';
      if (keyText.size() != 1 && !control) lx.Fail(keyTok, "an accelerator key is one character");
      key = control ? static_cast<std::uint32_t>(std::toupper(keyText[1]) - 0x40) : keyText[0];
      // The key is unsigned, so "^1" wraps to a huge value and fails the upper bound, while "^@"
      // gives 0 and fails the lower one.
      if (control && (key < 1 || key > 26)) lx.Fail(keyTok, "\"^\" needs a letter");
    } else {
      key = Expr(lx);
    }
    lx.Expect(",");
    Token idTok = lx.Peek();
    e.command = Word16(lx, idTok, Expr(lx), "accelerator command");
    // ASCII is also what an entry without either word gets; the word itself sets no flag and
    // serves to catch the conflict with VIRTKEY.
    bool virtkey = false, ascii = false;
    while (lx.Accept(",")) {
      Token opt = lx.Peek();
      if (lx.Accept("VIRTKEY"))
        virtkey = true;
      else if (lx.Accept("ASCII"))
        ascii = true;
      else if (lx.Accept("NOINVERT"))
        e.flags |= kAccelNoInvert;
      else if (lx.Accept("SHIFT"))
        e.flags |= kAccelShift;
      else if (lx.Accept("CONTROL"))
        e.flags |= kAccelControl;
      else if (lx.Accept("ALT"))
        e.flags |= kAccelAlt;
      else
        lx.Fail(opt, "unknown accelerator option '" + opt.text + "'");
    }
    if (virtkey && ascii) lx.Fail(keyTok, "VIRTKEY and ASCII together");
    if (virtkey) {
      e.flags |= kAccelVirtKey;
      // A letter given as text names the key of that letter.
      if (isText && key >= 'a' && key <= 'z') key -= 32;
    } else if (e.flags & (kAccelShift | kAccelControl)) {
      lx.Fail(keyTok, "SHIFT and CONTROL need VIRTKEY");
    }
    e.key = Word16(lx, keyTok, key, "accelerator key");
    entries.push_back(e);
  }
  // The end of the table is marked on its last entry, so an empty table could not be ended.
  if (entries.empty()) lx.Fail(at, "an accelerator table needs at least one entry");
  Add(ResId{true, 9, {}}, name, language, EncodeAccelerators(entries), at);
}

void Compiler::VersionInfo(Lexer& lx, const ResId& name, const Token& at) {
  std::uint32_t file[4] = {0, 0, 0, 0}, product[4] = {0, 0, 0, 0};
  std::uint32_t flagsMask = 0x3F, flags = 0, os = 0x40004, type = 2, subtype = 0;
  auto quad = [&](std::uint32_t* out) {
    for (int i = 0; i < 4; ++i) {
      Token t = lx.Peek();
      out[i] = Word16(lx, t, Expr(lx), "version part");
      if (i < 3 && !lx.Accept(",")) break;
    }
  };
  std::uint16_t language = language_;
  for (;;) {
    if (lx.Accept("FILEVERSION"))
      quad(file);
    else if (lx.Accept("PRODUCTVERSION"))
      quad(product);
    else if (lx.Accept("FILEFLAGSMASK"))
      flagsMask = Expr(lx);
    else if (lx.Accept("FILEFLAGS"))
      flags = Expr(lx);
    else if (lx.Accept("FILEOS"))
      os = Expr(lx);
    else if (lx.Accept("FILETYPE"))
      type = Expr(lx);
    else if (lx.Accept("FILESUBTYPE"))
      subtype = Expr(lx);
    else if (lx.Accept("LANGUAGE"))
      language = LanguageArgs(lx);
    else
      break;
  }
  // The root is a binary node whose value is the fixed info; the blocks in the script become its
  // children.
  VersionNode root;
  root.key = u"VS_VERSION_INFO";
  // Two 16-bit parts share a word, the first in the high half: 1,2,3,4 gives 0x00010002 and
  // 0x00030004.
  root.binary = EncodeFixedFileInfo(
      (file[0] << 16) | file[1], (file[2] << 16) | file[3], (product[0] << 16) | product[1],
      (product[2] << 16) | product[3], flagsMask, flags, os, type, subtype);
  std::function<void(std::vector<VersionNode>*, int)> body = [&](std::vector<VersionNode>* out,
                                                                 int depth) {
    if (depth > 8) lx.Fail(lx.Peek(), "version blocks nested too deeply");
    lx.Expect("{");
    while (!lx.Accept("}")) {
      Token kw = lx.Peek();
      VersionNode node;
      if (lx.Accept("BLOCK")) {
        node.block = true;
        node.key = StringLit(lx, "the block's name");
        body(&node.children, depth + 1);
      } else if (lx.Accept("VALUE")) {
        node.key = StringLit(lx, "the value's name");
        lx.Expect(",");
        // The first token decides between text and numbers, and the two are not mixed in one
        // value.
        if (lx.Peek().kind == TokenKind::kString) {
          node.isText = true;
          node.text = StringLit(lx, "a text");
          // A trailing NUL written in the script is the terminator already stored.
          while (!node.text.empty() && node.text.back() == 0) node.text.pop_back();
        } else {
          for (;;) {
            // Numbers are stored as 16-bit words, low byte first: 0x409, 1200 gives 09 04 B0 04.
            std::uint32_t v = Expr(lx);
            node.binary.push_back(static_cast<std::uint8_t>(v & 0xFF));
            node.binary.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
            if (!lx.Accept(",")) break;
          }
        }
      } else {
        lx.Fail(kw, kw.kind == TokenKind::kEnd
                        ? "expected END of the VERSIONINFO"
                        : "expected BLOCK or VALUE before '" + kw.text + "'");
      }
      out->push_back(std::move(node));
    }
  };
  body(&root.children, 0);
  // EncodeVersionNode throws when a node exceeds 65535 bytes; that error carries no line of the
  // script.
  Add(ResId{true, 16, {}}, name, language, EncodeVersionNode(root), at);
}

void Compiler::FileResource(Lexer& lx, const ResId& type, const ResId& name, const Token& at,
                            const std::string& baseDir) {
  SkipMemoryOptions(lx);
  Token fileTok = lx.Peek();
  if (fileTok.kind != TokenKind::kString) lx.Fail(fileTok, "expected a file name in quotes");
  std::string fileName = Utf16ToUtf8(lx.Next().str);
  // The script's own folder wins over the include folders, which are then tried in their given
  // order.
  std::vector<std::string> candidates = {JoinPath(baseDir, fileName)};
  for (const std::string& dir : includeDirs_) candidates.push_back(JoinPath(dir, fileName));
  std::ifstream in;
  for (const std::string& c : candidates) {
    in.open(c, std::ios::binary);
    if (in.is_open()) break;
    // A failed open sets the fail bit, which is cleared before the next candidate is tried.
    in.clear();
  }
  if (!in.is_open()) lx.Fail(fileTok, "cannot read \"" + fileName + "\"");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string s = bytes.str();
  Bytes data(s.begin(), s.end());
  // A bitmap resource holds the bitmap without its 14-byte file header, as the platform keeps it.
  if (type.isId && type.id == 2 && data.size() >= 14 && data[0] == 'B' && data[1] == 'M') {
    // This applies to the number 2 however it was written. A file that does not begin with "BM" is
    // stored whole.
    data.erase(data.begin(), data.begin() + 14);
  }
  if (data.size() > 0x7FFFFFFF) lx.Fail(fileTok, "file too large");
  Add(type, name, language_, std::move(data), at);
}

// Changes nothing in the compiler, so it can be called again after more scripts have been added.
std::vector<Resource> Compiler::Resources() const {
  std::vector<Resource> out = resources_;
  for (const auto& [key, block] : strings_) {
    Resource r;
    r.type = ResId{true, 6, {}};
    r.name = ResId{true, key.second, {}};
    r.language = key.first;
    // Slots that no script defined are encoded as empty texts.
    r.data = EncodeStringBlock(block.texts);
    r.file = block.file;
    r.line = block.line;
    out.push_back(std::move(r));
  }
  // Orders by type, then name, then language, so the result does not follow the order of the
  // statements in the script.
  std::sort(out.begin(), out.end(), [](const Resource& a, const Resource& b) {
    if (!(a.type == b.type)) return a.type < b.type;
    if (!(a.name == b.name)) return a.name < b.name;
    return a.language < b.language;
  });
  return out;
}

}  // namespace rc
