// automation_text.h — text operations the scriptable commands use with automation arguments.
#pragma once
#include "foundation/qor_string.h"
#include "platform/com/variant.h"

// `text` with every occurrence of `pattern` replaced by `replacement`, scanning left to right and
// resuming after each match (a replacement is never searched again). `pattern` must not be empty;
// an empty pattern gives the text unchanged.
Qor::String ReplaceAll(const Qor::String& text, const Qor::String& pattern,
                       const Qor::String& replacement);

// A BSTR variant's text unchanged; any other variant converted to text with VariantChangeTypeEx
// under locale 1033 (no flags). A failed conversion throws XQor with the conversion's HRESULT.
Qor::String VariantToString(const VARIANT& value);
