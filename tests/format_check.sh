#!/usr/bin/env bash
# The C++ sources follow the project's .clang-format: lists every file that does not.
set -euo pipefail
cd "$1"
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h' | grep -v '^./build')
bad=$(for f in $files; do
  clang-format --dry-run --Werror "$f" > /dev/null 2>&1 || echo "$f"
done)
if [ -n "$bad" ]; then
  echo "FAIL: not formatted as .clang-format says (clang-format -i fixes them):"
  echo "$bad"
  exit 1
fi
echo "all $(echo "$files" | wc -w) C++ files formatted"
