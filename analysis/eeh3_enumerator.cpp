// eeh3_enumerator.cpp — settings-text conversion and the output unit of the engine.
#include "analysis/eeh3_enumerator.h"

#include "foundation/prefixed_unit.h"
#include "platform/base/utf.h"

namespace EEH3 {

// Converts settings text between UTF-16 and UTF-8, lends parsers a stream, and creates the output
// unit name. A reader converts its text on construction, and its destructor hands the thread's
// stream back.
std::string SettingsTextToAscii(const Qor::String* text) {
  return text ? Utf16ToUtf8(text->View()) : std::string();
}

Qor::String AsciiToSettingsText(const std::string& text) {
  return Qor::String(std::u16string_view(Utf8ToUtf16(text)));
}

namespace {

struct ThreadSettingsStream {
  ThreadSettingsStream() { stream.imbue(std::locale::classic()); }
  std::istringstream stream;
  bool busy = false;
};

}  // namespace

SettingsTextReader::SettingsTextReader(const Qor::String* text) {
  thread_local ThreadSettingsStream kept;
  // A reader made while another holds the kept stream must not replace the text still being parsed
  // there.
  if (!kept.busy) {
    kept.busy = true;
    busy_ = &kept.busy;
    stream_ = &kept.stream;
  } else {
    own_ = std::make_unique<std::istringstream>();
    own_->imbue(std::locale::classic());
    stream_ = own_.get();
  }
  // End-of-file or failure bits left by the previous text would make every extraction from the new
  // one fail.
  stream_->clear();
  stream_->str(SettingsTextToAscii(text));
}

SettingsTextReader::~SettingsTextReader() {
  // Null when the reader used own_, so the outer reader's flag stays set.
  if (busy_ != nullptr) {
    stream_->str(std::string());
    *busy_ = false;
  }
}

IUnknown* EnumeratorBase::CreateUnitName() {
  IUnitName* name = nullptr;
  PrefixedUnit(u"?", 0).CreateUnitName(&name);
  // The host's unit name is an IUnknown-derived interface with a single base.
  return static_cast<IUnknown*>(static_cast<void*>(name));
}

}  // namespace EEH3
