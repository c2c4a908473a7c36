#pragma once
#include "platform/run_end.h"

namespace herd {

// The ways a whole run ends, as its verdict names them.
enum class VerdictKind { Penned, Tilde, Esc, Error, Unfinished, Undecided };

// The names a run's end goes by, from one table: the game's way out as the trace writes it
// ("esc", "tilde", "penned", "until", "closed", "error") and the verdict's kind as its line and
// the page spell it ("penned", "tilde", "esc", "error", "unfinished", "undecided"). An end that
// is both a way out and a verdict has one name for the two.
const char* endName(EndHow how);
const char* verdictKindName(VerdictKind kind);

}  // namespace herd
