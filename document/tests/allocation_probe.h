// allocation_probe.h — the largest single allocation made through any form of operator new while a
// probe is active (the test executable replaces the global operator new and delete, every form of
// them: allocation_probe.cpp).
#pragma once
#include <cstddef>

namespace document_test {

class AllocationProbe {
 public:
  AllocationProbe();
  ~AllocationProbe();
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;
  // The largest request seen since the probe started.
  std::size_t Largest() const;
};

}  // namespace document_test
