// Key codes: the 16-bit codes every screen and prompt sees, one table for the whole program.
// DO NOT CHANGE THESE VALUES: procedures compare key codes by number.
#pragma once

namespace rt::key {

constexpr int None = 0;
// 32 to 254: the character itself (code page 437).
constexpr int FirstChar = 32;
constexpr int LastChar = 254;
constexpr int Esc = 256;
constexpr int Enter = 257;
constexpr int Backspace = 258;
constexpr int Tab = 259;
constexpr int EscAlias = 260;  // a spare key made to act as Esc for the whole run
constexpr int Home = 261;
constexpr int Up = 262;
constexpr int PgUp = 263;
constexpr int Left = 265;
constexpr int Right = 266;
constexpr int End = 268;
constexpr int Down = 269;
constexpr int PgDn = 270;
constexpr int Ins = 271;
constexpr int Del = 272;
constexpr int ShiftTab = 276;
constexpr int CtrlEsc = 279;
constexpr int CtrlEnter = 280;
constexpr int CtrlPgUp = 284;
constexpr int CtrlPgDn = 288;

// Ctrl + letter: 512 + the upper-case letter (Ctrl-C 579, Ctrl-M 589).
constexpr int ctrl(char letter) { return 512 + ((letter >= 'a' && letter <= 'z') ? letter - 'a' + 'A' : letter); }
// Alt + letter: 1024 + the upper-case letter (Alt-F 1094).
constexpr int alt(char letter) { return 1024 + ((letter >= 'a' && letter <= 'z') ? letter - 'a' + 'A' : letter); }
// Function key Fn: 2048 + n (F1 2049, F10 2058).
constexpr int fn(int n) { return 2048 + n; }

constexpr int CtrlC = ctrl('C');
constexpr int CtrlD = ctrl('D');
constexpr int CtrlM = ctrl('M');
constexpr int CtrlR = ctrl('R');
constexpr int F1 = fn(1);
constexpr int F2 = fn(2);
constexpr int F3 = fn(3);
constexpr int F10 = fn(10);

constexpr bool isCharacter(int code) { return code >= FirstChar && code <= LastChar; }

// A control byte (1 to 31) typed as its code page 437 glyph (â for ESC, â¼ for SI): a key of its
// own, 3072 + the byte, so that only a field that takes control bytes stores it (printer
// codes); every other field and screen leaves it alone.
constexpr int ControlCharBase = 3072;
constexpr int controlChar(int byte) { return ControlCharBase + byte; }
constexpr bool isControlChar(int code) { return code > ControlCharBase && code < ControlCharBase + 32; }

static_assert(CtrlC == 579 && ctrl('M') == 589 && ctrl('u') == 597);
static_assert(alt('F') == 1094 && alt('t') == 1108 && alt('U') == 1109);
static_assert(F1 == 2049 && F2 == 2050 && F10 == 2058);
static_assert(controlChar(0x1B) == 3099 && !isControlChar(ControlCharBase) && isControlChar(controlChar(31)));

}  // namespace rt::key
