// command_arguments.h — what the vireonix command asks of a scriptable command's arguments beyond
// their types, before it delivers the command's message: the value the page, dialog or view that
// sets the same value would accept. One check per kind of argument, the same wherever a command is
// sent (a macro's call in `run`, `document --message`); the module's own handlers ignore what
// they cannot use, without a word.
//
// Kinds and the commands that take them:
//   a setting's value, which the setting's own rule and its model's check decide, as for
//     `document --set` of the same value with the calibration applied:
//     ApplyCardyxSalineCalibration (6.18), ApplyCardyxCuvetteCalibration (5.15 and 5.16, the
//     message's micro-units made unprefixed);
//   an entry's value of the list of parallel conductances (setting 6.40), which the list's rule
//     judges as `document --set 6.40=` the list it would make: EditParallelConductanceInList
//     (the value);
//   a Boolean, True or False, or a number only where it is 1 or 0: every Boolean parameter;
//   a word of a list, matched whole without regard to case: SetESPVRegressionType,
//     SetEDPVRegressionType, SetShowESPointsType;
//   a loop index, -1 (no loop) to the loops less one: SelectACardyx;
//   a table row, 0 to the loops less one (a row per loop): CardyxTableRowSelected;
//   a calibration point, 0 or 1: every ...ValueFromSel command (pressure, conductance, volume,
//     known volume, phase, magnitude);
//   a position in the list of parallel conductances, from 1 to the entries it holds (asked of
//     the document's saline model): RemoveParallelConductanceFromList,
//     EditParallelConductanceInList.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hostclient/document_script_interfaces.h"
#include "hostclient/kiv_interfaces.h"
#include "hostclient/macro_interfaces.h"
#include "platform/com/variant.h"

namespace Vireonix {

// The refusal of the first argument a check refuses, "NAME: PARAM VALUE is refused: it accepts
// …" (PARAM the parameter's short name, VALUE as a macro writes it, a string quoted with its
// control characters escaped), or empty when every argument passes. `args` are in automation order
// (the last first), as given; an argument that does not convert to its parameter's type is left
// to the command's own message maker. `loopCount` gives the loops the document holds now, asked
// only for a loop index or a table row. A setting's value is asked of `script` (the document the
// command goes to; none: not checked) and refused in `document --set`'s words after "NAME: ".
// `texts` holds each argument as the user wrote it (automation order, as `args`; empty: named by
// its value): a refusal names a number as given ("-0", "+5", "1e0"), whichever door gave it.
// Every argument taken, a command that applies a calibration is refused while the calibration's
// earlier step of a guided workflow is not complete, in the words `document --set` gives its
// applied flag written true ("NAME: model 5 refuses 'true' for setting 17 (Complete the
// conductance calibration step before applying cuvette calibration.)").
std::string RefusedArgument(IMsgIdMessageClassObject* command, const std::string& name,
                            const std::vector<VARIANT>& args,
                            const std::function<long()>& loopCount, ICardyxDocumentScript* script,
                            const std::vector<std::string>& texts = {});

// A value of parameter `parameter` (call order, from 0) of command `name` that its check
// accepts whatever the document holds where one exists, as a macro writes it ("1", "\"Linear\"",
// "-1"; a table row: "0", the first), or empty for a parameter without a check: for the calls
// `vireonix commands` lists, so that each lists a call its check accepts.
std::string AcceptedArgumentText(const std::string& name, int parameter);
// Whether command `name` takes some call in every document: false for a command whose argument
// names an entry of a list that starts empty (a position in the list of parallel conductances),
// which no value names until the list holds one.
bool AlwaysHasAnAcceptedCall(const std::string& name);

// Why `command`'s own message maker refused `args` (automation order, as given) with `hr`, in the
// words every face gives after its own prefix: "NAME expects 2 arguments (A, B), got 1
// (DISP_E_BADPARAMCOUNT 0x8002000E)", "NAME: an argument is out of range for its parameter type
// (PARAM) (DISP_E_OVERFLOW 0x8002000A)" (the first parameter that fails named), "NAME: unknown
// view type name "X" (E_INVALIDARG 0x80070057)", … `usage` is false for a failure that is no
// refusal of the arguments ("NAME: the command's message cannot be made (0x…)").
struct MessageRefusal {
  std::string text;
  bool usage = true;
};
MessageRefusal CreateMessageRefusal(IMsgIdMessageClassObject* command, const std::string& name,
                                    const std::vector<VARIANT>& args, HRESULT hr);

// The parameter names of a command (their descriptions), in call order, from the call statement
// its DescribeParams builds through the host's macro recorder.
std::vector<std::u16string> ParamNames(IMsgIdMessageClassObject* command);

// An argument as a macro writes it: a number, True or False, a string literal with its control
// characters escaped, "(an array)".
std::string ArgumentText(const VARIANT& v);

// ASCII letters folded to lower case (command and variable names are matched this way).
std::u16string FoldedText(std::u16string_view s);

// The text of a string object (empty for none), through its automation face.
std::u16string StringText(IQorString* string);

}  // namespace Vireonix
