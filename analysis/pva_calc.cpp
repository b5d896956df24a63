// pva_calc.cpp — the step of PvaCalc and the loop area.
#include "analysis/pva_calc.h"

#include <algorithm>
#include <cmath>

#include "analysis/calc_class_tables.h"
#include "analysis/cardyx_data.h"
#include "analysis/channel_calc_class.h"
#include "foundation/xqor.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/view_interfaces.h"

namespace Cardyx {

namespace {

// Area under the straight chord from the intersection (vi, pi) to (v1, p1): the triangle, plus
// the rectangle below the lower end when both pressures are positive.
double Chord(double pi, double vi, double v1, double p1) {
  const double width = std::abs(v1 - vi);
  double area = 0.5 * std::abs(p1 - pi) * width;
  if (pi > 0.0 && p1 > 0.0) area += std::min(pi, p1) * width;
  return area;
}

}  // namespace

CardyxData* ResultsModelOfContext(void* context) {
  if (context == nullptr) return nullptr;
  IUnknown* const given = static_cast<IUnknown*>(context);
  try {
    ComPtr<IUnknown> document;
    ComPtr<IHostRecordData> records;
    if (SUCCEEDED(given->QueryInterface(IID_IHostRecordData, records.ReleaseAndGetVoidAddress())) &&
        records) {
      if (FAILED(records->GetDataDocument(document.ReleaseAndGetAddressOf()))) document.Reset();
    } else {
      document = ComPtr<IUnknown>(given);  // the data document itself
    }
    ComPtr<IUnknown> child = HostChildData(document.Get(), GetCardyxDocumentTypeId());
    ComPtr<ITrellDataChildData> data;
    if (!child ||
        FAILED(child->QueryInterface(IID_ITrellDataChildData, data.ReleaseAndGetVoidAddress())) ||
        !data)
      return nullptr;
    return dynamic_cast<CardyxData*>(data.Get());
  } catch (const XQor&) {
    return nullptr;  // no id registry: no document type, no model
  }
}

bool LoopArea(PVAEvent& out, const CardyxEvent& loop, std::int32_t espvrType,
              std::int32_t edpvrType, double pi, double vi, std::span<const double> espvrTerms,
              std::span<const double> edpvrTerms, std::span<const float> pressure,
              std::span<const float> volume, std::int32_t endSystolicSample, float ves, float pes) {
  out.sw = loop.sw;
  out.pva = InvalidNumber();
  out.pe = InvalidNumber();
  if (loop.status == kLoopStatusClosing || pressure.empty() || endSystolicSample < 0 ||
      pressure.size() != volume.size()) {
    return false;
  }
  const std::int64_t n = static_cast<std::int64_t>(volume.size());
  const std::int64_t a = loop.startIndex;
  if (a < 0 || a >= n) return false;
  std::int64_t e = static_cast<std::int64_t>(endSystolicSample) - loop.firstSample + a;
  if (e < a) e += n;

  const double p0 = pressure[static_cast<std::size_t>(a)];
  const double v0 = volume[static_cast<std::size_t>(a)];
  // Shoelace sum over the systolic samples a..E relative to the start, wrapping around the end
  // of the loop's samples; anticlockwise in the (V, P) plane counts positive.
  double sum = 0.0;
  double dpPrev = 0.0, dvPrev = 0.0;
  std::size_t k = static_cast<std::size_t>(a);  // j % n, kept without a division per sample
  for (std::int64_t j = a + 1; j <= e; ++j) {
    if (++k == static_cast<std::size_t>(n)) k = 0;
    const double dp = static_cast<double>(pressure[k]) - p0;
    const double dv = static_cast<double>(volume[k]) - v0;
    sum += dp * dvPrev - dv * dpPrev;
    dpPrev = dp;
    dvPrev = dv;
  }
  // Close the polygon: last sample -> end-systolic point -> intersection -> start.
  const double vesD = ves, pesD = pes;
  double pva = 0.5 * ((pi - p0) * (vesD - v0) - (vi - v0) * (pesD - p0) + (pesD - p0) * dvPrev -
                      (vesD - v0) * dpPrev + sum);

  // A quadratic ESPVR bends away from the straight line from the end-systolic point to the
  // intersection: replace the area under that chord by the integral of the curve.
  if (espvrType == 1 && espvrTerms.size() == 3) {
    const double c0 = espvrTerms[0], c1 = espvrTerms[1], c2 = espvrTerms[2];
    auto integral = [&](double v) { return c0 * v + c1 * v * v * 0.5 + c2 * v * v * v / 3.0; };
    pva += (integral(vesD) - integral(vi)) - Chord(pi, vi, vesD, pesD);
  }
  // An exponential EDPVR lies below the chord from the intersection to end-diastole: the area
  // between them belongs to the PVA.
  if (edpvrType == 1 && edpvrTerms.size() >= 2) {
    const double amp = edpvrTerms[0], k = edpvrTerms[1];
    pva += Chord(pi, vi, loop.ved, loop.ped) -
           (amp * std::exp(k * loop.ved) / k - amp * std::exp(k * vi) / k);
  }
  out.pva = pva;
  out.pe = pva - loop.sw;
  return true;
}

void PvaParams::ReadText(std::istream& in) {
  std::int32_t espvr = -1, edpvr = 0;
  double values[7] = {};
  bool complete = static_cast<bool>(in >> espvr) && static_cast<bool>(in >> edpvr);
  for (double& v : values) {
    if (!complete) break;
    complete = static_cast<bool>(in >> v);
  }
  espvrType = espvr;
  edpvrType = edpvr;
  pressureAtIntersect = values[0];
  volumeAtIntersect = values[1];
  espvrTerms.assign(values + 2, values + 5);
  edpvrTerms.assign(values + 5, values + 7);
  // A text without all nine items (the host's fallback text) carries no relations.
  valid = complete && static_cast<std::uint32_t>(espvr) <= 3u;
  ReadLimits(in);
}

void PvaParams::WriteText(std::ostream& out) const { WriteLimits(out); }

void PvaParams::BindSources(std::int32_t count, IUnknown* const* sources, IUnknown* const*) {
  readers.clear();
  if (count < 1 || !sources) return;
  readers.push_back(std::make_unique<EEH3::EventWrapperEx<CardyxEvent>>(sources[0]));
  if (count >= 3) {
    readers.push_back(std::make_unique<EEH3::FloatExWrapper>(sources[1]));
    readers.push_back(std::make_unique<EEH3::FloatExWrapper>(sources[2]));
  }
}

bool PvaAlgorithm::Step(PvaState& st, PvaParams& params, PVAEvent& out) {
  if (st.finished || params.readers.empty()) {
    st.next = kRecordEndOffset;
    return false;
  }
  auto* loops = dynamic_cast<EEH3::EventWrapperEx<CardyxEvent>*>(params.readers[0].get());
  if (!loops) return false;
  EEH3::FloatExWrapper* pr = nullptr;
  EEH3::FloatExWrapper* vr = nullptr;
  if (params.readers.size() >= 3) {
    pr = dynamic_cast<EEH3::FloatExWrapper*>(params.readers[1].get());
    vr = dynamic_cast<EEH3::FloatExWrapper*>(params.readers[2].get());
  }
  for (;;) {
    st.waitingSource = 0;
    if (!loops->HasData()) {
      if (loops->finished) {
        st.next = kRecordEndOffset;
      } else {
        const std::int32_t pos = loops->Position();
        st.next = st.stepLimit >= 0 ? std::min(pos, st.stepLimit) : pos;
      }
      return false;
    }
    if (loops->EventSize() < static_cast<std::int32_t>(sizeof(CardyxEvent))) {
      // Not loop events: nothing to compute.
      st.next = kRecordEndOffset;
      return false;
    }
    const CardyxEvent loop = loops->Event();
    if (st.stepLimit >= 0 && loop.base.tick >= st.stepLimit) {
      st.next = st.stepLimit;
      return false;
    }
    if (loop.status == kLoopStatusClosing) {
      st.next = loop.base.tick + 1;
      loops->Advance();
      continue;
    }
    out = FreshPvaEvent(loop);

    st.pressure.clear();
    st.volume.clear();
    const std::int32_t first = loop.firstSample;
    const std::int64_t n = static_cast<std::int64_t>(loop.endSample) - first;
    if (params.valid && pr && vr && n > 0 && first >= 0) {
      pr->Seek(first);
      vr->Seek(first);
      // The buffers grow with the samples that arrive, never beyond what the sources hold.
      for (std::int64_t i = 0; i < n; ++i) {
        if (!pr->HasData()) {
          if (!pr->finished) {
            st.waitingSource = 1;
            st.next = loop.base.tick;
            return false;  // live data not there yet: retry this loop later
          }
          break;
        }
        if (!vr->HasData()) {
          if (!vr->finished) {
            st.waitingSource = 2;
            st.next = loop.base.tick;
            return false;
          }
          break;
        }
        // The values both blocks hold ahead of their cursors go over at once; a block's last
        // value goes through Advance, which reads the next block.
        const std::uint32_t run = static_cast<std::uint32_t>(
            std::min<std::int64_t>({n - i, pr->AheadInBlock(), vr->AheadInBlock()}));
        if (run > 0) {
          st.pressure.insert(st.pressure.end(), pr->CursorValues(), pr->CursorValues() + run);
          st.volume.insert(st.volume.end(), vr->CursorValues(), vr->CursorValues() + run);
          pr->AdvanceInBlock(run);
          vr->AdvanceInBlock(run);
          i += run - 1;
          continue;
        }
        st.pressure.push_back(pr->Value());
        st.volume.push_back(vr->Value());
        pr->Advance();
        vr->Advance();
      }
    }

    if (params.valid) {
      std::int32_t esSample = loop.endSystolicSample;
      float ves = static_cast<float>(loop.ves);
      float pes = static_cast<float>(loop.pes);
      if (params.espvrType == 3) {
        // Looked up for each loop (a few interface queries): the document may have replaced it.
        CardyxData* model = ResultsModelOfContext(params.context);
        float tv = 0.0f, tp = 0.0f;
        const std::int32_t tangent =
            model ? model->GetTangentEsPoint(params.recordIndex, first, tv, tp) : -1;
        if (tangent != -1) {
          esSample = tangent;
          ves = tv;
          pes = tp;
        }
      }
      LoopArea(out, loop, params.espvrType, params.edpvrType, params.pressureAtIntersect,
               params.volumeAtIntersect, params.espvrTerms, params.edpvrTerms, st.pressure,
               st.volume, esSample, ves, pes);
    }
    st.next = loop.base.tick + 1;
    loops->Advance();
    return true;
  }
}

ICalcEnumClass2* PvaCalcClassObject() {
  static CalcEnums::StaticCalcClass<PvaCalcEnumerator> classObject(CalcEnums::Tables::kPvaCalc);
  return &classObject;
}

}  // namespace Cardyx
