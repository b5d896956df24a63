// guid.cpp — anchors the COM stand-in library; GUID helpers are header-only.
#include "platform/base/guid.h"
