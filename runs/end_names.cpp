/*
 * Turns a way out or a verdict's kind into its name by scanning one shared table from the top.
 */
#include "runs/end_names.h"

#include <optional>

namespace herd {

namespace {

struct EndNameRow {
  const char* name;
  // An empty optional never equals a value, so the "until" row cannot answer for a verdict kind,
  // nor "undecided" for a way out.
  std::optional<EndHow> how;
  std::optional<VerdictKind> kind;
};

constexpr EndNameRow kEndNames[] = {
    {"esc", EndHow::Esc, VerdictKind::Esc},
    {"tilde", EndHow::Tilde, VerdictKind::Tilde},
    {"penned", EndHow::Penned, VerdictKind::Penned},
    {"error", EndHow::Error, VerdictKind::Error},
    {"until", EndHow::Until, std::nullopt},
    {"closed", EndHow::Closed, std::nullopt},
    {"unfinished", std::nullopt, VerdictKind::Unfinished},
    {"undecided", std::nullopt, VerdictKind::Undecided},
};

}  // namespace

const char* endName(EndHow how) {
  for (const EndNameRow& row : kEndNames)
    if (row.how == how) return row.name;
  return "error";
}

const char* verdictKindName(VerdictKind kind) {
  for (const EndNameRow& row : kEndNames)
    if (row.kind == kind) return row.name;
  return "";
}

}  // namespace herd
