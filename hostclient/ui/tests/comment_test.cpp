// Event comments, the show-comment message and the comment popup, at 96 and 144 dots per inch.
#include "hostclient/ui/comment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analysis/event_draw_classes.h"
#include "analysis/loop_event.h"
#include "host/datadoc/data_document.h"
#include "host/host_data_document.h"
#include "host/kiv_host.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/ui/comment_popup.h"
#include "hostclient/ui/ui_seams.h"
#include "hostclient/ui/view_classes.h"
#include "hostclient/window_seams.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/window_dc.h"
#include "testsuite/test_host.h"

namespace {

using TrellClient::EventDataCommentTP;

// A comment without record data or draw class: white, empty text.
EventDataCommentTP* BareComment(LONG value = 0, ULONGLONG reference = 0) {
  // The AddRef gives the test one reference, which it must give back with Release.
  auto* c = new EventDataCommentTP(nullptr, nullptr, value, reference, 0);
  c->AddRef();
  return c;
}

// The surface size plays no part in the marker sizes; the tests choose only the resolution. The
// caller deletes the context.
HDC DcAtDpi(int dpi) {
  gdi::DeviceCaps caps;
  caps.dpiX = caps.dpiY = dpi;
  return gdi::CreatePreviewDC(std::make_shared<gdi::Surface>(200, 100), caps);
}

struct MarkerCase {
  const char* name;
  int dpi;
  RECT expected;
};
class MarkerRectTest : public ::testing::TestWithParam<MarkerCase> {};

// The marker is centred on x and hangs down from y. At 96 dpi it is 7 wide, so its left edge is
// 100 - 7 / 2 = 97; at 144 dpi it is 9 wide and starts at 100 - 9 / 2 = 96. A resolution of 72
// gives the same size as 96.
TEST_P(MarkerRectTest, SizedByReferenceDpi) {
  EventDataCommentTP* comment = BareComment();
  HDC ref = DcAtDpi(GetParam().dpi);
  TrellDrawContext context;
  context.x = 100;
  context.y = 20;
  RECT r{};
  comment->GetMarkerRect(ref, ref, &context, &r);
  const RECT& e = GetParam().expected;
  EXPECT_EQ(r.left, e.left);
  EXPECT_EQ(r.top, e.top);
  EXPECT_EQ(r.right, e.right);
  EXPECT_EQ(r.bottom, e.bottom);
  // Hit testing uses the same rectangle: inside gives 4 and S_OK, outside 0 and S_FALSE.
  LONG code = -1;
  EXPECT_EQ(comment->HitTest(ref, &context, POINT{e.left, e.top}, 0, &code), S_OK);
  EXPECT_EQ(code, 4);
  // The right edge is exclusive, so the point at e.right already misses.
  EXPECT_EQ(comment->HitTest(ref, &context, POINT{e.right, e.top}, 0, &code), S_FALSE);
  EXPECT_EQ(code, 0);
  DeleteDC(ref);
  comment->Release();
}

INSTANTIATE_TEST_SUITE_P(Dpi, MarkerRectTest,
                         ::testing::Values(MarkerCase{"At96", 96, {97, 20, 104, 27}},
                                           MarkerCase{"At144", 144, {96, 20, 105, 29}},
                                           MarkerCase{"At72CountsAs96", 72, {97, 20, 104, 27}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Draws twice into one context and reads back the recorded operations: first with the event line
// and its alternative end, then with the black marker flag alone.
TEST(CommentDrawTest, MarkerEllipseAndOptionalDottedLine) {
  EventDataCommentTP* comment = BareComment();
  HDC dc = DcAtDpi(96);
  TrellDrawContext context;
  context.x = 50;
  context.y = 10;
  // The two ends differ so that the recorded line shows which of them was used.
  context.lineEnd = 80;
  context.altLineEnd = 60;
  context.flags = kDrawEventLine | kDrawUseAltLineEnd;
  comment->Draw(dc, dc, &context);
  context.flags = kDrawBlackMarker;
  comment->Draw(dc, dc, &context);
  gdi::DrawLog log(*gdi::GetDisplayList(dc));
  const auto ellipses = log.OfKind(gdi::OpKind::kEllipse);
  ASSERT_EQ(ellipses.size(), 2u);
  // x = 50 with a 7-pixel marker gives 50 - 3 = 47 to 54.
  EXPECT_EQ(ellipses[0]->rect.left, 47);
  EXPECT_EQ(ellipses[0]->rect.right, 54);
  EXPECT_EQ(ellipses[0]->brush.color, 0xFFFFFFu);  // no draw class: white
  EXPECT_EQ(ellipses[1]->brush.color, 0u);         // black marker flag
  EXPECT_EQ(ellipses[0]->pen.color, 0u);
  const auto lines = log.OfKind(gdi::OpKind::kPolyline);
  ASSERT_EQ(lines.size(), 1u);  // only the first call draws the event line
  EXPECT_EQ(lines[0]->pen.color, 0xC0C0C0u);
  EXPECT_EQ(lines[0]->points.front().y, 10);
  EXPECT_EQ(lines[0]->points.back().y, 60);  // the alternative end is used
  // Only the dots: the line's gaps leave what lies beneath, and the DC's mode is given back.
  EXPECT_EQ(lines[0]->bkMode, TRANSPARENT);
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  DeleteDC(dc);
  comment->Release();
}

// An anchor at a fixed block and start tick, not reference counted.
struct FixedAnchor : ICommentAnchor {
  LONG block;
  LONG start;
  FixedAnchor(LONG b, LONG s) : block(b), start(s) {}
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Constant counts let the anchor live on the stack, since no Release can destroy it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetBlock(LONG* b) override {
    *b = block;
    return S_OK;
  }
  HRESULT GetStart(LONG* s) override {
    *s = start;
    return S_OK;
  }
};

TEST(CommentTest, AbsolutePositionGoesThroughTheAnchor) {
  EventDataCommentTP* c = BareComment();
  c->SetOffset(40);
  ULONGLONG pos = 0x1234;
  // Without an anchor the call fails and leaves the caller's value as it was, which the odd
  // starting value makes visible.
  EXPECT_EQ(c->GetAbsolutePosition(&pos), E_FAIL);
  EXPECT_EQ(pos, 0x1234u);

  FixedAnchor anchor(3, 1000);
  c->SetAnchor(&anchor);
  EXPECT_EQ(c->GetAbsolutePosition(&pos), S_OK);
  EXPECT_EQ(pos, (ULONGLONG{1040} << 32) | 3);  // block 3 low, 1000 + 40 high
  LONG offset = 0;
  EXPECT_EQ(c->GetAbsoluteOffset(&offset), S_OK);
  EXPECT_EQ(offset, 1040);
  // The anchor's fields are changed behind the comment's back. The new answer, 10 - 4 = 6 in block
  // 7, shows that the anchor is asked again on each call.
  anchor.block = 7;
  anchor.start = 10;
  c->SetOffset(-4);
  c->GetAbsolutePosition(&pos);
  EXPECT_EQ(pos, (ULONGLONG{6} << 32) | 7);  // follows the anchor as it moves

  c->SetAnchor(nullptr);  // the block is kept, the anchor is gone
  EXPECT_EQ(c->GetAbsolutePosition(&pos), E_FAIL);
  // Unlike the absolute position, the stored block and offset can be read without an anchor.
  c->GetBlockAndOffset(&pos);
  EXPECT_EQ(static_cast<LONG>(pos & 0xFFFFFFFFu), 7);
  c->Release();
}

// Covers the packed 64-bit values first, then the comparisons, which use two comments that are
// moved apart one property at a time.
TEST(CommentTest, PositionsAnchorAndOrdering) {
  EventDataCommentTP* a = BareComment(5, (ULONGLONG{3} << 32) | 17);
  LONG number = 0;
  EXPECT_EQ(a->GetEventNumber(&number), S_OK);
  EXPECT_EQ(number, 17);
  EXPECT_EQ(a->GetEventNumber(nullptr), E_INVALIDARG);
  // Only the low half of the reference changes; the 3 in the high half stays.
  a->SetEventNumber(21);
  ULONGLONG reference = 0;
  a->GetEventReference(&reference);
  EXPECT_EQ(reference, (ULONGLONG{3} << 32) | 21);
  a->SetOffset(40);
  ULONGLONG pos = 0;
  a->GetBlockAndOffset(&pos);
  EXPECT_EQ(pos, (ULONGLONG{40} << 32) | 0xFFFFFFFFu);  // block -1 without an anchor
  // The same two numbers with the halves exchanged: the offset is now low and the block high.
  a->GetOffsetAndBlock(&pos);
  EXPECT_EQ(pos, (ULONGLONG{0xFFFFFFFFu} << 32) | 40);
  LONG anchored = 0;
  // A failure here still writes -1, whereas the absolute position leaves its output alone.
  EXPECT_EQ(a->GetAnchoredValue(&anchored), E_FAIL);
  EXPECT_EQ(anchored, -1);
  ICommentAnchor* anchor = nullptr;
  EXPECT_EQ(a->GetAnchor(&anchor), S_FALSE);
  EXPECT_EQ(anchor, nullptr);

  BOOL result = FALSE;
  // A comment counts as at or after itself, so the relation includes equality.
  a->IsAtOrAfter(a, &result);
  EXPECT_TRUE(result);
  a->IsDifferent(a, &result);
  EXPECT_FALSE(result);

  // This comment has no event reference while the other one has, and they still compare as not
  // different: the reference is not part of the comparison.
  EventDataCommentTP* b = BareComment(5);
  b->SetOffset(40);
  b->IsDifferent(a, &result);
  EXPECT_FALSE(result);  // same tag, value, type, position and text
  b->SetTag(2);
  b->IsDifferent(a, &result);
  EXPECT_TRUE(result);
  b->IsAtOrAfter(a, &result);
  EXPECT_TRUE(result);  // equal positions: the greater tag is after
  a->IsAtOrAfter(b, &result);
  EXPECT_FALSE(result);
  // The tag goes back to 0, equal to the other's, so that the offsets 39 and 40 alone decide the
  // next result.
  b->SetTag(0);
  b->SetOffset(39);
  b->IsAtOrAfter(a, &result);
  EXPECT_FALSE(result);  // an earlier offset in the same block
  b->SetValue(0, 9);
  b->IsAtOrAfter(a, &result);
  EXPECT_FALSE(result);  // position decides before value
  a->Release();
  b->Release();
}

// The record data of a host data document, as event drawing and comments read it (one
// reference).
IHostRecordData* RecordDataOf(Kiv::HostDataDocument* document) {
  // The component is only a way to the interface and is released here; the reference to the
  // interface itself passes to the caller. The result is null when either step fails.
  IUnknown* component = nullptr;
  void* face = nullptr;
  if (SUCCEEDED(document->GetRecordComponent(&component)) && component) {
    component->QueryInterface(IID_IHostRecordData, &face);
    component->Release();
  }
  return static_cast<IHostRecordData*>(face);
}

// Gives each test an empty desktop, a host with the module's draw classes registered, and a data
// document with its record interface.
class CommentHostFixture : public ::testing::Test {
 protected:
  TestSuite::TestHost testHost;
  void SetUp() override {
    sw::ResetDesktop();
    Kiv::Host& host = Kiv::Host::Instance();
    // Registered before a comment is made, because the comment's colour and text come from the
    // draw class of its type id.
    Cardyx::RegisterModuleEventDrawClasses(host.ServiceProvider());
    document = new Kiv::HostDataDocument(std::make_unique<HostDoc::DataDocument>());
    recordData = RecordDataOf(document);
  }
  void TearDown() override {
    // The record interface was obtained from the document, so it is given back before the
    // document's own reference.
    recordData->Release();
    document->Release();
    // The screen resolution is global state that the popup tests change; it goes back to 96 so
    // that the next test does not inherit it.
    gdi::ScreenCaps().dpiX = gdi::ScreenCaps().dpiY = 96;
  }
  Kiv::HostDataDocument* document = nullptr;
  IHostRecordData* recordData = nullptr;
};

TEST_F(CommentHostFixture, EventCommentTakesColourTextAndPositionFromTheHost) {
  Cardyx::CardyxEvent loop{};
  loop.base.tick = 300;
  loop.base.value = 9.5;
  loop.status = 1;
  loop.hr = 300;
  const ULONGLONG reference = (ULONGLONG{2} << 32) | 7;  // record 2, event 7
  // The position is stored in the document under the reference before the comment is made. It
  // comes back below as offset 300 in the high half and 2 in the low half.
  document->SetEventPosition(reference, 2, 300);
  auto* comment = new EventDataCommentTP(recordData, &loop, 11, reference, GetLoopEventTypeId());
  comment->AddRef();
  EXPECT_EQ(comment->Colour(), 0x404040u);
  // No results model under the data document: the ordinal shows as 0.
  EXPECT_EQ(comment->Text().View(), u"Cardyx: 0, Excluded. Value = 9.5; Period = 0.2 s");
  // Making the comment and reading its text asked the document for the event's value exactly once.
  ASSERT_EQ(document->ValueFlagsAsked().size(), 1u);
  EXPECT_EQ(document->ValueFlagsAsked()[0], 0xC0000000u);
  ULONGLONG position = 0;
  LONG value = 0, tag = -1;
  IQorString* text = nullptr;
  comment->GetInfo(&position, &value, &tag, &text);
  EXPECT_EQ(position, (ULONGLONG{300} << 32) | 2);
  EXPECT_EQ(value, 11);
  EXPECT_EQ(tag, 0);
  EXPECT_EQ(Qor::String::StringFromInterface(text).View(), comment->Text().View());
  // GetInfo hands out the text with a reference, which is given back after the comparison.
  text->Release();
  DWORD type = 0;
  COLORREF colour = 0;
  // The last output may be null when the caller does not want it.
  comment->GetTypeAndColour(&type, &colour, nullptr);
  // The type id carries the registry index of the module's GUID in its high word and 18 in its low
  // word.
  EXPECT_EQ(type, Kiv::Host::Instance().RegisterGuid(KivRunTimeIdGUID) * 65536u + 18);
  EXPECT_EQ(colour, 0x404040u);
  comment->Release();

  // Type id 0: no draw class, white and empty.
  auto* plain = new EventDataCommentTP(recordData, &loop, 0, reference, 0);
  // The same record data and event are used again, so only the type id of 0 explains the different
  // colour and text.
  plain->AddRef();
  EXPECT_EQ(plain->Colour(), 0xFFFFFFu);
  EXPECT_TRUE(plain->Text().View().empty());
  plain->Release();
}

TEST(ShowComment2MsgTest, TheWindowSeamsMakeTheCommentAndTheMessageForTheDocument) {
  // Comes first because the WindowSeams calls below go through the functions it installs.
  InstallHostclientUiSeams();
  IUnknown* made =
      WindowSeams::MakeEventDataComment(nullptr, nullptr, 4, (ULONGLONG{2} << 32) | 9, 0);
  ASSERT_NE(made, nullptr);
  ITrellCommentEx* comment = nullptr;
  // Adds a second reference to the one held by made, so both are released at the end.
  ASSERT_EQ(made->QueryInterface(IID_ITrellCommentEx, reinterpret_cast<void**>(&comment)), S_OK);
  LONG value = 0;
  comment->GetValue(&value);
  EXPECT_EQ(value, 4);
  IMessage* message = WindowSeams::MakeShowCommentMessage(made, 0x60000000);
  ASSERT_NE(message, nullptr);
  DWORD id = 0, flags = 0;
  message->GetId(&id);
  message->GetFlags(&flags);
  EXPECT_EQ(id, 0x800C005Au);
  EXPECT_EQ(flags, 0x60000000u);
  void* raw = nullptr;
  ASSERT_EQ(message->QueryInterface(IID_IShowComment2Message, &raw), S_OK);
  ITrellCommentEx* carried = nullptr;
  static_cast<IShowComment2Message*>(raw)->GetComment(&carried);
  // Both pointers are of the same interface type, so equality shows that the message carries the
  // very comment it was given and not a copy.
  EXPECT_EQ(carried, comment);
  carried->Release();
  static_cast<IShowComment2Message*>(raw)->Release();
  message->Release();
  comment->Release();
  made->Release();
  // Without a comment there is no message at all, rather than one that carries null.
  EXPECT_EQ(WindowSeams::MakeShowCommentMessage(nullptr, 0), nullptr);
}

TEST(ShowComment2MsgTest, CarriesCommentFlagsAndSender) {
  EventDataCommentTP* comment = BareComment();
  // The test still holds its own reference to the comment and releases it separately from the
  // message.
  auto* message = new ShowComment2Msg(comment, 0x60000000);
  message->AddRef();
  DWORD id = 0, flags = 0;
  message->GetId(&id);
  message->GetFlags(&flags);
  EXPECT_EQ(id, 0x800C005Au);
  EXPECT_EQ(flags, 0x60000000u);
  // The address of a local variable serves as the sender. Only the address is compared, so &id is
  // a different sender although both are valid pointers.
  int sender = 0;
  message->SetSender(&sender);
  EXPECT_EQ(message->IsSender(&sender), S_OK);
  EXPECT_EQ(message->IsSender(&id), S_FALSE);
  IMessage* copy = nullptr;
  message->Clone(&copy);
  // The clone is made after the sender was set and must bring it along, together with the comment.
  EXPECT_EQ(copy->IsSender(&sender), S_OK);
  void* raw = nullptr;
  ASSERT_EQ(copy->QueryInterface(IID_IShowComment2Message, &raw), S_OK);
  ITrellCommentEx* carried = nullptr;
  static_cast<IShowComment2Message*>(raw)->GetComment(&carried);
  EXPECT_EQ(carried, static_cast<ITrellCommentEx*>(comment));
  carried->Release();
  static_cast<IShowComment2Message*>(raw)->Release();
  copy->Release();
  message->Release();
  comment->Release();
}

// The popup's metrics measured independently of it: the default GUI face at 9 points.
struct FontMetrics {
  // The average character width and the line height, including external leading, of the normal
  // face, then the average character width of the bold one.
  int w, h, bw;
};
FontMetrics MeasureFonts(int dpi) {
  HDC screen = GetDC(nullptr);
  LOGFONTW lf{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
  // A negative height asks for a character height instead of a cell height. Nine points are 9 × 96
  // / 72 = 12 pixels at 96 dpi and 18 at 144.
  lf.lfHeight = -MulDiv(9, dpi, 72);
  // Zero lets the font mapper choose the width that suits the new height.
  lf.lfWidth = 0;
  HFONT normal = CreateFontIndirectW(&lf);
  lf.lfWeight = FW_BOLD;
  HFONT bold = CreateFontIndirectW(&lf);
  TEXTMETRICW tm{};
  HGDIOBJ old = SelectObject(screen, normal);
  GetTextMetricsW(screen, &tm);
  FontMetrics m{tm.tmAveCharWidth, tm.tmHeight + tm.tmExternalLeading, 0};
  SelectObject(screen, bold);
  GetTextMetricsW(screen, &tm);
  m.bw = tm.tmAveCharWidth;
  // The original font is selected again first, because a font should not be deleted while it is
  // selected into a device context.
  SelectObject(screen, old);
  DeleteObject(normal);
  DeleteObject(bold);
  ReleaseDC(nullptr, screen);
  return m;
}

// The last field is the number of text lines the popup is expected to make room for, given the
// length of the text.
struct PopupCase {
  const char* name;
  int dpi;
  int textLength;
  int lines;
};
class CommentPopupTest : public CommentHostFixture,
                         public ::testing::WithParamInterface<PopupCase> {};

TEST_P(CommentPopupTest, GeometryAndTexts) {
  const PopupCase& c = GetParam();
  // Set before the fonts are measured and the popup is opened, since both take their size from the
  // screen's resolution.
  gdi::ScreenCaps().dpiX = gdi::ScreenCaps().dpiY = c.dpi;
  const FontMetrics m = MeasureFonts(c.dpi);
  ASSERT_GT(m.w, 0);
  // Compares two truth values: the line must be taller than at 96 dpi exactly when the case uses a
  // higher resolution.
  EXPECT_EQ(m.h > MeasureFonts(96).h, c.dpi > 96);  // the fonts follow the screen DPI

  EventDataCommentTP* comment = BareComment();
  const Qor::String text(std::u16string_view(std::u16string(c.textLength, u'x')));
  IQorString* textFace = text.AddRefInterface();
  comment->SetText(textFace);
  // The reference taken for the call is given back at once; the comment must manage with its own
  // hold on the text.
  textFace->Release();
  // A work area well away from the anchor's edges: the popup sits with its bottom-left corner on
  // the anchor point.
  const POINT anchor{300, 500};
  const Qor::String time(u"12.345 s");
  ICommentPopupWindow* popup = nullptr;
  // A 7 × 7 marker around the anchor point. Its middle is (297 + 304) / 2 = 300 in integer
  // division, which is the left edge expected of the popup.
  RECT marker{anchor.x - 3, anchor.y, anchor.x + 4, anchor.y + 7};
  ASSERT_EQ(comment->OpenPopup(nullptr, nullptr, time.Interface(), &popup, 0, marker), S_OK);
  auto* window = static_cast<CommentPopup*>(popup);
  RECT r{};
  GetWindowRect(window->GetHandle(), &r);
  EXPECT_EQ(r.right - r.left, 40 * m.w + 14);
  // One row for the time label comes on top of the text lines: with one line of text the height is
  // 2 × h + 21.
  EXPECT_EQ(r.bottom - r.top, (c.lines + 1) * m.h + 21);
  EXPECT_EQ(r.left, (marker.left + marker.right) / 2);
  EXPECT_EQ(r.bottom, anchor.y);
  EXPECT_EQ(window->LabelRect().left, 9);
  EXPECT_EQ(window->LabelRect().right, 8 * m.w + 9);
  // The text begins below the label row and is as tall as the expected number of lines.
  EXPECT_EQ(window->TextRect().top, m.h + 14);
  EXPECT_EQ(window->TextRect().bottom, m.h + c.lines * m.h + 14);
  EXPECT_EQ(window->TextOrigin().x, 8 * m.w + 9 + 2 * m.bw);
  EXPECT_EQ(GetWindowLongW(window->GetHandle(), GWL_STYLE) & 0x88800000, 0x88800000);

  // Painting: the marker (coloured ellipse only), the bold time label and the comment's text.
  sw::ClearWindowDisplayList(window->GetHandle());
  popup->Refresh();
  gdi::DrawLog log(*sw::GetWindowDisplayList(window->GetHandle()));
  const gdi::Op* label = log.FindText(u"t = 12.345 s");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->font.weight, FW_BOLD);
  EXPECT_EQ(log.OfKind(gdi::OpKind::kEllipse).size(), 1u);
  EXPECT_TRUE(log.OfKind(gdi::OpKind::kPolyline).empty());  // no event line in the popup
  EXPECT_FALSE(log.Labelled("DrawText").empty());
  ITrellCommentEx* back = nullptr;
  // A null output is refused with an error instead of being ignored.
  EXPECT_EQ(popup->GetComment(nullptr), E_INVALIDARG);
  popup->GetComment(&back);
  EXPECT_EQ(back, static_cast<ITrellCommentEx*>(comment));
  back->Release();
  // Noted beforehand, because releasing the popup destroys the object that would give the handle.
  const HWND handle = window->GetHandle();
  popup->Release();
  EXPECT_FALSE(IsWindow(handle));
  comment->Release();
}

// The expected lines are length / 40 + 1, at most 7. So 39 characters need 1 line and 40 need 2,
// 240 give exactly 7, and 300 would give 8 but stay at 7.
INSTANTIATE_TEST_SUITE_P(Layout, CommentPopupTest,
                         ::testing::Values(PopupCase{"EmptyAt96", 96, 0, 1},
                                           PopupCase{"ThirtyNineAt96", 96, 39, 1},
                                           PopupCase{"FortyAt96", 96, 40, 2},
                                           PopupCase{"SeventyNineAt144", 144, 79, 2},
                                           PopupCase{"TwoFortyAt144", 144, 240, 7},
                                           PopupCase{"ThreeHundredAt96", 96, 300, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommentHostFixture, PopupNearTheTopGoesBelowTheMarkerAndLongTimesAreCut) {
  EventDataCommentTP* comment = BareComment();
  // Only 5 pixels lie above this marker, too few for the popup, so it opens at the marker's bottom
  // edge, 5 + 7 = 12.
  RECT marker{100, 5, 107, 12};
  const Qor::String time(u"0123456789012345678901234567890123");  // 34 characters
  ICommentPopupWindow* popup = nullptr;
  ASSERT_EQ(comment->OpenPopup(nullptr, nullptr, time.Interface(), &popup, 0, marker), S_OK);
  auto* window = static_cast<CommentPopup*>(popup);
  RECT r{};
  GetWindowRect(window->GetHandle(), &r);
  EXPECT_EQ(r.top, marker.top + (marker.bottom - marker.top));
  EXPECT_EQ(window->TimeLabel().View(), u"t = 012345678901234567890123456");
  // The four characters of the prefix and the first 27 of the time make 31; the other 7 of the 34
  // are cut.
  EXPECT_EQ(window->TimeLabel().Length(), 31u);
  popup->Release();
  comment->Release();
}

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// The sleeper lambda captures nothing, so it reaches the list of recorded delays through this
// function.
std::vector<DWORD>& Sleeps() {
  static std::vector<DWORD> sleeps;
  return sleeps;
}

TEST_F(CommentHostFixture, AnimationDrawsTenFramesAndNeverTheLast) {
  Sleeps().clear();
  // Records the delays instead of waiting, which keeps the test fast and lets the timing be
  // compared exactly.
  SetCommentSleeper([](DWORD ms) { Sleeps().push_back(ms); });
  WNDCLASSW wc{};
  wc.lpfnWndProc = &PlainProc;
  wc.lpszClassName = u"TestTraceFrame";
  RegisterClassW(&wc);
  HWND frame = CreateWindowExW(0, u"TestTraceFrame", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               400, 300, nullptr, nullptr, nullptr, nullptr);
  // The animation is started for this child window, but its drawing is looked for in the frame's
  // display list.
  HWND trace = CreateWindowExW(0, u"TestTraceFrame", u"", WS_CHILD | WS_VISIBLE, 10, 10, 300, 200,
                               frame, nullptr, nullptr, nullptr);
  EventDataCommentTP* comment = BareComment();
  sw::ClearWindowDisplayList(frame);
  const RECT from{0, 0, 100, 100}, to{40, 40, 47, 47};
  EXPECT_EQ(comment->AnimateEllipse(trace, from, to, 0), S_OK);
  gdi::DrawLog log(*sw::GetWindowDisplayList(frame));
  const auto ellipses = log.OfKind(gdi::OpKind::kEllipse);
  ASSERT_EQ(ellipses.size(), 10u);
  // Frame i is from + (to - from) × i / 10 truncated towards zero: i = 4 gives (16, 16, 100 - 21,
  // 100 - 21) = (16, 16, 79, 79), drawn from left + 1; i = 9 gives (36, 36, 53, 53). The final
  // rectangle (to, 7 × 7) is never drawn.
  EXPECT_EQ(ellipses[4]->rect.right - ellipses[4]->rect.left, 79 - 16 - 1);
  EXPECT_EQ(ellipses[4]->rect.bottom - ellipses[4]->rect.top, 79 - 16);
  // For i = 9 the far edge is 100 - 53 × 9 / 10 = 100 - 47 = 53. The width is one less than the
  // height because only the left edge is moved in.
  EXPECT_EQ(ellipses[9]->rect.right - ellipses[9]->rect.left, 53 - 36 - 1);
  EXPECT_EQ(ellipses[9]->rect.bottom - ellipses[9]->rect.top, 53 - 36);
  // Eleven delays for ten frames: a fixed 50 at the start, then one for each frame, which is 0
  // when the duration is 0.
  EXPECT_EQ(Sleeps(), (std::vector<DWORD>{50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  Sleeps().clear();
  comment->AnimateRectangle(trace, from, to, 250);
  // The duration is shared among the ten frames, 250 / 10 = 25 each; the opening 50 does not
  // depend on it.
  EXPECT_EQ(Sleeps(), (std::vector<DWORD>{50, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25}));
  // Hiding the frame also makes its child invisible, though the child keeps its own visible style.
  ShowWindow(frame, SW_HIDE);
  Sleeps().clear();
  comment->AnimateEllipse(trace, from, to, 100);
  EXPECT_TRUE(Sleeps().empty());  // nothing for an invisible window
  // Takes the recorder out again, as the sleeper would otherwise stay set for later tests.
  SetCommentSleeper(nullptr);
  comment->Release();
  // Destroying the frame destroys the child window with it.
  DestroyWindow(frame);
}

}  // namespace
