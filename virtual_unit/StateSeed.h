#pragma once

#include <string>

#include "UnitState.h"

namespace vu {

// Puts chosen values into the unit's memory before it plugs in, so a test can
// meet what the factory state never holds (a source of 9, a colour of 12, a
// short controller list, a log). One key=value per line; '#' starts a comment;
// numbers (N and V) are plain decimal ("010" is ten; "0x10" is refused):
//   io.N / usbAudio.N / midi.N / display.N = V   item N (1-based) of the group;
//                                                 V -128..255, negatives as two's complement
//   controllers = V,V,...                         the whole controller record (any length)
//   controllers.N = V                             byte N (0-based) of that record
//                                                 ("controllers." without N is refused)
//   eq.N = X  (N 0..30, X a real; nan, inf too)   eqSwitch = V   eqOutput = V
//   drum.sync|volume|tempo|pattern|play = V
//   userIr.N = NAME  (N 0..49; an empty name empties the slot)
//   log = HEX                                     the system log, e.g. 48 65 6c 6c 6f or 48656c6c6f
// Returns false with the line's fault in error, leaving the state as it was.
bool applyStateSeed(UnitState& state, const std::string& text, std::string* error);

}  // namespace vu
