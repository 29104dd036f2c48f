#!/usr/bin/env bash
# The extension module reaches the library only through its exports: it
# needs libtessshared and holds none of the tools' code.
set -euo pipefail
module="$1"
fail=0
if ! readelf -d "$module" | grep -q 'NEEDED.*\[libtessshared\.so'; then echo "the module does not need libtessshared"; fail=1; fi
if nm -C --defined-only "$module" | grep -q 'Inspect::'; then echo "the module holds code of the tools"; fail=1; fi
exit $fail
