// Parameter text, macro text and help text: what the class objects hand the host's recorder and
// help writer, checked against texts written out by hand.
#include "commands/macro_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/param_text.h"
#include "commands/tests/command_test_support.h"
#include "commands/tests/logging_recorder.h"
#include "platform/base/utf.h"

namespace {

using Cardyx::Commands::FindCommand;
using command_test::Args;
using command_test::LoggingRecorder;
using command_test::ObjectFor;
using Log = std::vector<std::string>;

// Turns the module's strings into UTF-8, so that failures print readable text.
std::string U8(const Qor::String& s) { return Utf16ToUtf8(s.View()); }

// A recorder released at the end of the test.
struct Recorder {
  // Starts with the reference Create hands over, which the destructor gives back. Do not copy a
  // Recorder: both copies would release that one reference.
  LoggingRecorder* r = LoggingRecorder::Create();
  ~Recorder() { r->Release(); }
  LoggingRecorder* operator->() const { return r; }
  IUnknown* get() const { return r; }
};

// The message CreateMessage makes from `fill`'s arguments (one reference for the caller).
IMessage* MessageOf(WORD number, const std::function<void(Args&)>& fill) {
  // Registers the views before any arguments are converted, since a view name is only accepted if
  // the host knows it.
  command_test::HostWithViews();
  Args args;
  fill(args);
  IMessage* message = nullptr;
  // EXPECT rather than ASSERT, because the function returns a value. After a failure it still
  // returns, so callers check for null.
  EXPECT_EQ(ObjectFor(number)->CreateMessage(0, args.Params(), &message), S_OK);
  return message;
}

// Sends arguments through CreateMessage and reads the resulting message back as parameter text, so
// one check covers both directions.
std::string ArgsText(WORD number, const std::function<void(Args&)>& fill) {
  IMessage* message = MessageOf(number, fill);
  // A text no command produces, so the caller's comparison fails visibly instead of crashing on a
  // null message.
  if (message == nullptr) return "(no message)";
  Qor::String text;
  Cardyx::Commands::FormatCommandArgsText(*FindCommand(number), message, &text);
  message->Release();
  return U8(text);
}

// Parameter text is a flat list of triples: type, name, value. Without a message numbers and
// Booleans default to 0 and strings to nothing, which leaves a trailing comma; a command without
// parameters gives an empty text.
TEST(ParameterText, DefaultsInTheShortForm) {
  const std::vector<std::pair<WORD, std::string>> cases = {
      {262, "double,Vp,0"},
      {270, "double,slope,0,double,intercept,0"},
      {268, "int,LoopIdx,0"},
      {269, "uint32,RowIdx,0"},
      {264, "bool,ShowESPVR,0"},
      {266, "String,RegressionType,"},
      {285, "int,position,0,double,parallelConductance,0"},
      {257, ""},
  };
  for (const auto& [number, text] : cases)
    EXPECT_EQ(U8(Cardyx::Commands::FormatCommandParams(*FindCommand(number), true)), text)
        << number;
}

TEST(ParameterText, LongFormKeepsEachDescriptionAsOneItem) {
  // ";" stands for a comma already; a real comma in a description is written as ";" too.
  EXPECT_EQ(U8(Cardyx::Commands::FormatCommandParams(*FindCommand(268), false)),
            "int,LoopIdx - loop index; starting from zero. -1 will deselect all loops,0");
  const Qor::String esp = Cardyx::Commands::FormatCommandParams(*FindCommand(266), false);
  // Type, described name and default value. The description lists several choices, and any real
  // comma left in it would raise the count above three.
  EXPECT_EQ(Cardyx::Commands::SplitParameterText(esp, u"{{", u"}}").size(), 3u);
}

// Doubles are written with six significant digits, so 0.123456789 becomes 0.123457 and 1001000
// turns to exponent form. A Boolean is written as 1, and a view target adds a triple with the
// registered spelling of its name, even when it was sent in lower case. In string values a comma
// becomes ";;", a semicolon ";:", and the braces ";(" and ";)".
TEST(ParameterText, ArgumentTextsOfSentMessages) {
  EXPECT_EQ(ArgsText(262, [](Args& a) { a.R8(0.123456789); }), "double,Vp,0.123457");
  EXPECT_EQ(ArgsText(262, [](Args& a) { a.R8(1001000); }), "double,Vp,1.001e+06");
  EXPECT_EQ(ArgsText(262, [](Args& a) { a.R8(1e-5); }), "double,Vp,1e-05");
  EXPECT_EQ(ArgsText(262, [](Args& a) { a.I4(2); }), "double,Vp,2");
  EXPECT_EQ(ArgsText(268, [](Args& a) { a.I4(-1); }), "int,LoopIdx,-1");
  EXPECT_EQ(ArgsText(269, [](Args& a) { a.I4(7); }), "uint32,RowIdx,7");
  EXPECT_EQ(ArgsText(265, [](Args& a) { a.Bool(true); }), "bool,ShowEDPVR,1");
  EXPECT_EQ(ArgsText(285, [](Args& a) { a.I4(3).R8(-0.5); }),
            "int,position,3,double,parallelConductance,-0.5");
  EXPECT_EQ(ArgsText(257, [](Args& a) { a.Bstr(u"loop view"); }), "KivId,ViewType,\"Loop View\"");
  EXPECT_EQ(ArgsText(257, [](Args&) {}), "");
  // String values: nothing of the value can split the text.
  EXPECT_EQ(ArgsText(266, [](Args& a) { a.Bstr(u"a,b"); }), "String,RegressionType,a;;b");
  EXPECT_EQ(ArgsText(266, [](Args& a) { a.Bstr(u"a;b"); }), "String,RegressionType,a;:b");
  EXPECT_EQ(ArgsText(266, [](Args& a) { a.Bstr(u"{{x}}"); }), "String,RegressionType,;(;(x;);)");
  EXPECT_EQ(ArgsText(266, [](Args& a) { a.NullBstr(); }), "String,RegressionType,");
}

TEST(ParameterText, EscapingRoundTripsAndReadsOutsideTextsAsBefore) {
  for (const char16_t* value :
       {u"", u"a,b", u"a;b", u"a;;b", u";:", u"{{x}}", u"}}", u";", u",;{}"}) {
    const Qor::String escaped = Cardyx::Commands::EscapeParamValue(value);
    // The comma and braces are what the splitter acts on, so none may survive escaping.
    for (char16_t c : escaped.View()) EXPECT_TRUE(c != u',' && c != u'{' && c != u'}');
    // A semicolon in the value is escaped as well, which keeps it apart from an escaped comma:
    // "a;;b" is stored as "a;:;:b" and comes back whole.
    EXPECT_EQ(Cardyx::Commands::UnescapeParamValue(escaped).View(), std::u16string_view(value));
  }
  EXPECT_EQ(U8(Cardyx::Commands::UnescapeParamValue(u"x;;y")), "x,y");
  // A semicolon that starts no known pair, or ends the text, is kept as it is, so texts that were
  // never escaped can still be read.
  EXPECT_EQ(U8(Cardyx::Commands::UnescapeParamValue(u"x;y;")), "x;y;");
}

TEST(SplitParameterText, Groups) {
  // An empty text has no items, yet a trailing comma adds an empty one. A marked group comes back
  // as a single item without its markers, its parts joined by a comma and a space. The empty group
  // keeps its markers, and a group that is never closed is dropped, leaving only the items before
  // it.
  const std::vector<std::pair<std::u16string, std::vector<std::string>>> cases = {
      {u"", {}},
      {u"a,b,", {"a", "b", ""}},
      {u",a", {"", "a"}},
      {u"x,{{1,2,3,4}},y", {"x", "1, 2, 3, 4", "y"}},
      {u"{{}}", {"{{}}"}},
      {u"a,{{b,c", {"a"}},
      {u"{{b,c}}d,e", {"b, c}", "e"}},
      {u"a,,b", {"a", "", "b"}},
  };
  for (const auto& [text, expected] : cases) {
    std::vector<std::string> got;
    for (const Qor::String& item :
         Cardyx::Commands::SplitParameterText(Qor::String(std::u16string_view(text)), u"{{", u"}}"))
      got.push_back(U8(item));
    EXPECT_EQ(got, expected) << Utf16ToUtf8(text);
  }
  // Empty markers: no groups.
  EXPECT_EQ(Cardyx::Commands::SplitParameterText(u"{{1,2}}", u"", u"").size(), 2u);
}

// The words are case-sensitive: "string" gives 2 while "String", the spelling the commands' own
// parameter texts use, gives 0 like the other words without a code.
TEST(ParamTypeFromName, Codes) {
  EXPECT_EQ(Cardyx::Commands::ParamTypeFromName(u"string"), 2);
  EXPECT_EQ(Cardyx::Commands::ParamTypeFromName(u"safearray"), 3);
  EXPECT_EQ(Cardyx::Commands::ParamTypeFromName(u"rect"), 4);
  EXPECT_EQ(Cardyx::Commands::ParamTypeFromName(u"bool"), 5);
  for (const char16_t* word : {u"double", u"int", u"uint32", u"KivId", u"String"})
    EXPECT_EQ(Cardyx::Commands::ParamTypeFromName(word), 0);
}

// Follows one call from start to end: ask for the target, make a call builder, add an argument per
// triple, fetch the statement and write it. The integer -10 is sent to a double parameter and
// appears as -10.
TEST(MacroCall, WorkedExample) {
  IMessage* message = MessageOf(270, [](Args& a) { a.R8(2.5).I4(-10); });
  ASSERT_NE(message, nullptr);
  Recorder recorder;
  EXPECT_EQ(ObjectFor(270)->DescribeMessageArgs(0, message, recorder.get(), 0x11), S_OK);
  message->Release();
  // The flags given to DescribeMessageArgs, 0x11, reach Write unchanged.
  EXPECT_EQ(recorder->log, (Log{"target", "call", "begin(Doc, ApplyCardyxCuvetteCalibration)",
                                "add(slope, 2.5, 0)", "add(intercept, -10, 0)", "statement",
                                "write(Doc.ApplyCardyxCuvetteCalibration(2.5, -10), 0x00000011)"}));
  // The newline comes from the host's recorder; the text logged for Write has none.
  EXPECT_EQ(recorder->Text(), "Doc.ApplyCardyxCuvetteCalibration(2.5, -10)\n");
  // Zero shows that the command side released the builder it asked for.
  EXPECT_EQ(recorder->liveBuilders, 0);
}

TEST(MacroCall, StringsBooleansAndViewTargets) {
  struct Case {
    WORD number;
    std::function<void(Args&)> fill;
    std::string text;
  };
  // Strings are quoted, with quotes, backslashes, line breaks and tabs written as backslash
  // escapes. The commas, semicolons and braces of the first case must come through intact,
  // although the parameter text in between had to escape them. Booleans become True or False, so a
  // sent 5 reads as True.
  const std::vector<Case> cases = {
      {266, [](Args& a) { a.Bstr(u"say \"a,b\";\n\t\\ {{x}}"); },
       "Doc.SetESPVRegressionType(\"say \\\"a,b\\\";\\n\\t\\\\ {{x}}\")\n"},
      {264, [](Args& a) { a.Bool(false); }, "Doc.ShowESPVRegression(False)\n"},
      {265, [](Args& a) { a.I4(5); }, "Doc.ShowEDPVRegression(True)\n"},
      {257, [](Args& a) { a.Bstr(u"Loop View"); }, "Doc.AnalyzeCardyxNow(\"Loop View\")\n"},
      {268, [](Args& a) { a.I4(-1); }, "Doc.SelectACardyx(-1)\n"},
  };
  for (const Case& c : cases) {
    IMessage* message = MessageOf(c.number, c.fill);
    ASSERT_NE(message, nullptr);
    // A new recorder for each case, as the recorded text accumulates.
    Recorder recorder;
    EXPECT_EQ(ObjectFor(c.number)->DescribeMessageArgs(0, message, recorder.get(), 0), S_OK);
    message->Release();
    EXPECT_EQ(recorder->Text(), c.text) << c.number;
  }
}

TEST(MacroCall, DescribeParamsWritesTheDefaults) {
  Recorder withParams;
  EXPECT_EQ(ObjectFor(285)->DescribeParams(0, withParams.get(), 0), S_OK);
  EXPECT_EQ(withParams->Text(), "Doc.EditParallelConductanceInList(0, 0)\n");
  Recorder params, nullMessage;
  EXPECT_EQ(ObjectFor(257)->DescribeParams(0, params.get(), 0), S_OK);
  EXPECT_EQ(ObjectFor(257)->DescribeMessageArgs(0, nullptr, nullMessage.get(), 0), S_OK);
  // A null message is treated as a request for the defaults, so both methods must make the same
  // calls in the same order.
  EXPECT_EQ(params->log, nullMessage->log);
  EXPECT_EQ(params->Text(), "Doc.AnalyzeCardyxNow()\n");
}

TEST(MacroCall, RefusesAMessageOfAnotherCommandOrARecorderWithoutTheInterface) {
  IMessage* message = MessageOf(268, [](Args& a) { a.I4(1); });
  ASSERT_NE(message, nullptr);
  Recorder recorder;
  // The message's id is that of command 268, so 269 must not read its payload as a row index.
  EXPECT_EQ(ObjectFor(269)->DescribeMessageArgs(0, message, recorder.get(), 0), E_INVALIDARG);
  // The refusal comes before the recorder is asked for anything, so no half-written call is left
  // behind.
  EXPECT_TRUE(recorder->log.empty());
  // A real COM object that is no macro recorder, to reach the failing interface query.
  IUnknown* notARecorder = command_test::HostWithViews().FrameworkClassObject();
  EXPECT_EQ(ObjectFor(268)->DescribeMessageArgs(0, message, notARecorder, 0), E_NOINTERFACE);
  message->Release();
}

TEST(MacroCall, BuilderRefusedOrBrokenTextWritesNothing) {
  // Built by hand with a name and no parameters of its own, so each text below can be passed in
  // directly.
  const Qor::MsgIdMessageClassObjectRootImpl root(1, u"Test", u"Cardyx", u"", 0, u"");
  Recorder refusing;
  refusing->refuseBuilders = true;
  EXPECT_EQ(Cardyx::Commands::WriteMessageMacroCall(root, 0, u"int,a,1", refusing.get(), 0),
            E_OUTOFMEMORY);
  EXPECT_EQ(refusing->Text(), "");
  Recorder broken;
  // Four items do not make whole triples. The call is begun and then given up without a statement
  // or a write, yet the result is S_OK.
  EXPECT_EQ(Cardyx::Commands::WriteMessageMacroCall(root, 0, u"int,a,1,int", broken.get(), 0),
            S_OK);
  EXPECT_EQ(broken->log, (Log{"target", "call", "begin(Doc, Test)"}));
  // The builder must be released on the early way out too.
  EXPECT_EQ(broken->liveBuilders, 0);
  const Qor::MsgIdMessageClassObjectRootImpl nameless(1, u"", u"Cardyx", u"", 0, u"");
  Recorder none;
  EXPECT_EQ(Cardyx::Commands::WriteMessageMacroCall(nameless, 0, u"", none.get(), 0), S_OK);
  // Without a name there is nothing to call, so the work ends before a builder is made.
  EXPECT_EQ(none->log, (Log{"target"}));
}

TEST(MacroText, ExpandedFormForAnArrayArgument) {
  const Qor::MsgIdMessageClassObjectRootImpl root(1, u"Test", u"Cardyx", u"", 0, u"");
  // The second triple holds an array, whose marked group keeps its commas from splitting the
  // triple.
  const Qor::String text = u"double,gain value,2,safearray,points,{{1,2,3}}";
  Recorder framed;
  // Starts in the short form and gives up its first builder unwritten when it meets the array. The
  // expanded form then starts over: each argument is assigned to a variable of its own, and the
  // call names those variables.
  EXPECT_EQ(Cardyx::Commands::WriteMessageMacroCall(root, 0, text, framed.get(), 5), S_OK);
  // The variable name is the parameter name up to its first space, so "gain value" becomes gain.
  // Arguments now pass a code for what they refer to: 1 for a variable, 3 for an array. The
  // elements after the first carry a space because the splitter rejoined the group with a comma
  // and a space. Only the Begin line is written with the extra bit 0x20000000.
  EXPECT_EQ(
      framed->log,
      (Log{"target", "call", "begin(Doc, Test)", "add(gain value, 2, 0)",
           // the array argument switches to the expanded form
           "target", "write(' Begin Test\n, 0x20000005)", "call", "begin(Doc, Test)", "variable",
           "set name(gain)", "set value(2, 0)", "statement", "write(gain = 2, 0x00000005)",
           "add(gain value, gain, 1)", "array", "set name(points)", "element(1)", "element( 2)",
           "element( 3)", "statement", "write(points = Array(1, 2, 3), 0x00000005)", "reference",
           "add(points, points, 3)", "statement", "write(Doc.Test(gain, points), 0x00000005)",
           "write(' End Test\n\n, 0x00000005)"}));
  // Lines that already end in a newline get no further one, while the plain statements each gain
  // theirs from the recorder.
  EXPECT_EQ(
      framed->Text(),
      "' Begin Test\ngain = 2\npoints = Array(1, 2, 3)\nDoc.Test(gain, points)\n' End Test\n\n");
  EXPECT_EQ(framed->liveBuilders, 0);

  // Calls the expanded form directly. With kMacroNoFraming the Begin and End comment lines are
  // left out and the statements stay the same.
  Recorder bare;
  EXPECT_EQ(Cardyx::Commands::WriteMessageMacroText(root, 0, text, bare.get(),
                                                    Cardyx::Commands::kMacroNoFraming),
            S_OK);
  EXPECT_EQ(bare->Text(), "gain = 2\npoints = Array(1, 2, 3)\nDoc.Test(gain, points)\n");
  // A broken text still writes the call, without arguments.
  Recorder broken;
  // Two items are no whole triple either, but unlike the short form, which writes nothing, this
  // one still records an empty call between its framing lines.
  EXPECT_EQ(Cardyx::Commands::WriteMessageMacroText(root, 0, u"a,b", broken.get(), 0), S_OK);
  EXPECT_EQ(broken->Text(), "' Begin Test\nDoc.Test()\n' End Test\n\n");
}

// Runs a command's WriteHelp against the host's writer and returns the lines as UTF-8. They are
// copied before the writer is released.
std::vector<std::string> HelpOf(WORD number) {
  Kiv::HelpWriter* writer = Kiv::HelpWriter::Create();
  EXPECT_EQ(ObjectFor(number)->WriteHelp(0, writer, 0), S_OK);
  std::vector<std::string> lines;
  for (const auto& l : writer->Lines()) lines.push_back(Utf16ToUtf8(l));
  writer->Release();
  return lines;
}

TEST(Help, Blocks) {
  command_test::HostWithViews();
  // Labels are padded to 13 characters, and further parameters get a line of their own indented to
  // the same column. Each parameter but the last ends in a comma.
  EXPECT_EQ(HelpOf(270),
            (std::vector<std::string>{
                "Name:        ApplyCardyxCuvetteCalibration",
                "Description: Sets the values for the cuvette calibration, and reanalyzes",
                "Parameters:  slope - coefficient of linear conversion, in uL per unprefixed "
                "conductance unit,",
                "             intercept - intercept of linear conversion, in uL"}));
  EXPECT_EQ(HelpOf(266).at(2),
            "Parameters:  RegressionType - Can be one of: \"Linear\", \"Quadratic\", "
            "\"Perpendicular\" or \"Tangent\"");
  // A command without parameters gets no parameter line at all, rather than an empty one.
  EXPECT_EQ(HelpOf(257),
            (std::vector<std::string>{
                "Name:        AnalyzeCardyxNow",
                "Description: Performs the analysis currently set up in the Cardyx module"}));
  // Descriptions that hold a comma of their own keep their parameter line.
  EXPECT_EQ(HelpOf(268).at(2),
            "Parameters:  LoopIdx - loop index, starting from zero. -1 will deselect all loops");
  EXPECT_EQ(HelpOf(269).at(2), "Parameters:  RowIdx - row index, starting from zero");
  // A parameter without a description is listed by its name alone, without the dash.
  EXPECT_EQ(HelpOf(264).at(2), "Parameters:  ShowESPVR");
}

TEST(Help, WithoutNameOrWriterOrWholeTriples) {
  const Qor::MsgIdMessageClassObjectRootImpl root(1, u"Test", u"Cardyx", u"", 0, u"");
  Kiv::HelpWriter* writer = Kiv::HelpWriter::Create();
  // Two items are no whole triple, so the parameter line is left out. The description is empty and
  // drops out too, which leaves only the name.
  EXPECT_EQ(Cardyx::Commands::WriteMessageHelp(root, u"int,a;b", writer, 0), S_OK);
  EXPECT_EQ(writer->Lines(), (std::vector<std::u16string>{u"Name:        Test"}));
  // A null writer is accepted: there is nowhere to write, and the result is still S_OK.
  EXPECT_EQ(Cardyx::Commands::WriteMessageHelp(root, u"int,a", nullptr, 0), S_OK);
  writer->Release();
}

}  // namespace
