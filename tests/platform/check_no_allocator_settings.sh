#!/usr/bin/env bash
# Loading the library changes nothing process-wide: no shared object it
# ships (the library, the platform and the toolpath kit beside it, the
# Python module) imports mallopt, which would set the allocator of the
# host's whole process. Arguments: folders whose *.so* files are checked.
set -euo pipefail
fail=0
checked=()
for folder in "$@"; do
  [ -d "$folder" ] || continue
  for object in "$folder"/*.so*; do
    [ -f "$object" ] && [ ! -L "$object" ] || continue
    checked+=("$(basename "$object")")
    if nm -D --undefined-only "$object" | grep -qwE 'mallopt(@.*)?'; then
      echo "$object imports mallopt"
      fail=1
    fi
  done
done
for wanted in libtessshared.so libquorv.so; do
  if ! printf '%s\n' "${checked[@]}" | grep -q "^$wanted"; then echo "not found: $wanted"; fail=1; fi
done
echo "checked: ${checked[*]}"
exit $fail
