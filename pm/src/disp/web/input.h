// What the page sends: one JSON object per WebSocket text message.
//
//   {"t":"move","x":X,"y":Y,"m":MODS}            the pointer moved
//   {"t":"down"|"up","x":X,"y":Y,"b":B,"m":MODS}  a button (DOM numbering:
//                                                 0 left, 1 middle, 2 right)
//   {"t":"wheel","x":X,"y":Y,"d":D,"m":MODS,"l":L}  one notch, D < 0 away
//                                                 from the user (as DOM deltaY);
//                                                 L (optional, 1 to 100): the
//                                                 lines a notch, where the
//                                                 browser says (lines mode)
//   {"t":"key","key":K,"up":U,"m":MODS}          K is the DOM key value
//   {"t":"ack"}                                  the last frame is drawn
//   {"t":"screen","w":W,"h":H,"s":S}             the page's viewport (CSS
//                                                 pixels): the screen it wants;
//                                                 S (optional): its device
//                                                 pixel ratio
//
// MODS: 1 Shift, 2 Ctrl, 4 Alt. X and Y are screen pixels.
#pragma once

#include <optional>
#include <string_view>

#include "disp/backend.h"

namespace pm::disp::web {

// The largest screen a page may ask for, each way, in device pixels; the
// largest scale.
inline constexpr int kMaxScreenSide = 16384;
inline constexpr int kMaxScale = 4;

struct PageMessage {
    enum Kind { Input, Ack, Screen } kind = Input;
    InputEvent input;
    // Screen: the size, and the scale to draw it at: the device pixel ratio
    // rounded to a whole number (a ratio of 1.5 is drawn at 2 and shown
    // smaller by the browser), no larger than keeps the screen within
    // kMaxScreenSide device pixels.
    int width = 0, height = 0, scale = 1;
};

// The message, or nothing (and why) when it is not one of the above or
// its position lies off a screen of width by height.
std::optional<PageMessage> parsePageMessage(std::string_view text, int width, int height, std::string &why);

}  // namespace pm::disp::web
