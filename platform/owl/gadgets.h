// gadgets.h — OWL's gadget window and gadgets: light-weight "controls" that live inside one
// window (no handle of their own), tiled horizontally (or vertically), each with bounds, margins,
// an enabled state and a command id.
//
// - TGadgetWindow tiles its gadgets in insertion order from its left margin (top margin when
//   vertical); its desired size is the sum of the gadgets' desired sizes along the tiling
//   direction and their largest size across it, plus the window's margins. With shrink-wrap set
//   for a direction, LayoutSession also sizes the window to the desired size in that direction.
// - At idle time every gadget asks the command chain whether it is enabled (OWL's command-enable
//   message 0x7FFF, sent to the gadget window, searched there and then up the parents).
// - Mouse: the gadget under the pointer gets MouseEnter/MouseLeave; a left press on an enabled
//   gadget captures the mouse for it until the release. A button gadget released over itself
//   activates: a command gadget posts WM_COMMAND(id) to the gadget window's command target (by
//   default its parent, the window itself without one), a non-exclusive one toggles its state first, an exclusive one goes down
//   and puts its exclusive neighbours up.
#pragma once
#include <string>
#include <vector>

#include "platform/owl/command_enabler.h"
#include "platform/owl/window.h"

namespace owl {

class TGadgetWindow;

struct TMargins {
  int Left = 0, Right = 0, Top = 0, Bottom = 0;
};

class TGadget {
 public:
  enum TBorderStyle { None, Plain, Raised, Recessed, Embossed };
  explicit TGadget(int id = 0, TBorderStyle border = None);
  virtual ~TGadget() = default;
  TGadget(const TGadget&) = delete;
  TGadget& operator=(const TGadget&) = delete;

  int GetId() const { return id_; }
  TGadgetWindow* GetGadgetWindow() const { return window_; }
  const TRect& GetBounds() const { return bounds_; }
  bool GetEnabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);
  bool IsVisible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  // Shrink-wrapping (the default, both ways): the desired size in that direction is what the
  // gadget's border, margins and content need. Otherwise it is the gadget's current size in that
  // direction (SetSize, or what the last layout gave it).
  void SetShrinkWrap(bool width, bool height) {
    shrink_wrap_width_ = width;
    shrink_wrap_height_ = height;
  }
  bool GetShrinkWrapWidth() const { return shrink_wrap_width_; }
  bool GetShrinkWrapHeight() const { return shrink_wrap_height_; }
  // Resizes the gadget (its top-left corner stays) and lays its window out again.
  void SetSize(const TSize& size);
  void SetMargins(const TMargins& m) { margins_ = m; }
  const TMargins& GetMargins() const { return margins_; }
  // What the gadget does not take over from its command enabler (TButtonGadgetEnabler): the
  // text a handler sets, and the check state it sets. Both taken over by default.
  void SetIgnoreEnablerText(bool ignore) { ignore_enabler_text_ = ignore; }
  bool GetIgnoreEnablerText() const { return ignore_enabler_text_; }
  void SetIgnoreEnablerCheck(bool ignore) { ignore_enabler_check_ = ignore; }
  bool GetIgnoreEnablerCheck() const { return ignore_enabler_check_; }
  // Takes all the room left along the tiling direction.
  bool WideAsPossible = false;

  virtual void GetDesiredSize(TSize& size);
  virtual void SetBounds(const TRect& bounds) { bounds_ = bounds; }
  virtual void CommandEnable() {}
  virtual void SysColorChange() {}
  virtual void Created() {}
  virtual void Inserted() {}
  virtual void Removed() {}
  virtual void Paint(TDC& dc);
  virtual void PaintBorder(TDC& dc);
  virtual void MouseEnter(uint mod_keys, const TPoint& point);
  virtual void MouseLeave(uint mod_keys, const TPoint& point);
  virtual void LButtonDown(uint mod_keys, const TPoint& point);
  virtual void LButtonUp(uint mod_keys, const TPoint& point);
  virtual void RButtonDown(uint mod_keys, const TPoint& point);
  virtual void RButtonUp(uint mod_keys, const TPoint& point);
  void Invalidate(bool erase = true);
  void Update();
  bool PtIn(const TPoint& point) const { return visible_ && bounds_.Contains(point); }

 protected:
  // The rectangle inside the border and margins.
  TRect GetInnerRect() const;
  int BorderWidth() const { return border_ == None ? 0 : (border_ == Plain ? 1 : 2); }
  bool mouse_over_ = false;
  bool shrink_wrap_width_ = true;
  bool shrink_wrap_height_ = true;

 private:
  friend class TGadgetWindow;
  int id_;
  TBorderStyle border_;
  TGadgetWindow* window_ = nullptr;
  TRect bounds_;
  TMargins margins_;
  bool enabled_ = true;
  bool visible_ = true;
  bool ignore_enabler_text_ = false;
  bool ignore_enabler_check_ = false;
};

// Fixed text with an alignment, sized for a number of average characters.
class TTextGadget : public TGadget {
 public:
  enum TAlign { Left, Center, Right };
  TTextGadget(int id = 0, TBorderStyle border = Recessed, TAlign align = Left, uint num_chars = 10,
              LPCWSTR text = nullptr);
  void SetText(LPCWSTR text);
  const std::u16string& GetText() const { return text_; }
  void GetDesiredSize(TSize& size) override;
  void Paint(TDC& dc) override;

 private:
  TAlign align_;
  uint num_chars_;
  std::u16string text_;
};

class TButtonGadget : public TGadget {
 public:
  enum TType { Command, Exclusive, NonExclusive, RepeatCmd };
  enum TState { Up, Down, Indeterminate };
  // `glyph` may be null (an empty 16 x 16 cell).
  TButtonGadget(HBITMAP glyph, int id, TType type = Command, bool enabled = false,
                TState state = Up, bool repeat = false);
  TType GetButtonType() const { return type_; }
  TState GetButtonState() const { return state_; }
  virtual void SetButtonState(TState state);
  bool IsPressed() const { return pressed_; }
  HBITMAP GetGlyph() const { return glyph_; }
  void GetDesiredSize(TSize& size) override;
  void CommandEnable() override;
  void Paint(TDC& dc) override;
  // The button face: filled with the button colour, raised while the mouse is over it, sunken
  // while it is pressed or down.
  void PaintBorder(TDC& dc) override;
  void LButtonDown(uint mod_keys, const TPoint& point) override;
  void LButtonUp(uint mod_keys, const TPoint& point) override;
  void MouseLeave(uint mod_keys, const TPoint& point) override;

 protected:
  virtual void Activate(const TPoint& point);
  virtual void PaintGlyph(TDC& dc, const TRect& rect);
  SIZE GlyphSize() const;

 private:
  HBITMAP glyph_;
  TType type_;
  TState state_;
  bool pressed_ = false;
};

class TButtonTextGadget : public TButtonGadget {
 public:
  enum TStyle { sBitmap = 1, sText = 2, sBitmapText = 3 };
  enum TLayoutStyle { lTextLeft = 0, lTextTop = 1, lTextRight = 2, lTextBottom = 3 };
  enum TAlign { aLeft, aCenter, aRight };
  TButtonTextGadget(int id, HBITMAP glyph, TStyle style = sBitmapText, TType type = Command,
                    bool enabled = false, TState state = Up, bool shared_glyph = false,
                    uint num_chars = 4);
  void SetText(LPCWSTR text);
  const std::u16string& GetText() const { return text_; }
  TStyle GetStyle() const { return style_; }
  void SetLayoutStyle(TLayoutStyle layout) { layout_ = layout; }
  TLayoutStyle GetLayoutStyle() const { return layout_; }
  void SetAlign(TAlign align) { align_ = align; }
  TAlign GetAlign() const { return align_; }
  void GetDesiredSize(TSize& size) override;
  void Paint(TDC& dc) override;

 protected:
  // Splits the face rectangle into the text's and the glyph's by the layout style (a gadget
  // showing only one of them gives it the whole face).
  virtual void LayoutTextGlyph(const TRect& face, TRect& text_rect, TRect& glyph_rect);
  // Draws `text` in `rect` with the gadget font, its alignment and the enabled/disabled colour.
  virtual void PaintText(TDC& dc, TRect& rect, const std::u16string& text);

 private:
  TStyle style_;
  TLayoutStyle layout_ = lTextRight;
  TAlign align_ = aCenter;
  uint num_chars_;
  std::u16string text_;
};

// The enabler a button gadget asks the command chain with. The enabler itself records what the
// handler set; the gadget takes over the enabled state, the text (text-showing button text
// gadgets, unless they ignore enabler texts) and the check state (unless it ignores enabler
// checks).
class TButtonGadgetEnabler : public TCommandEnabler {
 public:
  TButtonGadgetEnabler(HWND receiver, TButtonGadget& gadget)
      : TCommandEnabler(static_cast<uint>(gadget.GetId()), receiver), gadget_(gadget) {}
  void Enable(bool enable) override;
  void SetText(LPCWSTR text) override;
  void SetCheck(int state) override;

 private:
  TButtonGadget& gadget_;
};

// The enabler a gadget window asks the command chain with for a gadget's tool tip: a handler that
// calls SetText gives the tip text.
class TTooltipEnabler : public TCommandEnabler {
 public:
  TTooltipEnabler(HWND receiver, int id) : TCommandEnabler(static_cast<uint>(id), receiver) {}
  void SetText(LPCWSTR text) override {
    TCommandEnabler::SetText(text);
    text_set_ = true;
  }
  bool GetTextSet() const { return text_set_; }

 private:
  bool text_set_ = false;
};

class TGadgetWindow : public TWindow {
 public:
  enum TTileDirection { Horizontal, Vertical };
  enum TPlacement { Before, After };
  TGadgetWindow(TWindow* parent = nullptr, TTileDirection direction = Horizontal,
                HFONT font = nullptr, TModule* module = nullptr);
  ~TGadgetWindow() override;

  LPCWSTR GetClassName() override { return u"OWL_GadgetWindow"; }
  void GetWindowClass(WNDCLASSW& wc) override;
  void SetupWindow() override;
  // Destroys the tooltip window: it is owned by the top-level window, which may outlive this one.
  void CleanupWindow() override;

  // Takes ownership. Without a sibling: first (Before) or last (After).
  void Insert(TGadget& gadget, TPlacement placement = After, TGadget* sibling = nullptr);
  // Gives the gadget back (not deleted); nullptr when not here.
  TGadget* Remove(TGadget& gadget);
  TGadget* FirstGadget() const { return gadgets_.empty() ? nullptr : gadgets_.front(); }
  TGadget* NextGadget(TGadget& gadget) const;
  TGadget* GadgetWithId(int id) const;
  TGadget* GadgetFromPoint(const TPoint& point) const;
  int NumGadgets() const { return static_cast<int>(gadgets_.size()); }

  void SetShrinkWrap(bool width, bool height) {
    shrink_wrap_width_ = width;
    shrink_wrap_height_ = height;
  }
  void SetMargins(const TMargins& margins) { margins_ = margins; }
  const TMargins& GetMargins() const { return margins_; }
  TTileDirection GetDirection() const { return direction_; }
  void SetFont(HFONT font);
  HFONT GetFont() const { return font_; }
  HWND GetTooltip() const { return tooltip_; }
  // The tip text of the gadget with command id `id`: what a command-enable handler gives through
  // a TTooltipEnabler; otherwise the module's string resource `id` (the part after a "\n" when it
  // has one: "status-bar hint\ntip"); otherwise empty (no tip). Tip texts are set when a gadget
  // is laid out and refreshed at idle time.
  virtual std::u16string GetHintText(int id);
  // The window a button gadget's command is posted to: the parent's, else this window's handle.
  virtual HWND CommandTarget() const;

  virtual void GetDesiredSize(TSize& size);
  // Tiles the gadgets and applies shrink-wrapping.
  virtual void LayoutSession();
  void GadgetSetCapture(TGadget& gadget);
  void GadgetReleaseCapture(TGadget& gadget);

  bool IdleAction(long idle_count) override;
  void Paint(TDC& dc, bool erase, TRect& rect) override;
  void EvSize(uint size_type, const TSize& size) override;
  void EvMouseMove(uint mod_keys, const TPoint& point) override;
  void EvLButtonDown(uint mod_keys, const TPoint& point) override;
  void EvLButtonDblClk(uint mod_keys, const TPoint& point) override;
  void EvLButtonUp(uint mod_keys, const TPoint& point) override;
  void EvRButtonDown(uint mod_keys, const TPoint& point) override;
  void EvRButtonUp(uint mod_keys, const TPoint& point) override;
  void EvMouseLeave() override;
  // WM_SYSCOLORCHANGE (also sent when the visual style changes) is passed to every gadget's
  // SysColorChange, then the window repaints.
  LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override;

  DECLARE_RESPONSE_TABLE(TGadgetWindow);

 private:
  std::vector<TGadget*> gadgets_;
  TTileDirection direction_;
  HFONT font_;
  TMargins margins_{2, 2, 2, 2};
  bool shrink_wrap_width_ = false;
  bool shrink_wrap_height_ = true;
  TGadget* capture_ = nullptr;
  TGadget* hot_ = nullptr;
  bool tracking_ = false;
  HWND tooltip_ = nullptr;
  // Adds or replaces the gadget's tool (bounds and text).
  void SetTool(TGadget& gadget);
};

}  // namespace owl
