#!/usr/bin/env bash
# Every C++ source and header of the project is laid out as .clang-format says.
set -euo pipefail
cd "${TUMBO_SOURCE_DIR:?}"
command -v clang-format >/dev/null || { echo "clang-format is missing (scripts/install-deps installs it)"; exit 1; }
status=0
while IFS= read -r file; do
  if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
    echo "not formatted: $file (run clang-format -i $file)"
    status=1
  fi
done < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find src tools tests bench -name '*.cpp' -o -name '*.h')
exit $status
