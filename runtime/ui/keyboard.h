// Keyboard state of the run: the type-ahead queue, key aliases, alerted keys, the current
// key code and the idle procedure. Keys come from the terminal; every key read through here
// is aliased first. Waiting for a key presents the screen and sleeps in the terminal.
#pragma once
#include <functional>

namespace rt {

// Waits for a key, takes it from the type-ahead, makes it the current key code and returns
// it. F1 shows the help window of the current screen (help.h) and goes on waiting.
int waitKey();
// The next key in the type-ahead without taking it, or 0 when none is waiting (never waits).
// A key that has just come in at the terminal is taken into the type-ahead first. The screen
// is shown now and then (every few tens of milliseconds), so a run's progress line stays
// current while it polls for a key. F1 shows the help window here too and is not reported.
int peekKey();
// Waits for the next key like waitKey, aliased, but leaves F1 and the current key code alone:
// for windows that close on any key (the help window itself).
int nextKey();
// Puts a key back at the front of the type-ahead (the next waitKey returns it).
void pushKey(int code);

// Every later press of `from` is reported as `to`; aliasing a key to itself undoes it.
void aliasKey(int from, int to);
// Applies the aliases to a raw key code.
int aliased(int code);

// Alerted keys end an accept wherever the cursor is.
void alertKey(int code);
void clearAlerts();
bool isAlerted(int code);

// The current key code: the last key read, or 0 after a select-all step or clearKeyCode.
int keyCode();
void setKeyCode(int code);
// Where the current key code lives, for the low-level service that clears it.
int* keyCodeLocation();

// The idle procedure, called about every intervalMs while a key is awaited (none when empty).
// The interval runs from the last call, so keys typed in between do not hold it back.
void setIdle(std::function<void()> procedure, int intervalMs = 1000);

// Forgets aliases, alerts, type-ahead, key code and idle procedure (tests start clean).
void resetKeyboard();

}  // namespace rt
