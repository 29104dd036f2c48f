#!/usr/bin/env bash
# The bridge's functions and factories are exported; its classes and the
# helpers it shares between them are not.
set -euo pipefail
symbols=$(nm -D --defined-only -C "$1")
fail=0
for wanted in 'Shared::GetMWLibrary()' 'Shared::FillBuildProcessor(' 'Shared::ProcessBuildTray3MF(' \
  'Shared::CreateMwPathFile()' 'Shared::CreateMwPathReader()'; do
  if ! grep -qF "$wanted" <<<"$symbols"; then echo "missing export: $wanted"; fail=1; fi
done
for unwanted in 'MwPathFile::' 'MwPathReader::' 'BuildProcessorFiller' 'CreateKitProcessor' 'AddKitMesh'; do
  if grep -F "$unwanted" <<<"$symbols" | grep -qv ' U '; then echo "unexpected export: $unwanted"; fail=1; fi
done
# Nothing of the kit's or the host model's code lives here; only the
# interfaces' type information may be shared.
if grep -qE '^[0-9a-f]+ [TtDdBbRr] TVX::Mfg::AM::(MW|Model)::' <<<"$symbols"; then
  echo "unexpected export of the kit or the host model"; fail=1
fi
exit $fail
