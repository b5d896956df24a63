// gdiplus_starter.h — GDI+ started once per process by the first gadget, shut down at unload.
#pragma once
#include "platform/images/gdiplus.h"

class GdiplusStarter {
 public:
  // Starts GDI+ the first time it is called (version 1, no debug callback, background thread
  // kept); later calls do nothing. The start-up lasts until the library unloads.
  static void Ensure();
  ~GdiplusStarter();

 private:
  GdiplusStarter();
  ULONG_PTR token_ = 0;
};
