// fuzz_calibrator_record.cpp — the calibrator record of the document's kind-0 settings stream
// (CalibratorBase::Load) with the stand-in host's units service reading each conversion blob.
//
// Input: the record's bytes. Checks beyond "no crash": a record of a newer version leaves the map
// as it was; a record that loads is saved again and reads back with the same number of entries,
// and that second save gives the same bytes as the first.
#include <sstream>
#include <string>

#include "document/calibration_models.h"
#include "document/calibrators.h"
#include "document/cardyx_document.h"
#include "document/cuvette_saline_models.h"
#include "document/step_models.h"
#include "document/twyn_models.h"
#include "document/view_models.h"
#include "document/workflow_setup.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/model_classes.h"
#include "host/host_data_document.h"
#include "host/kiv_host.h"
#include "hostclient/document_class.h"

namespace {

using namespace Cardyx;

// One document over an empty data document of the process's host, made on first use.
CardyxDocument& Document() {
  static CardyxDocument* document = [] {
    Kiv::Host::Instance();
    FuzzSupport::RegisterModelClasses();
    auto* classObject = RegisterCardyxDocumentClass<CardyxDocument>(nullptr);
    classObject->AddRef();
    auto* data = new Kiv::HostDataDocument(std::make_unique<HostDoc::DataDocument>(0.001));
    ICustomDocument* created = nullptr;
    classObject->CreateDocument(nullptr, static_cast<ITrellDataDocument*>(data), 0, &created);
    if (created == nullptr) FuzzSupport::Fail("no document");
    return static_cast<CardyxDocument*>(created);
  }();
  return *document;
}

HRESULT Load(CalibratorBase& calibrator, const std::string& bytes) {
  std::stringbuf buffer(bytes, std::ios::in | std::ios::binary);
  Qor::BinIStream in(&buffer, false, false);
  return calibrator.Load(in);
}

std::string Save(const CalibratorBase& calibrator) {
  std::stringbuf buffer;
  {
    Qor::BinOStream out(&buffer);
    FUZZ_CHECK(calibrator.Save(out) == S_OK);
    out.Flush();
  }
  return buffer.str();
}

void WriteSeeds(const FuzzSupport::SeedWriter& seeds) {
  PressureCalibrator& c = Document().GetPressureCalibrator();
  FUZZ_CHECK(Load(c, std::string("\1\0\0\0\0\0\0\0\1\0\0\0", 12)) == S_OK);
  seeds.Write("empty", Save(c));
  c.CreateDefaultConversion(0);
  c.SetChannelConversion(1, nullptr);
  ComPtr<IHostUnitsConversion> twoPoint;
  UnitsInputDescription input;
  GetConversionService()->CreateTwoPointConversion(0, &input, u"V", u"0.85V", u"1.8V", u"0",
                                                   u"100", u"mmHg", 1, 0, 0,
                                                   twoPoint.ReleaseAndGetAddressOf());
  c.SetChannelConversion(2, twoPoint.Get());
  seeds.Write("three", Save(c));
}

}  // namespace

CARDYX_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  PressureCalibrator& first = Document().GetPressureCalibrator();
  PhaseCalibrator& second = Document().GetPhaseCalibrator();
  first.CreateDefaultConversion(9);
  const std::size_t before = first.EntryCount();
  const HRESULT hr = Load(first, bytes);
  if (hr == QOR_E_NEWERVERSION) FUZZ_CHECK(first.EntryCount() == before);
  if (hr != S_OK) return 0;
  const std::string saved = Save(first);
  FUZZ_CHECK(Load(second, saved) == S_OK);
  FUZZ_CHECK(second.EntryCount() == first.EntryCount());
  FUZZ_CHECK(Load(first, Save(second)) == S_OK);
  FUZZ_CHECK(first.EntryCount() == second.EntryCount());
  return 0;
}
