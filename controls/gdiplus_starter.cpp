// gdiplus_starter.cpp — the process's one GDI+ start-up.
#include "controls/gdiplus_starter.h"

GdiplusStarter::GdiplusStarter() {
  Gdiplus::GdiplusStartupInput input;  // version 1, no callback, no thread suppression
  if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok) token_ = 0;
}

GdiplusStarter::~GdiplusStarter() {
  if (token_) Gdiplus::GdiplusShutdown(token_);
}

void GdiplusStarter::Ensure() {
  // A function-local static: built by the first caller, destroyed when the library unloads.
  static GdiplusStarter starter;
  (void)starter;
}
