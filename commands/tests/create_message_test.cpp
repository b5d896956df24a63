// Messages from automation arguments: payload bytes, flags, target and result of CreateMessage
// through the stand-in host's message service, and the records the module builds itself.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "commands/automation_args.h"
#include "commands/message_data.h"
#include "commands/tests/command_test_support.h"
#include "foundation/qor_string.h"
#include "foundation/xqor.h"
#include "hostclient/runtime_ids.h"
#include "platform/win/kernel/locale_record.h"

namespace {

using command_test::Args;
using command_test::ObjectFor;
using command_test::PayloadOf;
using Bytes = std::vector<BYTE>;

// One row of the table: a command number, the arguments to send and what CreateMessage should give
// back.
struct MessageCase {
  // Also becomes the test's name, so it must be unique and hold only characters gtest accepts
  // there.
  const char* name;
  WORD number;
  std::function<void(Args&)> args;  // null: a null DISPPARAMS
  HRESULT result;
  // Starts with a four-byte kind, followed by the values in little-endian order.
  Bytes payload;  // when the result is S_OK
  // Without KIV_MSGFLAG_VIEW_TARGET, which the test adds itself when viewTarget is set.
  DWORD flags = 0;
  bool viewTarget = false;  // addressed to view type 4 ("Loop View")
};

// gtest finds this by argument-dependent lookup and prints the case's name on failure instead of
// the raw bytes of the struct.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class CreateMessageTest : public ::testing::TestWithParam<MessageCase> {};

// Runs one row through CreateMessage. A failing row ends once the out pointer is seen to be null;
// a succeeding row goes on to check id, payload, target, flags and the view interface.
TEST_P(CreateMessageTest, GivesTheExpectedMessageOrNone) {
  const MessageCase& c = GetParam();
  // The views must be registered first, since rows that pass a view name need the host to know it.
  command_test::HostWithViews();
  Args args;
  DISPPARAMS* params = nullptr;
  // An empty function leaves params null, which differs from a function that adds nothing: that
  // one sends a DISPPARAMS with a count of zero.
  if (c.args) {
    c.args(args);
    params = args.Params();
  }
  // A non-null junk value, so the null check below proves that a failing CreateMessage clears the
  // pointer rather than leaving it alone.
  IMessage* message = reinterpret_cast<IMessage*>(1);
  const HRESULT hr = ObjectFor(c.number)->CreateMessage(0, params, &message);
  ASSERT_EQ(hr, c.result);
  if (FAILED(c.result)) {
    EXPECT_EQ(message, nullptr);
    return;
  }
  ASSERT_NE(message, nullptr);
  DWORD id = 0, flags = 0;
  ULONGLONG target = 0;
  message->GetId(&id);
  message->GetFlags(&flags);
  message->GetTarget(&target);
  EXPECT_EQ(id, GetCardyxId(c.number));
  EXPECT_EQ(PayloadOf(message), c.payload);
  IViewTargetMessage* view = nullptr;
  const HRESULT viewHr =
      message->QueryInterface(IID_IViewTargetMessage, reinterpret_cast<void**>(&view));
  if (c.viewTarget) {
    // A view target has 1 in the upper 32 bits and the view type's id in the lower 32.
    EXPECT_EQ(target, (ULONGLONG{1} << 32) | GetCardyxId(4));
    EXPECT_EQ(flags, c.flags | KIV_MSGFLAG_VIEW_TARGET);
    ASSERT_EQ(viewHr, S_OK);
    DWORD viewType = 0;
    view->GetViewTypeId(&viewType);
    EXPECT_EQ(viewType, GetCardyxId(4));
    // Must come before the final Release check, which would otherwise count this reference too.
    view->Release();
  } else {
    EXPECT_EQ(target, 0u);
    EXPECT_EQ(flags, c.flags);
    // A message without a view must not offer the interface at all, rather than offer it with a
    // zero view type.
    EXPECT_EQ(viewHr, E_NOINTERFACE);
  }
  EXPECT_EQ(message->Release(), 0u);  // the caller's single reference was the only one
}

// The payload of a command sent without values: the kind field alone, with kind 0.
const Bytes kNoValue = {0, 0, 0, 0};

// Kind 1 goes with the Boolean and row index rows, 2 with the loop index, 0x32 with an integer and
// a double, 0x33 with two doubles. In CuvetteSlopeThenIntercept, 2.5 is 0x4004000000000000, so its
// bytes end in 04 40, and 10 ends in 24 40. Range depends on the target type: -1 is a valid loop
// index, stored as four FF bytes, but overflows the unsigned row index. 2.5 becomes 2 because
// halves round to even, and 3e10 does not fit 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Commands, CreateMessageTest,
    ::testing::Values(
        MessageCase{"AnalyzeNoArgument", 257, [](Args&) {}, S_OK, kNoValue},
        MessageCase{"AnalyzeTwoArguments", 257,
                    [](Args& a) { a.Bstr(u"Loop View").Bstr(u"Loop View"); },
                    DISP_E_BADPARAMCOUNT, {}},
        MessageCase{"AnalyzeNamedArgument", 257, [](Args& a) { a.Bstr(u"Loop View").Named(); },
                    DISP_E_BADPARAMCOUNT, {}},
        MessageCase{"AnalyzeNullArguments", 257, nullptr, DISP_E_BADPARAMCOUNT, {}},
        MessageCase{"AnalyzeForTheLoopViewInAnyCase", 257, [](Args& a) { a.Bstr(u"loop view"); },
                    S_OK, kNoValue, 0, true},
        MessageCase{"AnalyzeForAnUnknownView", 257, [](Args& a) { a.Bstr(u"Loop Veiw"); },
                    E_INVALIDARG, {}},
        MessageCase{"OpenSettingsCarriesFlagFour", 276, [](Args&) {}, S_OK, kNoValue, 4},
        MessageCase{"SelectLoopFromText", 268, [](Args& a) { a.Bstr(u"3"); }, S_OK,
                    {2, 0, 0, 0, 3, 0, 0, 0}},
        MessageCase{"SelectNoLoop", 268, [](Args& a) { a.I4(-1); }, S_OK,
                    {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        MessageCase{"SelectLoopFromLetters", 268, [](Args& a) { a.Bstr(u"three"); },
                    DISP_E_TYPEMISMATCH, {}},
        MessageCase{"SelectLoopBeyondInt32", 268, [](Args& a) { a.R8(3e10); }, DISP_E_OVERFLOW, {}},
        MessageCase{"SelectLoopHalfRoundsToEven", 268, [](Args& a) { a.R8(2.5); }, S_OK,
                    {2, 0, 0, 0, 2, 0, 0, 0}},
        MessageCase{"SelectLoopTakesNoView", 268,
                    [](Args& a) { a.I4(1).Bstr(u"Loop View"); }, DISP_E_BADPARAMCOUNT, {}},
        MessageCase{"SelectLoopWithoutArgument", 268, [](Args&) {}, DISP_E_BADPARAMCOUNT, {}},
        MessageCase{"ShowRegressionFromFive", 264, [](Args& a) { a.I4(5); }, S_OK,
                    {1, 0, 0, 0, 1, 0, 0, 0}},
        MessageCase{"ShowRegressionFromZero", 264, [](Args& a) { a.I4(0); }, S_OK,
                    {1, 0, 0, 0, 0, 0, 0, 0}},
        MessageCase{"ShowRegressionFromTrueText", 264, [](Args& a) { a.Bstr(u"True"); }, S_OK,
                    {1, 0, 0, 0, 1, 0, 0, 0}},
        MessageCase{"ShowRegressionFromBoolean", 265, [](Args& a) { a.Bool(true); }, S_OK,
                    {1, 0, 0, 0, 1, 0, 0, 0}},
        MessageCase{"TableRowFromInt32", 269, [](Args& a) { a.I4(4); }, S_OK,
                    {1, 0, 0, 0, 4, 0, 0, 0}},
        MessageCase{"TableRowNegative", 269, [](Args& a) { a.I4(-1); }, DISP_E_OVERFLOW, {}},
        MessageCase{"CuvetteSlopeThenIntercept", 270, [](Args& a) { a.R8(2.5).R8(10); }, S_OK,
                    {0x33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x40, 0, 0, 0, 0, 0, 0, 0x24, 0x40}},
        MessageCase{"CuvetteSecondArgumentFails", 270,
                    [](Args& a) { a.R8(2.5).Bstr(u"ten"); }, DISP_E_TYPEMISMATCH, {}},
        MessageCase{"EditParallelConductance", 285, [](Args& a) { a.I4(2).R8(0.75); }, S_OK,
                    {0x32, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE8, 0x3F}},
        MessageCase{"SalineFromHugeText", 262, [](Args& a) { a.Bstr(u"1e400"); },
                    DISP_E_OVERFLOW, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Under this locale the comma is the decimal separator and the point groups thousands, so a
// conversion that followed the user's settings would not read "0.5" as one half.
TEST(CreateMessage, NumberTextIsReadWithAPointWhateverTheUserLocale) {
  command_test::HostWithViews();
  LocaleRecord comma;
  comma.decimalSeparator = u",";
  comma.thousandsSeparator = u".";
  // Puts the record in force for this scope only, so later tests are not affected.
  ScopedLocaleRecord scoped{comma};
  Args args;
  args.Bstr(u"0.5");
  IMessage* message = nullptr;
  ASSERT_EQ(ObjectFor(262)->CreateMessage(0, args.Params(), &message), S_OK);
  // Kind 3 followed by 0.5, which is 0x3FE0000000000000 and so ends in E0 3F.
  EXPECT_EQ(PayloadOf(message), (Bytes{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F}));
  message->Release();
}

// A string payload carries a pointer to a counted string, not the characters. The test follows
// that pointer's reference count through the life of the message.
TEST(CreateMessage, StringArgumentOutlivesItsBstrAndIsReleasedWithTheMessage) {
  command_test::HostWithViews();
  IMessage* message = nullptr;
  {
    Args args;
    // An integer on purpose: the command takes a string, so 7 has to arrive as the text "7".
    args.I4(7);
    ASSERT_EQ(ObjectFor(266)->CreateMessage(0, args.Params(), &message), S_OK);
  }  // the arguments are freed here
  const Bytes payload = PayloadOf(message);
  Cardyx::Commands::CommandPayload reader(payload.data(), static_cast<DWORD>(payload.size()));
  // Four bytes of kind and an eight-byte pointer, which holds for a 64-bit build.
  ASSERT_EQ(payload.size(), 12u);
  ASSERT_TRUE(reader.String().has_value());
  IQorString* text = *reader.String();
  EXPECT_EQ(std::u16string(text->GetText()), u"7");
  // The interface has no way to read the count, so the test casts down to the concrete
  // representation.
  auto* rep = static_cast<QorString::StringRep*>(text);
  EXPECT_EQ(rep->refs_, 1);  // the message's own reference only
  // Keeps the string alive past the message, so its count can still be read: 1 becomes 2 here and
  // falls back to 1 when the message goes.
  text->AddRef();
  message->Release();
  EXPECT_EQ(rep->refs_, 1);  // back where it was before the message
  // Gives up the reference taken above, which is the last one.
  Qor::String::ReleaseRep(text);
}

TEST(CreateMessage, StringArgumentKeepsItsWholeLengthAndANullBstrIsEmpty) {
  command_test::HostWithViews();
  const char16_t withNul[] = {u'a', 0, u'b'};
  Args args;
  args.NullBstr();
  IMessage* message = nullptr;
  ASSERT_EQ(ObjectFor(287)->CreateMessage(0, args.Params(), &message), S_OK);
  const Bytes payload = PayloadOf(message);
  // The payload vector is a copy, but the pointer inside it still belongs to the message, so the
  // length is read before the message is released.
  IQorString* text = *Cardyx::Commands::CommandPayload(payload.data(), 12).String();
  EXPECT_EQ(text->Length(), 0);
  message->Release();

  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  // The explicit length keeps the zero in the middle. SysAllocString would stop there and give a
  // string of length 1.
  v.bstrVal = SysAllocStringLen(withNul, 3);
  const auto value = Cardyx::Commands::ConvertArgument(v, Cardyx::Commands::ParamType::kString);
  EXPECT_EQ(std::get<Qor::String>(value).Length(), 3u);
  VariantClear(&v);
}

// Covers a message service that fails with a code of its own and one that reports success yet
// hands over no message; the second must not reach the caller as S_OK.
TEST(CreateMessage, AServiceThatMakesNoMessageGivesItsFailureOrEFail) {
  Kiv::Host& host = command_test::HostWithViews();
  for (HRESULT refusal : {E_OUTOFMEMORY, S_OK}) {
    host.RefuseMessages(refusal);
    Args args;
    IMessage* message = reinterpret_cast<IMessage*>(1);
    const HRESULT hr = ObjectFor(257)->CreateMessage(0, args.Params(), &message);
    // The host is shared by the whole process, so the refusal is lifted before the checks and
    // cannot leak into later tests.
    host.RefuseMessages(std::nullopt);
    EXPECT_EQ(hr, refusal == S_OK ? E_FAIL : refusal);
    EXPECT_EQ(message, nullptr);
  }
}

TEST(CreateMessage, NullOutParameterIsRefused) {
  Args args;
  // Command 257 accepts an empty argument list, so the null out pointer is the only thing left to
  // refuse.
  EXPECT_EQ(ObjectFor(257)->CreateMessage(0, args.Params(), nullptr), E_POINTER);
}

// The records the module builds itself must match, byte for byte, the payloads CreateMessage makes
// from the same values in the table above.
TEST(MessageData, OwnRecordsMatchTheMessagesOfTheirCommands) {
  command_test::HostWithViews();
  // No number is passed here: the integer and double constructor yields command 285, while the
  // two-double form below is given its number.
  const Cardyx::Commands::MsgData2 edit(2, 0.75);
  EXPECT_EQ(edit.code, GetCardyxId(285));
  EXPECT_EQ(edit.flags, 0u);
  EXPECT_EQ(Bytes(edit.Payload(), edit.Payload() + edit.PayloadSize()),
            (Bytes{0x32, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE8, 0x3F}));
  const Cardyx::Commands::MsgData2 cuvette(270, 2.5, 10.0);
  EXPECT_EQ(Bytes(cuvette.Payload(), cuvette.Payload() + cuvette.PayloadSize()),
            (Bytes{0x33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x40, 0, 0, 0, 0, 0, 0, 0x24, 0x40}));
  const Cardyx::Commands::MsgData1 show(264, true);
  EXPECT_EQ(Bytes(show.Payload(), show.Payload() + show.PayloadSize()),
            (Bytes{1, 0, 0, 0, 1, 0, 0, 0}));
  const Cardyx::Commands::MsgData0 settings(276, 4);
  EXPECT_EQ(settings.flags, 4u);
  // Four bytes are the kind alone, as no value follows.
  EXPECT_EQ(settings.PayloadSize(), 4u);
}

TEST(MessageData, PayloadReaderChecksKindAndSize) {
  // Cut after six bytes: the kind is whole, but only two of the four bytes of the integer at
  // offset 4 are there.
  const Bytes shortInt = {2, 0, 0, 0, 3, 0};
  Cardyx::Commands::CommandPayload truncated(shortInt.data(), 6);
  EXPECT_EQ(truncated.Kind(), Cardyx::Commands::DataKind::kInt32);
  EXPECT_FALSE(truncated.Int32(Cardyx::Commands::DataKind::kInt32, 4).has_value());
  const Bytes full = {2, 0, 0, 0, 3, 0, 0, 0};
  Cardyx::Commands::CommandPayload ok(full.data(), 8);
  EXPECT_EQ(ok.Int32(Cardyx::Commands::DataKind::kInt32, 4), 3);
  // The bytes are complete, but their kind is not the one asked for, so the reader gives nothing
  // rather than reinterpret them.
  EXPECT_FALSE(ok.Double(Cardyx::Commands::DataKind::kDouble, 4).has_value());
  EXPECT_FALSE(Cardyx::Commands::CommandPayload(nullptr, 0).Kind().has_value());
}

TEST(QuoteRegisteredName, QuotesTheRegisteredNameOfAViewType) {
  command_test::HostWithViews();
  Qor::String quoted;
  Cardyx::Commands::QuoteRegisteredName(&quoted, GetCardyxId(4));
  EXPECT_EQ(quoted, u"\"Loop View\"");
  // An id without a registered name still gives a pair of quotes, and the text from the previous
  // call is replaced.
  Cardyx::Commands::QuoteRegisteredName(&quoted, 0x7FFF1234);
  EXPECT_EQ(quoted, u"\"\"");
}

TEST(ResolveViewTypeArg, UnknownNameLeavesZeroAndTextlessArgumentThrows) {
  command_test::HostWithViews();
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  // Capitals throughout, to show that the match with the registered "Cardyx PRSW GraphView"
  // ignores case.
  v.bstrVal = SysAllocString(u"CARDYX PRSW GRAPHVIEW");
  // Neither zero nor a result the test expects, so the checks can tell that the id was written.
  std::uint32_t id = 99;
  Cardyx::Commands::ResolveViewTypeArg(v, &id);
  EXPECT_EQ(id, GetCardyxId(5));
  VariantClear(&v);
  // VariantClear left the VARIANT as VT_EMPTY, so the type has to be set again before it is
  // reused.
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"No Such View");
  Cardyx::Commands::ResolveViewTypeArg(v, &id);
  // The id still held view type 5 from the call before, so zero shows that an unknown name
  // overwrites it instead of leaving it.
  EXPECT_EQ(id, 0u);
  VariantClear(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = nullptr;
  // An unknown name is an ordinary result of zero, but a value that cannot be read as text is an
  // error.
  EXPECT_THROW(Cardyx::Commands::ResolveViewTypeArg(v, &id), XQor);
}

}  // namespace
