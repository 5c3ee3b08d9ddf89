// The colours of the screens, named once for every window that shows them: an attribute byte
// each, background in the high nibble and foreground in the low, 0x80 blinking. The screen
// tests hold every window to these cell for cell, so a value changed here changes every
// screen that names it.
#pragma once
#include <cstdint>

namespace rt::palette {

constexpr uint8_t Plain = 0x07;         // light grey on black: the bare screen
constexpr uint8_t Window = 0x1F;        // white on blue: the inside of a window
constexpr uint8_t Frame = 0x70;         // black on light grey: frames, bars, the message line
constexpr uint8_t Title = 0x0E;         // yellow on black: every window title
constexpr uint8_t Hint = 0x0C;          // light red on black: the row of keys at a window's foot
constexpr uint8_t Locator = 0x1E;       // yellow on blue: a locator, the keys of a prompt
constexpr uint8_t Blinking = 0x9F;      // blinking white on blue
constexpr uint8_t Marked = 0x1C;        // light red on blue: a tag column, a field with a lookup
constexpr uint8_t Note = 0x1B;          // light cyan on blue: a lookup's note, marked rows
constexpr uint8_t Text = 0x17;          // light grey on blue: the viewer's text, the device window
constexpr uint8_t Shadow = 0x08;        // dark grey on black: under a shadow, like it
constexpr uint8_t Caution = 0x84;       // blinking red on black
constexpr uint8_t CautionBlank = 0x04;  // red on black
constexpr uint8_t Help = 0x3F;          // white on cyan: the help window, the viewer's help keys
constexpr uint8_t HelpMissing = 0x4F;   // white on red: help was asked for and is missing
constexpr uint8_t Stop = 0x30;          // black on cyan: the stop window, the viewer's help row
constexpr uint8_t Clock = 0x5F;         // white on magenta
constexpr uint8_t Warning = 0x47;       // light grey on red: the error warning
constexpr uint8_t Notice = 0x4E;        // yellow on red
constexpr uint8_t Detail = 0x71;        // blue on light grey
constexpr uint8_t PromptTitle = 0x8E;   // blinking yellow on black: the title of a prompt

}  // namespace rt::palette
