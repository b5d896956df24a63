/*
 * Tests the adapter that runs a host filter calculation, reached through COM interfaces, over a
 * series padded at both ends by repeating its end samples. The fake calculation takes settings,
 * one source and a position, then sums a window of the padded source when asked for output, noting
 * what it was told on the way. The tests compare those notes and the sums with hand-worked values,
 * and check that sources and references are given back on success and on failure. They also cover
 * having no host calculation at all.
 */
#include "analysis/extlib/host_derivative_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/qor_string.h"

namespace {

using ExtLib::HostDerivativeFilter;

// A stand-in for the host's filter calculation: a moving sum over the window, read from the
// padded source exactly as the host's filter reads it. It records how it was driven.
class MovingSumCalc final : public ICalcEnum, public IEnumFloatEx {
 public:
  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IEnumFloatEx) {
      *ppv = static_cast<IEnumFloatEx*>(this);
    } else if (riid == IID_IUnknown || riid == IID_ICalcEnum) {
      *ppv = static_cast<ICalcEnum*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    // COM rule: a pointer handed out carries its own reference. Both interfaces share the one
    // count, so the caller may release through either.
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  // Nothing is deleted at zero, since the object lives on the test's stack and its count is read
  // afterwards.
  ULONG Release() override { return --refs; }

  // ICalcEnum
  HRESULT GetTypeId(LONG*) override { return E_NOTIMPL; }
  HRESULT GetClass(ICalcEnumClass2**) override { return E_NOTIMPL; }
  HRESULT SetSettingsText(const Qor::String* text, DWORD* flags) override {
    settings = text->c_str();
    const std::string narrow(settings.begin(), settings.end());
    // std::stoi stops at the first tab, so "3\t1\t2" gives a window of 3.
    window = std::stoi(narrow);
    *flags = kCalcKindSampled;
    return S_OK;
  }
  HRESULT GetSettingsText(Qor::String*) override { return E_NOTIMPL; }
  HRESULT Clone(IUnknown*, IUnknown**) override { return E_NOTIMPL; }
  HRESULT SetSources(LONG, LONG count, IUnknown* const* sources, IUnknown* const*, double dt,
                     DWORD) override {
    sourceCount = count;
    sampleInterval = dt;
    // The query adds a reference to the source, which is held until ReleaseSources.
    return sources[0]->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void**>(&source));
  }
  HRESULT SetPosition(LONG tick) override {
    position = tick;
    return S_OK;
  }
  HRESULT ReleaseSources() override {
    if (source) source->Release();
    // Cleared so that a repeated call does not release the same source twice.
    source = nullptr;
    ++releases;
    return S_OK;
  }
  HRESULT GetOutputFlags(DWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT Reserved1() override { return S_OK; }
  HRESULT Reserved2() override { return S_OK; }
  HRESULT GetTiming(double*, IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetBlockHint(LONG*) override { return E_NOTIMPL; }
  HRESULT GetKind(DWORD*) override { return E_NOTIMPL; }
  HRESULT GetTimeBase(CalcTimeBase*) override { return E_NOTIMPL; }

  // IEnumFloatEx
  HRESULT Clone(IEnumFloatEx**) override { return E_NOTIMPL; }
  HRESULT Skip(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT GetPosition(LONG*) override { return E_NOTIMPL; }
  HRESULT IsFilling(SHORT*) override { return E_NOTIMPL; }
  // Output i is the sum of the padded source over the window centred on padded index
  // position + i.
  HRESULT Next(LONG count, float* buffer, LONG* delivered) override {
    LONG start = 0, moved = 0;
    source->GetPosition(&start);
    sourceStart = start;
    // Rewinds to the first padded sample, because the sums index the padded series from its
    // beginning and not from where the source was left.
    source->Skip(-start, &moved);
    // One element more than an odd window needs: 4 outputs with window 3 span 6 padded samples,
    // and 7 are requested.
    std::vector<float> padded(count + window);
    LONG got = 0;
    source->Next(static_cast<LONG>(padded.size()), padded.data(), &got);
    const int h = window / 2;
    for (LONG i = 0; i < count; ++i) {
      float sum = 0;
      // Needs position >= h, or the first output would index before the buffer. With position 1
      // and h = 1, output 0 adds padded samples 0 to 2: 1 + 1 + 2 = 4.
      for (int k = -h; k <= h; ++k) sum += padded[position + i + k];
      buffer[i] = sum;
    }
    *delivered = shortBy > 0 ? count - shortBy : count;
    return S_OK;
  }

  // Starts at 1 for the reference that the filter takes over when it is constructed.
  int refs = 1;
  std::u16string settings;
  int window = 0;
  // The −1 values show up in the checks if the matching call was never made. A positive shortBy
  // makes Next report fewer values than requested while still returning S_OK, so the shortfall
  // shows in the delivered count alone.
  LONG sourceCount = 0, position = -1, sourceStart = -1, shortBy = 0;
  double sampleInterval = 0;
  IEnumFloatEx* source = nullptr;
  int releases = 0;
};

TEST(HostDerivativeFilter, DrivesTheHostCalculationOverThePaddedSamples) {
  MovingSumCalc calc;
  {
    // The inner scope destroys the filter before the reference count is checked.
    HostDerivativeFilter filter(&calc);
    std::vector<float> out;
    // Window 3 over 1 2 4 8: padded 1 1 2 4 8 8, sums 4 7 14 20.
    ASSERT_TRUE(filter.Apply(3, 1, 0.004, std::vector<float>{1, 2, 4, 8}, out));
    EXPECT_EQ(out, (std::vector<float>{4, 7, 14, 20}));
    EXPECT_EQ(calc.settings, u"3\t1\t2");
    EXPECT_EQ(calc.sourceCount, 1);
    EXPECT_EQ(calc.sampleInterval, 0.004);
    // Half the window, 3 / 2 = 1, is the padded index of the first real sample; the source is
    // expected to stand there too.
    EXPECT_EQ(calc.position, 1);
    EXPECT_EQ(calc.sourceStart, 1);
    EXPECT_EQ(calc.releases, 1);
    EXPECT_EQ(calc.source, nullptr);

    // Window 5: padded 1 1 1 2 4 8 8 8, sums 9 16 23 30.
    ASSERT_TRUE(filter.Apply(5, 2, 0.004, std::vector<float>{1, 2, 4, 8}, out));
    EXPECT_EQ(out, (std::vector<float>{9, 16, 23, 30}));
    EXPECT_EQ(calc.settings, u"5\t2\t2");

    // A filter that delivers too little is a failure, and the output is left alone.
    calc.shortBy = 1;
    std::vector<float> untouched{-1};
    EXPECT_FALSE(filter.Apply(3, 1, 0.004, std::vector<float>{1, 2, 4, 8}, untouched));
    EXPECT_EQ(untouched, std::vector<float>{-1});
    // One release for each of the three Apply calls, the failed one included.
    EXPECT_EQ(calc.releases, 3);
  }
  // The filter's own reference went back with it.
  EXPECT_EQ(calc.refs, 0);
}

TEST(HostDerivativeFilter, WithoutAHostFilterNothingRuns) {
  HostDerivativeFilter none(nullptr);
  std::vector<float> out;
  EXPECT_FALSE(none.Apply(3, 1, 0.001, std::vector<float>{1, 2, 3}, out));
  // The same refusal has to come through the factory and the free function, with no host class to
  // create a calculation from.
  ExtLib::DerivativeFilterHolder holder(HostDerivativeFilter::FromClass(nullptr));
  EXPECT_FALSE(ExtLib::Derivative(3, 1, 0.001, std::vector<float>{1, 2, 3}, out, holder));
}

}  // namespace
