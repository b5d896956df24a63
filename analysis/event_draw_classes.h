// event_draw_classes.h — the draw classes of the analysis's own event types, as the module
// registers them.
//
// RegisterModuleEventDrawClasses (from DllRegisterClassObjects, after the view classes): the
// loop-event draw class (type number 0, Cardyx::CardyxEvent records) and the end-diastolic one (1,
// Cardyx::CardyxEdpEvent records), each a TrellClient::TEventDrawClass (hostclient/
// event_draw_class.h) registered through its IKivClassObject face. The host keeps the objects;
// the module keeps no pointer to them. A null provider registers nothing.
#pragma once
#include "hostclient/kiv_interfaces.h"

namespace Cardyx {
void RegisterModuleEventDrawClasses(IKivServiceProvider* provider);
}  // namespace Cardyx
