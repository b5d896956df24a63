/*
 * Combines an event record type, a type number and a drawing policy into each of two draw classes,
 * then creates one object of each and hands it to the host.
 */
#include "analysis/event_draw_classes.h"

#include "analysis/edp_detector.h"
#include "analysis/loop_event.h"
#include "hostclient/event_draw_class.h"

namespace Cardyx {
namespace {
using LoopEventDrawClass =
    TrellClient::TEventDrawClass<CardyxEvent, TypeIdClass<CardyxEventDrawGUID, 0>,
                                 CardyxEventDrawPolicy>;
using EdpEventDrawClass =
    TrellClient::TEventDrawClass<CardyxEdpEvent, TypeIdClass<CardyxEventDrawGUID, 1>,
                                 CardyxEdpEventDrawPolicy>;
}  // namespace

void RegisterModuleEventDrawClasses(IKivServiceProvider* provider) {
  // The test precedes the first allocation, so no object is created without a provider to take it.
  if (provider == nullptr) return;
  auto* loops = new LoopEventDrawClass();
  provider->RegisterClassObject(static_cast<IKivClassObject*>(loops));
  auto* edps = new EdpEventDrawClass();
  provider->RegisterClassObject(static_cast<IKivClassObject*>(edps));
}

}  // namespace Cardyx
