// The focus: which window takes the keys. A dialog starts with the focus on
// its first enabled tab stop; a control that is disabled or hidden while it
// has the focus passes it on to the next enabled tab stop; a window that
// becomes active again gets back the control it last had.
#include "pmwin_internal.h"
#include "ascii.h"

namespace pm {
namespace {

HWND gFocus = NULLHANDLE;
bool gUpdating = false;

bool CanFocus(Window* c) {
  return c && !c->destroying && !c->cls->frameControl && IsVisible(c) && IsEnabled(c);
}

void Descendants(Window* w, std::vector<Window*>* out) {
  for (Window* c : w->children) {
    if (c->cls->frameControl) continue;
    out->push_back(c);
    Descendants(c, out);
  }
}

bool Within(Window* w, Window* ancestor) {
  for (; w; w = w->parent)
    if (w == ancestor) return true;
  return false;
}

Window* Desired() {
  if (Window* popup = OpenPopup()) return popup;
  Window* a = ActiveWindow();
  if (!a) return nullptr;
  Window* f = Find(a->focusChild);
  if (f && TopLevel(f) == a && CanFocus(f)) return f;
  Window* first = FirstTabStop(a);
  a->focusChild = first ? first->hwnd : NULLHANDLE;
  return first ? first : a;
}

// The next tab stop after w in template order, wrapping, other than w.
Window* NextTabStop(Window* top, Window* w, int step) {
  std::vector<Window*> all;
  Descendants(top, &all);
  const int n = (int)all.size();
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (all[i] == w) at = i;
  if (at < 0) at = step > 0 ? -1 : n;
  for (int k = 1; k <= n; ++k) {
    Window* c = all[((at + step * k) % n + n) % n];
    if (c != w && !Within(c, w) && (c->style & WS_TABSTOP) && CanFocus(c)) return c;
  }
  return nullptr;
}

}  // namespace

HWND Focus() { return gFocus; }

std::vector<Window*> TabStops(Window* top) {
  std::vector<Window*> all, stops;
  Descendants(top, &all);
  for (Window* c : all)
    if ((c->style & WS_TABSTOP) && CanFocus(c)) stops.push_back(c);
  return stops;
}

Window* FirstTabStop(Window* top) {
  auto stops = TabStops(top);
  return stops.empty() ? nullptr : stops.front();
}

void UpdateFocus() {
  // A focus notification may itself change windows: the loop settles it.
  if (gUpdating) return;
  gUpdating = true;
  for (int round = 0; round < 8; ++round) {
    Window* d = Desired();
    const HWND want = d ? d->hwnd : NULLHANDLE;
    if (want == gFocus) break;
    const HWND old = gFocus;
    gFocus = want;
    if (Window* o = Find(old); o && o != Desktop())
      Send(o, WM_SETFOCUS, MPFROMHWND(want), (MPARAM)(ULONG_PTR)FALSE);
    if (gFocus != want) continue;
    if (Window* n = Find(want)) Send(n, WM_SETFOCUS, MPFROMHWND(old), (MPARAM)(ULONG_PTR)TRUE);
  }
  gUpdating = false;
  WakeInputThread();
}

void SetFocusTo(Window* w) {
  if (!w || w == Desktop()) return;
  Window* top = TopLevel(w);
  if (w != top) top->focusChild = w->hwnd;
  UpdateFocus();
}

void MoveFocus(Window* top, int step) {
  Window* cur = Find(gFocus);
  if (!cur || TopLevel(cur) != top) cur = nullptr;
  Window* next = NextTabStop(top, cur ? cur : top, step);
  if (next) SetFocusTo(next);
}

void FocusLeaving(Window* w) {
  Window* top = TopLevel(w);
  if (!top || top == w) return;
  Window* f = Find(top->focusChild);
  if (!f || !Within(f, w)) return;
  Window* next = NextTabStop(top, w, +1);
  top->focusChild = next ? next->hwnd : NULLHANDLE;
}

bool Mnemonic(Window* top, char letter) {
  std::vector<Window*> all;
  Descendants(top, &all);
  const char want = platform::AsciiToLower(letter);
  for (size_t i = 0; i < all.size(); ++i) {
    Window* c = all[i];
    if (!IsVisible(c) || !IsEnabled(c)) continue;
    const bool isStatic = c->cls->id == WC_STATIC;
    if (isStatic) {
      const ULONG kind = c->style & 0x0f;
      if (kind != SS_GROUPBOX && !(kind == SS_TEXT && (c->style & DT_MNEMONIC))) continue;
    } else if (c->cls->id != WC_BUTTON) {
      continue;
    }
    const char m = MnemonicOf(c->text);
    if (!m || platform::AsciiToLower(m) != want) continue;
    if (isStatic) {
      // A label's mnemonic leads to the control after it.
      if (Window* next = NextTabStop(top, c, +1)) SetFocusTo(next);
    } else {
      SetFocusTo(c);
      PressButton(c);
    }
    return true;
  }
  return false;
}

}  // namespace pm

using namespace pm;

extern "C" {

BOOL APIENTRY WinSetFocus(HWND hwndDesktop, HWND hwndNewFocus) {
  OS2_ENTER_OR(FALSE);
  Window* w = Find(hwndNewFocus);
  if (!w || w == Desktop()) return FALSE;
  SetFocusTo(w);
  return TRUE;
}

HWND APIENTRY WinQueryFocus(HWND hwndDesktop) {
  OS2_ENTER_OR(NULLHANDLE);
  return Find(gFocus) ? gFocus : NULLHANDLE;
}

}  // extern "C"
